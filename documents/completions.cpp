#include "documents/completions.h"

#include <algorithm>
#include <set>

namespace vx::docs {

namespace {
// Newest value rows of one field first; the descending index on
// (ID_FIELD_REF, ID) lets the engine stop after the first rows read.
const char* kValues =
    "SELECT V.ID, V.FIELD_VALUE FROM TBL_DOC_FIELD V\n"
    "WHERE V.ID_FIELD_REF = :F AND V.ID_DOC <> :D AND V.FIELD_VALUE IS NOT NULL\n"
    "ORDER BY V.ID_FIELD_REF DESC, V.ID DESC";
const char* kSameName =
    "SELECT S.ID FROM REF_FIELD S WHERE S.FIELD_NAME = (SELECT R.FIELD_NAME FROM REF_FIELD R WHERE R.ID = :F)";
// Rows read per field at most: repeats of a few common values must not make
// the list slow on a large database.
constexpr int kScanPerField = 400;
}  // namespace

std::vector<std::string> EarlierValues(data::TDM& dm, std::int64_t fieldRef, std::int64_t exceptDoc, int limit) {
    db::Transaction& t = dm.RST_DOC->readTransaction();
    std::vector<std::int64_t> fields;
    {
        db::Statement s(t, kSameName);
        s.setParam("F", fieldRef);
        s.execute();
        while (s.fetch()) fields.push_back(s.getInt("ID"));
    }
    if (fields.empty()) fields.push_back(fieldRef);

    // (value row id, text): each field's newest distinct values, then merged by recency.
    std::vector<std::pair<std::int64_t, std::string>> found;
    db::Statement s(t, kValues);
    for (std::int64_t f : fields) {
        std::set<std::string> seen;
        s.setParam("F", f);
        s.setParam("D", exceptDoc);
        s.execute();
        int read = 0;
        while (static_cast<int>(seen.size()) < limit && read < kScanPerField && s.fetch()) {
            ++read;
            std::string v = s.getString("FIELD_VALUE");
            if (v.find_first_not_of(" \t\r\n") == std::string::npos) continue;
            if (seen.insert(v).second) found.emplace_back(s.getInt("ID"), std::move(v));
        }
        s.close();
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (auto& [id, v] : found) {
        if (static_cast<int>(out.size()) >= limit) break;
        if (seen.insert(v).second) out.push_back(std::move(v));
    }
    return out;
}

}  // namespace vx::docs
