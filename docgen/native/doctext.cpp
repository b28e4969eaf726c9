/*
 * Passes the visible text of a .docx, .odt or .rtf document through a caller's converter while
 * every byte outside the changed text stays as it was. For a zip package, convertPackage picks the
 * parts that hold text. convertXmlPart parses each part in place and uses the format's XmlRules to
 * gather text nodes and separator elements per paragraph. It hands each paragraph's pieces to the
 * converter and turns changed pieces into byte-range edits that applyTextEdits splices into the
 * part. Only changed parts are replaced before the zip is written again. documentParagraphs runs
 * the same path with a converter that returns its pieces unchanged, so it only collects each
 * paragraph's text.
 */
#include "docgen/native/doctext.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "core/lang.h"
#include "docgen/error.h"
#include "docgen/native/native.h"
#include "docgen/native/xmldoc.h"
#include "docgen/native/zipio.h"

namespace vx::docgen::native {

namespace {

const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";

// Parser and zip errors are caught and replaced by this one message, so a damaged file always
// reads the same to the user.
[[noreturn]] void broken() {
    throw Error(LangStr("Файл повреждён: его части не читаются", "Файл бүлінген: оның бөліктері оқылмайды"));
}

// substr clamps its count, so a head longer than s simply fails to match.
bool startsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }
bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// What a format's XML says about one node.
class XmlRules {
public:
    virtual ~XmlRules() = default;
    virtual bool isParagraph(pugi::xml_node n) const = 0;
    // A text node whose characters are the document's text (not a field code,
    // an author's name, a date).
    virtual bool isText(pugi::xml_node textNode) const = 0;
    // An element that stands for a character in the paragraph's text (tab,
    // line break, space): letter groups do not reach across it.
    virtual const char* separator(pugi::xml_node element) const = 0;
};

// Every name is the prefix the document binds to the WordprocessingML namespace plus a local name,
// so documents that choose their own prefix still match.
class DocxRules : public XmlRules {
public:
    explicit DocxRules(const std::string& w)
        : p_(w + "p"),
          t_(w + "t"),
          del_(w + "delText"),
          tab_(w + "tab"),
          ptab_(w + "ptab"),
          br_(w + "br"),
          cr_(w + "cr"),
          nbh_(w + "noBreakHyphen"),
          sym_(w + "sym") {}
    bool isParagraph(pugi::xml_node n) const override { return is(n, p_); }
    // Deleted tracked text (delText) is converted along with normal text; text under any other
    // parent is left untouched.
    bool isText(pugi::xml_node n) const override {
        pugi::xml_node e = n.parent();
        return is(e, t_) || is(e, del_);
    }
    // A separator's string is only what the converter sees in place of the element; it is never
    // written back.
    const char* separator(pugi::xml_node e) const override {
        if (is(e, tab_) || is(e, ptab_)) return "\t";
        if (is(e, br_) || is(e, cr_)) return "\n";
        if (is(e, nbh_)) return "\xE2\x80\x91";
        if (is(e, sym_)) return "\xEF\xBF\xBC";
        return nullptr;
    }

private:
    std::string p_, t_, del_, tab_, ptab_, br_, cr_, nbh_, sym_;
};

class OdtRules : public XmlRules {
public:
    explicit OdtRules(std::string t)
        : t_(std::move(t)),
          p_(t_ + "p"),
          h_(t_ + "h"),
          s_(t_ + "s"),
          c_(t_ + "c"),
          tab_(t_ + "tab"),
          lb_(t_ + "line-break") {}
    bool isParagraph(pugi::xml_node n) const override { return is(n, p_) || is(n, h_); }
    // The walk ends with false at the first ancestor whose name does not begin with the text
    // prefix, and with true at the first paragraph or heading.
    bool isText(pugi::xml_node n) const override {
        // Only text reached through the text namespace's own elements: a
        // comment's author and date, a picture's title are not the text.
        for (pugi::xml_node e = n.parent(); e; e = e.parent()) {
            if (!startsWith(e.name(), t_)) return false;
            if (isParagraph(e)) return true;
        }
        return false;
    }
    const char* separator(pugi::xml_node e) const override {
        if (is(e, tab_)) return "\t";
        if (is(e, lb_)) return "\n";
        // A space element gives one blank whatever number of spaces it stands for.
        if (is(e, s_)) return " ";
        return nullptr;
    }

private:
    std::string t_, p_, h_, s_, c_, tab_, lb_;
};

// CDATA content needs no escaping. Plain text needs only &, < and >, since it never sits inside an
// attribute's quotes.
std::string escapeText(std::string_view s, bool cdata) {
    if (cdata) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// One XML part with its text converted; the bytes outside the changed text
// nodes stay as they were. Empty when nothing changed.
std::string convertXmlPart(const std::string& original, const char* partName, bool docx, const TextConverter& convert,
                           bool& changed) {
    // In-place parsing rewrites buf. Text nodes' pointers still give their start offsets, which
    // hold in original too, so the ends are searched in original.
    std::string buf = original;  // parsed in place: values point into it
    pugi::xml_document doc;
    try {
        parseXmlInPlace(doc, buf, partName);
    } catch (const Error&) { broken(); }
    pugi::xml_node root = doc.document_element();
    std::unique_ptr<XmlRules> rules;
    if (docx) rules = std::make_unique<DocxRules>(prefixFor(root, kWordNs, "w"));
    else rules = std::make_unique<OdtRules>(prefixFor(root, kTextNs, "text"));

    struct Piece {
        std::string_view text;
        size_t begin = 0, end = 0;  // in the original; equal for a separator
        bool separator = false, cdata = false;
    };
    std::vector<std::vector<Piece>> paragraphs;
    // Maps a paragraph node to its slot, so runs nested at any depth gather under their own
    // paragraph in document order.
    std::unordered_map<pugi::xml_node_struct*, size_t> index;
    // Text or separators outside every paragraph get no slot and are skipped.
    auto paragraphOf = [&](pugi::xml_node n) -> std::vector<Piece>* {
        for (pugi::xml_node p = n.parent(); p; p = p.parent())
            if (rules->isParagraph(p)) {
                auto [it, added] = index.emplace(p.internal_object(), paragraphs.size());
                if (added) paragraphs.emplace_back();
                return &paragraphs[it->second];
            }
        return nullptr;
    };
    const char* base = buf.data();
    for (pugi::xml_node n = root; n; n = nextInOrder(n, root, false)) {
        const pugi::xml_node_type type = n.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata) {
            if (!rules->isText(n)) continue;
            std::vector<Piece>* para = paragraphOf(n);
            if (!para) continue;
            const char* v = n.value();
            // A value pointer outside buf would give meaningless offsets, so the part counts as
            // broken.
            if (v < base || v >= base + buf.size()) broken();
            Piece piece;
            piece.text = v;
            piece.begin = static_cast<size_t>(v - base);
            piece.cdata = type == pugi::node_cdata;
            // The range covers the raw source. In "<w:t>a&amp;b</w:t>" it runs from 'a' to the
            // closing tag's '<', although the node's text is "a&b". For CDATA it stops before
            // "]]>", so the section's markers survive.
            piece.end = piece.cdata ? original.find("]]>", piece.begin) : original.find('<', piece.begin);
            if (piece.end == std::string::npos) broken();
            para->push_back(piece);
        } else if (type == pugi::node_element) {
            if (const char* sep = rules->separator(n))
                if (std::vector<Piece>* para = paragraphOf(n)) para->push_back({sep, 0, 0, true, false});
        }
    }

    std::vector<TextEdit> edits;
    std::vector<std::string_view> texts;
    for (const auto& para : paragraphs) {
        texts.clear();
        for (const Piece& p : para) texts.push_back(p.text);
        // The converter sees a whole paragraph at once, so letter groups split across runs are
        // converted together. It must return one string per piece.
        std::vector<std::string> out = convert(texts);
        if (out.size() != para.size()) throw std::logic_error("text converter: wrong number of pieces");
        for (size_t k = 0; k < para.size(); ++k)
            if (!para[k].separator && out[k] != para[k].text)
                edits.push_back({para[k].begin, para[k].end, escapeText(out[k], para[k].cdata)});
    }
    changed = !edits.empty();
    // An empty string together with changed == false tells the caller to keep the part as it is.
    if (!changed) return {};
    return applyTextEdits(original, std::move(edits));
}

// Only files directly under word/ count: "word/header1.xml" does, "word/_rels/document.xml.rels"
// does not.
bool docxTextPart(std::string_view n) {
    if (!startsWith(n, "word/") || !endsWith(n, ".xml") || n.find('/', 5) != std::string_view::npos) return false;
    n.remove_prefix(5);
    return n == "document.xml" || startsWith(n, "header") || startsWith(n, "footer") || n == "footnotes.xml" ||
           n == "endnotes.xml" || n == "comments.xml";
}

std::string convertPackage(std::string_view bytes, bool docx, const TextConverter& convert,
                           const TextProgress& progress) {
    ZipArchive zip = [&] {
        try {
            return ZipArchive::read(bytes);
        } catch (const Error&) { broken(); }
    }();
    std::vector<std::string> parts;
    for (const auto& e : zip.entries())
        if (docx ? docxTextPart(e.name) : (e.name == "content.xml" || e.name == "styles.xml")) parts.push_back(e.name);
    // Any package whose main part is missing is treated as broken, even when other text parts
    // exist.
    if (parts.empty() || (docx && !zip.has("word/document.xml")) || (!docx && !zip.has("content.xml"))) broken();
    // Progress by unpacked size: the work of a part is about its length.
    double total = 0, done = 0;
    // Each part adds one so empty parts still advance progress. For parts of 99 and 0 bytes, total
    // is 101, and after the first part progress is 100/101 × 0.9.
    for (const auto& e : zip.entries())
        if (std::find(parts.begin(), parts.end(), e.name) != parts.end()) total += static_cast<double>(e.size) + 1;
    for (const auto& name : parts) {
        std::string original;
        try {
            original = zip.data(name);
        } catch (const Error&) { broken(); }
        bool changed = false;
        std::string out = convertXmlPart(original, name.c_str(), docx, convert, changed);
        if (changed) zip.replace(name, std::move(out));
        done += static_cast<double>(original.size()) + 1;
        // The last tenth of the progress is left for serializing the zip.
        if (progress) progress(done / total * 0.9);
    }
    std::string result = zip.serialize();
    if (progress) progress(1.0);
    return result;
}

}  // namespace

