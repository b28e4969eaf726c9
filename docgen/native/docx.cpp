/*
 * Reads a .docx package as a set of stories (the body, each header, footer, footnotes and endnotes
 * part, and every text box inside them) and tells the shared XML walk how WordprocessingML marks
 * paragraphs, runs, tabs, breaks, symbols and bookmarks. DocxTraits answers those questions for
 * one part using that part's own namespace prefixes, and it writes new text back as runs.
 * DocxDocument builds the stories in its constructor, then finds legacy form fields and content
 * controls and reads or sets their values through the same traits. When the package is written, a
 * template's content type becomes a document's. When written text holds line breaks, a
 * compatibility flag goes into the settings part, and that part is created if the package has
 * none.
 */
#include <pugixml.hpp>

#include <cstdlib>

#include "docgen/error.h"
#include "docgen/native/native.h"
#include "docgen/native/xmldoc.h"
#include "docgen/native/xmlpackage.h"
#include "docgen/native/zipio.h"
#include "docgen/text.h"

namespace vx::docgen::native {
namespace {

// The prefix each part binds to these namespaces is looked up by URI, so parts that use other
// prefixes still match.
const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* kMcNs = "http://schemas.openxmlformats.org/markup-compatibility/2006";
const char* kW14Ns = "http://schemas.microsoft.com/office/word/2010/wordml";

// Every element name is built once with the part's prefix, so the per-node checks compare strings
// and never concatenate.
class DocxTraits : public XmlTraits {
public:
    // The prefixes come as written before a local name, e.g. "w:", so "w:" + "p" gives "w:p".
    DocxTraits(std::string w, std::string mc)
        : p_(w + "p"),
          pPr_(w + "pPr"),
          r_(w + "r"),
          rPr_(w + "rPr"),
          t_(w + "t"),
          tab_(w + "tab"),
          br_(w + "br"),
          cr_(w + "cr"),
          nbh_(w + "noBreakHyphen"),
          bs_(w + "bookmarkStart"),
          be_(w + "bookmarkEnd"),
          id_(w + "id"),
          name_(w + "name"),
          txbx_(w + "txbxContent"),
          fallback_(mc + "Fallback"),
          sectPr_(w + "sectPr"),
          delText_(w + "delText"),
          sym_(w + "sym"),
          char_(w + "char"),
          softHyphen_(w + "softHyphen"),
          type_(w + "type") {}

