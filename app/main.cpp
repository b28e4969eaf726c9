// Vornex Doc entry point. Until the main window exists it connects to (or
// creates) the database, looks up the user and exits.
#include <cstdio>
#include <string>

#include "app/core/config.h"
#include "app/core/uiservice.h"
#include "data/database.h"

int main() {
    using namespace vx;
    const std::string path = db::databasePath(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA));
    db::prepareEmbeddedEngine(path);
    db::Connection database;
    std::string err;
    if (!db::tryConnect(database, path, "SYSDBA", databasePassword(), err)) {
        std::string text = "Ошибка при соединении с базой данных!\r\rТекст сообщения: %s";
        text.replace(text.find("%s"), 2, err);
        ui().messageBox(text, "Ошибка", MsgIcon::Error, MsgButtons::Ok);
        return 1;
    }
    try {
        db::Transaction trRead(database, db::tpbRead());
        db::Transaction trWrite(database, db::tpbWrite());
        db::Transaction trReport(database, db::tpbReport());
        trRead.start();
        trWrite.start();
        trReport.start();
        db::Statement q(trRead, "SELECT FULL_NAME, ID FROM SYS_USERS WHERE SYS_USERS.LOGIN_USER = :USER");
        q.setParam("USER", std::string("SYSDBA"));
        q.execute();
        std::string fullName = q.fetch() ? q.getString("FULL_NAME") : std::string();
        q.close();
        std::printf("%s\nПользователь: %s (%s)\n", path.c_str(), "SYSDBA", fullName.c_str());
    } catch (const db::Error& e) {
        ui().messageBox(e.what(), "Ошибка", MsgIcon::Error, MsgButtons::Ok);
        return 1;
    }
    return 0;
}
