/*
 * Parses CSV text into a header and data rows. The text is first checked as UTF-8, the separator
 * is guessed from the first non-blank line, and then one pass with quote state splits fields and
 * rows while tracking the line where each row starts. The first non-empty row becomes the header,
 * trimmed and checked for empty or repeated names. The remaining rows are kept as read, ragged
 * ones included, and raggedMessage reports any row whose field count differs. Every failure is
 * thrown as vx::Error with text in the current language.
 */
#include "core/csv.h"

#include <fstream>
#include <set>
#include <sstream>

#include "core/error.h"
#include "core/lang.h"

namespace vx::csv {

namespace {

std::string lineText(int line) { return std::to_string(line); }

// Line of the first byte that is not valid UTF-8, 0 when all is valid.
int firstBadUtf8Line(std::string_view s) {
    // Lines are counted during the scan so the error can name the 1-based line of the bad byte.
    int line = 1;
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '\n') ++line;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length: 110xxxxx is 2, 1110xxxx is 3 and 11110xxx is 4, while a
        // stray continuation byte gets 0 and fails. 0xC0 and 0xC1 only start overlong forms, bytes
        // above 0xF4 exceed U+10FFFF, and a sequence cut off by the end also fails.
        int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || c == 0xC0 || c == 0xC1 || c > 0xF4 || i + len > s.size()) return line;
        // Keeps the payload bits of the lead byte: for length 3 the mask 0x7F >> 3 is 0x0F.
        char32_t cp = c & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            // Every following byte must be 10xxxxxx and contributes six bits.
            if ((d & 0xC0) != 0x80) return line;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return line;
        i += len;
    }
    return 0;
}

char detectSeparator(std::string_view text) {
    int commas = 0, semis = 0;
    bool quoted = false;
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
    for (char c : text) {
        // A doubled quote toggles twice and leaves the state unchanged. E.g. a;b,"c;d" counts one
        // semicolon and one comma, and a tie chooses ','.
        if (c == '"') quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r')) break;
        else if (!quoted && c == ',') ++commas;
        else if (!quoted && c == ';') ++semis;
    }
    return semis > commas ? ';' : ',';
}

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

}  // namespace

Table parse(std::string_view text) {
    // The BOM is dropped before the UTF-8 check and the separator guess, so it never becomes part
    // of the first header name.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (int bad = firstBadUtf8Line(text))
        throw Error(LangStr("Файл таблицы не в кодировке UTF-8 (строка " + lineText(bad) + ").",
                            "Кесте файлы UTF-8 кодтауында емес (" + lineText(bad) + "-жол)."));
    Table t;
    t.separator = detectSeparator(text);
    const char sep = t.separator;

    std::vector<Row> rows;
    Row row;
    std::string field;
    int line = 1;
    row.line = 1;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the current field began with a quote
    bool anything = false;   // the current row has a separator or a character
    // The line where the open quote began, reported if the text ends inside it.
    int quoteLine = 0;
    auto endField = [&] {
        row.fields.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
    };
    // A row with no character and no separator is discarded, which is how blank lines vanish; a
    // row holding only ";" gives two empty fields.
    auto endRow = [&] {
        if (anything) {
            endField();
            rows.push_back(std::move(row));
        }
        row = Row{};
        field.clear();
        wasQuoted = false;
        anything = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                // A doubled quote inside quotes is a literal quote. A single quote ends the quoted
                // part, but the field goes on until a separator.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
                continue;
            }
            // Line breaks inside quotes belong to the value, always as "\n".
            if (c == '\r') {
                // CRLF inside quotes becomes one break, so the line counter advances once.
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                c = '\n';
            }
            if (c == '\n') ++line;
            field += c;
            continue;
        }
        if (c == '\r' || c == '\n') {
            // CRLF ends one row, not two, and a lone CR also ends a row.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endRow();
            ++line;
            // This is only provisional: the first character of the next row sets it again, so a
            // row after blank lines reports its own line.
            row.line = line;
            continue;
        }
        if (!anything) row.line = line;
        anything = true;
        if (c == sep) {
            endField();
        } else if (c == '"' && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
            quoteLine = line;
        } else {
            // A quote inside an unquoted field, or text after a closing quote,
            // is kept as written, as spreadsheets read it.
            field += c;
        }
    }
    // Checked before the final row is flushed, so a half-read quoted field is never stored.
    if (quoted)
        throw Error(LangStr("Кавычка в строке " + lineText(quoteLine) + " таблицы не закрыта.",
                            "Кестенің " + lineText(quoteLine) + "-жолындағы тырнақша жабылмаған."));
    // Flushes the last row when the text has no final line break.
    endRow();

    if (rows.empty()) throw Error(LangStr("Таблица пуста: нет строки заголовков.", "Кесте бос: тақырыптар жолы жоқ."));
    t.headerLine = rows.front().line;
    std::set<std::string> seen;
    for (const auto& name : rows.front().fields) {
        std::string n = trimmed(name);
        if (n.empty())
            throw Error(LangStr("В строке заголовков таблицы пустое имя столбца.",
                                "Кестенің тақырыптар жолында бағанның аты бос."));
        // insert reports a duplicate through a false second. Names compare exactly after trimming,
        // so "Sum" and "sum" are different.
        if (!seen.insert(n).second)
            throw Error(LangStr("Столбец «" + n + "» повторяется в строке заголовков таблицы.",
                                "«" + n + "» бағаны кестенің тақырыптар жолында қайталанады."));
        t.header.push_back(n);
    }
    t.rows.assign(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end()));
    return t;
}

Table readFile(const std::string& path) {
    // Binary mode keeps CR bytes, so parse sees the line endings as written.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error(LangStr("Не удалось открыть файл таблицы " + path, "Кесте файлын ашу мүмкін болмады: " + path));
    std::ostringstream buf;
    buf << in.rdbuf();
    // An empty file reads as empty text, and parse then reports the missing header.
    if (in.bad())
        throw Error(LangStr("Не удалось прочитать файл таблицы " + path, "Кесте файлын оқу мүмкін болмады: " + path));
    return parse(buf.str());
}

std::string raggedMessage(const Table& table, const Row& row) {
    if (row.fields.size() == table.header.size()) return {};
    std::string line = lineText(row.line), got = std::to_string(row.fields.size()),
                want = std::to_string(table.header.size());
    return LangStr("Строка " + line + ": полей " + got + ", а в заголовке " + want + ".",
                   line + "-жол: өрістер саны " + got + ", ал тақырыпта " + want + ".");
}

}  // namespace vx::csv
