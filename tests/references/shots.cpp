// Saves pictures of the type tree and the field dictionary in both languages:
// references_shots <output folder>. Run under a real display (Xvfb).
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "core/lang.h"
#include "app/localizer.h"
#include "data/firstrun/samples.h"
#include "dbtest.h"
#include "references/gridref.h"
#include "references/mainactions.h"
#include "references/treeref.h"

using namespace vx;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The output folder is the first argument; without one, the pictures are saved in the current
    // directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    vxtest::FreshDb db("shots");
    // Only the read transaction is started here; the data module is given both.
    db::Transaction trRead(db.conn, db::tpbRead()), trWrite(db.conn, db::tpbWrite());
    trRead.start();
    data::TDM dm(db.conn, trRead, trWrite);
    // The windows then show the same sample field dictionary that a new database gets, rather than
    // an empty table.
    firstrun::loadSampleTemplates(db.conn);  // the dictionary a new user starts with
    auto& loc = app::TFreeLocalizer::instance();
    loc.setLanguageDir(QStringLiteral(VX_LANG_DIR));
    loc.setAutoTranslate(true);
    // Each pass sets the language for its scope, loads the matching .lng file and builds both
    // windows anew, so their captions come out in that language. The same rus or kaz suffix goes
    // into the picture names.
    for (Lang lang : {Lang::Rus, Lang::Kaz}) {
        LangScope scope(lang);
        const QString suffix = lang == Lang::Rus ? QStringLiteral("rus") : QStringLiteral("kaz");
        loc.loadLanguageFile(suffix + QStringLiteral(".lng"));
        std::unique_ptr<refs::TfrmTreeRef> t(refs::createDocTypes(nullptr, dm));
        t->resize(640, 480);
        t->show();
        t->cxTree->expandAll();
        // The wait lets the event loop lay out and paint the shown window before grab() copies it
        // into the picture.
        QTest::qWait(300);
        t->grab().save(QDir(out).filePath(QStringLiteral("references-doc-types-%1.png").arg(suffix)));
        // Each window is closed before the next is built, so only one is on screen when it is
        // grabbed.
        t->close();
        std::unique_ptr<refs::TfrmGridRef> f(refs::createFieldRef(nullptr, dm));
        f->resize(900, 480);
        f->show();
        QTest::qWait(300);
        f->grab().save(QDir(out).filePath(QStringLiteral("references-fields-%1.png").arg(suffix)));
        f->close();
    }
    return 0;
}
