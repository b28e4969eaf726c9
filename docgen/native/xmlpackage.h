#pragma once
// A zipped XML word-processing document (.docx, .odt): its bookmarks live in
// several stories (the body, headers, footers, notes, text boxes), each read
// and written through an XmlBookmarkModel over its own root.
#include <pugixml.hpp>

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "docgen/fill.h"
#include "docgen/native/native.h"
#include "docgen/native/xmldoc.h"
#include "docgen/native/zipio.h"
#include "core/lang.h"
#include "docgen/text.h"

namespace vx::docgen::native {

class XmlPackageDocument : public NativeDocument {
public:
    int bookmarkCount() override {
        checkOpen();
        int n = 0;
        for (const auto& s : stories_) n += s.model->count();
        return n;
    }
    std::string bookmarkName(int i) override {
        auto [s, k] = locate(i);
        return s->model->name(k);
    }
    std::string bookmarkText(int i) override {
        auto [s, k] = locate(i);
        return s->model->text(k);
    }
    void setBookmarkText(int i, std::string_view text) override {
        auto [s, k] = locate(i);
        const std::string v = fieldValueText(text);
        s->model->setText(k, v);
        parts_.at(s->part).dirty = true;
        written(s->root);
        if (v.find('\n') != std::string::npos) lineBreaksWritten();
    }
    void fillField(std::string_view field, std::string_view value, ValueWords* words = nullptr) override {
        checkOpen();
        ValueWords russian;
        ValueWords& w = words ? *words : russian;
        for (auto& f : forms_)
            if (designates(f, field)) writeForm(f, value);
        // One text per kind of place (as typed, in words, as money, as a date).
        std::optional<std::string> texts[4];
        const int n = bookmarkCount();
        for (int k = n; k >= 1; --k) {
            auto [s, j] = locate(k);
            const std::string& name = s->model->name(j);
            if (!BookmarkMatchesField(name, field)) continue;
            // The word processor's own bookmark around a form field: the field was written.
            if (formNamed(name)) continue;
            const inwords::Kind kind = inwords::kindOfBookmark(name);
            auto& v = texts[static_cast<int>(kind)];
            if (!v) v = fieldValueText(w.text(kind, field, value));
            s->model->setText(j, *v);
            parts_.at(s->part).dirty = true;
            written(s->root);
            if (v->find('\n') != std::string::npos) lineBreaksWritten();
        }
    }
    bool hasPlaceFor(std::string_view field) override {
        for (const auto& f : forms_)
            if (designates(f, field)) return true;
        return NativeDocument::hasPlaceFor(field);
    }
    std::vector<Place> formPlaces() override {
        checkOpen();
        std::vector<Place> out;
        for (const auto& f : forms_)
            if (!marked(f)) out.push_back({f.name, formText(f)});
        return out;
    }
    std::vector<Place> allPlaces() override {
        checkOpen();
        std::vector<Place> out;
        for (size_t si = 0; si < stories_.size(); ++si) {
            Story& s = stories_[si];
            std::unordered_map<pugi::xml_node_struct*, int> marks;
            std::unordered_map<pugi::xml_node_struct*, const Form*> forms;
            for (int k = 0; k < s.model->count(); ++k) marks.emplace(s.model->startNode(k).internal_object(), k);
            for (const auto& f : forms_)
                if (f.story == si && !marked(f)) forms.emplace(f.node.internal_object(), &f);
            for (pugi::xml_node n = s.root.first_child(); n && (!marks.empty() || !forms.empty());
                 n = nextInOrder(n, s.root, false)) {
                if (auto it = marks.find(n.internal_object()); it != marks.end()) {
                    // Word's own bookmark around a form field: the field's text (a box's state, a list's entries).
                    const std::string& name = s.model->name(it->second);
                    const Form* form = nullptr;
                    bool renamed = false;
                    for (const auto& f : forms_) {
                        if (!form && sameName(f.name, name)) form = &f;
                        renamed = renamed || f.ownBookmark == name;
                    }
                    if (form || !renamed) out.push_back({name, form ? formText(*form) : s.model->text(it->second)});
                    marks.erase(it);
                }
                if (auto it = forms.find(n.internal_object()); it != forms.end()) {
                    out.push_back({it->second->name, formText(*it->second)});
                    forms.erase(it);
                }
            }
        }
        return out;
    }
    // The body's text, as the word processor gives a document's text.
    std::string text() override {
        checkOpen();
        return stories_.empty() ? std::string() : stories_.front().model->wholeText();
    }

protected:
    explicit XmlPackageDocument(std::string_view bytes) : zip_(ZipArchive::read(bytes)) {}

