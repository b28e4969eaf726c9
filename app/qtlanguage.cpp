#include "app/qtlanguage.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace vx::app {

namespace {

// The Qt texts a user of this application meets, in Kazakh.
class KazakhQtTexts : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                      int n = -1) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        const QString key = QString::fromLatin1(context) + QLatin1Char('|') + QString::fromUtf8(source);
        return texts().value(key);
    }

private:
    static const QHash<QString, QString>& texts() {
        static const QHash<QString, QString> t = [] {
            const char* edits[][2] = {
                {"&Undo", "&Болдырмау"}, {"&Redo", "&Қайталау"}, {"Cu&t", "&Қиып алу"}, {"&Copy", "Кө&шіру"},
                {"&Paste", "&Кірістіру"}, {"Delete", "Жою"}, {"Select All", "Барлығын таңдау"},
                {"Copy &Link Location", "Сілтеме &адресін көшіру"},
            };
            const char* dialogs[][3] = {
                {"QFileDialog", "Look in:", "Қарау орны:"},
                {"QFileDialog", "Directory:", "Бума:"},
                {"QFileDialog", "File &name:", "Файл &аты:"},
                {"QFileDialog", "Files of type:", "Файл түрі:"},
                {"QFileDialog", "Directories", "Бумалар"},
                {"QFileDialog", "&Choose", "&Таңдау"},
                {"QFileDialog", "&Open", "&Ашу"},
                {"QFileDialog", "&Save", "&Сақтау"},
                {"QFileDialog", "Back", "Артқа"},
                {"QFileDialog", "Forward", "Алға"},
                {"QFileDialog", "Parent Directory", "Жоғарғы бума"},
                {"QFileDialog", "Create New Folder", "Жаңа бума жасау"},
                {"QFileDialog", "New Folder", "Жаңа бума"},
                {"QFileDialog", "&New Folder", "&Жаңа бума"},
                {"QFileDialog", "List View", "Тізім"},
                {"QFileDialog", "Detail View", "Толық мәлімет"},
                {"QFileDialog", "Find Directory", "Буманы табу"},
                {"QFileDialog", "Open", "Ашу"},
                {"QFileDialog", "Save As", "Басқаша сақтау"},
                {"QFileDialog", "All Files (*)", "Барлық файлдар (*)"},
                {"QFileDialog", "&Rename", "&Атын өзгерту"},
                {"QFileDialog", "&Delete", "&Жою"},
                {"QFileDialog", "Show &hidden files", "Жасырын файлдарды &көрсету"},
                {"QFileDialog", "Recent Places", "Соңғы орындар"},
                {"QFileDialog", "My Computer", "Менің компьютерім"},
                {"QFileDialog", "Computer", "Компьютер"},
                {"QFileSystemModel", "Name", "Аты"},
                {"QFileSystemModel", "Size", "Өлшемі"},
                {"QFileSystemModel", "Type", "Түрі"},
                {"QFileSystemModel", "Kind", "Түрі"},
                {"QFileSystemModel", "Date Modified", "Өзгертілген күні"},
                {"QPlatformTheme", "OK", "OK"},
                {"QPlatformTheme", "Cancel", "Болдырмау"},
                {"QPlatformTheme", "&Yes", "&Иә"},
                {"QPlatformTheme", "&No", "&Жоқ"},
                {"QPlatformTheme", "Save", "Сақтау"},
                {"QPlatformTheme", "Open", "Ашу"},
                {"QPlatformTheme", "Close", "Жабу"},
                {"QPlatformTheme", "Apply", "Қолдану"},
                {"QPlatformTheme", "Discard", "Сақтамау"},
                {"QPlatformTheme", "Help", "Анықтама"},
                {"QMessageBox", "Show Details...", "Толығырақ..."},
                {"QMessageBox", "Hide Details...", "Жасыру..."},
            };
            QHash<QString, QString> h;
            for (const char* ctx : {"QLineEdit", "QWidgetTextControl"})
                for (const auto& e : edits)
                    h.insert(QString::fromLatin1(ctx) + QLatin1Char('|') + QString::fromUtf8(e[0]), QString::fromUtf8(e[1]));
            for (const auto& d : dialogs)
                h.insert(QString::fromLatin1(d[0]) + QLatin1Char('|') + QString::fromUtf8(d[1]), QString::fromUtf8(d[2]));
            return h;
        }();
        return t;
    }
};

std::unique_ptr<QTranslator> russian, kazakh;

}  // namespace

void applyQtLanguage(int lang) {
    if (kazakh) QCoreApplication::removeTranslator(kazakh.get());
    if (!russian) {
        russian = std::make_unique<QTranslator>();
        if (!russian->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            // Without Debian's Qt translations the English texts stay.
        }
    }
    // Kazakh is looked up first (the last installed), Russian stands in for what it lacks.
    QCoreApplication::removeTranslator(russian.get());
    if (!russian->isEmpty()) QCoreApplication::installTranslator(russian.get());
    if (lang == 2) {
        if (!kazakh) kazakh = std::make_unique<KazakhQtTexts>();
        QCoreApplication::installTranslator(kazakh.get());
    }
}

}  // namespace vx::app
