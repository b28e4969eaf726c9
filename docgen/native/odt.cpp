/*
 * Reads an OpenDocument text package into XML stories that the shared package code fills, then
 * writes it back. OdtTraits tells that code how ODF marks paragraphs, runs of spaces, tabs, line
 * breaks and bookmarks, and how to insert text in the same markup; each XML part gets traits built
 * from the prefixes it binds. OdtDocument registers the body, its notes and text boxes, and the
 * page styles' headers and footers as stories, and once the field prefixes are set, finds Word's
 * legacy form fields kept as fieldmarks. On output, a template's mimetype is rewritten to that of
 * a document.
 */
#include <pugixml.hpp>

#include <algorithm>

#include "docgen/error.h"
#include "docgen/native/native.h"
#include "docgen/native/xmldoc.h"
#include "docgen/native/xmlpackage.h"
#include "docgen/native/zipio.h"
#include "docgen/text.h"

namespace vx::docgen::native {
namespace {

// Element names are built from the prefix prefixFor finds for these URIs in a part's root, so they
// are looked up by URI rather than by a fixed prefix.
const char* kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
const char* kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
const char* kStyleNs = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
const char* kDrawNs = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
const char* kFieldNs = "urn:openoffice:names:experimental:ooo-ms-interop:xmlns:field:1.0";

// The four XML whitespace characters; every other byte, including the bytes of multi-byte UTF-8,
// counts as text.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class OdtTraits : public XmlTraits {
public:
    // Each name is the part's prefix plus a local name, built once here so the per-node checks
    // compare against ready strings.
    OdtTraits(std::string t, std::string o)
        : p_(t + "p"),
          h_(t + "h"),
          span_(t + "span"),
          s_(t + "s"),
          c_(t + "c"),
          tab_(t + "tab"),
          lb_(t + "line-break"),
          bs_(t + "bookmark-start"),
          be_(t + "bookmark-end"),
          b_(t + "bookmark"),
          name_(t + "name"),
          style_(t + "style-name"),
          tracked_(t + "tracked-changes"),
          note_(t + "note"),
          seqDecls_(t + "sequence-decls"),
          annotation_(o + "annotation"),
          number_(t + "number") {}

