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
#include "documents/valuegrid.h"

#include <QLabel>
#include <QTimer>
#include <QToolButton>

using namespace vx;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Pictures go to the folder given as the first argument, or to the current folder if none is
    // given.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    vxtest::FreshDb db("shots");
    // Only the read transaction is started here; the write transaction is handed to the data
    // module unstarted.
    db::Transaction trRead(db.conn, db::tpbRead()), trWrite(db.conn, db::tpbWrite());
    trRead.start();
    data::TDM dm(db.conn, trRead, trWrite);
    firstrun::loadSampleTemplates(db.conn);
    const std::filesystem::path table = vxtest::testRoot() / "сотрудники.csv";
    {
        std::ofstream f(table, std::ios::binary);
        // Semicolon-separated table whose first data row has a quoted POWERS value with an
        // embedded newline, so the preview shows a value spanning two file lines.
        f << "PRINCIPAL;AGENT;CITY;POWERS;Табельный номер\n"
             "Сәтбаев Қаныш Имантайұлы;Петров Пётр Петрович;Алматы;\"представлять мои интересы,\nполучать "
             "документы\";1024\n"
             "Әуезова Лейлә Мұхтарқызы;Иванов Иван Иванович;Өскемен;подавать заявления;1025\n"
             "Ким Анна Сергеевна;Нұрланов Берік Ерланұлы;Шымкент;получать справки;1026\n"
             "Жұмабаев Ерлан;Смағұлова Дана Қайратқызы;Астана;\"подписывать акты, договоры\";1027\n";
    }
    // If the sample template is not found, tpl stays 0 and the window is shown without a usable
    // template.
    std::int64_t tpl = 0;
    {
        db::Statement q(trRead, "SELECT ID FROM REF_DOC WHERE DOC_NAME = 'Доверенность (РУС)'");
        q.execute();
        if (q.fetch()) tpl = q.getInt("ID");
    }
    auto& loc = app::TFreeLocalizer::instance();
    loc.setLanguageDir(QStringLiteral(VX_LANG_DIR));
    loc.setAutoTranslate(true);
    // For each language, the translation file is loaded inside a LangScope, so the window builds
    // its texts in that language from the start.
    for (Lang lang : {Lang::Rus, Lang::Kaz}) {
        LangScope scope(lang);
        const QString suffix = lang == Lang::Rus ? QStringLiteral("rus") : QStringLiteral("kaz");
        loc.loadLanguageFile(suffix + QStringLiteral(".lng"));
        auto w = std::make_unique<docs::TFrmBatchDoc>(nullptr, dm);
        w->setTemplate(tpl, "Доверенность (РУС)");
        w->setTable(table.string());
        w->setOutputFolder("/home/user/Документы/Доверенности");
        w->show();
        // The wait lets the window lay out and paint before grab() copies it.
        QTest::qWait(400);
        w->grab().save(QDir(out).filePath(QStringLiteral("batch-%1.png").arg(suffix)));
        w->close();

        // The value editor of a field a Kazakh template writes in words, and of a date.
        docs::TValueEditor money(nullptr, {});
        money.setAsks({{inwords::Kind::Words, inwords::Kind::Money}, inwords::Lang::Kk});
        money.resize(420, 96);
        money.show();
        money.setPlainText(QStringLiteral("1 250 000,50"));
        // Resizing again after the text is set makes room for the hint below the editor, so the
        // picture includes it.
        money.resize(420, 96 + money.hintHeight());
        QTest::qWait(300);
        money.grab().save(QDir(out).filePath(QStringLiteral("words-hint-%1.png").arg(suffix)));
        docs::TValueEditor date(nullptr, {});
        date.setAsks({{inwords::Kind::Date}, inwords::Lang::Ru});
        date.resize(420, 96);
        date.show();
        date.setPlainText(QStringLiteral("13.12.2026"));
        date.resize(420, 96 + date.hintHeight());
        QTest::qWait(300);
        date.grab().save(QDir(out).filePath(QStringLiteral("words-date-%1.png").arg(suffix)));
        // The timer is set up before the click that opens the calendar. It grabs whatever popup is
        // active 400 ms later and then closes it.
        QTimer::singleShot(400, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->grab().save(QDir(out).filePath(QStringLiteral("words-calendar-%1.png").arg(suffix)));
                popup->close();
            }
        });
        date.calendarButton()->click();
    }
    return 0;
}
