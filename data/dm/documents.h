#pragma once
// What the document windows ask of the database: a document's value rows,
// its companion in the other language, values typed earlier, the catalogue
// new documents start in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/dm/dm.h"

namespace vx::data {

// The key of the documents list's current row; 0 when it stands on none
// (closed, empty, or a row without a key).
std::int64_t currentDocumentId(const TDM& dm);

// The catalogue list (when open), the document list and the current document's
// field rows read again in full, standing on the document id when it is not 0:
// what stored documents look like after an editor, a delete or a batch.
void reopenDocumentLists(TDM& dm, std::int64_t id = 0);

// Every condition of the documents list off and the lists read again,
// standing on the document `current` when it is not 0.
void clearDocumentFilter(TDM& dm, std::int64_t current);

// Makes the value rows of document idDoc, one per field of its template
// (those it has already stay); commits, or rolls back and raises.
void createFieldRows(TDM& dm, std::int64_t idDoc);

// The companion's name by the language pair rule: the last five characters
// give way to "(КАЗ)" (five or fewer give just "(КАЗ)"); a name ending with
// "(КАЗ)" has its Russian companion, ending with "(РУС)".
std::string companionName(const std::string& templateName);

struct Companion {
    std::string name;         // the companion template's name
    std::int64_t templateId;  // its key
};
// The template of the same type named companionName(the document's
// template), never the document's own; none when the document or its type
// is missing.
std::optional<Companion> findCompanion(TDM& dm, std::int64_t idDoc);
// Stores the companion document of idDoc made from the template c; commits,
// or rolls back and raises.
void createCompanion(TDM& dm, const Companion& c, std::int64_t idDoc);

// The name of the catalogue new documents go to (key 0); none without one.
std::optional<std::string> defaultFolderName(TDM& dm);

// The values stored for the dictionary field fieldRef, and for every field of
// the same FIELD_NAME, in documents other than exceptDoc: most recent first,
// without repeats or empty values, at most `limit`.
std::vector<std::string> earlierValues(TDM& dm, std::int64_t fieldRef, std::int64_t exceptDoc, int limit = 10);

}  // namespace vx::data
