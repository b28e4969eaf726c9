#include "data/dm/searchindex.h"

#include <thread>

#include <algorithm>
#include <cstdio>
#include <climits>
#include <functional>
#include <optional>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/error.h"

namespace vx::data {

namespace {

std::size_t charLen(unsigned char c) { return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// Does `seg` ("_" one character) match `text` at byte `at`? Gives the end.
bool matchAt(const std::string& text, std::size_t at, const std::string& seg, std::size_t& end) {
    std::size_t t = at;
    for (std::size_t s = 0; s < seg.size();) {
        if (t >= text.size()) return false;
        if (seg[s] == '_') {
            t += charLen(static_cast<unsigned char>(text[t]));
            ++s;
            continue;
        }
        const std::size_t n = charLen(static_cast<unsigned char>(seg[s]));
        if (text.compare(t, n, seg, s, n) != 0) return false;
        t += n;
        s += n;
    }
    end = t;
    return true;
}

}  // namespace

bool SearchIndex::contains(const std::string& text, const std::string& pattern) {
    if (pattern.find_first_of("%_") == std::string::npos) return text.find(pattern) != std::string::npos;
    std::size_t pos = 0;
    std::size_t from = 0;
    while (from <= pattern.size()) {
        std::size_t to = pattern.find('%', from);
        if (to == std::string::npos) to = pattern.size();
        const std::string seg = pattern.substr(from, to - from);
        if (!seg.empty()) {
            bool found = false;
            for (std::size_t at = pos; at < text.size() || (at == text.size() && seg.empty());
                 at += charLen(static_cast<unsigned char>(text[at]))) {
                std::size_t end = 0;
                if (matchAt(text, at, seg, end)) {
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

namespace {

using Clock = std::chrono::steady_clock;

// A desk gives up on a log row it cannot see after this long: its commit
// failed after the number was taken.
constexpr auto kGiveUp = std::chrono::seconds(60);
// More documents changed than this since the last search: everything is read
// again, which is then quicker than one by one.
constexpr std::size_t kRereadAtMost = 2000;
// How far back a fresh copy looks for log rows still being committed.
constexpr std::int64_t kRecent = 1000;
constexpr std::int64_t kNoTemplate = INT64_MIN;

// Each change of a document's name, template or values, and of a template's
// text, is noted in the changing transaction; at its commit one numbered row
// per document or template goes to the log, and the row that many numbers
// back leaves it (only this commit can own that number, so desks never
// contend for a row).
const char* kCreateLog =
    "SET TERM ^;\n"
    "CREATE SEQUENCE GEN_VX_SEARCH_LOG^\n"
    "CREATE TABLE VX_SEARCH_LOG (ID BIGINT NOT NULL, KIND SMALLINT NOT NULL, ID_DOC INTEGER NOT NULL,\n"
    "  CONSTRAINT PK_VX_SEARCH_LOG PRIMARY KEY (ID))^\n"
    "CREATE GLOBAL TEMPORARY TABLE VX_SEARCH_TOUCHED (KIND SMALLINT NOT NULL, ID_DOC INTEGER NOT NULL) ON COMMIT DELETE ROWS^\n"
    "CREATE TRIGGER VX_SEARCH_DOC FOR TBL_DOC ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 10 AS\n"
    "BEGIN\n"
    "  IF (DELETING OR UPDATING AND OLD.ID IS DISTINCT FROM NEW.ID) THEN\n"
    "    INSERT INTO VX_SEARCH_TOUCHED (KIND, ID_DOC) VALUES (0, OLD.ID);\n"
    "  IF (INSERTING OR UPDATING AND (OLD.ID IS DISTINCT FROM NEW.ID OR OLD.DOC_NAME IS DISTINCT FROM NEW.DOC_NAME\n"
    "      OR OLD.ID_DOC IS DISTINCT FROM NEW.ID_DOC)) THEN\n"
    "    INSERT INTO VX_SEARCH_TOUCHED (KIND, ID_DOC) VALUES (0, NEW.ID);\n"
    "END^\n"
    "CREATE TRIGGER VX_SEARCH_VALUE FOR TBL_DOC_FIELD ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 10 AS\n"
    "BEGIN\n"
    "  IF (DELETING OR UPDATING AND OLD.ID_DOC IS DISTINCT FROM NEW.ID_DOC) THEN\n"
    "    INSERT INTO VX_SEARCH_TOUCHED (KIND, ID_DOC) VALUES (0, OLD.ID_DOC);\n"
    "  IF (INSERTING OR UPDATING AND (OLD.ID_DOC IS DISTINCT FROM NEW.ID_DOC\n"
    "      OR OLD.FIELD_VALUE IS DISTINCT FROM NEW.FIELD_VALUE)) THEN\n"
    "    INSERT INTO VX_SEARCH_TOUCHED (KIND, ID_DOC) VALUES (0, NEW.ID_DOC);\n"
    "END^\n"
    "CREATE TRIGGER VX_SEARCH_TEMPLATE FOR REF_DOC ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 10 AS\n"
    "BEGIN\n"
    "  IF (DELETING OR UPDATING AND OLD.ID IS DISTINCT FROM NEW.ID) THEN\n"
    "    INSERT INTO VX_SEARCH_TOUCHED (KIND, ID_DOC) VALUES (1, OLD.ID);\n"
    "  IF (INSERTING OR UPDATING AND (OLD.ID IS DISTINCT FROM NEW.ID OR OLD.DOC_TEXT_UP IS DISTINCT FROM NEW.DOC_TEXT_UP)) THEN\n"
    "    INSERT INTO VX_SEARCH_TOUCHED (KIND, ID_DOC) VALUES (1, NEW.ID);\n"
    "END^\n"
    "CREATE TRIGGER VX_SEARCH_COMMIT ACTIVE ON TRANSACTION COMMIT POSITION 10 AS\n"
    "  DECLARE N BIGINT;\n"
    "  DECLARE K SMALLINT;\n"
    "  DECLARE D INTEGER;\n"
    "BEGIN\n"
    "  IF (EXISTS (SELECT 1 FROM VX_SEARCH_TOUCHED)) THEN\n"  // never in a read-only transaction
    "  BEGIN\n"
    "    FOR SELECT DISTINCT KIND, ID_DOC FROM VX_SEARCH_TOUCHED INTO :K, :D DO\n"
    "    BEGIN\n"
    "      N = NEXT VALUE FOR GEN_VX_SEARCH_LOG;\n"
    "      INSERT INTO VX_SEARCH_LOG (ID, KIND, ID_DOC) VALUES (:N, :K, :D);\n"
    "      DELETE FROM VX_SEARCH_LOG WHERE ID = :N - 100000;\n"
    "    END\n"
    "    DELETE FROM VX_SEARCH_TOUCHED;\n"  // a commit that retains the transaction keeps them
    "  END\n"
    "END^\n"
    "SET TERM ;^\n";

// An earlier way of telling that values changed: a counter its triggers bump
// on every commit, now read by nobody.
const char* kDropCounter =
    "DROP TRIGGER VX_VALUES_COMMITTED;\n"
    "DROP TRIGGER TBL_DOC_FIELD_CHANGED;\n"
    "DROP SEQUENCE GEN_DOC_VALUE_CHANGES;\n";

std::int64_t count(db::Transaction& read, const char* sql) {
    db::Statement s(read, sql);
    s.execute();
    s.fetch();
    return s.getInt("N");
}

bool logExists(db::Transaction& read) {
    return count(read, "SELECT COUNT(*) AS N FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'VX_SEARCH_COMMIT'") > 0;
}

bool noWildcards(const std::string& pattern) {
    return pattern.find_first_of(std::string_view("%_\0", 3)) == std::string::npos;
}

// One pattern sought in many texts: Horspool's skips over the upper-case
// UTF-8, where a Cyrillic letter's first byte is in every other position.
class Seeker {
public:
    explicit Seeker(const std::string& pattern) : pattern_(pattern), bmh_(pattern_.begin(), pattern_.end()) {}
    bool in(const std::string& text) const {
        if (pattern_.empty()) return true;
        return std::search(text.begin(), text.end(), bmh_) != text.end();
    }

private:
    std::string pattern_;
    std::boyer_moore_horspool_searcher<std::string::const_iterator> bmh_;
};

unsigned pairBit(unsigned char a, unsigned char b) { return ((a << 8 | b) * 2654435761u) >> 22; }  // 10 bits

void addPairs(std::array<std::uint64_t, 16>& sig, const std::string& text) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        const unsigned bit = pairBit(static_cast<unsigned char>(text[i - 1]), static_cast<unsigned char>(text[i]));
        sig[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
}

// The pairs every match holds: those inside the pattern's runs of plain
// characters ("%" and "_" stand for text of unknown length or bytes).
std::vector<std::pair<unsigned, std::uint64_t>> requiredPairs(const std::string& pattern) {
    std::array<std::uint64_t, 16> sig{};
    std::size_t from = 0;
    while (from < pattern.size()) {
        std::size_t to = pattern.find_first_of("%_", from);
        if (to == std::string::npos) to = pattern.size();
        addPairs(sig, pattern.substr(from, to - from));
        from = to + 1;
    }
    std::vector<std::pair<unsigned, std::uint64_t>> need;
    for (unsigned w = 0; w < sig.size(); ++w)
        if (sig[w]) need.emplace_back(w, sig[w]);
    return need;
}

// Some value of "a\0b\0" matches.
bool anyValue(const std::string& values, const std::string& pattern, const Seeker* plain) {
    if (values.empty()) return false;
    if (plain) return plain->in(values);
    std::size_t from = 0;
    while (from < values.size()) {
        const std::size_t end = values.find('\0', from);
        if (SearchIndex::contains(values.substr(from, end - from), pattern)) return true;
        from = end + 1;
    }
    return false;
}

// The upper-cased value: short ones in the row buffer, longer ones as blobs.
const char* kValueColumns =
    "IIF(OCTET_LENGTH(FIELD_VALUE) <= 2000, UPPER(CAST(FIELD_VALUE AS VARCHAR(2000))), NULL) AS V, "
    "IIF(OCTET_LENGTH(FIELD_VALUE) > 2000, UPPER(FIELD_VALUE), NULL) AS L";

std::string valueOf(const db::Statement& s) { return s.isNull("L") ? s.getString("V") : s.getString("L"); }

constexpr unsigned kBucketBits = 20;
constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;

std::uint32_t gramBucket(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ b * 0xC2B2AE3D27D4EB4Full ^ c * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<std::uint32_t>(h >> (64 - kBucketBits));
}

// The buckets of the trigrams of characters in `text`; '\0' ends a value, so
// no trigram spans two. False when the text is not well-formed UTF-8 (a
// pattern's run then tells nothing).
bool addGrams(std::string_view text, std::vector<std::uint32_t>& out) {
    std::uint32_t w0 = 0, w1 = 0;
    int have = 0;
    bool valid = true;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0) {
            have = 0;
            ++i;
            continue;
        }
        std::size_t n = charLen(lead);
        if ((lead & 0xC0) == 0x80 || i + n > text.size()) valid = false;
        n = std::min(n, text.size() - i);
        std::uint32_t code = lead;
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) valid = false;
            code = code << 8 | b;
        }
        if (++have >= 3) out.push_back(gramBucket(w0, w1, code));
        w0 = w1;
        w1 = code;
        i += n;
    }
    return valid;
}

// The trigrams every match holds: those of the pattern's runs of plain
// characters between wildcards. None when no run is three characters long.
std::vector<std::uint32_t> requiredGrams(const std::string& pattern) {
    std::vector<std::uint32_t> grams, run;
    std::size_t from = 0;
    while (from < pattern.size()) {
        std::size_t to = pattern.find_first_of(std::string_view("%_\0", 3), from);
        if (to == std::string::npos) to = pattern.size();
        run.clear();
        if (addGrams(std::string_view(pattern).substr(from, to - from), run))
            grams.insert(grams.end(), run.begin(), run.end());
        from = to + 1;
    }
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    return grams;
}

std::uint32_t getVarint(const std::uint8_t*& p) {
    std::uint32_t v = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t b = *p++;
        v |= std::uint32_t{b & 0x7Fu} << shift;
        if (!(b & 0x80)) return v;
    }
}

// Each document changed since the postings were made is looked at by every
// search: past this many they are made again from the copy.
std::size_t staleAtMost(std::size_t documents) { return std::max<std::size_t>(2048, documents / 16); }

void insertSorted(std::vector<std::int64_t>& v, std::int64_t id) {
    auto it = std::lower_bound(v.begin(), v.end(), id);
    if (it == v.end() || *it != id) v.insert(it, id);
}

void eraseSorted(std::vector<std::int64_t>& v, std::int64_t id) {
    auto it = std::lower_bound(v.begin(), v.end(), id);
    if (it != v.end() && *it == id) v.erase(it);
}

}  // namespace

// The copy read ahead on an attachment of its own.
struct SearchIndex::Preload {
    std::atomic<bool> cancel{false};
    SearchIndex index;
    std::string error;  // why it was not read
    std::thread thread;
};

namespace {
struct Cancelled {};
}  // namespace

SearchIndex::SearchIndex() = default;

SearchIndex::~SearchIndex() {
    if (!preload_) return;
    preload_->cancel = true;
    preload_->thread.join();
}

void SearchIndex::preload(const db::ConnectParams& params) {
    if (loaded_ || preload_) return;
    preload_ = std::make_unique<Preload>();
    Preload* p = preload_.get();
    p->index.cancel_ = &p->cancel;
    p->thread = std::thread([p, params] {
        try {
            db::Connection conn;
            conn.attach(params);
            db::Transaction read(conn, db::tpbRead());
            p->index.refresh(read);
            // Its statements belong to this attachment: gone before it is.
            for (auto* s : {&p->index.top_, &p->index.log_, &p->index.docRow_, &p->index.docValues_, &p->index.tmplRow_,
                            &p->index.upper_})
                s->reset();
            read.commit();
            conn.detach();
        } catch (const Cancelled&) { p->error = "cancelled"; } catch (const std::exception& e) {
            p->error = e.what();
        }
    });
}

// The copy read ahead becomes this one's; without it (it failed, or it is of
// another file) the search reads the copy itself as before.
void SearchIndex::adoptPreload() {
    if (!preload_) return;
    std::unique_ptr<Preload> p = std::move(preload_);
    p->thread.join();
    SearchIndex& s = p->index;
    if (!p->error.empty()) {
        std::fprintf(stderr, "vornexdoc: the search's copy was not read ahead (%s); read now\n", p->error.c_str());
        return;
    }
    if (loaded_ || !s.loaded_) return;
    docs_ = std::move(s.docs_);
    templates_ = std::move(s.templates_);
    byTemplate_ = std::move(s.byTemplate_);
    postingStart_ = std::move(s.postingStart_);
    postingCount_ = std::move(s.postingCount_);
    postingBytes_ = std::move(s.postingBytes_);
    postingIds_ = std::move(s.postingIds_);
    changed_ = std::move(s.changed_);
    missing_ = std::move(s.missing_);
    appliedAbove_ = std::move(s.appliedAbove_);
    database_ = s.database_;
    cursor_ = s.cursor_;
    loaded_ = logReady_ = true;
    fullLoads_ += s.fullLoads_;
    postingBuilds_ += s.postingBuilds_;
    top_.reset(), log_.reset(), docRow_.reset(), docValues_.reset(), tmplRow_.reset(), upper_.reset();
}

db::Statement& SearchIndex::stmt(std::unique_ptr<db::Statement>& s, db::Transaction& read, const char* sql) {
    if (!s) s = std::make_unique<db::Statement>(read, sql);
    return *s;
}

SearchIndex::Doc* SearchIndex::doc(std::int64_t id) {
    auto it = std::lower_bound(docs_.begin(), docs_.end(), id, [](const Doc& d, std::int64_t v) { return d.id < v; });
    return it != docs_.end() && it->id == id ? &*it : nullptr;
}

void SearchIndex::ensureLog(db::Transaction& read) {
    if (logReady_) return;
    if (!logExists(read)) {
        try {
            if (count(read, "SELECT COUNT(*) AS N FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'VX_VALUES_COMMITTED'") >
                0)
                read.connection().executeScript(kDropCounter);
            read.connection().executeScript(kCreateLog);
        } catch (const vx::Error&) {
            // Another desk may be making it at this moment (its last statement
            // makes the commit trigger): that one serves once it is complete.
            for (int i = 0; i < 100 && !logExists(read); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!logExists(read)) throw;
        }
    }
    logReady_ = true;
}

void SearchIndex::loadAll(db::Transaction& read) {
    std::vector<Doc> docs;
    {
        db::Statement s(read, "SELECT ID, ID_DOC, UPPER(DOC_NAME) AS N FROM TBL_DOC ORDER BY ID");
        s.execute();
        while (s.fetch()) {
            if (cancel_ && *cancel_) throw Cancelled{};
            Doc d;
            d.id = s.getInt("ID");
            d.tmpl = s.isNull("ID_DOC") ? kNoTemplate : s.getInt("ID_DOC");
            d.hasName = !s.isNull("N");
            d.name = s.getString("N");
            docs.push_back(std::move(d));
        }
    }
    {
        // In the table's own order: sorting two million rows costs more than
        // finding each one's document here.
        db::Statement s(
            read, std::string("SELECT ID_DOC, ") + kValueColumns + " FROM TBL_DOC_FIELD WHERE FIELD_VALUE IS NOT NULL");
        s.execute();
        Doc* last = nullptr;
        while (s.fetch()) {
            if (cancel_ && *cancel_) throw Cancelled{};
            const std::int64_t id = s.getInt("ID_DOC");
            if (!last || last->id != id) {
                auto it = std::lower_bound(docs.begin(), docs.end(), id,
                                           [](const Doc& d, std::int64_t v) { return d.id < v; });
                last = it != docs.end() && it->id == id ? &*it : nullptr;  // a document made after the list was read
                if (!last) continue;
            }
            last->hasValue = true;
            last->values += valueOf(s);
            last->values += '\0';
        }
    }
    for (Doc& d : docs) {
        d.values.shrink_to_fit();  // grown value by value: up to twice the text otherwise
        addPairs(d.pairs, d.name);
        addPairs(d.pairs, d.values);
    }
    std::unordered_map<std::int64_t, std::string> templates;
    {
        db::Statement s(read, "SELECT ID, DOC_TEXT_UP FROM REF_DOC WHERE DOC_TEXT_UP IS NOT NULL");
        s.execute();
        while (s.fetch()) templates[s.getInt("ID")] = s.getString("DOC_TEXT_UP");
    }
    docs_ = std::move(docs);
    templates_ = std::move(templates);
    byTemplate_.clear();
    for (const Doc& d : docs_)
        if (d.tmpl != kNoTemplate) byTemplate_[d.tmpl].push_back(d.id);
    buildPostings();
    loaded_ = true;
    ++fullLoads_;
}

void SearchIndex::buildPostings() {
    // Twice over the documents, their trigrams worked out each time: first
    // the size of each bucket's list, then the lists written in place, end to
    // end (no list of its own per bucket, no copying). A bucket's last
    // position tells a trigram met again in the same document.
    std::vector<std::uint32_t> grams;
    auto eachGram = [&](auto&& use) {
        for (std::uint32_t pos = 0; pos < docs_.size(); ++pos) {
            grams.clear();
            addGrams(docs_[pos].name, grams);
            addGrams(docs_[pos].values, grams);
            for (std::uint32_t g : grams) use(g, pos);
        }
    };
    auto varintSize = [](std::uint32_t v) {
        return v < (1u << 7) ? 1u : v < (1u << 14) ? 2u : v < (1u << 21) ? 3u : v < (1u << 28) ? 4u : 5u;
    };
    std::vector<std::uint32_t> last(kBuckets, 0), counts(kBuckets, 0);
    std::vector<std::uint64_t> at(kBuckets + 1, 0);
    eachGram([&](std::uint32_t g, std::uint32_t pos) {
        if (counts[g] && last[g] == pos) return;
        at[g] += varintSize(pos - last[g]);
        last[g] = pos;
        ++counts[g];
    });
    std::uint64_t total = 0;
    for (std::size_t b = 0; b <= kBuckets; ++b) total += std::exchange(at[b], total);  // now where each begins
    if (total > UINT32_MAX) throw vx::Error("search postings too large");
    postingBytes_.assign(total, 0);
    postingBytes_.shrink_to_fit();
    postingStart_.assign(at.begin(), at.end());
    std::fill(last.begin(), last.end(), 0);
    eachGram([&](std::uint32_t g, std::uint32_t pos) {
        if (at[g] != postingStart_[g] && last[g] == pos) return;
        std::uint32_t v = pos - last[g];
        last[g] = pos;
        std::uint8_t* out = postingBytes_.data() + at[g];
        for (; v >= 0x80; v >>= 7) *out++ = static_cast<std::uint8_t>(v | 0x80);
        *out++ = static_cast<std::uint8_t>(v);
        at[g] = static_cast<std::uint64_t>(out - postingBytes_.data());
    });
    postingIds_.resize(docs_.size());
    for (std::size_t pos = 0; pos < docs_.size(); ++pos) postingIds_[pos] = docs_[pos].id;
    postingIds_.shrink_to_fit();
    postingCount_ = std::move(counts);
    changed_.clear();
    ++postingBuilds_;
}

// The documents holding every one of `grams` by the postings (ascending
// ids), and every document changed since they were made.
std::vector<std::pair<std::int64_t, std::size_t>> SearchIndex::candidates(
    const std::vector<std::uint32_t>& grams) const {
    std::vector<std::uint32_t> order = grams;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return postingCount_[a] < postingCount_[b]; });
    std::vector<std::uint32_t> found, next;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::uint32_t g = order[i];
        const std::uint8_t* p = postingBytes_.data() + postingStart_[g];
        std::uint32_t pos = 0;
        if (i == 0) {
            found.reserve(postingCount_[g]);
            for (std::uint32_t k = 0; k < postingCount_[g]; ++k) found.push_back(pos += getVarint(p));
        } else {
            // Walked along the rarer list found so far.
            next.clear();
            auto it = found.begin();
            for (std::uint32_t k = 0; k < postingCount_[g] && it != found.end(); ++k) {
                pos += getVarint(p);
                while (it != found.end() && *it < pos) ++it;
                if (it != found.end() && *it == pos) next.push_back(pos), ++it;
            }
            found.swap(next);
        }
        if (found.empty()) break;
    }
    // With their positions then; those changed since have none.
    constexpr std::size_t kNone = SIZE_MAX;
    std::vector<std::pair<std::int64_t, std::size_t>> ids;
    ids.reserve(found.size() + changed_.size());
    std::size_t c = 0;
    for (std::uint32_t at : found) {
        const std::int64_t id = postingIds_[at];
        for (; c < changed_.size() && changed_[c] < id; ++c) ids.emplace_back(changed_[c], kNone);
        if (c < changed_.size() && changed_[c] == id) ++c;
        ids.emplace_back(id, at);
    }
    for (; c < changed_.size(); ++c) ids.emplace_back(changed_[c], kNone);
    return ids;
}