    // The part parsed once; null when the package has no such part.
    pugi::xml_document* part(const std::string& name) {
        if (auto it = parts_.find(name); it != parts_.end()) return it->second.xml.get();
        if (!zip_.has(name)) return nullptr;
        Part p;
        p.buffer = zip_.take(name);
        p.xml = std::make_unique<pugi::xml_document>();
        parseXmlInPlace(*p.xml, p.buffer, name.c_str());
        return parts_.emplace(name, std::move(p)).first->second.xml.get();
    }
    // A story over root (in part), read with traits that live as long as the document.
    void addStory(const std::string& partName, pugi::xml_node root, const XmlTraits& traits) {
        stories_.push_back({partName, root, std::make_unique<XmlBookmarkModel>(traits, root), &traits});
    }
    const XmlTraits& keep(std::unique_ptr<XmlTraits> t) {
        traits_.push_back(std::move(t));
        return *traits_.back();
    }
    // Called after a value went into the story at root (a .docx drops stale fallbacks).
    virtual void written(pugi::xml_node /*root*/) {}
    // A value with line breaks went in: two typed lines are two lines, so a
    // line ending in a break is not stretched across a justified paragraph
    // (the word processors' own setting for it, for the whole document).
    virtual void lineBreaksWritten() {}
    // The part is written back with the package.
    void markWritten(const std::string& name) {
        if (auto it = parts_.find(name); it != parts_.end()) it->second.dirty = true;
    }

    // A legacy form field: its name and kind, and the node the format's code
    // works from (the field's start).
    struct Form {
        // Combo: a list that also takes any other text.
        using Kind = FormKind;
        size_t story = 0;
        std::string name;
        std::string title;  // a content control answers to its title too
        // The word processor's bookmark lying exactly over the field under
        // another name (LibreOffice renames Word's one): no place of its own.
        std::string ownBookmark;
        Kind kind = Kind::Text;
        pugi::xml_node node;
    };
    // The form field starting at n, if any (n's name is given; unnamed ones are none).
    virtual bool formAt(pugi::xml_node /*n*/, Form& /*out*/) const { return false; }
    // A text field's result; a box's "1"/"0"; a list's entries, " / " between them.
    virtual std::string formText(const Form& f) const = 0;
    virtual std::vector<std::string> formEntries(const Form& /*f*/) const { return {}; }
    virtual void setFormResult(const Form& f, const XmlTraits& t, std::string_view text) = 0;
    virtual void setFormChecked(const Form& f, bool checked) = 0;
    virtual void setFormSelected(const Form& f, size_t index) = 0;
    // Removes n, keeping the bookmark markers inside it where it stood: the
    // bookmarks outlive a form's old value.
    static void removeKeepingMarkers(const XmlTraits& t, pugi::xml_node n) {
        std::vector<pugi::xml_node> markers;
        for (pugi::xml_node c = n.first_child(); c; c = nextInOrder(c, n, false))
            if (t.isMarker(c)) markers.push_back(c);
        for (auto m : markers) n.parent().insert_move_before(m, n);
        n.parent().remove_child(n);
    }
    // Finds the form fields of every story; called once the stories are added.
    // Names that every form field of the format carries: a part without them
    // is not walked (most templates have none, and a fill stays as fast).
    virtual std::vector<std::string_view> formHints() const = 0;
    void findForms() {
        std::map<std::string, bool> mentions;
        for (size_t s = 0; s < stories_.size(); ++s) {
            auto [it, fresh] = mentions.emplace(stories_[s].part, false);
            if (fresh) {
                const std::string& buffer = parts_.at(stories_[s].part).buffer;  // names survive parsing in place
                for (std::string_view h : formHints()) it->second = it->second || buffer.find(h) != std::string::npos;
            }
            if (!it->second) continue;
            const pugi::xml_node root = stories_[s].root;
            for (pugi::xml_node n = root.first_child(); n;) {
                if (stories_[s].traits->skipSubtree(n)) {
                    n = nextInOrder(n, root, true);
                    continue;
                }
                Form f;
                if (formAt(n, f)) {
                    f.story = s;
                    forms_.push_back(std::move(f));
                    n = nextInOrder(n, root, true);  // what a form holds is its value, no place of its own
                    continue;
                }
                n = nextInOrder(n, root, false);
            }
        }
    }