    bool isParagraph(pugi::xml_node n) const override { return is(n, p_) || is(n, h_); }
    bool isParagraphProps(pugi::xml_node) const override { return false; }
    // The draw test uses the literal "draw:" prefix, not one resolved from the part.
    bool skipSubtree(pugi::xml_node n) const override {
        std::string_view nm = n.name();
        // Frames and shapes hold text of their own (text boxes are stories apart).
        // A list label as last rendered is no text: the office numbers anew.
        return nm == tracked_ || nm == note_ || nm == annotation_ || nm == seqDecls_ || nm == number_ ||
               nm.rfind("draw:", 0) == 0;
    }
    bool leafText(pugi::xml_node n, std::string& out) const override {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            // Text outside paragraphs is formatting whitespace.
            bool inPara = false;
            // Only text with a paragraph ancestor counts; indentation between paragraphs returns
            // false and adds nothing.
            for (auto p = n.parent(); p; p = p.parent())
                if (isParagraph(p)) {
                    inPara = true;
                    break;
                }
            if (!inPara) return false;
            // Runs of white space count as one space, none at a paragraph's
            // start; a tab or a line break before them is no white space of theirs.
            const pugi::xml_node prev = n.previous_sibling();
            const bool afterElement = is(prev, tab_) || is(prev, lb_);
            // For "a  b" the first space is kept and the second dropped, giving "a b". A space at
            // the node's start right after a tab or break element that is its previous sibling is
            // kept ("\t x"); after a tab or break reached another way, or at the paragraph's
            // start, it is dropped.
            for (const char* c = n.value(); *c; ++c) {
                if (isSpace(*c)) {
                    const bool atElement = afterElement && c == n.value();
                    if (!out.empty() && out.back() != ' ' && (atElement || (out.back() != '\n' && out.back() != '\t')))
                        out += ' ';
                } else {
                    out += *c;
                }
            }
            return true;
        }
        if (n.type() != pugi::node_element) return false;
        if (is(n, s_)) {
            // text:s stands for c spaces, one when c is missing; c is clamped to 1..10000, so
            // c="0" gives one space and c="99999" gives 10000.
            int c = n.attribute(c_.c_str()).as_int(1);
            out.append(static_cast<size_t>(std::clamp(c, 1, 10000)), ' ');
            return true;
        }
        if (is(n, tab_)) {
            out += '\t';
            return true;
        }
        if (is(n, lb_)) {
            out += '\n';
            return true;
        }
        return false;
    }
    bool isMarker(pugi::xml_node n) const override {
        return n.type() == pugi::node_element && (is(n, bs_) || is(n, be_) || is(n, b_));
    }
    Marker marker(pugi::xml_node n, std::string& key, std::string& name) const override {
        if (n.type() != pugi::node_element) return Marker::None;
        std::string_view nm = n.name();
        if (nm != bs_ && nm != be_ && nm != b_) return Marker::None;
        // Key and name are both the bookmark's name, so a start and its end pair up by name.
        key = name = n.attribute(name_.c_str()).value();
        return nm == bs_ ? Marker::Start : nm == be_ ? Marker::End : Marker::Collapsed;
    }
    void insertContent(pugi::xml_node parent, pugi::xml_node after, pugi::xml_node formatFrom,
                       std::string_view text) const override {
        pugi::xml_node target = parent, prev = after;
        // When the text it replaces sat in a span, the new text goes into a new span that copies
        // that span's style name, so it keeps the same look.
        if (formatFrom && is(formatFrom.parent(), span_)) {
            pugi::xml_node span =
                after ? parent.insert_child_after(span_.c_str(), after) : parent.prepend_child(span_.c_str());
            if (auto st = formatFrom.parent().attribute(style_.c_str()))
                span.append_attribute(style_.c_str()) = st.value();
            target = span;
            prev = {};
        }
        auto add = [&](pugi::xml_node_type type, const char* name) {
            pugi::xml_node n = prev ? target.insert_child_after(type, prev) : target.prepend_child(type);
            if (name) n.set_name(name);
            prev = n;
            return n;
        };
        std::string seg;
        auto flush = [&] {
            if (seg.empty()) return;
            add(pugi::node_pcdata, nullptr).set_value(seg.c_str());
            seg.clear();
        };
        // For example, "a  b" becomes the text "a ", one text:s and "b"; a leading space, or a
        // space after a tab or break, also becomes text:s. None of these text:s elements has a c
        // attribute, so each stands for one space.
        bool lastSpace = true;  // a space at the start would be dropped by readers
        for (char c : text) {
            if (c == '\n') {
                flush();
                add(pugi::node_element, lb_.c_str());
                lastSpace = true;
            } else if (c == '\t') {
                flush();
                add(pugi::node_element, tab_.c_str());
                lastSpace = true;
            } else if (c == ' ' && lastSpace) {
                flush();
                add(pugi::node_element, s_.c_str());
            } else {
                seg += c;
                lastSpace = c == ' ';
            }
        }
        flush();
    }
    void keepSpaceAfter(pugi::xml_node end, pugi::xml_node root) const override {
        // The next text of the paragraph: a leading space there would merge
        // with a space before it, or vanish at the paragraph's start.
        for (pugi::xml_node n = nextInOrder(end, root, true); n; n = nextInOrder(n, root, false)) {
            // The walk stops at a paragraph or at a space, tab or break element, which already
            // keep the spacing as it is; empty text nodes are passed over.
            if (isParagraph(n) || is(n, s_) || is(n, tab_) || is(n, lb_)) return;
            if (n.type() != pugi::node_pcdata) continue;
            std::string v = n.value();
            if (v.empty()) continue;
            if (v[0] != ' ') return;
            // The leading space moves into a text:s before the text, e.g. " next" becomes text:s
            // followed by "next".
            pugi::xml_node sp = n.parent().insert_child_before(s_.c_str(), n);
            (void)sp;
            n.set_value(v.substr(1).c_str());
            return;
        }
    }
    pugi::xml_node contentStart(pugi::xml_node) const override { return {}; }
    pugi::xml_node newParagraph(pugi::xml_node parent, pugi::xml_node after) const override {
        return parent.insert_child_after(p_.c_str(), after);
    }
    std::pair<pugi::xml_node, pugi::xml_node> expandCollapsed(pugi::xml_node n) const override {
        std::string name = n.attribute(name_.c_str()).value();
        // The collapsed text:bookmark is replaced in place by a start and an end of the same name,
        // so text can be inserted between them.
        pugi::xml_node s = n.parent().insert_child_before(bs_.c_str(), n);
        s.append_attribute(name_.c_str()) = name.c_str();
        pugi::xml_node e = n.parent().insert_child_after(be_.c_str(), n);
        e.append_attribute(name_.c_str()) = name.c_str();
        n.parent().remove_child(n);
        return {s, e};
    }
    pugi::xml_node makeEnd(pugi::xml_node start, const std::string& key) const override {
        // The end goes right after the start, making an empty range named by key.
        auto e = start.parent().insert_child_after(be_.c_str(), start);
        e.append_attribute(name_.c_str()) = key.c_str();
        return e;
    }

private:
    std::string p_, h_, span_, s_, c_, tab_, lb_, bs_, be_, b_, name_, style_, tracked_, note_, seqDecls_, annotation_,
        number_;
};