    // <w:p><w:pPr><w:sectPr/></w:pPr></w:p> is not a paragraph here; the same paragraph with a run
    // after its pPr is one.
    bool isParagraph(pugi::xml_node n) const override {
        if (!is(n, p_)) return false;
        // An empty paragraph that only carries a section's properties ends the
        // section; the office reads no paragraph of text there.
        const pugi::xml_node first = n.first_child();
        return !(first && is(first, pPr_) && !first.next_sibling() && first.child(sectPr_.c_str()));
    }
    bool isParagraphProps(pugi::xml_node n) const override { return is(n, pPr_); }
    // Text boxes are added as stories of their own by addTextBoxes, so skipping them here keeps
    // their text from being read twice; a Fallback holds a second copy of the same content.
    bool skipSubtree(pugi::xml_node n) const override { return is(n, fallback_) || is(n, txbx_); }
    // A whole run is one leaf: its children are turned into text in order, and it counts as a leaf
    // even when nothing is appended.
    bool leafText(pugi::xml_node n, std::string& out) const override {
        if (n.type() != pugi::node_element || n.name() != r_) return false;
        for (auto c : n.children()) {
            if (is(c, t_)) out += c.text().get();
            else if (is(c, tab_)) out += '\t';
            else if (is(c, br_) && isPageBreak(c)) {
                // The office starts a new paragraph at a page or column break: none at a paragraph's end.
                if (textFollows(c)) out += '\n';
            } else if (is(c, br_) || is(c, cr_)) out += '\n';
            else if (is(c, nbh_)) out += '-';
            // Tracked deletions stay in the text until accepted, as the word processors show them.
            else if (is(c, delText_)) out += c.text().get();
            else if (is(c, softHyphen_)) out += "\u00AD";
            else if (is(c, sym_)) {
                // w:char is hexadecimal: "F0B7" gives 0xF0B7 and is kept, while a missing or "0"
                // value gives 0 and adds nothing. The surrogate range D800–DFFF and codes above
                // FFFD are dropped because one UTF-16 unit cannot stand for them.
                const unsigned long code = std::strtoul(c.attribute(char_.c_str()).value(), nullptr, 16);
                if (code > 0 && code < 0xD800) out += utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
                else if (code >= 0xE000 && code <= 0xFFFD)
                    out += utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
            }
        }
        return true;
    }
    bool isMarker(pugi::xml_node n) const override {
        return n.type() == pugi::node_element && (is(n, bs_) || is(n, be_));
    }
    // A w:br with no type, or with type textWrapping, is an ordinary line break and is handled by
    // the next branch.
    bool isPageBreak(pugi::xml_node br) const {
        const std::string_view type = br.attribute(type_.c_str()).value();
        return type == "page" || type == "column";
    }
    // Text of the paragraph comes after n (in its run or in a later one).
    bool textFollows(pugi::xml_node n) const {
        // Inside the same run, a later break or symbol counts as text too, so a page break
        // followed by another break still gives a newline.
        for (pugi::xml_node c = n.next_sibling(); c; c = c.next_sibling())
            if (is(c, t_) || is(c, tab_) || is(c, br_) || is(c, cr_) || is(c, sym_) || is(c, delText_)) return true;
        pugi::xml_node para = n.parent();
        while (para && !is(para, p_)) para = para.parent();
        // A run outside any paragraph is treated as followed by text.
        if (!para) return true;
        // In later runs only real text counts: t, tab, delText or sym. A page break followed by
        // nothing but more breaks adds no newline.
        for (pugi::xml_node c = nextInOrder(n.parent(), para, true); c; c = nextInOrder(c, para, false))
            if (is(c, t_) || is(c, tab_) || is(c, delText_) || is(c, sym_)) return true;
        return false;
    }
    // The id is the key that pairs a start with its end; only the start carries a name.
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
    // Example: "a\tb\n" becomes w:t "a", w:tab, w:t "b", w:br inside one new run. Empty stretches
    // get no w:t, and xml:space="preserve" keeps leading and trailing spaces.
    void insertContent(pugi::xml_node parent, pugi::xml_node after, pugi::xml_node formatFrom,
                       std::string_view text) const override {
        // With no node to follow, the run goes first in the parent.
        pugi::xml_node run = after ? parent.insert_child_after(r_.c_str(), after) : parent.prepend_child(r_.c_str());
        if (formatFrom) {
            if (auto rpr = formatFrom.child(rPr_.c_str())) run.append_copy(rpr);
        }
        // Text between breaks and tabs goes into a w:t each, copied as one stretch.
        size_t from = 0;
        for (;;) {
            size_t at = from;
            while (at < text.size() && text[at] != '\n' && text[at] != '\t') ++at;
            // When no tab or newline is left, at becomes npos so the last stretch runs to the end
            // and the loop stops after it.
            if (at == text.size()) at = std::string_view::npos;
            const std::string_view seg =
                text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
            if (!seg.empty()) {
                auto t = run.append_child(t_.c_str());
                t.append_attribute("xml:space") = "preserve";
                t.text().set(seg.data(), seg.size());
            }
            if (at == std::string_view::npos) break;
            run.append_child(text[at] == '\n' ? br_.c_str() : tab_.c_str());
            from = at + 1;
        }
    }
    // The paragraph's w:pPr, or a null node when there is none; runs belong after it.
    pugi::xml_node contentStart(pugi::xml_node paragraph) const override { return paragraph.child(pPr_.c_str()); }
    pugi::xml_node newParagraph(pugi::xml_node parent, pugi::xml_node after) const override {
        return parent.insert_child_after(p_.c_str(), after);
    }
    // A .docx bookmark's start and end are separate elements already, so the node is returned as
    // both ends.
    std::pair<pugi::xml_node, pugi::xml_node> expandCollapsed(pugi::xml_node n) const override { return {n, n}; }
    // The new w:bookmarkEnd takes the start's id and sits right after it, so the range it closes
    // is empty.
    pugi::xml_node makeEnd(pugi::xml_node start, const std::string& key) const override {
        auto e = start.parent().insert_child_after(be_.c_str(), start);
        e.append_attribute(id_.c_str()) = key.c_str();
        return e;
    }

private:
    std::string p_, pPr_, r_, rPr_, t_, tab_, br_, cr_, nbh_, bs_, be_, id_, name_, txbx_, fallback_, sectPr_, delText_,
        sym_, char_, softHyphen_, type_;
};

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

class DocxDocument : public XmlPackageDocument {
public:
    // Story order matters: the body is story 0 and its text boxes follow. Then come the headers,
    // footers and notes in the order of the zip entries. controls() relies on the body being story
    // 0.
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
            // "word/header1.xml" and "word/footer2.xml" pass, and so do the notes parts. A name
            // with a further '/' after "word/" does not, nor does one that does not end in ".xml".
            bool story = (n.rfind("word/header", 0) == 0 || n.rfind("word/footer", 0) == 0 ||
                          n == "word/footnotes.xml" || n == "word/endnotes.xml") &&
                         endsWith(n, ".xml") && n.find('/', 5) == std::string_view::npos;
            if (!story) continue;
            pugi::xml_node r = part(e.name)->document_element();
            const XmlTraits& pt = traitsFor(r);
            addStory(e.name, r, pt);
            addTextBoxes(e.name, r, pt);
        }
        // These prefixes and names are set before findForms because formAt and the other form
        // methods use them. The body's traits serve later writes that are given no traits.
        w_ = prefixFor(root, kWordNs, "w");
        w14_ = prefixFor(root, kW14Ns, "w14");
        sdt_ = w_ + "sdt";
        r_ = w_ + "r";
        fldChar_ = w_ + "fldChar";
        traits_ = &t;
        findForms();
    }
    Format format() const override { return Format::Docx; }
    // The content controls of the body, then of the headers, then of the
    // footers (the order the office's page styles give them), each in document order.
    std::vector<detail::FormSlot> controls() const {
        std::vector<detail::FormSlot> out;
        auto take = [&](auto wanted) {
            for (const auto& f : formList()) {
                if (!is(f.node, sdt_) || !wanted(f.story)) continue;
                detail::FormSlot slot;
                slot.kind = f.kind;
                slot.name = f.name;
                slot.title = f.title;
                slot.entries = formEntries(f);
                out.push_back(std::move(slot));
            }
        };
        // A text box is a story of the body's part; the office does not look into it.
        take([](size_t story) { return story == 0; });
        // A story whose root's parent is the XML document is a whole part. A text box inside a
        // header or footer has a deeper root and is left out. Footnotes and endnotes match neither
        // prefix.
        auto whole = [this](size_t story) { return storyRoot(story).parent().type() == pugi::node_document; };
        take([&](size_t story) { return whole(story) && storyPart(story).rfind("word/header", 0) == 0; });
        take([&](size_t story) { return whole(story) && storyPart(story).rfind("word/footer", 0) == 0; });
        return out;
    }
    // The package is written through package(). The content types are then patched in the copy
    // only.
    std::string serialize() const override {
        ZipArchive out = package();
        // A filled .dotx is a document, not a template.
        if (out.has("[Content_Types].xml")) {
            std::string ct = out.data("[Content_Types].xml");
            const std::string from = "wordprocessingml.template.main+xml", to = "wordprocessingml.document.main+xml";
            // Only the first occurrence is replaced. A package without the template type is
            // written unchanged.
            if (auto pos = ct.find(from); pos != std::string::npos) {
                ct.replace(pos, from.size(), to);
                out.replace("[Content_Types].xml", std::move(ct));
            }
        }
        return out.serialize();
    }

protected:
    std::vector<std::string_view> formHints() const override { return {"ffData", "sdtContent"}; }
    // A legacy form field: a run whose fldChar begins a field and carries ffData.
    bool formAt(pugi::xml_node n, Form& out) const override {
        // Every node of the document passes here: names made once.
        if (is(n, sdt_)) return controlAt(n, out);
        if (!is(n, r_)) return false;
        pugi::xml_node fc = n.child(fldChar_.c_str());
        if (!fc || std::string_view(fc.attribute((w_ + "fldCharType").c_str()).value()) != "begin") return false;
        pugi::xml_node ff = fc.child((w_ + "ffData").c_str());
        if (!ff) return false;
        out.name = ff.child((w_ + "name").c_str()).attribute((w_ + "val").c_str()).value();
        if (out.name.empty()) return false;
        // A checkBox child makes a check box and a ddList a drop-down; any other ffData is a text
        // field.
        out.kind = ff.child((w_ + "checkBox").c_str()) ? Form::Kind::Check
                   : ff.child((w_ + "ddList").c_str()) ? Form::Kind::Drop
                                                       : Form::Kind::Text;
        out.node = n;
        return true;
    }
    // Check boxes read as "1" or "0"; other kinds read as the text they show.
    std::string formText(const Form& f) const override {
        if (is(f.node, w_ + "sdt")) {
            if (f.kind == Form::Kind::Check) return controlChecked(f.node) ? "1" : "0";
            return controlText(f.node);  // a list shows its choice
        }
        switch (f.kind) {
        case Form::Kind::Text: {
            // Only the tabs, breaks and w:t that are direct children of the runs between separator
            // and end are read. A field with no separator or no end in this paragraph reads as
            // empty.
            auto [sep, end] = fieldRuns(f.node);
            std::string text;
            if (sep && end)
                for (auto n = sep.next_sibling(); n && n != end; n = n.next_sibling())
                    for (auto c : n.children()) {
                        if (is(c, w_ + "t")) text += c.text().get();
                        else if (is(c, w_ + "tab")) text += '\t';
                        else if (is(c, w_ + "br")) text += '\n';
                    }
            return text;
        }
        case Form::Kind::Check: {
            pugi::xml_node box = ffData(f).child((w_ + "checkBox").c_str());
            pugi::xml_node state = box.child((w_ + "checked").c_str());
            // The current state wins over the default; with neither, the box reads as unchecked.
            if (!state) state = box.child((w_ + "default").c_str());
            return state && onOff(state) ? "1" : "0";
        }
        case Form::Kind::Drop: {
            std::string text;
            // A drop-down reads as all its entries, not its choice: entries "A" and "B" give "A /
            // B".
            for (const auto& e : formEntries(f)) text += (text.empty() ? "" : " / ") + e;
            return text;
        }
        case Form::Kind::Combo: break;  // only content controls are combo boxes
        }
        return {};
    }
    // Content controls list the displayText of each item of a dropDownList, or else of a comboBox,
    // falling back to the item's value when displayText is empty. Legacy fields list each
    // listEntry's w:val.
    std::vector<std::string> formEntries(const Form& f) const override {
        std::vector<std::string> out;
        if (is(f.node, w_ + "sdt")) {
            pugi::xml_node pr = f.node.child((w_ + "sdtPr").c_str());
            pugi::xml_node list = pr.child((w_ + "dropDownList").c_str());
            if (!list) list = pr.child((w_ + "comboBox").c_str());
            const std::string itemName = w_ + "listItem";  // the range keeps the pointer
            for (auto item : list.children(itemName.c_str())) {
                std::string shown = item.attribute((w_ + "displayText").c_str()).value();
                out.push_back(shown.empty() ? item.attribute((w_ + "value").c_str()).value() : shown);
            }
            return out;
        }
        const std::string entryName = w_ + "listEntry";  // the range keeps the pointer
        for (auto e : ffData(f).child((w_ + "ddList").c_str()).children(entryName.c_str()))
            out.push_back(e.attribute((w_ + "val").c_str()).value());
        return out;
    }
    // A legacy text field's result is the run list between its separator and its end. A separator
    // run is added before the end when the field has none.
    void setFormResult(const Form& f, const XmlTraits& t, std::string_view text) override {
        if (is(f.node, w_ + "sdt")) return setControlText(f.node, t, text);
        auto [sep, end] = fieldRuns(f.node);
        if (!end) return;  // a field whose end lies in another paragraph keeps its result
        pugi::xml_node parent = end.parent();
        if (!sep) {
            sep = parent.insert_child_before((w_ + "r").c_str(), end);
            sep.append_child((w_ + "fldChar").c_str()).append_attribute((w_ + "fldCharType").c_str()) = "separate";
        }
        std::vector<pugi::xml_node> old;
        pugi::xml_node formatFrom;
        // The first old run that holds text gives the formatting, so the new text looks like the
        // old result.
        for (auto n = sep.next_sibling(); n && n != end; n = n.next_sibling()) {
            if (!is(n, w_ + "r")) continue;  // bookmarks and the like stay where they are
            old.push_back(n);
            if (!formatFrom && n.child((w_ + "t").c_str())) formatFrom = n;
        }
        // The new runs go in right after the separator before the old ones are removed. With no
        // old text run, the separator's own run properties are copied.
        t.insertContent(parent, sep, formatFrom ? formatFrom : sep, text);
        for (auto n : old) parent.remove_child(n);
    }
    // Only w:checked is written, created with its w:val when missing; w:default is left as it was.
    // On a null ffData, pugixml's calls do nothing.
    void setFormChecked(const Form& f, bool checked) override {
        if (is(f.node, w_ + "sdt")) return setControlChecked(f.node, checked);
        pugi::xml_node box = ffData(f).child((w_ + "checkBox").c_str());
        pugi::xml_node state = box.child((w_ + "checked").c_str());
        if (!state) state = box.append_child((w_ + "checked").c_str());
        pugi::xml_attribute val = state.attribute((w_ + "val").c_str());
        if (!val) val = state.append_attribute((w_ + "val").c_str());
        val = checked ? "1" : "0";
    }
    // For a content control the entry's shown text becomes the control's content; at() throws
    // std::out_of_range for an index past the list. For a legacy field, w:result takes the index
    // in decimal, e.g. 2 gives "2".
    void setFormSelected(const Form& f, size_t index) override {
        if (is(f.node, w_ + "sdt")) return setControlText(f.node, *traits_, formEntries(f).at(index));
        pugi::xml_node list = ffData(f).child((w_ + "ddList").c_str());
        pugi::xml_node result = list.child((w_ + "result").c_str());
        if (!result) result = list.prepend_child((w_ + "result").c_str());
        pugi::xml_attribute val = result.attribute((w_ + "val").c_str());
        if (!val) val = result.append_attribute((w_ + "val").c_str());
        val = std::to_string(index).c_str();
    }

private:
    // A content control named by its tag or its title (alias).
    bool controlAt(pugi::xml_node sdt, Form& out) const {
        pugi::xml_node pr = sdt.child((w_ + "sdtPr").c_str());
        const std::string val = w_ + "val";
        std::string tag = pr.child((w_ + "tag").c_str()).attribute(val.c_str()).value();
        std::string alias = pr.child((w_ + "alias").c_str()).attribute(val.c_str()).value();
        if (tag.empty() && alias.empty()) return false;
        if (pr.child((w_ + "docPartObj").c_str()) || pr.child((w_ + "picture").c_str()) ||
            pr.child((w_ + "group").c_str()) || pr.child((w_ + "citation").c_str()) ||
            pr.child((w_ + "bibliography").c_str()))
            return false;  // tables of contents, pictures and the like hold no value
        // A control with no sdtContent has nowhere to put a value, so it is not a form.
        if (!sdt.child((w_ + "sdtContent").c_str())) return false;
        out.name = tag.empty() ? alias : tag;
        out.title = tag.empty() ? std::string() : alias;
        out.kind = pr.child((w14_ + "checkbox").c_str())     ? Form::Kind::Check
                   : pr.child((w_ + "dropDownList").c_str()) ? Form::Kind::Drop
                   : pr.child((w_ + "comboBox").c_str())     ? Form::Kind::Combo
                                                             : Form::Kind::Text;
        out.node = sdt;
        return true;
    }
    // Walks the content in document order. A newline goes before each paragraph but the first, so
    // paragraphs "A" and "B" read as "A\nB".
    std::string controlText(pugi::xml_node sdt) const {
        std::string text;
        bool firstPara = true;
        pugi::xml_node content = sdt.child((w_ + "sdtContent").c_str());
        for (pugi::xml_node n = content.first_child(); n; n = nextInOrder(n, content, false)) {
            if (is(n, w_ + "p")) {
                if (!firstPara) text += '\n';
                firstPara = false;
            } else if (is(n, w_ + "t")) {
                text += n.text().get();
            } else if (is(n, w_ + "tab")) {
                text += '\t';
            } else if (is(n, w_ + "br")) {
                text += '\n';
            }
        }
        return text;
    }
    // A missing checkbox or checked element reads as unchecked, since pugixml gives an empty value
    // on null nodes.
    bool controlChecked(pugi::xml_node sdt) const {
        pugi::xml_node box = sdt.child((w_ + "sdtPr").c_str()).child((w14_ + "checkbox").c_str());
        std::string_view v = box.child((w14_ + "checked").c_str()).attribute((w14_ + "val").c_str()).value();
        return v == "1" || v == "true";
    }
    // The control's content becomes the text, formatted like its first run;
    // a control showing its placeholder shows the text instead.
    void setControlText(pugi::xml_node sdt, const XmlTraits& t, std::string_view text) {
        pugi::xml_node pr = sdt.child((w_ + "sdtPr").c_str());
        bool placeholder = false;
        if (auto ph = pr.child((w_ + "showingPlcHdr").c_str())) {
            pr.remove_child(ph);
            placeholder = true;
        }
        // The stored w:fullDate is dropped so that only the new text remains as the control's
        // value.
        if (auto date = pr.child((w_ + "date").c_str())) date.remove_attribute((w_ + "fullDate").c_str());
        pugi::xml_node content = sdt.child((w_ + "sdtContent").c_str());
        // Block content: the text goes into the first paragraph, the others go.
        pugi::xml_node holder = content, firstPara = content.child((w_ + "p").c_str());
        std::vector<pugi::xml_node> gone;
        if (firstPara) {
            holder = firstPara;
            for (auto c : content.children())
                if (c != firstPara && (is(c, w_ + "p") || is(c, w_ + "tbl"))) gone.push_back(c);
        }
        pugi::xml_node formatFrom, after;
        // The last w:pPr in the holder becomes the insertion point. Every run is removed after the
        // new one is in place, and the first run with properties gives the formatting.
        for (pugi::xml_node n = holder.first_child(); n; n = n.next_sibling()) {
            if (is(n, w_ + "pPr")) after = n;
            if (!is(n, w_ + "r")) continue;
            gone.push_back(n);
            if (!formatFrom && n.child((w_ + "rPr").c_str())) formatFrom = n;
        }
        t.insertContent(holder, after, formatFrom, text);
        if (placeholder || formatFrom) {
            // The placeholder's grey style is not the value's.
            pugi::xml_node run = after ? after.next_sibling() : holder.first_child();
            if (auto rs = run.child((w_ + "rPr").c_str()).child((w_ + "rStyle").c_str()))
                if (std::string_view(rs.attribute((w_ + "val").c_str()).value()).find("Placeholder") !=
                    std::string_view::npos)
                    rs.parent().remove_child(rs);
        }
        // Removal waits until the new run exists, so the new text lands at the old runs' place.
        for (auto n : gone) removeKeepingMarkers(t, n);
    }
    // w14:checked is created first in the checkbox properties when missing.
    void setControlChecked(pugi::xml_node sdt, bool checked) {
        pugi::xml_node box = sdt.child((w_ + "sdtPr").c_str()).child((w14_ + "checkbox").c_str());
        const std::string val = w14_ + "val";
        pugi::xml_node state = box.child((w14_ + "checked").c_str());
        if (!state) state = box.prepend_child((w14_ + "checked").c_str());
        pugi::xml_attribute a = state.attribute(val.c_str());
        if (!a) a = state.append_attribute(val.c_str());
        a = checked ? "1" : "0";
        // The box's face: the state's character (hexadecimal), ☒ and ☐ by default.
        std::string hex =
            box.child((w14_ + (checked ? "checkedState" : "uncheckedState")).c_str()).attribute(val.c_str()).value();
        // checkedState and uncheckedState hold the face character in hex. With none set, checked
        // shows 0x2612 (☒) and unchecked 0x2610 (☐); a value that parses to 0 falls back to
        // 0x2610.
        unsigned long code = hex.empty() ? (checked ? 0x2612 : 0x2610) : std::strtoul(hex.c_str(), nullptr, 16);
        std::u16string face(1, static_cast<char16_t>(code ? code : 0x2610));
        pugi::xml_node content = sdt.child((w_ + "sdtContent").c_str());
        // The first w:t takes the face as text, or the first w:sym takes it as its char code. Only
        // when the content has neither is it rewritten as text.
        for (pugi::xml_node n = content.first_child(); n; n = nextInOrder(n, content, false)) {
            if (is(n, w_ + "t")) {
                n.text().set(utf16ToUtf8(face).c_str());
                return;
            }
            if (is(n, w_ + "sym")) {
                n.attribute((w_ + "char").c_str()).set_value(hex.empty() ? (checked ? "2612" : "2610") : hex.c_str());
                return;
            }
        }
        setControlText(sdt, *traits_, utf16ToUtf8(face));
    }

