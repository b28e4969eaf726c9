/*
 * Keeps an in-memory copy of every non-empty document field value, upper-cased by the database,
 * and matches search patterns against it in C++ with LIKE rules. find first calls refresh. The
 * first refresh creates the change sequence and its triggers if they are absent; after that,
 * values are reloaded only when the sequence differs from the stamp of the last load. contains
 * does the matching: it splits the pattern on '%' and places each piece at its earliest match
 * after the previous one.
 */
#include "data/dm/valueindex.h"

#include <algorithm>
#include <cstring>

#include "core/error.h"

namespace vx::data {

namespace {

// Byte length of a UTF-8 sequence, judged by its lead byte: below 0x80 it is 1, below 0xE0 it is
// 2, below 0xF0 it is 3, otherwise 4.
std::size_t charLen(unsigned char c) { return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// Does `seg` ("_" one character) match `text` at byte `at`? Gives the end.
bool matchAt(const std::string& text, std::size_t at, const std::string& seg, std::size_t& end) {
    std::size_t t = at;
    for (std::size_t s = 0; s < seg.size();) {
        // The text ran out before the segment did, so there is no match here.
        if (t >= text.size()) return false;
        if (seg[s] == '_') {
            // A '_' consumes one whole character of the text, whatever its byte length, and one
            // byte of the segment.
            t += charLen(static_cast<unsigned char>(text[t]));
            ++s;
            continue;
        }
        // A literal character is compared over all of its bytes, so a multi-byte letter in the
        // pattern matches only that same letter.
        const std::size_t n = charLen(static_cast<unsigned char>(seg[s]));
        if (text.compare(t, n, seg, s, n) != 0) return false;
        t += n;
        s += n;
    }
    end = t;
    return true;
}

// The row trigger only raises a per-transaction flag when a value is inserted, deleted or really
// changed. The commit trigger bumps the sequence once for each committing transaction that raised
// the flag, so a counter value seen by refresh means a set of committed changes.
const char* kCreateCounter =
    "SET TERM ^;\n"
    "CREATE SEQUENCE GEN_DOC_VALUE_CHANGES^\n"
    "CREATE TRIGGER TBL_DOC_FIELD_CHANGED FOR TBL_DOC_FIELD ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 10 AS\n"
    "BEGIN\n"
    "  IF (DELETING OR INSERTING OR NEW.FIELD_VALUE IS DISTINCT FROM OLD.FIELD_VALUE) THEN\n"
    "    RDB$SET_CONTEXT('USER_TRANSACTION', 'VX_VALUES_CHANGED', 1);\n"
    "END^\n"
    "CREATE TRIGGER VX_VALUES_COMMITTED ACTIVE ON TRANSACTION COMMIT POSITION 10 AS\n"
    "BEGIN\n"
    "  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'VX_VALUES_CHANGED') IS NOT NULL) THEN\n"
    "    RDB$SET_CONTEXT('USER_TRANSACTION', 'VX_VALUES_CHANGED', GEN_ID(GEN_DOC_VALUE_CHANGES, 1));\n"
    "END^\n"
    "SET TERM ;^\n";

bool counterExists(db::Transaction& read) {
    // True once the sequence exists, whichever connection created it.
    db::Statement s(read, "SELECT COUNT(*) AS N FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'GEN_DOC_VALUE_CHANGES'");
    s.execute();
    s.fetch();
    return s.getInt("N") > 0;
}

}  // namespace

bool ValueIndex::contains(const std::string& text, const std::string& pattern) {
    // Without wildcards the pattern is a plain substring search.
    if (pattern.find_first_of("%_") == std::string::npos) return text.find(pattern) != std::string::npos;
    std::size_t pos = 0;
    std::size_t from = 0;
    // The test is "<=" so that the segment after the last '%' is also handled; setting from past
    // the end stops the loop. Example: for "A%B_C" the segments are "A" and "B_C". In "XAYBZC",
    // "A" matches at byte 1, setting pos to 2, and "B_C" matches bytes 3 to 6, so the result is
    // true.
    while (from <= pattern.size()) {
        std::size_t to = pattern.find('%', from);
        if (to == std::string::npos) to = pattern.size();
        const std::string seg = pattern.substr(from, to - from);
        // Empty segments, from a leading, trailing or doubled '%', match anything and leave pos
        // where it was.
        if (!seg.empty()) {
            bool found = false;
            for (std::size_t at = pos; at < text.size() || (at == text.size() && seg.empty());
                 at += charLen(static_cast<unsigned char>(text[at]))) {
                std::size_t end = 0;
                if (matchAt(text, at, seg, end)) {
                    // Taking the earliest match leaves the most text for the later segments, so no
                    // backtracking is needed.
                    pos = end;
                    found = true;
                    break;
                }
            }
            if (!found) return false;
        }
        from = to + 1;
    }
    return true;
}

std::int64_t ValueIndex::counter(db::Transaction& read) {
    // GEN_ID with step 0 reads the sequence without moving it.
    db::Statement s(read, "SELECT GEN_ID(GEN_DOC_VALUE_CHANGES, 0) AS N FROM RDB$DATABASE");
    s.execute();
    s.fetch();
    return s.getInt("N");
}

void ValueIndex::refresh(db::Transaction& read) {
    read.startIfNeeded();
    // The existence check runs only until the first load succeeds.
    if (!loaded_ && !counterExists(read)) {
        try {
            read.connection().executeScript(kCreateCounter);
        } catch (const vx::Error&) {
            // If creation failed but the sequence now exists, another connection created it and
            // the failure is ignored; otherwise the error propagates.
            if (!counterExists(read)) throw;  // another desk may have made it meanwhile
        }
    }
    // The counter moves as the changing transaction commits, not at each row:
    // read before the values, it only lets a change through unseen when it is
    // read in the instant between that step and the commit itself.
    const std::int64_t now = counter(read);
    // An unchanged counter keeps the copy as it is.
    if (loaded_ && now == stamp_) return;
    // Rows are collected apart from entries_, so a failure while loading leaves the previous copy
    // and its stamp in place.
    std::vector<Entry> entries;
    // Short values come in the row buffer; longer ones as blobs.
    db::Statement s(read,
                    "SELECT ID_DOC, CAST(IIF(CHAR_LENGTH(FIELD_VALUE) <= 2000, UPPER(FIELD_VALUE), NULL) AS VARCHAR(2000)) AS V, "
                    "IIF(CHAR_LENGTH(FIELD_VALUE) > 2000, UPPER(FIELD_VALUE), NULL) AS L\n"
                    "FROM TBL_DOC_FIELD WHERE FIELD_VALUE IS NOT NULL AND CHAR_LENGTH(FIELD_VALUE) > 0 ORDER BY ID_DOC");
    s.execute();
    while (s.fetch()) {
        // Column 2 is L. When it is NULL, the value was short and came in V.
        std::string v = s.isNull(2) ? s.getString("V") : s.getString("L");
        entries.push_back({s.getInt("ID_DOC"), std::move(v)});
    }
    // entries_ comes out sorted by document because the query orders by ID_DOC; find relies on
    // that.
    entries_ = std::move(entries);
    stamp_ = now;
    loaded_ = true;
}

std::vector<std::int64_t> ValueIndex::find(db::Transaction& read, const std::string& pattern) {
    refresh(read);
    // The pattern is upper-cased by the same database UPPER as the stored values, so both sides
    // follow one set of case rules.
    db::Statement u(read, "SELECT UPPER(CAST(:P AS VARCHAR(8000))) AS P FROM RDB$DATABASE");
    u.setParam("P", pattern);
    u.execute();
    u.fetch();
    const std::string up = u.getString("P");
    std::vector<std::int64_t> docs;
    for (const Entry& e : entries_)
        if ((docs.empty() || docs.back() != e.doc) && contains(e.upper, up)) docs.push_back(e.doc);
    return docs;
}

}  // namespace vx::data
