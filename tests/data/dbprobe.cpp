// A second process for the tests: attaches to a database file, adds a
// catalogue (or with "rename" renames one), and prints how many catalogues it sees.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/db/database.h"

int main(int argc, char** argv) {
    const bool rename = argc == 5 && std::string(argv[4]) == "rename";
    if (argc != 4 && !rename) {
        std::fprintf(stderr, "usage: dbprobe DATABASE ID NAME [rename]\n");
        return 2;
    }
    using namespace vx::db;
    try {
        prepareEmbeddedEngine(argv[1]);
        Connection c;
        c.attach(ConnectParams{argv[1], "SYSDBA", "quillbark", {}});
        Transaction w(c, tpbWrite());
        WriteGuard g(w);
        Statement ins(w, rename ? "UPDATE REF_FOLDER_DOC SET FOLDER_NAME = :NAME WHERE ID = :ID"
                                : "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (:ID, :NAME)");
        ins.setParam("ID", std::int64_t{std::atoll(argv[2])});
        ins.setParam("NAME", std::string(argv[3]));
        ins.execute();
        g.commit();
        Transaction r(c, tpbRead());
        Statement q(r, "SELECT COUNT(*) AS N FROM REF_FOLDER_DOC");
        q.execute();
        q.fetch();
        std::printf("%lld\n", static_cast<long long>(q.getInt("N")));
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
