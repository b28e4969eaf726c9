#pragma once
// A zipped XML word-processing document (.docx, .odt): its bookmarks live in
// several stories (the body, headers, footers, notes, text boxes), each read
// and written through an XmlBookmarkModel over its own root.
#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docgen/fill.h"
#include "docgen/native/native.h"
#include "docgen/native/xmldoc.h"
#include "docgen/native/zipio.h"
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
    void fillField(std::string_view field, std::string_view value) override {
        checkOpen();
        const std::string v = fieldValueText(value);
        const int n = bookmarkCount();
        for (int k = n; k >= 1; --k) {
            auto [s, j] = locate(k);
            if (!BookmarkMatchesField(s->model->name(j), field)) continue;
            s->model->setText(j, v);
            parts_.at(s->part).dirty = true;
            written(s->root);
            if (v.find('\n') != std::string::npos) lineBreaksWritten();
        }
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
        stories_.push_back({partName, root, std::make_unique<XmlBookmarkModel>(traits, root)});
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
    };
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
};

}  // namespace vx::docgen::native
