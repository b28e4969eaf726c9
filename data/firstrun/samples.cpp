/*
 * Fills a new database with the sample templates compiled into the program. fields.tsv is parsed
 * into one Sample per template file. Then, in one write transaction, each listed .docx is inserted
 * under a document type chosen by its name prefix, its new ID is read back by name, its field
 * names are linked through SP_INSRT_FLD_NAME, and descriptions are written where none exist. Files
 * that fields.tsv does not list are skipped.
 */
#include "data/firstrun/samples.h"

#include <map>
#include <set>
#include <sstream>

#include "docgen/native/native.h"

namespace vx::firstrun {
namespace {

// One line of fields.tsv: the field name, its description and an example value.
struct FieldRow {
    std::string name, text, example;
};

// lang is overwritten by every row of the file, so the last row read decides it.
struct Sample {
    std::string templateName;
    int lang = 1;
    std::vector<FieldRow> fields;  // in display order
};

// fields.tsv: FILE, TEMPLATE_NAME, DOC_LANG, FIELD_NAME, FIELD_NAME_TEXT, FIELD_TEXT_PRIMER
std::map<std::string, Sample> readFieldList(const std::string& tsv) {
    std::map<std::string, Sample> out;
    std::istringstream in(tsv);
    std::string line;
    // The first line is a header and is discarded.
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        // Removing a trailing CR lets files with CRLF line ends parse the same way.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cols;
        std::stringstream ls(line);
        std::string c;
        while (std::getline(ls, c, '\t')) cols.push_back(c);
        // Rows with fewer than six tab-separated columns are skipped. getline yields nothing for
        // an empty last column, so such a row has only five.
        if (cols.size() < 6) continue;
        Sample& s = out[cols[0]];
        s.templateName = cols[1];
        // std::stoi throws on a language column that is not a number, which ends the whole load.
        s.lang = std::stoi(cols[2]);
        s.fields.push_back({cols[3], cols[4], cols[5]});
    }
    return out;
}

// The document type each sample belongs to, by the start of its name.
std::string typeFor(const std::string& templateName) {
    // The first matching prefix wins, so the longer service-contract prefix has to come before the
    // plain contract one. Names matching no prefix go to the letters type.
    static const std::pair<const char*, const char*> map[] = {
        {"Доверенность", "Доверенности"},
        {"Заявление", "Кадровые заявления"},
        {"Договор возмездного оказания услуг", "Договоры оказания услуг"},
        {"Договор", "Договоры"},
    };
    for (const auto& [prefix, type] : map)
        if (templateName.rfind(prefix, 0) == 0) return type;
    return "Письма";
}

}  // namespace

void loadSampleTemplates(db::Connection& c) {
    // If fields.tsv is absent, tsv stays empty, samples is empty and no template is inserted.
    std::string tsv;
    for (const auto& f : sampleFiles())
        if (f.name == "fields.tsv") tsv = f.bytes;
    const auto samples = readFieldList(tsv);

    db::Transaction t(c, db::tpbWrite());
    db::WriteGuard g(t);
    // Each statement is prepared once and reused for every template.
    db::Statement type(t, "SELECT FIRST 1 ID FROM REF_DOC_TYPE WHERE DOC_TYPE = :T ORDER BY ID");
    db::Statement ins(
        t,
        "INSERT INTO VIEW_REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_DATA, R_NAME, DOC_LANG, DOC_TEXT) "
        "VALUES (NEXT VALUE FOR GEN_REF_DOC, :ID_DOC_TYPE, :DOC_NAME, :DOC_DATA, 0, :DOC_LANG, :DOC_TEXT)");
    db::Statement id(t, "SELECT ID FROM REF_DOC WHERE DOC_NAME = :N");
    db::Statement link(t, "EXECUTE PROCEDURE SP_INSRT_FLD_NAME(:LNG, :ID_DOC, :FIELD_NAME)");
    db::Statement describe(t,
                           "UPDATE REF_FIELD SET FIELD_NAME_TEXT = :T, FIELD_TEXT_PRIMER = :P "
                           "WHERE FIELD_NAME = :N AND FIELD_LANG = :L AND FIELD_NAME_TEXT IS NULL");
    for (const auto& f : sampleFiles()) {
        auto it = samples.find(f.name);
        if (it == samples.end()) continue;
        const Sample& s = it->second;
        auto doc = docgen::native::loadDocument(f.bytes);

        type.setParam("T", typeFor(s.templateName));
        type.execute();
        // Without a matching type, typeId stays null and the template is inserted with a null
        // type.
        db::Value typeId = type.fetch() ? type.value(0) : db::Value{};
        type.close();

        ins.setParam("ID_DOC_TYPE", typeId);
        ins.setParam("DOC_NAME", s.templateName);
        // Wrapping in Bytes sends the file as a binary blob rather than as text.
        ins.setParam("DOC_DATA", db::Bytes{f.bytes});
        ins.setParam("DOC_LANG", std::int64_t{s.lang});
        ins.setParam("DOC_TEXT", doc->text());
        ins.execute();
        // The ID is made by NEXT VALUE FOR inside the insert, so it is read back by the template
        // name.
        id.setParam("N", s.templateName);
        id.execute();
        id.fetch();
        const std::int64_t tpl = id.getInt("ID");
        id.close();

        // Fields in their designed order, then any bookmark the list forgot.
        std::vector<std::string> names;
        // seen removes duplicates across the list and the bookmarks, so each field is linked once.
        std::set<std::string> seen;
        for (const auto& fr : s.fields)
            if (seen.insert(fr.name).second) names.push_back(fr.name);
        for (int b = 1; b <= doc->bookmarkCount(); ++b) {
            std::string n = doc->bookmarkName(b);
            // The bookmark name is cut at the first '_', so NAME_1 and NAME_2 both give NAME.
            // Without '_', npos keeps the whole name.
            n = n.substr(0, n.find('_'));
            if (!n.empty() && seen.insert(n).second) names.push_back(n);
        }
        for (const auto& n : names) {
            link.setParam("LNG", std::int64_t{s.lang});
            link.setParam("ID_DOC", tpl);
            link.setParam("FIELD_NAME", n);
            link.execute();
        }
        // The update touches only rows whose description is still null, so an existing description
        // is kept.
        for (const auto& fr : s.fields) {
            describe.setParam("T", fr.text);
            describe.setParam("P", fr.example);
            describe.setParam("N", fr.name);
            describe.setParam("L", std::int64_t{s.lang});
            describe.execute();
        }
    }
    // Commits once, after every template has been processed.
    g.commit();
}

}  // namespace vx::firstrun