void SearchIndex::forget(std::int64_t id) {
    Doc* d = doc(id);
    if (!d || d->tmpl == kNoTemplate) return;
    auto it = byTemplate_.find(d->tmpl);
    if (it == byTemplate_.end()) return;
    eraseSorted(it->second, id);
    if (it->second.empty()) byTemplate_.erase(it);
}

std::size_t SearchIndex::memoryBytes() const {
    std::size_t n = docs_.capacity() * sizeof(Doc);
    for (const Doc& d : docs_) n += d.name.capacity() + d.values.capacity();
    for (const auto& [id, text] : templates_) n += sizeof(id) + sizeof(text) + text.capacity();
    for (const auto& [id, list] : byTemplate_) n += sizeof(id) + sizeof(list) + list.capacity() * sizeof(list[0]);
    n += postingStart_.capacity() * sizeof(std::uint32_t) + postingCount_.capacity() * sizeof(std::uint32_t) +
         postingBytes_.capacity() + postingIds_.capacity() * sizeof(std::int64_t) +
         changed_.capacity() * sizeof(std::int64_t);
    return n;
}

void SearchIndex::rereadDocument(db::Transaction& read, std::int64_t id) {
    ++reread_;
    db::Statement& row = stmt(docRow_, read, "SELECT ID_DOC, UPPER(DOC_NAME) AS N FROM TBL_DOC WHERE ID = :D");
    row.setParam("D", id);
    row.execute();
    if (!row.fetch()) {
        place(id, nullptr);
        return;
    }
    Doc d;
    d.id = id;
    d.tmpl = row.isNull("ID_DOC") ? kNoTemplate : row.getInt("ID_DOC");
    d.hasName = !row.isNull("N");
    d.name = row.getString("N");
    row.close();
    db::Statement& values = stmt(
        docValues_, read,
        (std::string("SELECT ") + kValueColumns + " FROM TBL_DOC_FIELD WHERE ID_DOC = :D AND FIELD_VALUE IS NOT NULL")
            .c_str());
    values.setParam("D", id);
    values.execute();
    while (values.fetch()) {
        d.hasValue = true;
        d.values += valueOf(values);
        d.values += '\0';
    }
    place(id, &d);
}

