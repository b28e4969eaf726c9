// Saves pictures of the window that makes documents from a table, in both
// languages: documents_shots <output folder>. Run under a real display (Xvfb).
#include <QApplication>
#include <QDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/localizer.h"
#include "core/lang.h"
#include "data/firstrun/samples.h"
#include "dbtest.h"
#include "documents/frmbatchdoc.h"

using namespace vx;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    vxtest::FreshDb db("shots");
    db::Transaction trRead(db.conn, db::tpbRead()), trWrite(db.conn, db::tpbWrite());
    trRead.start();
    data::TDM dm(db.conn, trRead, trWrite);
    firstrun::loadSampleTemplates(db.conn);
    const std::filesystem::path table = vxtest::testRoot() / "сотрудники.csv";
    {
        std::ofstream f(table, std::ios::binary);
        f << "PRINCIPAL;AGENT;CITY;POWERS;Табельный номер\n"
             "Сәтбаев Қаныш Имантайұлы;Петров Пётр Петрович;Алматы;\"представлять мои интересы,\nполучать "
             "документы\";1024\n"
             "Әуезова Лейлә Мұхтарқызы;Иванов Иван Иванович;Өскемен;подавать заявления;1025\n"
             "Ким Анна Сергеевна;Нұрланов Берік Ерланұлы;Шымкент;получать справки;1026\n"
             "Жұмабаев Ерлан;Смағұлова Дана Қайратқызы;Астана;\"подписывать акты, договоры\";1027\n";
    }
    std::int64_t tpl = 0;
    {
        db::Statement q(trRead, "SELECT ID FROM REF_DOC WHERE DOC_NAME = 'Доверенность (РУС)'");
        q.execute();
        if (q.fetch()) tpl = q.getInt("ID");
    }
    auto& loc = app::TFreeLocalizer::instance();
    loc.setLanguageDir(QStringLiteral(VX_LANG_DIR));
    loc.setAutoTranslate(true);
    for (std::uint8_t lang : {std::uint8_t{1}, std::uint8_t{2}}) {
        CurrentLang = lang;
        const QString suffix = lang == 1 ? QStringLiteral("rus") : QStringLiteral("kaz");
        loc.loadLanguageFile(suffix + QStringLiteral(".lng"));
        auto w = std::make_unique<docs::TFrmBatchDoc>(nullptr, dm);
        w->setTemplate(tpl, "Доверенность (РУС)");
        w->setTable(table.string());
        w->setOutputFolder("/home/user/Документы/Доверенности");
        w->show();
        QTest::qWait(400);
        w->grab().save(QDir(out).filePath(QStringLiteral("batch-%1.png").arg(suffix)));
        w->close();
    }
    return 0;
}
