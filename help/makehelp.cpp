// Prints an HTML user guide to an A4 PDF: makehelp <in.html> <out.pdf>.
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Usage errors exit with 2 and unreadable input exits with 1, so callers can tell the two
    // apart.
    if (argc != 3) {
        std::fprintf(stderr, "usage: makehelp in.html out.pdf\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "makehelp: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument doc;
    // The default font applies wherever the HTML sets no font of its own.
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    doc.setHtml(QString::fromUtf8(in.readAll()));
    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    // The PDF's title comes from the HTML title element and is empty when there is none.
    pdf.setTitle(doc.metaInformation(QTextDocument::DocumentTitle));
    pdf.setCreator(QStringLiteral("Vornex Doc"));
    // The margins are 20 millimetres on every side, since millimetres are QPageLayout's default
    // unit.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20)));
    doc.print(&pdf);
    return 0;
}
