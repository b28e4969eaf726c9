#pragma once
// The user's settings (group "setting" of the per-user store): read once at
// start, edited as a copy by the settings window, applied and saved by the
// main window.
#include <QSettings>
#include <memory>
#include <string>

namespace vx::app {

// Per-user settings store: organisation "vornex", application "doc".
std::unique_ptr<QSettings> userSettings();

// The per-user autostart entry ($XDG_CONFIG_HOME/autostart/VornexDoc.desktop here).
QString autostartEntryPath();
// Writes the entry with the running executable's path, or removes it. A
// failure is not the user's concern: the setting keeps the choice either way.
void writeAutostartEntry(bool on);

struct UserSettings {
    bool startWithSystem = false;     // "Запускать при входе в систему"
    bool newsAtStart = false;         // "Показывать новости при запуске"
    bool createDocBilingual = false;  // "Создавать документ на двух языках"
    std::string tempFolder;           // as typed; "" until the first start puts the system's in

    bool operator==(const UserSettings&) const = default;

    // Missing keys keep the defaults above.
    static UserSettings load();
    void save() const;
};

}  // namespace vx::app
