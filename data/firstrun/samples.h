#pragma once
// Sample templates a new user can make documents from at once.
#include <string>
#include <vector>

#include "core/embedded.h"
#include "data/fb/client.h"

namespace vx::firstrun {

// The sample files compiled into the executable (.docx templates and fields.tsv).
const std::vector<vx::EmbeddedFile>& sampleFiles();

// Loads every sample template into a new database under its document type,
// with its plain text, its fields linked as field detection links them, and
// the fields' descriptions and examples.
void loadSampleTemplates(db::Connection& c);

}  // namespace vx::firstrun
