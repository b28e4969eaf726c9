#pragma once
// The values typed into documents, upper-cased by the database itself, held in
// memory per connection so that the search box finds them without a pass over
// every stored value. A sequence bumped by a trigger on every change of the
// values tells when the copy is stale, whichever desk made the change.
#include <cstdint>
#include <string>
#include <vector>

#include "data/fb/client.h"

namespace vx::data {

class ValueIndex {
public:
    // The documents (ascending ids) with a value that matches `pattern` the way
    // UPPER(value) LIKE UPPER('%' || pattern || '%') does ("%" and "_" are
    // wildcards, as in the name search).
    std::vector<std::int64_t> find(db::Transaction& read, const std::string& pattern);

    // LIKE '%pattern%' over UTF-8 text, "_" being one character.
    static bool contains(const std::string& text, const std::string& pattern);

    static constexpr const char* kCounter = "GEN_DOC_VALUE_CHANGES";

private:
    void refresh(db::Transaction& read);
    std::int64_t counter(db::Transaction& read);

    struct Entry {
        std::int64_t doc;
        std::string upper;
    };
    std::vector<Entry> entries_;  // by document id
    std::int64_t stamp_ = -1;
    bool loaded_ = false;
};

}  // namespace vx::data