// A document read again takes its place in the copy (nullptr: it is gone).
void SearchIndex::place(std::int64_t id, Doc* fresh) {
    insertSorted(changed_, id);
    forget(id);
    auto it = std::lower_bound(docs_.begin(), docs_.end(), id, [](const Doc& d, std::int64_t v) { return d.id < v; });
    const bool present = it != docs_.end() && it->id == id;
    if (!fresh) {
        if (present) docs_.erase(it);
        return;
    }
    addPairs(fresh->pairs, fresh->name);
    addPairs(fresh->pairs, fresh->values);
    if (fresh->tmpl != kNoTemplate) insertSorted(byTemplate_[fresh->tmpl], id);
    if (present) *it = std::move(*fresh);
    else docs_.insert(it, std::move(*fresh));
}

// Many documents changed by other desks since the last search: read a few
// hundred in two statements rather than two statements each, which with
// dozens of desks saving made a search wait seconds for its round trips.
void SearchIndex::rereadDocuments(db::Transaction& read, const std::vector<std::int64_t>& ids) {
    constexpr std::size_t kChunk = 500;  // the engine takes 1,500 in a list at most
    for (std::size_t from = 0; from < ids.size(); from += kChunk) {
        const std::size_t to = std::min(ids.size(), from + kChunk);
        if (to - from == 1) {
            rereadDocument(read, ids[from]);  // its statements stay prepared
            continue;
        }
        std::string list;
        for (std::size_t i = from; i < to; ++i) list += (i == from ? "" : ",") + std::to_string(ids[i]);
        std::unordered_map<std::int64_t, Doc> fresh;
        {
            db::Statement s(read, "SELECT ID, ID_DOC, UPPER(DOC_NAME) AS N FROM TBL_DOC WHERE ID IN (" + list + ")");
            s.execute();
            while (s.fetch()) {
                Doc d;
                d.id = s.getInt("ID");
                d.tmpl = s.isNull("ID_DOC") ? kNoTemplate : s.getInt("ID_DOC");
                d.hasName = !s.isNull("N");
                d.name = s.getString("N");
                fresh.emplace(d.id, std::move(d));
            }
        }
        {
            db::Statement s(read, std::string("SELECT ID_DOC, ") + kValueColumns +
                                      " FROM TBL_DOC_FIELD WHERE ID_DOC IN (" + list + ") AND FIELD_VALUE IS NOT NULL");
            s.execute();
            while (s.fetch()) {
                auto f = fresh.find(s.getInt("ID_DOC"));
                if (f == fresh.end()) continue;  // made after its document's row was read
                f->second.hasValue = true;
                f->second.values += valueOf(s);
                f->second.values += '\0';
            }
        }
        for (std::size_t i = from; i < to; ++i) {
            ++reread_;
            auto f = fresh.find(ids[i]);
            place(ids[i], f == fresh.end() ? nullptr : &f->second);
        }
    }
}

