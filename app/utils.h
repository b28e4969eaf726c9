#pragma once
// Network helpers: a plain GET into lines, and the update marker.
#include <QByteArray>
#include <QObject>
#include <functional>
#include <string>
#include <vector>

namespace vx::app {

// The maker's site: key "site" of section "Web" in the configuration file.
std::string siteAddress();

// GET url (dataui::httpGet, waited for); on a response (any status) the body, decoded by its byte-order mark
// or else as UTF-8, replaces lines. False, lines untouched, when no response
// came within the give-up time (in total). At most maxBytes of the body are read.
bool HttpGetLines(const std::string& url, std::vector<std::string>& lines, int giveUpMs = 10000,
                  qint64 maxBytes = 1 << 20);

// The first seven characters of "/licensedoc.txt" on the site; "" on failure.
std::string GetUpdateMarker();
// The same without waiting: done(marker) runs once the check ends (10 s at most).
void fetchUpdateMarker(QObject* context, std::function<void(const std::string& marker)> done, int totalMs = 10000);

}  // namespace vx::app
