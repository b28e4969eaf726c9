#pragma once
// Network helpers: a plain GET into lines, and the update marker.
#include <string>
#include <vector>

namespace vx::app {

// The maker's site: key "site" of section "Web" in the configuration file.
std::string siteAddress();

// GET url; on a response (any status) the body, decoded by its byte-order mark
// or else as UTF-8, replaces lines. False, lines untouched, when no response
// came within the give-up time.
bool HttpGetLines(const std::string& url, std::vector<std::string>& lines, int giveUpMs = 10000);

// The first seven characters of "/licensedoc.txt" on the site; "" on failure.
std::string GetUpdateMarker();

}  // namespace vx::app