void SearchIndex::rereadTemplate(db::Transaction& read, std::int64_t id) {
    db::Statement& row =
        stmt(tmplRow_, read, "SELECT DOC_TEXT_UP FROM REF_DOC WHERE ID = :D AND DOC_TEXT_UP IS NOT NULL");
    row.setParam("D", id);
    row.execute();
    if (row.fetch()) {
        templates_[id] = row.getString("DOC_TEXT_UP");
        row.close();
    } else {
        templates_.erase(id);
    }
}

void SearchIndex::refresh(db::Transaction& read) {
    adoptPreload();
    read.startIfNeeded();
    const std::string& database = read.connection().params().database;
    if (database != database_) {  // another file: nothing of the old copy holds
        loaded_ = logReady_ = false;
        top_.reset(), log_.reset(), docRow_.reset(), docValues_.reset(), tmplRow_.reset(), upper_.reset();
        missing_.clear();
        appliedAbove_.clear();
        database_ = database;
    }
    ensureLog(read);
    db::Statement& topStmt = stmt(top_, read, "SELECT GEN_ID(GEN_VX_SEARCH_LOG, 0) AS N FROM RDB$DATABASE");
    topStmt.execute();
    topStmt.fetch();
    const std::int64_t top = topStmt.getInt("N");
    topStmt.close();
    const bool full = !loaded_ || top < cursor_ || top - cursor_ >= kKeep;
    if (!full && top == cursor_) return;
    if (full) {
        missing_.clear();
        appliedAbove_.clear();
        cursor_ = std::max<std::int64_t>(0, top - kRecent);
    }

    // The log before the data: what is read then is at least as new as it.
    db::Statement& log =
        stmt(log_, read, "SELECT ID, KIND, ID_DOC FROM VX_SEARCH_LOG WHERE ID > :C AND ID <= :T ORDER BY ID");
    log.setParam("C", cursor_);
    log.setParam("T", top);
    log.execute();
    std::vector<std::int64_t> seen, docs, templates;
    while (log.fetch()) {
        const std::int64_t id = log.getInt("ID");
        seen.push_back(id);
        if (std::binary_search(appliedAbove_.begin(), appliedAbove_.end(), id)) continue;
        (log.getInt("KIND") == 1 ? templates : docs).push_back(log.getInt("ID_DOC"));
    }
    std::sort(docs.begin(), docs.end());
    docs.erase(std::unique(docs.begin(), docs.end()), docs.end());
    if (full || docs.size() > kRereadAtMost) {
        loadAll(read);
    } else {
        rereadDocuments(read, docs);
        for (std::int64_t id : templates) rereadTemplate(read, id);
        if (changed_.size() > staleAtMost(docs_.size())) buildPostings();
    }

    // Numbers not seen yet belong to commits still under way: looked for again
    // until they show or are given up.
    const auto now = Clock::now();
    std::vector<std::int64_t> applied = appliedAbove_;
    applied.insert(applied.end(), seen.begin(), seen.end());
    std::sort(applied.begin(), applied.end());
    std::int64_t next = top;
    for (std::int64_t id = cursor_ + 1; id <= top; ++id) {
        if (std::binary_search(applied.begin(), applied.end(), id)) {
            missing_.erase(id);
            continue;
        }
        auto [it, added] = missing_.emplace(id, now);
        if (!added && now - it->second > kGiveUp) {
            missing_.erase(it);
            continue;
        }
        next = std::min(next, id - 1);
    }
    cursor_ = next;
    applied.erase(applied.begin(), std::upper_bound(applied.begin(), applied.end(), cursor_));
    appliedAbove_ = std::move(applied);
}

