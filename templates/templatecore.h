#pragma once
// Template catalogue work that needs no window: folder import, field
// detection from bookmarks and the naming rules of both.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/dm/dm.h"
#include "docgen/fill.h"

namespace vx::templates {

// Template name of an imported file: the name less its last four characters,
// then every "." removed ("Договор.docx" -> "Договор", "a.b.rtf" -> "ab").
std::string importedTemplateName(std::string_view fileName);
// 2 when the name holds "KAZ" or "КАЗ" in capitals, 1 otherwise.
int importedTemplateLang(std::string_view templateName);
// A file name up to and including its first ")", or the whole name.
std::string nameUpToBracket(std::string_view fileName);
// The stored name of an attached file: up to its first ")" like a template's,
// but keeping its extension, so that it can be viewed and saved as what it is:
// "Приложение (1).pdf" stays whole, "Акт (каз) образец.docx" gives "Акт (каз).docx".
std::string attachmentName(std::string_view fileName);
// The name of the file without its folder.
std::string fileNameOf(const std::string& path);

// Names (no path) in a folder matching "*.doc", "*.docx", "*.rtf", then the
// other formats the engines read ("*.dot", "*.dotx", "*.odt", "*.ott"), each
// group in name order; sub-folders are not searched.
std::vector<std::string> importFileList(const std::string& folder);

struct TemplateFile {
    std::string bytes;
    std::string text;
};
// Reads a template file once and takes its plain text from the same bytes
// (through the word processor for .doc only). Anything that is not a
// word-processor document raises docgen::Error.
TemplateFile readTemplateFile(data::TDM& dm, const std::string& path);

// A template's bookmarks (name and text) in their order. .docx/.odt/.rtf are
// read natively; anything else goes through the word processor from a working
// copy in tempFolder named after the template (removed again). Raises
// docgen::Error when no word processor could be created.
void readBookmarks(data::TDM& dm, const std::string& tempFolder, const std::string& bytes,
                   const std::string& templateName, std::vector<docgen::BookmarkInfo>& marks);

// Working copy of a template for the user to open and save: a plain file
// name made from the template's name inside FTemp, with the extension of the
// bytes' format (".doc" when unknown).
std::string workingCopyPath(const std::string& tempFolder, const std::string& templateName, const std::string& bytes);

// Called before each item with (done, total); false stops the run.
using Progress = std::function<bool(int done, int total)>;

// Imports every matching file of folder as a new template of the current
// document type of dm.RST_DOC_TYPE, each file in its own error scope; one
// summary at the end (owner as its window) names how many came in and each
// refused file with its reason. dm.RST_REF_DOC is re-read afterwards.
// Returns the number of templates stored.
int importFolder(data::TDM& dm, const std::string& folder, void* owner, const Progress& progress = {});

// Field detection for the current row of dm.RST_REF_DOC: every field the
// template's bookmarks designate (docgen::DetectFields, the rule filling
// follows) not yet linked to the template (for any language or the
// template's) is registered through SP_INSRT_FLD_NAME, in the order of its
// first place in the document, with its bookmark's text as the example of a
// new dictionary field. The field list is re-read. False when no word
// processor could be created.
bool ReadTemplateFields(data::TDM& dm, const std::string& tempFolder, void* owner);

// Detection for every listed template from the first to the last, then back
// to the first. Stops when progress says so.
void readAllTemplateFields(data::TDM& dm, const std::string& tempFolder, void* owner, const Progress& progress = {});

}  // namespace vx::templates
