#pragma once
// The data module: the one owner of every dataset and query of the application.
#include <memory>
#include <optional>
#include <string>

#include "data/db/dataset.h"
#include "docgen/fill.h"

namespace vx::data {

class SearchIndex;

// A free query of one use: the statement text is replaced before each use.
class Query {
public:
    Query(db::Transaction& t, bool commitAfterExec) : t_(t), commit_(commitAfterExec) {}
    // close, clear the text, add the new text
    void setSql(const std::string& sql);
    const std::string& sql() const { return sql_; }
    void setParam(const std::string& name, const Value& v);
    // Runs the statement; a select is positioned on its first row (eof() when none).
    // The write query commits after each execution (rolls back on failure).
    void exec();
    bool eof() const { return eof_; }
    void next();
    Value value(const std::string& field) const;
    std::string asString(const std::string& field) const;
    std::int64_t asInt(const std::string& field) const;
    void close();

private:
    db::Transaction& t_;
    bool commit_;
    std::string sql_;
    std::unique_ptr<db::Statement> stmt_;
    bool eof_ = true;
};

// A data source names a dataset for the controls bound to it.
struct DataSource {
    Dataset* DataSet = nullptr;
};

class TDM {
public:
    // The transactions belong to the main window; the data module binds to them.
    TDM(db::Connection& database, db::Transaction& trRead, db::Transaction& trWrite);
    ~TDM();

    db::Connection& database() const { return db_; }

    std::unique_ptr<Dataset> RST_DOC_TYPE, RST_REF_DOC, RST_REF_FIELD, RST_REF_DOC_FIELD, RST_DOC, RST_DOC_FIELD,
        RST_DOC_FIELD_EDIT, RST_ATT, RST_ATT_DATA, RST_REF_DOC_VIEW_ALL, RST_GRID_REF_DOC, RST_REF_DOC_VIEW,
        RST_REF_FOLDER, RST_REF_FOLDER_VIEW, RST_TRANSLITE;

    // A query of its own over the read or the write transaction (the write
    // one commits after each execution); nothing is shared between callers.
    Query readQuery() const { return Query(trRead_, false); }
    Query writeQuery() const { return Query(trWrite_, true); }

    // Enables condition `name`, closes and re-prepares the dataset, gives value
    // to every parameter named `param` (exact, upper case; none when empty or
    // unknown) and opens it when OpenDSet. Errors propagate.
    void RunCondition(Dataset* RST_TMP, bool OpenDSet, const Value& value, const std::string& name,
                      const std::string& param);
    // Closes, disables the condition, rebuilds, reopens when FlagOpen; errors are
    // shown ("Ошибка открытия набора данных, описание: %s") and leave it closed.
    void DisableCondition(Dataset* rst, const std::string& NameCondition, bool FlagOpen);
    // Closes and disables every condition; does not reopen.
    void DisableAllCondition(Dataset* rst);
    // Deletes the current record (the window has asked the user: confirmDelete).
    void DeleteRecord(Dataset* DSet);

    // Every dataset, for iteration (language switch, closing).
    std::vector<Dataset*> all() const;

    // ---- document generation
    // The folder for temporary files (the main window's FTemp).
    std::string FTemp;
    // Posts what is being typed, re-reads the values and generates the current
    // document of RST_DOC (nothing for a spreadsheet template). Returns the
    // fields whose value could not be written in words (they kept the value
    // as typed), for the window to name.
    std::vector<std::string> ShowDoc();
    std::vector<std::string> PrintWord();
    // The file of the current document's template as stored now.
    std::string CurrentTemplateData();
    bool CurrentTemplateIsSheet();
    // Opens the template of rst's current row as a new unfilled document.
    void PrintPreview(Dataset* rst, const std::string& DocName);
    // The plain text of the template file at Path.
    std::string LoadDocText(const std::string& Path);
    void OpenTemplate(const std::string& templatePath);
    docgen::OfficeSlots& office() { return office_; }

    // ---- documents made from a table (dm_batch.cpp)
    struct TemplateField {
        std::int64_t id = 0;  // REF_FIELD
        std::string name;     // FIELD_NAME, what bookmarks designate
        std::string text;     // FIELD_NAME_TEXT
    };
    // The fields linked to the template, in their sort order.
    std::vector<TemplateField> TemplateFields(std::int64_t idTemplate);
    // The template's file bytes (DOC_DATA).
    std::string TemplateData(std::int64_t idTemplate);
    // The template's language (DOC_LANG: 1 Russian, 2 Kazakh, 0 not set).
    std::int64_t TemplateLang(std::int64_t idTemplate);
    // Stores a document of the template in the catalogue, its value rows made
    // as the editor makes them and given values (REF_FIELD id, text), all in
    // one transaction: either the whole document is stored or nothing. Returns its key.
    // Without `created` the document bears the moment it is stored.
    std::int64_t CreateDocWithValues(std::int64_t idTemplate, const std::string& docName, std::int64_t idFolder,
                                     const std::vector<std::pair<std::int64_t, std::string>>& values,
                                     const std::optional<db::Timestamp>& created = std::nullopt);
    // The current document of RST_DOC filled with its stored values and
    // written to path (".pdf" through LibreOffice). Returns the fields as ShowDoc does.
    std::vector<std::string> SaveDocAs(const std::string& path);
    // What the documents search looks through (how it was kept up to date).
    const SearchIndex& searchIndex() const { return *search_; }
    // Starts reading what the search looks through in the background, so the
    // first search of a session need not wait for all of it (a local file).
    void preloadSearch();

private:
    db::Connection& db_;
    db::Transaction &trRead_, &trWrite_;
    docgen::OfficeSlots office_;           // FWord
    std::unique_ptr<SearchIndex> search_;  // what the documents search looks through
};

}  // namespace vx::data
