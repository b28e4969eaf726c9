// The application as its own process for the tests, with one addition: once the
// main window is shown, a value is typed into a grid cell and left unconfirmed,
// and "READY <value row key>" is printed. With the argument "editor" the
// document's editor is opened as well, a new name typed into its header and
// left unsaved before READY.
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "app/quitsignals.h"
#include "app/startup.h"
#include "data/dm/dm.h"
#include "documents/frmedtdoc.h"
#include "typing.h"

namespace {
void ready(long long row) {
    std::printf("READY %lld\n", row);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    vx::app::QuitSignals::blockInThisThread();  // as the application's main() does
    const bool editor = argc > 1 && std::strcmp(argv[1], "editor") == 0;
    vx::app::TApplication app(argc, argv);
    return vx::app::runApplication([editor](vx::app::TFrmMain& m) {
        QTimer::singleShot(0, &m, [&m, editor] {
            const long long row = vxtest::typeUnconfirmed(m, QStringLiteral("Набрано до сигнала"), 9901);
            if (!editor) return ready(row);
            auto* watch = new QTimer(&m);
            QObject::connect(watch, &QTimer::timeout, [watch, row] {
                auto* f = qobject_cast<vx::docs::TFrmEdtDoc*>(QApplication::activeModalWidget());
                if (!f || !f->isVisible()) return;
                watch->stop();
                f->EdtName->setFocus();
                f->EdtName->selectAll();
                for (const QChar ch : QStringLiteral("Имя до сигнала")) {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                    QApplication::sendEvent(f->EdtName, &press);
                }
                ready(row);
            });
            watch->start(10);
            // The catalogue of the document made behind the list's back comes into the list.
            m.dm()->RST_REF_FOLDER_VIEW->reopen();
            m.dm()->RST_DOC->locate("ID", std::int64_t{9901});
            m.cxGrid1->setFocus();
            m.actEdtDoc->trigger();  // the editor's own loop runs until the end
        });
    });
}
