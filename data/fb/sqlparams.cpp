/*
 * Rewrites SQL text for the engine and splits scripts into statements, both with one scanner
 * (skipOpaque) that treats string literals, quoted identifiers, q'…' literals and comments as runs
 * copied unchanged. translateNamedParams copies whole words, replaces each :NAME, ?NAME and
 * :"Name" with "?" and records the names in order, and copies the rest verbatim once the word
 * BEGIN is seen. splitScript collects text up to the current terminator, trims it, strips leading
 * comments, follows SET TERM and drops other SET statements.
 */
#include "sqlparams.h"

#include <cctype>

namespace vx::db {
namespace {

// The cast keeps bytes above 127 (UTF-8) from reaching std::isalpha as negative values, which it
// does not accept.
bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// Digits and '$' may continue an identifier but not start one, because identStart rejects them.
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Length of the literal, quoted identifier or comment starting at i, or 0.
size_t skipOpaque(std::string_view s, size_t i) {
    const size_t n = s.size();
    char c = s[i];
    // Inside a quoted run a doubled quote is content, and a run with no closing quote extends to
    // the end. Example: for 'it''s' x from 0, the quote at 3 is followed by one at 4, so j jumps
    // to 5; the quote at 6 is followed by a space, so the length is 7.
    if (c == '\'' || c == '"') {
        size_t j = i + 1;
        while (j < n) {
            if (s[j] == c) {
                if (j + 1 < n && s[j + 1] == c) {  // doubled quote inside
                    j += 2;
                    continue;
                }
                return j + 1 - i;
            }
            ++j;
        }
        return n - i;
    }
    // A q-literal counts only when the q does not end an identifier, so "seq'" is not one.
    // Example: q'{a'b}' gives open '{' and close '}'; at j=6 s[6] is '}' and s[7] is a quote, so
    // the length is 8.
    if ((c == 'q' || c == 'Q') && i + 2 < n && s[i + 1] == '\'' && (i == 0 || !identChar(s[i - 1]))) {
        char open = s[i + 2];
        char close = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : open == '<' ? '>' : open;
        for (size_t j = i + 3; j + 1 < n; ++j)
            if (s[j] == close && s[j + 1] == '\'') return j + 2 - i;
        return n - i;
    }
    // A line comment includes its newline; without a newline it runs to the end of the text.
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
        size_t j = s.find('\n', i);
        return (j == std::string_view::npos ? n : j + 1) - i;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
        size_t j = s.find("*/", i + 2);
        return (j == std::string_view::npos ? n : j + 2) - i;
    }
    // Zero tells callers that position i is ordinary text.
    return 0;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::string asciiUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// The order of the checks matters. Opaque runs come first, so ':X' inside a literal or comment
// stays as it is. Words come next, so BEGIN is matched only as a whole word.
TranslatedSql translateNamedParams(std::string_view s) {
    TranslatedSql out;
    out.sql.reserve(s.size());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        if (size_t len = skipOpaque(s, i)) {
            out.sql.append(s.substr(i, len));
            i += len;
            continue;
        }
        char c = s[i];
        if (identStart(c)) {
            size_t j = i;
            while (j < n && identChar(s[j])) ++j;
            // The whole word is taken, so BEGIN_DATE or XBEGIN never matches BEGIN.
            std::string_view word = s.substr(i, j - i);
            out.sql.append(word);
            i = j;
            if (iequals(word, "BEGIN")) {  // PSQL body: the rest belongs to the engine
                out.sql.append(s.substr(i));
                break;
            }
            continue;
        }
        // Example: "WHERE ID = :id" becomes "WHERE ID = ?" with names ["ID"]; "?id" is treated the
        // same way.
        if ((c == ':' || c == '?') && i + 1 < n && identStart(s[i + 1])) {
            size_t j = i + 1;
            while (j < n && identChar(s[j])) ++j;
            out.names.push_back(asciiUpper(s.substr(i + 1, j - i - 1)));
            out.sql.push_back('?');
            i = j;
            continue;
        }
        // A quoted name keeps its case, and each doubled quote becomes one. len covers both
        // quotes, so k runs over the content only. Example: :"My""X" gives the name My"X.
        if (c == ':' && i + 1 < n && s[i + 1] == '"') {
            size_t len = skipOpaque(s, i + 1);
            std::string name;
            for (size_t k = i + 2; k < i + 1 + len - 1; ++k) {
                name.push_back(s[k]);
                if (s[k] == '"') ++k;  // doubled quote
            }
            out.names.push_back(name);
            out.sql.push_back('?');
            // Skips the colon and the whole quoted run.
            i += 1 + len;
            continue;
        }
        // A bare "?" still adds an empty name, which keeps names at one entry per placeholder.
        if (c == '?') out.names.emplace_back();
        out.sql.push_back(c);
        ++i;
    }
    return out;
}

// term starts as ";" and changes only through SET TERM. It is matched only outside opaque runs, so
// a terminator inside a string or comment does not split.
std::vector<std::string> splitScript(std::string_view s) {
    std::vector<std::string> out;
    std::string term = ";";
    std::string cur;
    const size_t n = s.size();
    size_t i = 0;
    // Text that is only whitespace yields no statement.
    auto flush = [&] {
        size_t b = cur.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) {
            cur.clear();
            return;
        }
        size_t e = cur.find_last_not_of(" \t\r\n");
        std::string stmt = cur.substr(b, e - b + 1);
        cur.clear();
        // Leading comments belong to no statement.
        for (;;) {
            // rfind(x, 0) == 0 is a prefix test. Leading comments are removed one after another,
            // and text that is only comments yields no statement.
            size_t len = (stmt.rfind("/*", 0) == 0 || stmt.rfind("--", 0) == 0) ? skipOpaque(stmt, 0) : 0;
            if (!len) break;
            size_t next = stmt.find_first_not_of(" \t\r\n", len);
            if (next == std::string::npos) return;
            stmt.erase(0, next);
        }
        // "SET TERM new old": the new terminator is the first word after TERM.
        std::string up = asciiUpper(stmt);
        if (up.rfind("SET", 0) == 0) {
            size_t p = up.find_first_not_of(" \t\r\n", 3);
            if (p != std::string::npos && up.compare(p, 4, "TERM") == 0) {
                size_t q = stmt.find_first_not_of(" \t\r\n", p + 4);
                if (q != std::string::npos) {
                    size_t r = stmt.find_first_of(" \t\r\n", q);
                    term = stmt.substr(q, r == std::string::npos ? std::string::npos : r - q);
                }
                return;
            }
            return;  // SET SQL DIALECT, SET NAMES, SET AUTODDL: the connection decides these
        }
        out.push_back(std::move(stmt));
    };
    while (i < n) {
        if (size_t len = skipOpaque(s, i)) {
            cur.append(s.substr(i, len));
            i += len;
            continue;
        }
        // The terminator is compared at every position outside opaque runs, so it may be several
        // characters long.
        if (s.compare(i, term.size(), term) == 0) {
            flush();
            i += term.size();
            continue;
        }
        cur.push_back(s[i]);
        ++i;
    }
    // The final flush takes the text after the last terminator, so a script without a trailing ";"
    // keeps its last statement.
    flush();
    return out;
}

}  // namespace vx::db