std::vector<std::int64_t> SearchIndex::find(db::Transaction& read, const std::string& pattern) {
    refresh(read);
    db::Statement& u = stmt(upper_, read, "SELECT UPPER(CAST(:P AS VARCHAR(8000))) AS P FROM RDB$DATABASE");
    u.setParam("P", pattern);
    u.execute();
    u.fetch();
    const std::string up = u.getString("P");
    u.close();
    std::optional<Seeker> seeker;
    if (noWildcards(up)) seeker.emplace(up);
    const Seeker* plain = seeker ? &*seeker : nullptr;
    auto match = [&](const std::string& text) { return plain ? plain->in(text) : contains(text, up); };

    std::vector<std::int64_t> templates;
    for (const auto& [id, text] : templates_)
        if (match(text)) templates.push_back(id);
    std::sort(templates.begin(), templates.end());

    std::vector<std::int64_t> found;
    auto matches = [&](const Doc& d) { return (d.hasName && match(d.name)) || anyValue(d.values, up, plain); };
    if (const auto grams = requiredGrams(up); !grams.empty()) {
        // Only documents holding every trigram of the pattern can match; those
        // of a matching template are added whole below.
        // A document is where it was when the postings were made unless some
        // were added or deleted since; then, as the candidates ascend, it is
        // sought from the last one onwards in steps doubling.
        auto at = docs_.begin();
        for (const auto& [id, pos] : candidates(grams)) {
            if (pos < docs_.size() && docs_[pos].id == id) {
                at = docs_.begin() + static_cast<std::ptrdiff_t>(pos);
            } else {
                std::size_t step = 1;
                auto hi = at;
                while (hi != docs_.end() && hi->id < id) {
                    at = hi + 1;
                    hi = static_cast<std::size_t>(docs_.end() - at) > step ? at + static_cast<std::ptrdiff_t>(step)
                                                                           : docs_.end();
                    step *= 2;
                }
                at = std::lower_bound(at, hi, id, [](const Doc& d, std::int64_t v) { return d.id < v; });
                if (at == docs_.end()) break;
                if (at->id != id) continue;
            }
            if (!std::binary_search(templates.begin(), templates.end(), at->tmpl) && matches(*at)) found.push_back(id);
        }
    } else {
        const auto need = requiredPairs(up);
        for (const Doc& d : docs_) {
            if (std::binary_search(templates.begin(), templates.end(), d.tmpl)) continue;
            bool possible = true;
            for (const auto& [w, mask] : need)
                if ((d.pairs[w] & mask) != mask) {
                    possible = false;
                    break;
                }
            if (possible && matches(d)) found.push_back(d.id);
        }
    }
    for (std::int64_t t : templates)
        if (auto it = byTemplate_.find(t); it != byTemplate_.end())
            found.insert(found.end(), it->second.begin(), it->second.end());
    if (!templates.empty()) std::sort(found.begin(), found.end());
    return found;
}

}  // namespace vx::data
