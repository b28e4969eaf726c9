#pragma once
// A generated document shown in the other alphabet.
#include <string>
#include <string_view>
#include <vector>

#include "docgen/fill.h"
#include "docgen/native/doctext.h"

namespace vx::docgen {

// As FillTemplate, with every text of the filled document passed through
// convert before it opens. Only .docx, .odt and .rtf templates (the native
// engine fills them); others raise Error.
void FillTemplateConverted(OfficeSlots& slots, const std::string& tempFolder, std::string_view docName,
                           std::string_view templateBytes, const std::vector<FieldValue>& values,
                           const native::TextConverter& convert, ValueWords* words = nullptr);

}  // namespace vx::docgen