    // A run without fldChar or ffData yields a null node; pugixml's calls on null nodes return
    // null nodes or empty values, so callers' chained lookups stay empty.
    pugi::xml_node ffData(const Form& f) const {
        return f.node.child((w_ + "fldChar").c_str()).child((w_ + "ffData").c_str());
    }
    // A toggle with no w:val means on: <w:checked/> reads as checked.
    bool onOff(pugi::xml_node n) const {
        std::string_view v = n.attribute((w_ + "val").c_str()).value();
        return v.empty() || v == "1" || v == "true" || v == "on";
    }
    // The runs holding the field's separator and its end, among the begin
    // run's siblings (nested fields counted); null where there is none.
    std::pair<pugi::xml_node, pugi::xml_node> fieldRuns(pugi::xml_node begin) const {
        int depth = 0;
        pugi::xml_node sep;
        const std::string fldChar = w_ + "fldChar", type = w_ + "fldCharType";
        for (auto n = begin; n; n = n.next_sibling()) {
            for (auto c : n.children(fldChar.c_str())) {
                std::string_view ty = c.attribute(type.c_str()).value();
                if (ty == "begin") ++depth;
                else if (ty == "separate" && depth == 1) sep = n;
                else if (ty == "end" && --depth == 0) return {sep, n};
            }
        }
        return {};
    }
    // The defaults are replaced in the constructor by the main part's prefixes.
    std::string w_ = "w:", w14_ = "w14:", sdt_, r_, fldChar_;
    const XmlTraits* traits_ = nullptr;