    const std::vector<Form>& formList() const { return forms_; }
    // The part a story lies in, and its root.
    const std::string& storyPart(size_t story) const { return stories_.at(story).part; }
    pugi::xml_node storyRoot(size_t story) const { return stories_.at(story).root; }

    // The package with every part that was written replaced.
    ZipArchive package() const {
        ZipArchive out = zip_;
        for (const auto& [name, p] : parts_)
            if (p.dirty) out.replace(name, saveXml(*p.xml, p.buffer.size() + p.buffer.size() / 4 + 4096));
        return out;
    }

    ZipArchive zip_;

private:
    struct Part {
        std::string buffer;  // parsed in place: lives as long as xml
        std::unique_ptr<pugi::xml_document> xml;
        bool dirty = false;
    };
    struct Story {
        std::string part;
        pugi::xml_node root;
        std::unique_ptr<XmlBookmarkModel> model;
        const XmlTraits* traits = nullptr;
    };
    static bool sameName(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
            if (x != y) return false;
        }
        return true;
    }
    static bool designates(const Form& f, std::string_view field) {
        return BookmarkMatchesField(f.name, field) || (!f.title.empty() && BookmarkMatchesField(f.title, field));
    }
    // A form field inside a bookmark of its own name (as Word makes them) is listed as that bookmark.
    bool marked(const Form& f) const {
        for (const auto& s : stories_)
            for (int k = 0; k < s.model->count(); ++k)
                if (sameName(s.model->name(k), f.name)) return true;
        return false;
    }
    bool formNamed(std::string_view name) const {
        for (const auto& f : forms_)
            if (sameName(f.name, name) || f.ownBookmark == name) return true;
        return false;
    }
    void writeForm(const Form& f, std::string_view value) {
        Story& s = stories_.at(f.story);
        const FormChoice c = chooseFormValue(f.kind, f.name, formEntries(f), value, problems_);
        switch (c.what) {
        case FormChoice::What::Keep: return;
        case FormChoice::What::Text: setFormResult(f, *s.traits, c.text); break;
        case FormChoice::What::Check: setFormChecked(f, c.checked); break;
        case FormChoice::What::Select: setFormSelected(f, c.entry); break;
        }
        parts_.at(s.part).dirty = true;
        s.model->invalidate();
        written(s.root);
    }
    std::pair<Story*, int> locate(int i) {
        checkIndex(i, bookmarkCount());
        int k = i - 1;
        for (auto& s : stories_) {
            if (k < s.model->count()) return {&s, k};
            k -= s.model->count();
        }
        throw Error("Закладка с номером " + std::to_string(i) + " не существует");
    }

    std::map<std::string, Part> parts_;
    std::vector<std::unique_ptr<XmlTraits>> traits_;
    std::vector<Story> stories_;
    std::vector<Form> forms_;
};

}  // namespace vx::docgen::native
