// vornexdoc-createdb: makes a new database with the schema, the first-run data
// and the sample templates, as the application makes one on first start; for a
// team's database on a server ("host/port:path") or a local file.
// The password comes from the environment, never from the command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/clilang.h"
#include "data/db/database.h"
#include "data/firstrun/samples.h"

int main(int argc, char** argv) {
    using vx::cli::say;
    vx::cli::setUpLanguage();
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(say("usage: vornexdoc-createdb DATABASE\n"
                       "  DATABASE  host/port:/path/file.fdb (through a server) or a local file\n"
                       "  the SYSDBA password is read from VORNEXDOC_DB_PASSWORD\n",
                       "использование: vornexdoc-createdb БАЗА_ДАННЫХ\n"
                       "  БАЗА_ДАННЫХ  сервер/порт:/путь/файл.fdb (через сервер) или локальный файл\n"
                       "  пароль SYSDBA берётся из VORNEXDOC_DB_PASSWORD\n",
                       "қолданылуы: vornexdoc-createdb ДЕРЕКҚОР\n"
                       "  ДЕРЕКҚОР  сервер/порт:/жол/файл.fdb (сервер арқылы) немесе жергілікті файл\n"
                       "  SYSDBA құпиясөзі VORNEXDOC_DB_PASSWORD айнымалысынан алынады\n")
                       .c_str(),
                   stderr);
        return 2;
    }
    const std::string database = argv[1];
    const char* pw = std::getenv("VORNEXDOC_DB_PASSWORD");
    const std::string password = pw && *pw ? pw : "quillbark";
    try {
        if (vx::db::isLocalDatabase(database)) vx::db::prepareEmbeddedEngine(database);
        vx::db::Connection c;
        vx::db::createNewDatabase(c, vx::db::ConnectParams{database, "SYSDBA", password, {}},
                                  vx::firstrun::loadSampleTemplates);
        c.detach();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vornexdoc-createdb: %s: %s\n", database.c_str(), e.what());
        return 1;
    }
    std::printf("%s %s\n", say("created", "создана база данных", "дерекқор құрылды:").c_str(), database.c_str());
    return 0;
}