    // Each part gets traits built from its own prefixes. keep holds them, so the returned
    // reference lives as long as the document.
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
    // w:doNotExpandShiftReturn keeps Word from stretching a justified line that ends in a line
    // break. It is placed in schema order within w:settings and w:compat.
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
            static const char* const after[] = {"docVars",
                                                "rsids",
                                                "mathPr",
                                                "attachedSchema",
                                                "themeFontLang",
                                                "clrSchemeMapping",
                                                "doNotIncludeSubdocsInStats",
                                                "doNotAutoCompressPictures",
                                                "forceUpgrade",
                                                "captions",
                                                "readModeInkLockDown",
                                                "smartTagType",
                                                "schemaLibrary",
                                                "shapeDefaults",
                                                "doNotEmbedSmartTags",
                                                "decimalSymbol",
                                                "listSeparator"};
            pugi::xml_node before;
            // The first child, in document order, that belongs after w:compat in the schema gets
            // the new w:compat before it; with none, it is appended.
            for (pugi::xml_node c : root.children()) {
                for (const char* a : after)
                    if (c.name() == w + a) before = c;
                if (before) break;
            }
            compat = before ? root.insert_child_before((w + "compat").c_str(), before)
                            : root.append_child((w + "compat").c_str());
        }
        // With the flag already present the part is left as it is and not marked written.
        if (compat.child(flag.c_str())) return;
        // Its place inside: after the compatibility options the schema puts first.
        static const char* const first[] = {"useSingleBorderforContiguousCells",
                                            "wpJustification",
                                            "noTabHangInd",
                                            "noLeading",
                                            "spaceForUL",
                                            "noColumnBalance",
                                            "balanceSingleByteDoubleByteWidth",
                                            "noExtraLineSpacing",
                                            "doNotLeaveBackslashAlone",
                                            "ulTrailSpace"};
        pugi::xml_node last;
        // The flag goes after the last of the options listed before it in the schema, or first
        // when none is present.
        for (pugi::xml_node c : compat.children())
            for (const char* f : first)
                if (c.name() == w + f) last = c;
        if (last) compat.insert_child_after(flag.c_str(), last);
        else compat.prepend_child(flag.c_str());
        // Marking the part makes it written out with the package.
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
                                       : std::string(
                                             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                                             "2006/relationships\"></Relationships>");
        const size_t rend = r.rfind("</Relationships>");
        if (rend == std::string::npos) return nullptr;
        r.insert(rend,
                 "<Relationship Id=\"rIdVxSettings\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                 "2006/relationships/settings\" Target=\"settings.xml\"/>");
        std::string t = types;
        t.insert(end,
                 "<Override PartName=\"/word/settings.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>");
        zip_.replace("[Content_Types].xml", std::move(t));
        zip_.replace(rels, std::move(r));
        // The new part holds an empty w:compat, so lineBreaksWritten finds one to fill.
        zip_.replace("word/settings.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                                      "<w:settings xmlns:w=\"") +
                                              kWordNs + "\"><w:compat/></w:settings>");
        return part("word/settings.xml");
    }
    // The fallback copy of a text box that was written would show the old text.
    void written(pugi::xml_node root) override {
        if (!endsWith(root.name(), ":txbxContent")) return;
        // Every AlternateContent ancestor is checked, so nested ones lose their fallbacks as well.
        for (pugi::xml_node a = root.parent(); a; a = a.parent()) {
            if (!endsWith(a.name(), ":AlternateContent")) continue;
            std::vector<pugi::xml_node> stale;
            // Fallbacks are collected first and removed afterwards, because removing children
            // while iterating over them would break the loop.
            for (auto c : a.children())
                if (endsWith(c.name(), ":Fallback")) stale.push_back(c);
            for (auto c : stale) a.remove_child(c);
        }
    }
};

}  // namespace

std::unique_ptr<NativeDocument> loadDocx(std::string_view bytes) { return std::make_unique<DocxDocument>(bytes); }

// A file that is not a .docx yields an empty list rather than an error.
std::vector<detail::FormSlot> contentControls(const std::filesystem::path& path) {
    std::string bytes = readFileBytes(path);
    if (detectFormat(bytes) != Format::Docx) return {};
    return DocxDocument(bytes).controls();
}

}  // namespace vx::docgen::native
