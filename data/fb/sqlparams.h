#pragma once
// Named parameters (":NAME", and "?NAME" as master-link fields are written)
// translated to the positional "?" the engine understands.
#include <string>
#include <string_view>
#include <vector>

namespace vx::db {

struct TranslatedSql {
    std::string sql;                 // with every parameter replaced by "?"
    std::vector<std::string> names;  // one per "?", upper case; empty for a bare "?"
};

// Literals, quoted identifiers and comments are left alone, and nothing is
// translated from the first BEGIN on: inside PSQL bodies ":X" names variables.
TranslatedSql translateNamedParams(std::string_view sql);

// Upper case for the ASCII letters only (identifiers, keywords).
std::string asciiUpper(std::string_view s);

// Splits a script into statements by the current terminator, following SET TERM.
// COMMIT statements are returned as they are; other SET commands are dropped.
std::vector<std::string> splitScript(std::string_view script);

}  // namespace vx::db
