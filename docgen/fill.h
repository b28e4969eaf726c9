#pragma once
// Filling a template: the steps the data module's generation routines are
// made of. ShowDoc/PrintWord, PrintPreview, LoadDocText and OpenTemplate are
// thin wrappers over FillTemplate, PreviewTemplate, LoadDocText and OpenTemplate here.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/inwords.h"
#include "docgen/office.h"

namespace vx::docgen {

// The field a place in a template (a bookmark, a form field, a content
// control) designates: its name up to the first "_". A name that starts with
// "_" (the word processor's hidden bookmarks: _GoBack, _Toc..., _Ref...)
// designates none and gives "". What follows the "_" is the place's own
// business (a copy number, a format).
std::string_view bookmarkFieldName(std::string_view bookmarkName);

// What a place gets where its bookmark's name asks for words (SUM_MONEY,
// SUM_WORDS, SUM_DATE): the value in words in the template's language. A value
// that cannot be read so keeps its typed text, and its field is listed.
struct ValueWords {
    inwords::Lang lang = inwords::Lang::Ru;
    std::vector<std::string> unreadable;  // field names, each once, in the order met

    std::string text(inwords::Kind kind, std::string_view fieldName, std::string_view value);
};
// The user's message naming the fields listed in unreadable (empty when none).
std::string unreadableMessage(const std::vector<std::string>& fields);

// bookmarkFieldName(bookmarkName) equals the field name; Latin letters a-z
// compare without case, every other character exactly.
bool BookmarkMatchesField(std::string_view bookmarkName, std::string_view fieldName);

// Writes value into every bookmark of doc that designates fieldName, walking
// the bookmarks from the last to the first. The native engine also fills the
// form fields named for it. Words where a bookmark asks for them (Russian when
// words is null).
void FillBookmarks(const Document& doc, std::string_view fieldName, std::string_view value,
                   ValueWords* words = nullptr);

// What a form field or content control takes for a value: text, a box's
// state, a list's entry, or nothing (its reason added to problems, in the
// user's language). One rule for every engine.
struct FormChoice {
    enum class What { Text, Check, Select, Keep };
    What what = What::Keep;
    std::string text;  // Text: the value as written (line breaks as "\n")
    bool checked = false;
    size_t entry = 0;
};
FormChoice chooseFormValue(FormKind kind, std::string_view formName, const std::vector<std::string>& entries,
                           std::string_view value, std::vector<std::string>& problems);

struct FieldValue {
    std::string name;
    std::optional<std::string> value;  // NULL in the database fills empty text
};

// What a fill could not do: fields whose values found no place in the
// template (no bookmark or form field designates them), each once, and what
// form fields refused (a choice no list holds), in the user's language.
struct FillReport {
    std::vector<std::string> unplaced;
    std::vector<std::string> problems;
    bool empty() const { return unplaced.empty() && problems.empty(); }
    // One line for the user, in the current language ("" when empty).
    std::string text() const;
};
// The report on doc after the values were written into it.
FillReport fillReport(const Document& doc, const std::vector<FieldValue>& values);
// The application shows a fill's report once the document is open (status
// bar); without a listener it goes to standard error.
void setFillReportListener(std::function<void(const FillReport&)> listener);

// A plain file name made from a document or template name: never a path,
// never "." or "..", no control characters or characters file systems refuse,
// at most 200 bytes of UTF-8 (cut on a character boundary). Empty gives "document".
std::string safeFileName(std::string_view name);
// folder / (safeFileName(name) + extension); the folder is created if missing.
std::string safeTempPath(const std::string& folder, std::string_view name, std::string_view extension);
// Creates the temporary folder when it does not exist; raises Error when it
// cannot be created.
void ensureTempFolder(const std::string& folder);

// The automation object of the data module (FWord): each generation
// replaces the previous reference.
struct OfficeSlots {
    std::shared_ptr<OfficeApp> FWord;
};

// CheckTemplateFile, then a word processor into FWord.
// Raises Error("Не найден файл шаблона!") for a missing file.
void OpenTemplate(OfficeSlots& slots, const std::string& templatePath);

// The error's text when no word processor could be created.
extern const char* const kNoWordMessage;
// CreateOfficeApp for a word processor; its failure raises Error(kNoWordMessage).
std::shared_ptr<OfficeApp> CreateWordApp(const std::string& progId = "Word.Application");

// Generation of one document: the template bytes go to FTemp under the
// document's name with ".dot", a new document is made from them, each value
// is written with FillBookmarks in the given order, the document is made
// visible and the temporary file removed. Errors raise Error (kNoWordMessage
// when no word processor could be created).
void FillTemplate(OfficeSlots& slots, const std::string& tempFolder, std::string_view docName,
                  std::string_view templateBytes, const std::vector<FieldValue>& values, ValueWords* words = nullptr);

// The template opened unfilled as a new visible document.
void PreviewTemplate(OfficeSlots& slots, const std::string& tempFolder, std::string_view docName,
                     std::string_view templateBytes);

// The plain text of a template file. .docx/.odt/.rtf are read natively;
// other formats through the word processor.
std::string LoadDocText(OfficeSlots& slots, const std::string& path);

struct BookmarkInfo {
    std::string name, text;
};
// Every bookmark of a template file with its text, in the engine's order
// (field detection and the command-line tool).
std::vector<BookmarkInfo> ReadBookmarks(const std::string& path);

// A field that a template's places designate, with the text of its first
// place as the example: one line (control characters as blanks), at most
// kExampleChars characters (what the dictionary's column holds).
struct DetectedField {
    std::string name, example;
};
constexpr size_t kExampleChars = 255;
// Each designated field once (names equal under BookmarkMatchesField are one
// field, spelt as first met), in the order of the places' first appearance.
std::vector<DetectedField> DetectFields(const std::vector<BookmarkInfo>& marks);
// DetectFields over ReadBookmarks(path).
std::vector<DetectedField> DetectFields(const std::string& path);

}  // namespace vx::docgen
