#pragma once
// Many documents from one template: one row of values per document, written
// to files named after the row. The command-line tool and the application's
// batch window share it.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/csv.h"
#include "core/tempfile.h"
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

// The folder a batch writes into. Each row's files are written in a private
// hidden work folder inside it, checked to be complete, and only then moved
// to their final names (never replacing a file: "stem (2)", "stem (3)"...,
// the next number kept per stem so many rows of one name stay quick). The
// work folder goes with the object; one that a killed run left behind is
// removed by the next run in the same folder. The folder also keeps a small
// record of the rows written (row -> files), for a run that resumes.
class BatchOutput {
public:
    // Creates the folder when missing. Raises Error when it cannot be used.
    explicit BatchOutput(std::filesystem::path folder);
    ~BatchOutput();
    BatchOutput(const BatchOutput&) = delete;
    BatchOutput& operator=(const BatchOutput&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    // Lets the record tell this batch's rows from another's (any text that
    // names the command: table, template, name pattern, formats).
    void setRecordKey(std::string key);
    // True when the record holds this row (its number and values) as written
    // by the same batch and every file it names is still there.
    bool recorded(int rowNumber, const std::vector<std::string>& values) const;

    // Writes one row: write(parts) fills one work file per extension, the
    // files are checked and moved to stem+ext. Returns the final paths.
    // Raises Error in words a user reads ("нет места на диске" when the disk
    // is full); nothing of the row is left then. rowNumber and values, when
    // given, go to the record.
    std::vector<std::filesystem::path> write(
        const std::string& stem, const std::vector<std::string>& extensions,
        const std::function<void(const std::vector<std::filesystem::path>&)>& write, int rowNumber = 0,
        const std::vector<std::string>& values = {});

    // Removes the work folder now (also done by the destructor).
    void removeWork();

private:
    std::filesystem::path folder_;
    std::filesystem::path work_;
    int lockFd_ = -1;
    unsigned long long seq_ = 0;
    std::unordered_map<std::string, unsigned long long> next_;
    std::string key_;
    std::unordered_map<std::string, std::vector<std::string>> record_;  // row id -> file names
    bool recordFailed_ = false;
};

// Why the file at path is not whole for its format, in words a user reads;
// "" when it is (a zip whose end record fits the file, a PDF with its end
// mark, an RTF with its group closed, an OLE file of whole sectors).
std::string incompleteReason(const std::filesystem::path& path);

// Column names that designate no bookmark of the template, and bookmarks'
// field names (the part before "_"; a name starting with "_" is no field) that
// no column fills, each once in order.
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
    ClosingDocument filled(const std::vector<FieldValue>& values);

    std::string template_;
    std::string ext_;
    std::string templateBytes_;  // kept when the native engine fills
    bool officeFills_ = false;
    ValueWords words_;
    std::shared_ptr<OfficeApp> app_;
    std::shared_ptr<OfficeApp> pdf_;
};

// What a batch writes for each row.
enum class BatchFormat { Document, Pdf, Both };

// A row a batch could not make, or made only in part.
struct BatchFailure {
    enum class Kind {
        Ragged,     // the row has another number of fields than the header; text names its line
        Failed,     // the row's error
        Unreadable  // made, with values kept as typed where words were asked for
    };
    Kind kind = Kind::Failed;
    int line = 0;         // the row's line in the table
    std::string text;     // in words a user reads
    bool stored = false;  // the row hook had done its part before the files failed
};

// A good row as the row hook sees it.
struct BatchRow {
    int number = 0;                  // 1-based among the table's rows
    int line = 0;                    // in the table
    std::string name;                // the document's name from the pattern
    std::vector<FieldValue> values;  // by the column mapping, in its order
};

// One batch: the rows of a table, each named by the pattern, handed to the row
// hook and, when files are asked for, filled and written whole into a folder.
// The command-line tool and the application's batch window both run it.
class BatchRun {
public:
    // field -> column of the table that fills it
    using Columns = std::vector<std::pair<std::string, size_t>>;
    // Raises Error for a pattern that names a column the table lacks.
    BatchRun(const csv::Table& table, Columns columns, std::string pattern);
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Every column of the header fills the field it names.
    static Columns everyColumn(const std::vector<std::string>& header);

    // Each good row is also filled from the template at templatePath (words
    // in lang) and written to folder in format. With removeTemplate the
    // template is a working copy that goes with the run. Raises Error when
    // the folder or the template cannot be used.
    void writeFiles(const std::filesystem::path& folder, const std::string& templatePath, inwords::Lang lang,
                    BatchFormat format, bool removeTemplate = false);
    // The extensions each row's files get (after writeFiles).
    const std::vector<std::string>& extensions() const { return exts_; }
    // The rows written are recorded in the folder under key (what makes the
    // batch the same one again); with resume, rows recorded before are skipped.
    void recordRows(const std::string& key, bool resume);

    // The name as the documents bear it (the expanded pattern when unset).
    std::function<std::string(const std::string& expanded)> tidyName;
    // Called for each good row before its files; an exception it raises fails the row.
    std::function<void(const BatchRow&)> onRow;
    // The row's files, the moment they exist under their names.
    std::function<void(const std::vector<std::filesystem::path>&)> onWritten;
    // Each failure as it happens (also kept in failures()).
    std::function<void(const BatchFailure&)> onFailure;
    // Asked before each row; true ends the run there.
    std::function<bool()> stopRequested;
    // Around each row (its 1-based number), skipped ones included.
    std::function<void(int number)> beforeRow, afterRow;

    // Goes through the rows in order; a row's failure never stops the others.
    void run();

    int rowCount() const { return static_cast<int>(table_.rows.size()); }
    int written() const { return written_; }  // rows whose files were written
    int skipped() const { return skipped_; }  // rows recorded before (resume)
    int failedRows() const;                   // ragged and failed rows
    bool stopped() const { return stopped_; }
    const std::vector<BatchFailure>& failures() const { return failures_; }

private:
    void runRow(int index);
    void fail(BatchFailure f);

    const csv::Table& table_;
    Columns columns_;
    std::string pattern_;
    std::vector<std::string> exts_;
    TempFile templateCopy_;  // declared before the filler: removed after it lets go
    std::unique_ptr<BatchOutput> output_;
    std::unique_ptr<BatchFiller> filler_;
    bool record_ = false, resume_ = false, stopped_ = false;
    int written_ = 0, skipped_ = 0;
    std::vector<BatchFailure> failures_;
};

// Writes a PDF of the document at source (any format the office reads)
// through the running LibreOffice, starting it when needed.
void exportPdf(const std::filesystem::path& source, const std::filesystem::path& pdf);

}  // namespace vx::docgen
