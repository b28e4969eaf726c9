#pragma once
// Many documents from one template: one row of values per document, written
// to files named after the row. The command-line tool and the application's
// batch window share it.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docgen/fill.h"

namespace vx::docgen {

// The pattern with every "{Column}" replaced by the row's value of that
// column ("{#}" by rowNumber unless a column is named "#"; "{{" and "}}" are
// braces), as it is: a document's name. Raises Error for a column the header
// lacks or an unclosed brace.
std::string expandPattern(std::string_view pattern, const std::vector<std::string>& header,
                          const std::vector<std::string>& values, int rowNumber);
// The pattern with every "{Column}" replaced by the row's value of that column
// ("{#}" by rowNumber unless a column is named "#"; "{{" and "}}" are braces),
// made a safe plain file name (safeFileName). Raises Error for a column the
// header lacks or an unclosed brace.
std::string batchName(std::string_view pattern, const std::vector<std::string>& header,
                      const std::vector<std::string>& values, int rowNumber);
// Raises the error batchName would raise for this pattern, before any row is made.
void checkBatchPattern(std::string_view pattern, const std::vector<std::string>& header);

// Creates folder/stem+ext for every extension, each created exclusively (an
// existing file, link included, is never opened); when any is taken the
// stem becomes "stem (2)", "stem (3)"... for all of them. The files are left
// empty for the caller to write.
std::vector<std::filesystem::path> reserveFiles(const std::filesystem::path& folder, const std::string& stem,
                                                const std::vector<std::string>& extensions);

// Column names that designate no bookmark of the template, and bookmarks'
// field names (the part before "_") that no column fills, each once in order.
struct ColumnMatch {
    std::vector<std::string> unmatchedColumns;
    std::vector<std::string> unfilledFields;
};
ColumnMatch matchColumns(const std::vector<std::string>& columns, const std::vector<BookmarkInfo>& bookmarks);

// Fills one template again and again with the engine chosen for single fills;
// PDF goes through one LibreOffice for every row (the filled document is
// converted when the native engine filled it).
class BatchFiller {
public:
    // Raises Error when the template is missing or no word processor can be had.
    // Words (SUM_MONEY) are written in lang, the template's language.
    explicit BatchFiller(std::string templatePath, inwords::Lang lang = inwords::Lang::Ru);
    ~BatchFiller();
    BatchFiller(const BatchFiller&) = delete;
    BatchFiller& operator=(const BatchFiller&) = delete;

    // The word-processor file format fills are written in: ".docx", ".odt",
    // ".rtf" or ".doc", from the template's content.
    const std::string& extension() const { return ext_; }
    // Fills the template with values (each FillBookmarks'd in order) and writes
    // it to every output; the extension picks the format (".pdf" included).
    // Raises Error; outputs already written stay.
    void fill(const std::vector<FieldValue>& values, const std::vector<std::filesystem::path>& outputs);
    // The fields of the last fill whose value could not be written in words
    // (they kept the value as typed).
    const std::vector<std::string>& unreadable() const { return words_.unreadable; }

private:
    std::shared_ptr<OfficeApp> pdfOffice();
    // The template opened and filled with values.
    Document filled(const std::vector<FieldValue>& values);

    std::string template_;
    std::string ext_;
    std::string templateBytes_;  // kept when the native engine fills
    bool officeFills_ = false;
    ValueWords words_;
    std::shared_ptr<OfficeApp> app_;
    std::shared_ptr<OfficeApp> pdf_;
};

// Writes a PDF of the document at source (any format the office reads)
// through the running LibreOffice, starting it when needed.
void exportPdf(const std::filesystem::path& source, const std::filesystem::path& pdf);

}  // namespace vx::docgen
