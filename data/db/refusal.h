#pragma once
// What stands in the way when the database refuses a delete or a save, in the
// user's language, for the refusals the schema itself defines.
#include <string>

namespace vx::data {

// The explanation for the engine's error text in the current language; "" when
// the refusal is not one the schema defines.
std::string explainRefusal(const std::string& engineText);

// Why the built-in catalogue 0 cannot be deleted, in the current language.
std::string builtinCatalogueRefusal();

// lead + engine text as before for an unknown refusal; for a known one the
// explanation, with the engine's text kept as a detail line.
std::string refusalMessage(const std::string& lead, const std::string& engineText);

}  // namespace vx::data
