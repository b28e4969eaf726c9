#pragma once
// The native engine: templates read and filled without an office.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docgen/office.h"

namespace vx::docgen {
struct ValueWords;
}

namespace vx::docgen::native {

enum class Format { Docx, Odt, Rtf, Doc, Unknown };

// By content, never by extension: templates arrive in the temporary folder as ".dot".
Format detectFormat(std::string_view bytes);
// ".docx", ".odt", ".rtf", ".doc" or "" for Unknown.
std::string formatExtension(Format f);

// A place other than a bookmark that designates a field (a legacy form
// field of the word processor): its name and its text.
struct Place {
    std::string name, text;
};

class NativeDocument : public detail::DocumentImpl {
public:
    virtual Format format() const = 0;
    // FillBookmarks on this document without the automation object's calls
    // per bookmark: the same bookmarks get the same text; form fields named
    // for the field get the value as their result, box or choice; words where a
    // bookmark asks for them.
    virtual void fillField(std::string_view field, std::string_view value, ValueWords* words = nullptr);
    // Form fields, in document order; one named like a bookmark is listed
    // with the bookmarks only.
    virtual std::vector<Place> formPlaces() { return {}; }
    // Bookmarks and form fields together, in the order they appear (field
    // detection numbers new fields so).
    virtual std::vector<Place> allPlaces();
    // Some bookmark or form field designates the field.
    virtual bool hasPlaceFor(std::string_view field);
    // The filled document in the template's own format.
    virtual std::string serialize() const = 0;
    void saveAs(const std::filesystem::path& path) override;
    void close() override { closed_ = true; }
    bool closed() const { return closed_; }
    void show() override;
    void setShowFolder(std::filesystem::path folder, std::string stem);

protected:
    void checkOpen() const;
    void checkIndex(int index, int count) const;

private:
    bool closed_ = false;
    std::filesystem::path showFolder_;
    std::string showStem_;
};

// Throws Error for .doc (needs LibreOffice), unknown formats and broken or hostile files.
std::unique_ptr<NativeDocument> loadDocument(std::string bytes);
std::unique_ptr<NativeDocument> loadDocx(std::string_view bytes);
std::unique_ptr<NativeDocument> loadOdt(std::string_view bytes);
std::unique_ptr<NativeDocument> loadRtf(std::string bytes);

std::unique_ptr<detail::AppImpl> createNativeApp();

// The content controls of a .docx file's body in document order, with the
// tags and titles the file gives them (LibreOffice 7.4 keeps none of them);
// none for other formats. Throws Error for a file the engine cannot read.
std::vector<detail::FormSlot> contentControls(const std::filesystem::path& path);

// Reads a file into memory, refusing files over the size limit.
std::string readFileBytes(const std::filesystem::path& path);
// A Word file that opens only with its password: a .docx Word encrypted, a
// .doc with Word 97's encryption or obfuscation.
bool passwordProtected(std::string_view bytes);
// The limits of the native engine for a file the office is to open: size,
// empty file, for zip packages the unpacked size, a password. Throws Error.
void checkBeforeOffice(const std::filesystem::path& path);
// Writes through a temporary name in the same folder, then renames.
void writeFileBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vx::docgen::native
