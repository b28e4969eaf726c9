// The application switched to Kazakh that shows a document on the Kazakh power
// of attorney sample in the word processor, for a picture of what the user sees;
// prints "SHOWN" once the word processor has it. Run under a display.
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/application.h"
#include "app/frmmain.h"
#include "app/quitsignals.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    vx::app::QuitSignals::blockInThisThread();
    vx::app::TApplication app(argc, argv);
    return vx::app::runApplication([](vx::app::TFrmMain& m) {
        QTimer::singleShot(0, &m, [&m] {
            m.actMnuKazExecute();
            auto q = m.dm()->writeQuery();
            for (const std::string& sql :
                 {std::string("INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER) VALUES (9902, (SELECT ID FROM "
                              "REF_DOC WHERE DOC_NAME = 'Доверенность (КАЗ)'), 'Сенімхат', 0)"),
                  std::string("EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(9902)"),
                  std::string("UPDATE TBL_DOC_FIELD SET FIELD_VALUE = 'Астана' WHERE ID_DOC = 9902 AND ID_FIELD_REF IN "
                              "(SELECT ID FROM REF_FIELD WHERE FIELD_NAME = 'CITY')")}) {
                q.setSql(sql);
                q.exec();
            }
            m.TabSettingClick(0);
            if (m.dm()->RST_DOC->locate("ID", std::int64_t{9902})) m.actShowDoc->trigger();
            std::printf("SHOWN\n");
            std::fflush(stdout);
        });
    });
}
