// The application as its own process for the tests, with one addition: once the
// main window is shown, a value is typed into a grid cell and left unconfirmed,
// and "READY <value row key>" is printed.
#include <QTimer>
#include <cstdio>

#include "app/application.h"
#include "app/quitsignals.h"
#include "app/startup.h"
#include "typing.h"

int main(int argc, char** argv) {
    vx::app::QuitSignals::blockInThisThread();  // as the application's main() does
    vx::app::TApplication app(argc, argv);
    return vx::app::runApplication([](vx::app::TFrmMain& m) {
        QTimer::singleShot(0, &m, [&m] {
            const long long row = vxtest::typeUnconfirmed(m, QStringLiteral("Набрано до сигнала"), 9901);
            std::printf("READY %lld\n", row);
            std::fflush(stdout);
        });
    });
}
