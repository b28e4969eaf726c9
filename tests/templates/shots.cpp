// Drives the template catalogue on a real display (Xvfb): imports the
// project's sample folder and a folder of 100 generated .docx files through
// the window, reads the fields and saves pictures in both languages:
// templates_shots <output folder>.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QProgressDialog>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <memory>

#include "app/localizer.h"
#include "core/lang.h"
#include "data/firstrun/samples.h"
#include "dbtest.h"
#include "templates/frmedttemplate.h"
#include "templates/frmtemplate.h"
#include "tplfixture.h"

using namespace vx;

namespace {

void pick(templates::TFrmTemplate& w, data::TDM& dm, const char* type, int row) {
    dm.RST_DOC_TYPE->locate("DOC_TYPE", db::Value{std::string(type)});
    QTest::qWait(200);
    dm.RST_REF_DOC->setCurrentRow(row);
    w.cxGrid1DBTableView1->setFocus();
    QTest::qWait(300);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    vxtest::FreshDb db("tplshots");
    db::Transaction trRead(db.conn, db::tpbRead()), trWrite(db.conn, db::tpbWrite());
    trRead.start();
    data::TDM dm(db.conn, trRead, trWrite);
    // A dictionary with descriptions, as a new user has it; the samples
    // themselves stay under their own types.
    firstrun::loadSampleTemplates(db.conn);
    vxtest::Folder tmp, gen;
    const std::string docx = vxtest::readFile(vxtest::samplesDir() / "Договор возмездного оказания услуг (РУС).docx");
    for (int i = 1; i <= 100; ++i)
        vxtest::writeFile(gen / QStringLiteral("Договор поставки %1%2.docx")
                                    .arg(i, 3, 10, QChar('0'))
                                    .arg(i % 2 ? "" : " КАЗ")
                                    .toStdString(),
                          docx);

    ScriptedUi ui;
    UiScope scope(ui);
    auto& loc = app::TFreeLocalizer::instance();
    loc.setLanguageDir(QStringLiteral(VX_LANG_DIR));
    loc.setAutoTranslate(true);
    for (Lang lang : {Lang::Rus, Lang::Kaz}) {
        LangScope scope(lang);
        const QString suffix = lang == Lang::Rus ? QStringLiteral("rus") : QStringLiteral("kaz");
        loc.loadLanguageFile(suffix + QStringLiteral(".lng"));
        auto w = templates::createTemplates(nullptr, dm, tmp.str());
        w->resize(1100, 640);
        w->show();
        QTest::qWait(300);
        if (lang == Lang::Rus) {
            // The sample files once more under the top type, then their
            // fields, through the window's own actions.
            pick(*w, dm, "Договоры", 0);
            QElapsedTimer t;
            t.start();
            ui.fileAnswers.push_back(vxtest::samplesDir().string());
            w->actAutoLoadDoc->trigger();
            std::printf("samples imported in %lld ms\n", static_cast<long long>(t.elapsed()));
            t.restart();
            w->actAutoAllFields->trigger();
            std::printf("fields of every sample read in %lld ms\n", static_cast<long long>(t.elapsed()));

            // 100 generated files; the progress dialog is pictured on the way.
            pick(*w, dm, "Письма", 0);
            bool shot = false;
            QTimer grab;
            QObject::connect(&grab, &QTimer::timeout, [&] {
                auto* p = w->findChild<QProgressDialog*>();
                if (shot || !p || !p->isVisible() || p->value() < 40) return;
                shot = true;
                QGuiApplication::primaryScreen()
                    ->grabWindow(0, w->x(), w->y(), w->frameGeometry().width(), w->frameGeometry().height())
                    .save(QDir(out).filePath(QStringLiteral("templates-import-progress-rus.png")));
            });
            grab.start(20);
            t.restart();
            ui.fileAnswers.push_back(gen.str());
            w->actAutoLoadDoc->trigger();
            std::printf("100 generated .docx imported in %lld ms\n", static_cast<long long>(t.elapsed()));
            grab.stop();
        }
        pick(*w, dm, "Договоры", 2);
        w->grab().save(QDir(out).filePath(QStringLiteral("templates-catalogue-%1.png").arg(suffix)));
        // A form made as Word makes one, what LibreOffice makes of it, and a
        // broken file, imported together; then the form's fields read.
        pick(*w, dm, "Письма", 0);
        if (lang == Lang::Rus) {
            vxtest::Folder forms;
            const auto fixtures = vxtest::samplesDir() / ".." / ".." / ".." / "tests" / "docgen" / "fixtures";
            vxtest::writeFile(forms / "Заявление (форма Word).docx", vxtest::readFile(fixtures / "forms-word.docx"));
            vxtest::writeFile(forms / "Заявление (из LibreOffice).odt", vxtest::readFile(fixtures / "forms-word.odt"));
            vxtest::writeFile(forms / "Повреждённый.docx", std::string("PK\x03\x04", 4) + "word/document.xml");
            ui.fileAnswers.push_back(forms.str());
            w->actAutoLoadDoc->trigger();
        }
        if (dm.RST_REF_DOC->locate("DOC_NAME", db::Value{std::string("Заявление (форма Word)")})) {
            if (lang == Lang::Rus) w->actAutoField->trigger();
            w->cxGrid1DBTableView1->setFocus();
            QTest::qWait(300);
            w->grab().save(QDir(out).filePath(QStringLiteral("templates-form-fields-%1.png").arg(suffix)));
        }
        // The template editor over the same template, with an attachment.
        w->onTemplateEditor = [&](templates::TFrmEdtTemplate* ed) {
            QTimer::singleShot(300, ed, [&, ed] {
                if (lang == Lang::Rus) {
                    ui.fileAnswers.push_back((vxtest::samplesDir() / "fields.tsv").string());
                    ed->actAtAddExecute();
                }
                QTest::qWait(200);
                ed->grab().save(QDir(out).filePath(QStringLiteral("templates-editor-%1.png").arg(suffix)));
                ed->reject();
            });
        };
        w->actEdit->trigger();
        w->onTemplateEditor = nullptr;
        w->close();
    }
    for (const auto& m : ui.messages) std::printf("message: %s\n", m.text.c_str());
    return 0;
}