class OdtDocument : public XmlPackageDocument {
public:
    explicit OdtDocument(std::string_view bytes) : XmlPackageDocument(bytes) {
        // content.xml with office:body/office:text is required; styles.xml, holding headers and
        // footers, is optional.
        pugi::xml_document* content = part("content.xml");
        if (!content) throw Error("Файл шаблона повреждён: нет содержимого документа");
        pugi::xml_node root = content->document_element();
        std::string t = prefixFor(root, kTextNs, "text"), o = prefixFor(root, kOfficeNs, "office");
        pugi::xml_node body = root.child((o + "body").c_str()).child((o + "text").c_str());
        if (!body) throw Error("Файл шаблона повреждён: нет текста документа");
        // These traits use the prefixes bound in content.xml's root; styles.xml gets traits of its
        // own below, since its prefixes may differ.
        const XmlTraits& tr = keep(std::make_unique<OdtTraits>(t, o));
        addStory("content.xml", body, tr);
        // Notes and text boxes are stories of their own.
        std::string noteBody = t + "note-body", textBox = prefixFor(root, kDrawNs, "draw") + "text-box";
        // Each node under the body is visited in document order; each note body or text box
        // becomes a separate story, the text that the main story's skipSubtree leaves out.
        for (pugi::xml_node n = body.first_child(); n; n = nextInOrder(n, body, false))
            if (n.name() == noteBody || n.name() == textBox) addStory("content.xml", n, tr);
        // Headers and footers of every page style.
        if (pugi::xml_document* styles = part("styles.xml")) {
            pugi::xml_node sroot = styles->document_element();
            std::string so = prefixFor(sroot, kOfficeNs, "office"), ss = prefixFor(sroot, kStyleNs, "style");
            const XmlTraits& str = keep(std::make_unique<OdtTraits>(prefixFor(sroot, kTextNs, "text"), so));
            const std::string masterPage = ss + "master-page";  // the range keeps the name's pointer
            for (auto page : sroot.child((so + "master-styles").c_str()).children(masterPage.c_str()))
                for (auto hf : page.children()) {
                    std::string_view n = hf.name();
                    // Children are matched by their local name after the style prefix, so any name
                    // beginning with "header" or "footer" (header-left, footer-first and the like)
                    // becomes a story.
                    if (n.substr(0, ss.size()) != ss) continue;
                    n.remove_prefix(ss.size());
                    if (n.rfind("header", 0) == 0 || n.rfind("footer", 0) == 0) addStory("styles.xml", hf, str);
                }
        }
        // The field and text prefixes must be set before findForms, since formAt builds its names
        // from them.
        f_ = prefixFor(root, kFieldNs, "field");
        fmStart_ = f_ + "fieldmark-start";
        fm_ = f_ + "fieldmark";
        t_ = t;
        findForms();
    }
    Format format() const override { return Format::Odt; }

protected:
    std::vector<std::string_view> formHints() const override { return {"fieldmark"}; }
    // Word's form fields as LibreOffice keeps them: a text field is a
    // fieldmark with a start, a separator and an end around its result; a
    // check box and a list are single fieldmarks with parameters.
    bool formAt(pugi::xml_node n, Form& out) const override {
        // Every node of the document passes here: names made once.
        const bool ranged = is(n, fmStart_);
        // A fieldmark-start counts only as a text field and a single fieldmark only as a check box
        // or list; any other type returns false.
        if (!ranged && !is(n, fm_)) return false;
        std::string_view type = n.attribute((f_ + "type").c_str()).value();
        if (ranged && type == "vnd.oasis.opendocument.field.FORMTEXT") out.kind = Form::Kind::Text;
        else if (!ranged && type == "vnd.oasis.opendocument.field.FORMCHECKBOX") out.kind = Form::Kind::Check;
        else if (!ranged && type == "vnd.oasis.opendocument.field.FORMDROPDOWN") out.kind = Form::Kind::Drop;
        else return false;
        out.name = n.attribute((t_ + "name").c_str()).value();
        // LibreOffice names a check box or a list read from Word anew and keeps
        // Word's name on the bookmark around it.
        if (out.name.empty() || out.name.rfind("__Fieldmark__", 0) == 0) {
            pugi::xml_node before = n.previous_sibling();
            out.name = is(before, t_ + "bookmark-start") ? before.attribute((t_ + "name").c_str()).value() : "";
        }
        out.node = n;
        // LibreOffice keeps Word's bookmark around a text field renamed ("NAME Copy 1").
        if (ranged) {
            // The bookmark counts as the field's own only when its start directly precedes the
            // fieldmark-start and its end directly follows the fieldmark-end with the same name.
            // If no end is found, next_sibling of the empty node is empty and nothing is recorded.
            pugi::xml_node before = n.previous_sibling(), after = resultBounds(n).second.next_sibling();
            if (is(before, t_ + "bookmark-start") && is(after, t_ + "bookmark-end") &&
                std::string_view(before.attribute((t_ + "name").c_str()).value()) ==
                    after.attribute((t_ + "name").c_str()).value())
                out.ownBookmark = before.attribute((t_ + "name").c_str()).value();
        }
        // An unnamed form is not reported.
        return !out.name.empty();
    }
    std::string formText(const Form& f) const override {
        switch (f.kind) {
        case Form::Kind::Text: {
            auto [from, end] = resultBounds(f.node);
            std::string text;
            // Text is gathered between the separator (or start) and the end; a span gives only its
            // direct text. E.g. "a", a text:s with c="2" and "b" give "a  b". Without bounds, from
            // is empty and the result is empty.
            for (auto n = from.next_sibling(); from && n && n != end; n = n.next_sibling()) {
                if (n.type() == pugi::node_pcdata) text += n.value();
                else if (is(n, t_ + "s"))
                    text.append(static_cast<size_t>(std::clamp(n.attribute((t_ + "c").c_str()).as_int(1), 1, 10000)),
                                ' ');
                else if (is(n, t_ + "tab")) text += '\t';
                else if (is(n, t_ + "line-break")) text += '\n';
                else if (is(n, t_ + "span")) text += n.child_value();
            }
            return text;
        }
        // A check box reads "1" only when its Checkbox_Checked parameter is exactly "true".
        case Form::Kind::Check: return param(f, "Checkbox_Checked") == "true" ? "1" : "0";
        case Form::Kind::Drop: {
            std::string text;
            // Entries are joined in order: A, B, C gives "A / B / C".
            for (const auto& e : formEntries(f)) text += (text.empty() ? "" : " / ") + e;
            return text;
        }
        case Form::Kind::Combo: break;  // Word's combo boxes are content controls, which .odt has not
        }
        return {};
    }
    std::vector<std::string> formEntries(const Form& f) const override {
        std::vector<std::string> out;
        const std::string paramName = f_ + "param";  // the range keeps the pointer
        // Each Dropdown_ListEntry parameter is an entry, in document order; the choice itself is
        // stored apart, as Dropdown_Selected.
        for (auto p : f.node.children(paramName.c_str()))
            if (std::string_view(p.attribute((f_ + "name").c_str()).value()) == "Dropdown_ListEntry")
                out.push_back(p.attribute((f_ + "value").c_str()).value());
        return out;
    }
    void setFormResult(const Form& f, const XmlTraits& t, std::string_view text) override {
        auto [from, end] = resultBounds(f.node);
        if (!from || !end) return;  // an end in another paragraph: the result stays
        std::vector<pugi::xml_node> old;
        pugi::xml_node formatFrom;
        // Only text-like siblings are collected for removal, so other nodes between, such as
        // bookmark markers, stay; the first span with a child provides the formatting for the new
        // text.
        for (auto n = from.next_sibling(); n && n != end; n = n.next_sibling()) {
            const bool content = n.type() == pugi::node_pcdata || is(n, t_ + "span") || is(n, t_ + "s") ||
                                 is(n, t_ + "tab") || is(n, t_ + "line-break");
            if (!content) continue;
            old.push_back(n);
            if (!formatFrom && is(n, t_ + "span") && n.first_child()) formatFrom = n.first_child();
        }
        // The new text is inserted right after from before the old nodes are removed, so from is
        // still a valid anchor.
        t.insertContent(from.parent(), from, formatFrom, text);
        for (auto n : old) removeKeepingMarkers(t, n);
        // An empty result leaves the spaces around the field side by side, where readers merge them.
        pugi::xml_node para = end;
        while (para && !t.isParagraph(para)) para = para.parent();
        if (para) t.keepSpaceAfter(end, para);
    }
    void setFormChecked(const Form& f, bool checked) override {
        setParam(f, "Checkbox_Checked", checked ? "true" : "false");
    }
    void setFormSelected(const Form& f, size_t index) override {
        // The index is stored as its decimal string, e.g. 2 becomes "2".
        setParam(f, "Dropdown_Selected", std::to_string(index));
    }

private:
    // The node after which the result starts (the separator, else the
    // start) and the end, among the start's siblings.
    std::pair<pugi::xml_node, pugi::xml_node> resultBounds(pugi::xml_node start) const {
        int depth = 0;
        pugi::xml_node from = start;
        // Nested fieldmark-starts are counted so an inner end does not close the outer field:
        // start, separator, start, end, end yields the first separator and the last end. A
        // separator counts only at depth 1, and with no matching end among the siblings both nodes
        // are empty.
        for (auto n = start; n; n = n.next_sibling()) {
            if (is(n, f_ + "fieldmark-start")) ++depth;
            else if (depth == 1 && is(n, f_ + "fieldmark-separator")) from = n;
            else if (is(n, f_ + "fieldmark-end") && --depth == 0) return {from, n};
        }
        return {};
    }
    std::string param(const Form& f, const char* name) const {
        const std::string paramName = f_ + "param";  // the range keeps the pointer
        for (auto p : f.node.children(paramName.c_str()))
            if (std::string_view(p.attribute((f_ + "name").c_str()).value()) == name)
                return p.attribute((f_ + "value").c_str()).value();
        return {};
    }
    void setParam(const Form& f, const char* name, const std::string& value) {
        pugi::xml_node found;
        const std::string paramName = f_ + "param";  // the range keeps the pointer
        for (auto p : f.node.children(paramName.c_str()))
            if (std::string_view(p.attribute((f_ + "name").c_str()).value()) == name) found = p;
        // A missing parameter is appended with its name, and a missing value attribute is added,
        // so the assignment below always has a target.
        if (!found) {
            found = pugi::xml_node(f.node).append_child((f_ + "param").c_str());
            found.append_attribute((f_ + "name").c_str()) = name;
        }
        pugi::xml_attribute v = found.attribute((f_ + "value").c_str());
        if (!v) v = found.append_attribute((f_ + "value").c_str());
        v = value.c_str();
    }
    std::string f_ = "field:", t_ = "text:", fmStart_, fm_;

public:
    void lineBreaksWritten() override {
        pugi::xml_document* settings = part("settings.xml");
        // Without settings.xml nothing changes.
        if (!settings) return;
        pugi::xml_node root = settings->document_element();
        const std::string cfg = prefixFor(root, "urn:oasis:names:tc:opendocument:xmlns:config:1.0", "config");
        const std::string o = prefixFor(root, kOfficeNs, "office");
        // The ranges keep the names' pointers: the names live as long as the loops.
        const std::string setName = cfg + "config-item-set", itemName = cfg + "config-item", nameAttr = cfg + "name";
        for (pugi::xml_node set : root.child((o + "settings").c_str()).children(setName.c_str())) {
            // Only the first set named "ooo:configuration-settings" is edited: its
            // DoNotJustifyLinesWithManualBreak item is found or created as a boolean, set to true,
            // and the part marked for writing.
            if (std::string_view(set.attribute(nameAttr.c_str()).value()) != "ooo:configuration-settings") continue;
            pugi::xml_node item;
            for (pugi::xml_node i : set.children(itemName.c_str()))
                if (std::string_view(i.attribute(nameAttr.c_str()).value()) == "DoNotJustifyLinesWithManualBreak")
                    item = i;
            if (!item) {
                item = set.append_child((cfg + "config-item").c_str());
                item.append_attribute((cfg + "name").c_str()) = "DoNotJustifyLinesWithManualBreak";
                item.append_attribute((cfg + "type").c_str()) = "boolean";
            }
            item.text().set("true");
            markWritten("settings.xml");
            return;
        }
    }
    std::string serialize() const override {
        // Edits go to this local archive, which lets serialize stay const.
        ZipArchive out = package();
        // A filled .ott is a document, not a template.
        const std::string from = "application/vnd.oasis.opendocument.text-template";
        const std::string to = "application/vnd.oasis.opendocument.text";
        // Only the first occurrence in each of the two parts is replaced, turning the template
        // type into the document type; a part without it is left as is.
        for (const char* part : {"mimetype", "META-INF/manifest.xml"}) {
            if (!out.has(part)) continue;
            std::string d = out.data(part);
            if (auto pos = d.find(from); pos != std::string::npos) {
                d.replace(pos, from.size(), to);
                out.replace(part, std::move(d));
            }
        }
        return out.serialize();
    }
};

}  // namespace

std::unique_ptr<NativeDocument> loadOdt(std::string_view bytes) { return std::make_unique<OdtDocument>(bytes); }

}  // namespace vx::docgen::native
