#pragma once
// One generated document in one step: what FillTemplate shows, for callers
// that keep the document (tests, benchmarks, the command-line tool).
#include <string>
#include <string_view>
#include <vector>

#include "docgen/fill.h"

namespace vx::docgen {

// A new hidden document of app made from the template with every value
// written (as FillBookmarks does, in the given order). .docx, .odt and .rtf
// templates are filled by the native engine into a temporary file in
// tempFolder that app opens in one call; .doc templates, and any the native
// engine cannot read, are opened and filled bookmark by bookmark. Temporary
// files are removed before it returns.
// report, when given, receives what could not be placed.
Document FillDocument(OfficeApp& app, const std::string& tempFolder, std::string_view docName,
                      std::string_view templateBytes, const std::vector<FieldValue>& values,
                      FillReport* report = nullptr, ValueWords* words = nullptr);

}  // namespace vx::docgen
