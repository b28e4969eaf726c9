#pragma once
// What the template catalogue asks of the database: templates stored from
// files and the fields detected in a template linked to it.
#include <cstdint>
#include <string>

#include "data/dm/dm.h"

namespace vx::data {

// Stores templates one after another in the caller's write transaction
// (started when needed); the caller commits.
class TemplateInserter {
public:
    explicit TemplateInserter(db::Transaction& t);
    // A new template of document type `type` (its key from GEN_REF_DOC); a
    // refused row raises and leaves the transaction usable.
    void insert(const Value& type, const std::string& name, std::string bytes, std::int64_t lang,
                const std::string& text);

private:
    db::Transaction& t_;
    db::Statement ins_;
};

// Links the fields detected in one template to it, in the caller's write
// transaction: the look-up sees the names linked before it.
class TemplateFieldLinker {
public:
    TemplateFieldLinker(db::Transaction& t, Value idTemplate, Value lang);
    // Links field `name` (a new dictionary field when none of that name and
    // language exists) unless the template has it already; a dictionary field
    // without an example gets `example` (when not empty). False when it was
    // linked already. Errors raise; the next call may go on.
    bool link(const std::string& name, const std::string& example);

private:
    Value id_, lang_;
    db::Statement look_, reg_, primer_;
};

}  // namespace vx::data
