#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "docgen/error.h"
#include "docgen/native/native.h"
#include "docgen/text.h"

namespace vx::docgen::native {
namespace {

constexpr int kMaxDepth = 1000;

// Windows-1251, 0x80..0xFF: the code page Russian RTF files use for \'hh.
const char16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C,
    0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A,
    0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9,
    0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415,
    0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431,
    0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F};

const char* kSkipDestinations[] = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer", "headerl", "headerr", "headerf",
    "footerl", "footerr", "footerf", "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl",
    "themedata", "colorschememapping", "datastore", "latentstyles", "fldinst", "object", "objdata", "shppict",
    "nonshppict", "footnote", "annotation", "pgdsctbl", "filetbl", "revtbl", "private", "mmathPr", "pn", "sp", "sv"};

bool isSkipDestination(std::string_view w) {
    for (const char* d : kSkipDestinations)
        if (w == d) return true;
    return false;
}

struct Token {
    enum Kind { Open, Close, Word, Symbol, Hex, Char } kind;
    size_t begin, end;  // bytes in the source
    std::string word;   // control word or symbol
    int param = 0;
    bool hasParam = false;
};

std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0, n = s.size();
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < n) {
        char c = s[i];
        if (c == '{') { out.push_back({Token::Open, i, i + 1, {}, 0, false}); ++i; }
        else if (c == '}') { out.push_back({Token::Close, i, i + 1, {}, 0, false}); ++i; }
        else if (c == '\\') {
            size_t b = i++;
            if (i >= n) break;
            if (isAlpha(s[i])) {
                size_t w = i;
                while (i < n && isAlpha(s[i]) && i - w < 32) ++i;
                Token t{Token::Word, b, 0, s.substr(w, i - w), 0, false};
                if (i < n && (s[i] == '-' || isDigit(s[i]))) {
                    bool neg = s[i] == '-';
                    if (neg) ++i;
                    long v = 0;
                    size_t d = i;
                    while (i < n && isDigit(s[i]) && i - d < 10) v = v * 10 + (s[i++] - '0');
                    t.param = static_cast<int>(neg ? -v : v);
                    t.hasParam = true;
                }
                if (i < n && s[i] == ' ') ++i;
                t.end = i;
                out.push_back(std::move(t));
            } else if (s[i] == '\'') {
                int v = 0;
                ++i;
                for (int k = 0; k < 2 && i < n; ++k, ++i) {
                    char h = s[i];
                    v = v * 16 + (isDigit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : 0);
                }
                out.push_back({Token::Hex, b, i, {}, v, true});
            } else {
                out.push_back({Token::Symbol, b, i + 1, std::string(1, s[i]), 0, false});
                ++i;
            }
        } else if (c == '\r' || c == '\n') {
            ++i;  // line breaks in the source are not text
        } else {
            out.push_back({Token::Char, i, i + 1, {}, static_cast<unsigned char>(c), true});
            ++i;
        }
    }
    return out;
}

class RtfDocument : public NativeDocument {
public:
    explicit RtfDocument(std::string_view bytes) : src_(bytes) { parse(); }
    Format format() const override { return Format::Rtf; }
    int bookmarkCount() override { checkOpen(); return static_cast<int>(marks_.size()); }
    std::string bookmarkName(int i) override {
        checkIndex(i, bookmarkCount());
        return marks_[i - 1].name;
    }
    std::string bookmarkText(int i) override {
        checkIndex(i, bookmarkCount());
        const Mark& m = marks_[i - 1];
        if (m.endTok == SIZE_MAX || m.to < m.from) return {};
        return text_.substr(m.from, m.to - m.from);
    }
    void setBookmarkText(int i, std::string_view value) override {
        checkIndex(i, bookmarkCount());
        Mark m = marks_[i - 1];
        size_t insertAt = toks_[m.startClose].end;
        std::string out = src_.substr(0, insertAt);
        out += encode(normalizeNewlines(xmlSafeText(value)));
        size_t pos = insertAt;
        if (m.endTok != SIZE_MAX && m.endTok > m.startClose) {
            for (size_t k = m.startClose + 1; k < m.endTok; ++k) {
                if (!textual_[k]) continue;
                out.append(src_, pos, toks_[k].begin - pos);
                pos = toks_[k].end;
            }
        }
        out.append(src_, pos, std::string::npos);
        src_ = std::move(out);
        parse();
    }
    std::string text() override {
        checkOpen();
        std::string t = text_;
        if (!t.empty() && t.back() == '\n') t.pop_back();
        return t;
    }
    std::string serialize() const override { return src_; }

private:
    struct Mark {
        std::string name;
        size_t startClose = 0;      // token closing the {\*\bkmkstart} group
        size_t endTok = SIZE_MAX;   // token opening the {\*\bkmkend} group
        size_t from = 0, to = 0;
    };

    static std::string encode(const std::string& utf8) {
        std::u16string u = utf8ToUtf16(utf8);
        std::string out = "{\\uc1 ";
        for (char16_t c : u) {
            if (c == '\n') out += "\\line ";
            else if (c == '\t') out += "\\tab ";
            else if (c == '\\' || c == '{' || c == '}') { out += '\\'; out += static_cast<char>(c); }
            else if (c >= 0x20 && c < 0x80) out += static_cast<char>(c);
            else if (c < 0x20) continue;
            else out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
        }
        out += "}";
        return out;
    }

