#include <pugixml.hpp>

#include "docgen/error.h"
#include "docgen/native/native.h"
#include "docgen/native/xmldoc.h"
#include "docgen/native/xmlpackage.h"
#include "docgen/native/zipio.h"
#include "docgen/text.h"

namespace vx::docgen::native {
namespace {

const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* kMcNs = "http://schemas.openxmlformats.org/markup-compatibility/2006";

class DocxTraits : public XmlTraits {
public:
    DocxTraits(std::string w, std::string mc)
        : p_(w + "p"), pPr_(w + "pPr"), r_(w + "r"), rPr_(w + "rPr"), t_(w + "t"), tab_(w + "tab"),
          br_(w + "br"), cr_(w + "cr"), nbh_(w + "noBreakHyphen"), bs_(w + "bookmarkStart"),
          be_(w + "bookmarkEnd"), id_(w + "id"), name_(w + "name"), txbx_(w + "txbxContent"),
          fallback_(mc + "Fallback") {}

    bool isParagraph(pugi::xml_node n) const override { return is(n, p_); }
    bool isParagraphProps(pugi::xml_node n) const override { return is(n, pPr_); }
    bool skipSubtree(pugi::xml_node n) const override {
        return is(n, fallback_) || is(n, txbx_);
    }
    bool leafText(pugi::xml_node n, std::string& out) const override {
        if (n.type() != pugi::node_element || n.name() != r_) return false;
        for (auto c : n.children()) {
            if (is(c, t_)) out += c.text().get();
            else if (is(c, tab_)) out += '\t';
            else if (is(c, br_) || is(c, cr_)) out += '\n';
            else if (is(c, nbh_)) out += '-';
        }
        return true;
    }
    bool isMarker(pugi::xml_node n) const override {
        return n.type() == pugi::node_element && (is(n, bs_) || is(n, be_));
    }
    Marker marker(pugi::xml_node n, std::string& key, std::string& name) const override {
        if (n.type() != pugi::node_element) return Marker::None;
        if (is(n, bs_)) {
            key = n.attribute(id_.c_str()).value();
            name = n.attribute(name_.c_str()).value();
            return Marker::Start;
        }
        if (is(n, be_)) {
            key = n.attribute(id_.c_str()).value();
            return Marker::End;
        }
        return Marker::None;
    }
    void insertContent(pugi::xml_node parent, pugi::xml_node after, pugi::xml_node formatFrom,
                       std::string_view text) const override {
        pugi::xml_node run = after ? parent.insert_child_after(r_.c_str(), after) : parent.prepend_child(r_.c_str());
        if (formatFrom) {
            if (auto rpr = formatFrom.child(rPr_.c_str())) run.append_copy(rpr);
        }
        std::string seg;
        auto flush = [&] {
            if (seg.empty()) return;
            auto t = run.append_child(t_.c_str());
            t.append_attribute("xml:space") = "preserve";
            t.text().set(seg.c_str());
            seg.clear();
        };
        for (char c : text) {
            if (c == '\n') {
                flush();
                run.append_child(br_.c_str());
            } else if (c == '\t') {
                flush();
                run.append_child(tab_.c_str());
            } else {
                seg += c;
            }
        }
        flush();
    }
    pugi::xml_node contentStart(pugi::xml_node paragraph) const override {
        return paragraph.child(pPr_.c_str());
    }
    pugi::xml_node newParagraph(pugi::xml_node parent, pugi::xml_node after) const override {
        return parent.insert_child_after(p_.c_str(), after);
    }
    std::pair<pugi::xml_node, pugi::xml_node> expandCollapsed(pugi::xml_node n) const override { return {n, n}; }
    pugi::xml_node makeEnd(pugi::xml_node start, const std::string& key) const override {
        auto e = start.parent().insert_child_after(be_.c_str(), start);
        e.append_attribute(id_.c_str()) = key.c_str();
        return e;
    }

private:
    std::string p_, pPr_, r_, rPr_, t_, tab_, br_, cr_, nbh_, bs_, be_, id_, name_, txbx_, fallback_;
};

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

class DocxDocument : public XmlPackageDocument {
public:
    explicit DocxDocument(std::string_view bytes) : XmlPackageDocument(bytes) {
        pugi::xml_document* main = part("word/document.xml");
        if (!main) throw Error("Файл шаблона повреждён: нет основной части документа");
        pugi::xml_node root = main->document_element();
        const XmlTraits& t = traitsFor(root);
        pugi::xml_node body = root.child((prefixFor(root, kWordNs, "w") + "body").c_str());
        if (!body) throw Error("Файл шаблона повреждён: нет тела документа");
        addStory("word/document.xml", body, t);
        addTextBoxes("word/document.xml", body, t);
        // Headers, footers and notes keep document numbers, dates and names too.
        for (const auto& e : zip_.entries()) {
            std::string_view n = e.name;
            bool story = (n.rfind("word/header", 0) == 0 || n.rfind("word/footer", 0) == 0 ||
                          n == "word/footnotes.xml" || n == "word/endnotes.xml") &&
                         endsWith(n, ".xml") && n.find('/', 5) == std::string_view::npos;
            if (!story) continue;
            pugi::xml_node r = part(e.name)->document_element();
            const XmlTraits& pt = traitsFor(r);
            addStory(e.name, r, pt);
            addTextBoxes(e.name, r, pt);
        }
    }
    Format format() const override { return Format::Docx; }
    std::string serialize() const override {
        ZipArchive out = package();
        // A filled .dotx is a document, not a template.
        if (out.has("[Content_Types].xml")) {
            std::string ct = out.data("[Content_Types].xml");
            const std::string from = "wordprocessingml.template.main+xml", to = "wordprocessingml.document.main+xml";
            if (auto pos = ct.find(from); pos != std::string::npos) {
                ct.replace(pos, from.size(), to);
                out.replace("[Content_Types].xml", std::move(ct));
            }
        }
        return out.serialize();
    }

private:
    const XmlTraits& traitsFor(pugi::xml_node root) {
        return keep(std::make_unique<DocxTraits>(prefixFor(root, kWordNs, "w"), prefixFor(root, kMcNs, "mc")));
    }
    // Text boxes are stories of their own; the copy in a fallback is not read.
    void addTextBoxes(const std::string& partName, pugi::xml_node root, const XmlTraits& t) {
        for (pugi::xml_node n = root.first_child(); n;) {
            std::string_view name = n.name();
            if (endsWith(name, ":Fallback") || name == "Fallback") {
                n = nextInOrder(n, root, true);
                continue;
            }
            if (endsWith(name, ":txbxContent")) addStory(partName, n, t);
            n = nextInOrder(n, root, false);
        }
    }
    void lineBreaksWritten() override {
        pugi::xml_document* settings = part("word/settings.xml");
        if (!settings) settings = addSettingsPart();
        if (!settings) return;
        pugi::xml_node root = settings->document_element();
        const std::string w = prefixFor(root, kWordNs, "w");
        const std::string flag = w + "doNotExpandShiftReturn";
        pugi::xml_node compat = root.child((w + "compat").c_str());
        if (!compat) {
            // Its place among the settings: before the first that follows it in the schema.
            static const char* const after[] = {"docVars", "rsids", "mathPr", "attachedSchema", "themeFontLang",
                                                "clrSchemeMapping", "doNotIncludeSubdocsInStats",
                                                "doNotAutoCompressPictures", "forceUpgrade", "captions",
                                                "readModeInkLockDown", "smartTagType", "schemaLibrary",
                                                "shapeDefaults", "doNotEmbedSmartTags", "decimalSymbol",
                                                "listSeparator"};
            pugi::xml_node before;
            for (pugi::xml_node c : root.children()) {
                for (const char* a : after)
                    if (c.name() == w + a) before = c;
                if (before) break;
            }
            compat = before ? root.insert_child_before((w + "compat").c_str(), before)
                            : root.append_child((w + "compat").c_str());
        }
        if (compat.child(flag.c_str())) return;
        // Its place inside: after the compatibility options the schema puts first.
        static const char* const first[] = {"useSingleBorderforContiguousCells", "wpJustification", "noTabHangInd",
                                            "noLeading", "spaceForUL", "noColumnBalance",
                                            "balanceSingleByteDoubleByteWidth", "noExtraLineSpacing",
                                            "doNotLeaveBackslashAlone", "ulTrailSpace"};
        pugi::xml_node last;
        for (pugi::xml_node c : compat.children())
            for (const char* f : first)
                if (c.name() == w + f) last = c;
        if (last) compat.insert_child_after(flag.c_str(), last);
        else compat.prepend_child(flag.c_str());
        markWritten("word/settings.xml");
    }
    // A package written without document settings gets them (a part, its
    // content type and the document's relationship to it).
    pugi::xml_document* addSettingsPart() {
        const std::string types = zip_.has("[Content_Types].xml") ? zip_.data("[Content_Types].xml") : std::string();
        const size_t end = types.rfind("</Types>");
        if (end == std::string::npos) return nullptr;
        const std::string rels = "word/_rels/document.xml.rels";
        std::string r = zip_.has(rels) ? zip_.data(rels)
                                       : std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                                                     "2006/relationships\"></Relationships>");
        const size_t rend = r.rfind("</Relationships>");
        if (rend == std::string::npos) return nullptr;
        r.insert(rend, "<Relationship Id=\"rIdVxSettings\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                       "2006/relationships/settings\" Target=\"settings.xml\"/>");
        std::string t = types;
        t.insert(end, "<Override PartName=\"/word/settings.xml\" ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>");
        zip_.replace("[Content_Types].xml", std::move(t));
        zip_.replace(rels, std::move(r));
        zip_.replace("word/settings.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                                      "<w:settings xmlns:w=\"") +
                                              kWordNs + "\"><w:compat/></w:settings>");
        return part("word/settings.xml");
    }
    // The fallback copy of a text box that was written would show the old text.
    void written(pugi::xml_node root) override {
        if (!endsWith(root.name(), ":txbxContent")) return;
        for (pugi::xml_node a = root.parent(); a; a = a.parent()) {
            if (!endsWith(a.name(), ":AlternateContent")) continue;
            std::vector<pugi::xml_node> stale;
            for (auto c : a.children())
                if (endsWith(c.name(), ":Fallback")) stale.push_back(c);
            for (auto c : stale) a.remove_child(c);
        }
    }
};

}  // namespace

std::unique_ptr<NativeDocument> loadDocx(std::string_view bytes) { return std::make_unique<DocxDocument>(bytes); }

}  // namespace vx::docgen::native
