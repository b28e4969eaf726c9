#pragma once
// A zipped XML word-processing document (.docx, .odt): its bookmarks are
// read and written through one XmlBookmarkModel over the main part.
#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "docgen/native/native.h"
#include "docgen/native/xmldoc.h"
#include "docgen/native/zipio.h"
#include "docgen/text.h"

namespace vx::docgen::native {

class XmlPackageDocument : public NativeDocument {
public:
    int bookmarkCount() override {
        checkOpen();
        return model_->count();
    }
    std::string bookmarkName(int i) override {
        checkIndex(i, model_->count());
        return model_->name(i - 1);
    }
    std::string bookmarkText(int i) override {
        checkIndex(i, model_->count());
        return model_->text(i - 1);
    }
    void setBookmarkText(int i, std::string_view text) override {
        checkIndex(i, model_->count());
        model_->setText(i - 1, fieldValueText(text));
        dirty_ = true;
    }
    std::string text() override {
        checkOpen();
        return model_->wholeText();
    }

protected:
    explicit XmlPackageDocument(std::string_view bytes) : zip_(ZipArchive::read(bytes)) {}
    // Parses the main part and builds the model over body with the given traits.
    void attach(std::unique_ptr<XmlTraits> traits, pugi::xml_node body) {
        traits_ = std::move(traits);
        model_ = std::make_unique<XmlBookmarkModel>(*traits_, body);
    }
    // The package with the main part replaced when anything was written.
    ZipArchive package(const std::string& mainPart) const {
        ZipArchive out = zip_;
        if (dirty_) out.replace(mainPart, saveXml(xml_));
        return out;
    }

    ZipArchive zip_;
    pugi::xml_document xml_;

private:
    std::unique_ptr<XmlTraits> traits_;
    std::unique_ptr<XmlBookmarkModel> model_;
    bool dirty_ = false;
};

}  // namespace vx::docgen::native