    void parse() {
        if (src_.compare(0, 5, "{\\rtf") != 0) throw Error("Файл шаблона повреждён: это не RTF");
        toks_ = tokenize(src_);
        textual_.assign(toks_.size(), false);
        text_.clear();
        std::vector<Mark> marks;
        std::unordered_map<std::string, size_t> open;
        struct State {
            bool skip = false;
            int uc = 1;
            int kind = 0;  // 0 text, 1 bookmark start name, 2 bookmark end name
            size_t openTok = 0;
        };
        std::vector<State> st{State{}};
        bool cp1251 = false;
        int pendingSkip = 0;
        std::string name;
        auto emit = [&](size_t k, char32_t cp) {
            State& s = st.back();
            if (s.kind) {
                if (name.size() < 1024) name += utf16ToUtf8(std::u16string(1, static_cast<char16_t>(cp)));
                return;
            }
            if (s.skip) return;
            textual_[k] = true;
            std::u16string u(1, static_cast<char16_t>(cp));
            text_ += utf16ToUtf8(u);
        };
        for (size_t k = 0; k < toks_.size(); ++k) {
            const Token& t = toks_[k];
            if (pendingSkip > 0 && (t.kind == Token::Char || t.kind == Token::Hex || t.kind == Token::Symbol)) {
                --pendingSkip;
                if (!st.back().skip && !st.back().kind) textual_[k] = true;
                continue;
            }
            pendingSkip = 0;
            switch (t.kind) {
            case Token::Open: {
                if (st.size() >= kMaxDepth) throw Error("Файл шаблона повреждён: слишком глубокая вложенность RTF");
                State s = st.back();
                s.openTok = k;
                // Groups inside a bookmark's name add to the name but are not bookmarks.
                if (s.kind) s.kind = 3;
                st.push_back(s);
                break;
            }
            case Token::Close: {
                if (st.size() <= 1) break;
                State s = st.back();
                st.pop_back();
                if (s.kind == 1) {
                    open[name] = marks.size();
                    Mark m;
                    m.name = name;
                    m.startClose = k;
                    m.from = m.to = text_.size();
                    marks.push_back(m);
                } else if (s.kind == 2) {
                    if (auto it = open.find(name); it != open.end()) {
                        marks[it->second].endTok = s.openTok;
                        marks[it->second].to = text_.size();
                        open.erase(it);
                    }
                }
                break;
            }
            case Token::Word: {
                State& s = st.back();
                const std::string& w = t.word;
                bool groupStart = k > 0 && (toks_[k - 1].kind == Token::Open ||
                                            (k > 1 && toks_[k - 1].kind == Token::Symbol && toks_[k - 1].word == "*" &&
                                             toks_[k - 2].kind == Token::Open));
                if (groupStart && (w == "bkmkstart" || w == "bkmkend") && !s.skip) {
                    s.kind = w == "bkmkstart" ? 1 : 2;
                    name.clear();
                } else if (groupStart && isSkipDestination(w)) {
                    s.skip = true;
                } else if (w == "ansicpg") {
                    cp1251 = t.param == 1251;
                } else if (w == "uc") {
                    s.uc = t.hasParam ? std::clamp(t.param, 0, 10) : 1;
                } else if (w == "u" && t.hasParam) {
                    int v = t.param < 0 ? t.param + 65536 : t.param;
                    emit(k, static_cast<char32_t>(v));
                    pendingSkip = s.uc;
                } else if (w == "par" || w == "cell" || w == "line" || w == "sect" || w == "page") {
                    emit(k, '\n');
                } else if (w == "tab") {
                    emit(k, '\t');
                } else if (w == "emdash") emit(k, 0x2014);
                else if (w == "endash") emit(k, 0x2013);
                else if (w == "lquote") emit(k, 0x2018);
                else if (w == "rquote") emit(k, 0x2019);
                else if (w == "ldblquote") emit(k, 0x201C);
                else if (w == "rdblquote") emit(k, 0x201D);
                else if (w == "bullet") emit(k, 0x2022);
                break;
            }
            case Token::Symbol: {
                State& s = st.back();
                char c = t.word[0];
                if (c == '*') {
                    // An unknown destination is skipped unless it is a bookmark.
                    if (k + 1 < toks_.size() && toks_[k + 1].kind == Token::Word &&
                        (toks_[k + 1].word == "bkmkstart" || toks_[k + 1].word == "bkmkend"))
                        break;
                    s.skip = true;
                } else if (c == '\\' || c == '{' || c == '}') emit(k, static_cast<unsigned char>(c));
                else if (c == '~') emit(k, 0x00A0);
                else if (c == '_') emit(k, 0x2011);
                break;
            }
            case Token::Hex: {
                int v = t.param & 0xFF;
                emit(k, v < 0x80 ? static_cast<char32_t>(v) : cp1251 ? kCp1251[v - 0x80] : static_cast<char32_t>(v));
                break;
            }
            case Token::Char: {
                int v = t.param & 0xFF;
                emit(k, v < 0x80 ? static_cast<char32_t>(v) : cp1251 ? kCp1251[v - 0x80] : static_cast<char32_t>(v));
                break;
            }
            }
        }
        // A name given in bytes above 0x7F outside \'hh is taken as UTF-8 text.
        for (auto& m : marks) m.name = sanitizeUtf8(m.name);
        marks_ = std::move(marks);
    }

    std::string src_;
    std::vector<Token> toks_;
    std::vector<bool> textual_;
    std::string text_;
    std::vector<Mark> marks_;
};

}  // namespace

std::unique_ptr<NativeDocument> loadRtf(std::string_view bytes) { return std::make_unique<RtfDocument>(bytes); }

}  // namespace vx::docgen::native
