// Saves pictures of the transliteration, news and about windows in both
// languages: info_shots <output folder>. Run under a real display (Xvfb).
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <QTest>
#include <memory>

#include "app/localizer.h"
#include "core/lang.h"
#include "dbtest.h"
#include "info/frmabout.h"
#include "info/frmnews.h"
#include "translit/frmtransliteration.h"

using namespace vx;

namespace {
// Shows the widget and waits 400 ms so it can lay out and paint. It then grabs the widget's own
// contents into a PNG called name inside out, and closes it.
void save(QWidget& w, const QString& out, const QString& name) {
    w.show();
    QTest::qWait(400);
    w.grab().save(QDir(out).filePath(name));
    w.close();
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The output folder is the first argument, or the current directory when none is given.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    vxtest::FreshDb db("shots");
    // TDM is given both transactions, but only the read one is started here.
    db::Transaction trRead(db.conn, db::tpbRead()), trWrite(db.conn, db::tpbWrite());
    trRead.start();
    data::TDM dm(db.conn, trRead, trWrite);
    auto& loc = app::TFreeLocalizer::instance();
    loc.setLanguageDir(QStringLiteral(VX_LANG_DIR));
    loc.setAutoTranslate(true);
    const std::string page =
        "<h3><a href=\"/1\">Vornex Doc 0.7.3</a></h3>\r\n<p>Жаңа нұсқа: транслитерация терезесі және "
        "жаңалықтар. Толығырақ: http://vornexdoc.example/news</p>\r\n"
        "<h3><a href=\"/2\">Новые шаблоны</a></h3>\r\n<p>Добавлены договоры аренды и доверенности на двух "
        "языках.</p>\r\n<h4>Меню:</h4>";
    // Each pass sets the language scope and loads the matching .lng file, so every window built in
    // the pass shows that language. The suffix also names the pictures.
    for (Lang lang : {Lang::Rus, Lang::Kaz}) {
        LangScope scope(lang);
        const QString suffix = lang == Lang::Rus ? QStringLiteral("rus") : QStringLiteral("kaz");
        loc.loadLanguageFile(suffix + QStringLiteral(".lng"));

        translit::TFrmTransliteration t(nullptr, dm);
        t.resize(760, 560);
        t.show();
        QTest::qWait(200);
        t.rcOriginal->setPlainText(
            QStringLiteral("Қазақстан Республикасы – тәуелсіз мемлекет.\nБаяндама ертең "
                           "сағат онда басталады."));
        // Fills the source pane and runs the conversion to Latin, so the first picture shows both
        // texts.
        t.actGetTransliteLatExecute();
        save(t, out, QStringLiteral("translit-%1.png").arg(suffix));
        // save closed the window, so it is shown again before the second tab is picked.
        t.show();
        t.cxPageControl1->setCurrentIndex(1);
        save(t, out, QStringLiteral("translit-abc-%1.png").arg(suffix));
        // The "Документ…" button's menu, open over the window.
        t.cxPageControl1->setCurrentIndex(0);
        t.show();
        QTest::qWait(200);
        // The timer is armed before showMenu, whose menu runs its own loop. Inside that loop it
        // grabs the screen over the window's frame plus 60 pixels below it, so the menu hanging
        // under the button is in the picture. Closing the menu then lets showMenu return.
        QTimer::singleShot(400, &t, [&] {
            const QRect r = t.frameGeometry();
            t.screen()
                ->grabWindow(0, r.x(), r.y(), r.width(), r.height() + 60)
                .save(QDir(out).filePath(QStringLiteral("translit-document-%1.png").arg(suffix)));
            t.mnuDocument->close();
        });
        t.btnDocument->showMenu();
        t.close();

        auto* n = new info::TFrmNews(nullptr, "http://vornexdoc.example/vornexdoc.html");
        // Fills the window straight from the canned page, so no fetch is made.
        n->ParseNews(page);
        save(*n, out, QStringLiteral("news-%1.png").arg(suffix));

        // The version text and the three addresses are passed straight in, so no configuration
        // file is needed.
        info::TFrmAbout a(nullptr, "0.7.2.9; Стандарт",
                          {"http://vornexdoc.example", "support@vornexdoc.example", "sales@vornexdoc.example"});
        save(a, out, QStringLiteral("about-%1.png").arg(suffix));
    }
    return 0;
}
