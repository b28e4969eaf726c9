/*
 * Checks the two SQL helpers against tables of inputs. Named-parameter translation turns :NAME and
 * ?NAME markers into positional ? and collects the names in order. Script splitting cuts a script
 * into statements by the current terminator. Each case's input is streamed into its failure
 * message, so a failing row can be found.
 */
#include <gtest/gtest.h>

#include "data/fb/sqlparams.h"

using vx::db::splitScript;
using vx::db::translateNamedParams;

// Names are upper-cased (":new_a" gives "NEW_A"), and a repeated name gives one entry per use. A
// bare ? records an empty name. Markers inside quotes, q-literals, double-quoted identifiers and
// comments stay as they are. In EXECUTE BLOCK only the parameter list is translated, so the :P in
// the body stays. A CREATE PROCEDURE text is left whole with no names, and BEGIN_DATE shows that a
// word merely starting with BEGIN is not a body.
TEST(NamedParams, TranslatesOnlyOutsideLiteralsIdentifiersAndComments) {
    struct Case {
        const char* in;
        const char* sql;
        std::vector<std::string> names;
    } cases[] = {
        {"SELECT * FROM T WHERE ID = :ID", "SELECT * FROM T WHERE ID = ?", {"ID"}},
        {"UPDATE T SET A = :new_a WHERE ID = :OLD_ID", "UPDATE T SET A = ? WHERE ID = ?", {"NEW_A", "OLD_ID"}},
        {"WHERE A = :X OR B = :x", "WHERE A = ? OR B = ?", {"X", "X"}},
        {"WHERE A = ':X' AND B = :Y", "WHERE A = ':X' AND B = ?", {"Y"}},
        {"WHERE A = 'it''s :X' AND B = :Y", "WHERE A = 'it''s :X' AND B = ?", {"Y"}},
        {"SELECT \":NOT\" FROM T WHERE C = :C", "SELECT \":NOT\" FROM T WHERE C = ?", {"C"}},
        {"SELECT 1 -- :X\nFROM T WHERE A = :A", "SELECT 1 -- :X\nFROM T WHERE A = ?", {"A"}},
        {"SELECT /* :X */ 1 FROM T WHERE A=:A", "SELECT /* :X */ 1 FROM T WHERE A=?", {"A"}},
        {"SELECT q'{:X}' FROM T WHERE A = :A", "SELECT q'{:X}' FROM T WHERE A = ?", {"A"}},
        {"WHERE ID_DOC = ?ID_DOC", "WHERE ID_DOC = ?", {"ID_DOC"}},
        {"WHERE A = ? AND B = :B", "WHERE A = ? AND B = ?", {"", "B"}},
        {"UPPER('%'||:DNAME||'%')", "UPPER('%'||?||'%')", {"DNAME"}},
        {"EXECUTE BLOCK (P INTEGER = :P) AS DECLARE X INTEGER; BEGIN X = :P; SUSPEND; END",
         "EXECUTE BLOCK (P INTEGER = ?) AS DECLARE X INTEGER; BEGIN X = :P; SUSPEND; END",
         {"P"}},
        {"CREATE PROCEDURE SP (A INTEGER) AS BEGIN INSERT INTO T VALUES (:A); END",
         "CREATE PROCEDURE SP (A INTEGER) AS BEGIN INSERT INTO T VALUES (:A); END",
         {}},
        {"SELECT BEGIN_DATE FROM T WHERE A = :A", "SELECT BEGIN_DATE FROM T WHERE A = ?", {"A"}},
    };
    for (const auto& c : cases) {
        auto t = translateNamedParams(c.in);
        EXPECT_EQ(t.sql, c.sql) << c.in;
        EXPECT_EQ(t.names, c.names) << c.in;
    }
}

// The ';' in the quoted value does not split. After SET TERM ^ the procedure with its inner
// semicolons is one statement ended by ^. The SET lines and the comments are not returned, so
// seven input statements yield four.
TEST(Script, SplitsByTerminatorAndFollowsSetTerm) {
    auto s = splitScript(
        "/* head */ CREATE TABLE A (X INTEGER);\n"
        "-- note\nINSERT INTO A VALUES (';');\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN INSERT INTO A VALUES (1); END^\n"
        "SET TERM ; ^\n"
        "SET SQL DIALECT 3;\n"
        "COMMIT;\n");
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0], "CREATE TABLE A (X INTEGER)");
    EXPECT_EQ(s[1], "INSERT INTO A VALUES (';')");
    EXPECT_EQ(s[2], "CREATE PROCEDURE P AS BEGIN INSERT INTO A VALUES (1); END");
    EXPECT_EQ(s[3], "COMMIT");
}