// Edits must not overlap and must lie within original. Sorted by begin, each one copies the
// untouched bytes before it and then its text. With "abcdef" and the edit 1..3 → "X", the result
// is "aXdef".
std::string applyTextEdits(const std::string& original, std::vector<TextEdit> edits) {
    std::sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) { return a.begin < b.begin; });
    std::string result;
    result.reserve(original.size() + original.size() / 8);
    size_t at = 0;
    for (const TextEdit& e : edits) {
        result.append(original, at, e.begin - at);
        result += e.text;
        at = e.end;
    }
    result.append(original, at, std::string::npos);
    return result;
}

std::string convertDocumentText(std::string bytes, const TextConverter& convert, const TextProgress& progress) {
    if (bytes.empty()) throw Error(LangStr("Файл пуст", "Файл бос"));
    switch (detectFormat(bytes)) {
    case Format::Docx: return convertPackage(bytes, true, convert, progress);
    case Format::Odt: return convertPackage(bytes, false, convert, progress);
    case Format::Rtf: return convertRtfText(bytes, convert, progress);
    case Format::Doc:
        throw Error(LangStr("Формат Word 97-2003 (.doc) не поддерживается: сохраните документ как .docx",
                            "Word 97-2003 (.doc) пішімі қолдау көрсетілмейді: құжатты .docx ретінде сақтаңыз"));
    case Format::Unknown: break;
    }
    // A zip without a document's parts is a package cut short or broken.
    if (bytes.compare(0, 4, std::string_view("PK\x03\x04", 4)) == 0) broken();
    throw Error(LangStr("Это не документ .docx, .odt или .rtf", "Бұл .docx, .odt не .rtf құжаты емес"));
}

// Each converter call is one paragraph, in the order parts and paragraphs are met. Because the
// pieces come back unchanged, no edit is made and the converted bytes are discarded.
std::vector<std::string> documentParagraphs(std::string bytes) {
    std::vector<std::string> out;
    convertDocumentText(std::move(bytes), [&](const std::vector<std::string_view>& pieces) {
        std::string joined;
        for (auto p : pieces) joined += p;
        out.push_back(std::move(joined));
        return std::vector<std::string>(pieces.begin(), pieces.end());
    });
    return out;
}

}  // namespace vx::docgen::native
