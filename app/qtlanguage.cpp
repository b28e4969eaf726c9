/*
 * Puts Qt's built-in texts and its default locale into the chosen interface language, and makes
 * Qt's file dialogs follow it. applyQtLanguage keeps two translators in file-scope pointers: Qt's
 * installed Russian translation, loaded once, and an OwnQtTexts built from kTexts for the
 * requested language. Each call reinstalls them so the own one is asked first, then sets the
 * default QLocale and lets open windows pick it up. prepareFileDialog forces Qt's widget dialog,
 * wraps its model in DatesInLanguage so dates and sizes follow the default locale at every
 * repaint, and widens the date column once, using the locale current at that moment.
 */
#include "app/qtlanguage.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>
#include <QHash>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>
#include <memory>

namespace vx::app {

namespace {

// One Qt text, keyed by the translation context and source string that Qt passes to translate,
// with its Russian and Kazakh renderings. A null rendering means OwnQtTexts adds no entry for that
// language, so the lookup falls through to the next translator.
struct QtText {
    const char* context;
    const char* source;
    const char* rus;  // nullptr: Qt's Russian file has it
    // Kazakh text; a null here would likewise leave the entry out and hand the lookup to Qt's
    // Russian file.
    const char* kaz;
};

// The Qt texts a user of this application meets. Qt 6 moved some of them to
// contexts its Russian file (made for Qt 5) does not know; those carry ours.
const QtText kTexts[] = {
    {"QLineEdit", "&Undo", nullptr, "&Болдырмау"},
    {"QLineEdit", "&Redo", nullptr, "&Қайталау"},
    {"QLineEdit", "Cu&t", nullptr, "&Қиып алу"},
    {"QLineEdit", "&Copy", nullptr, "Кө&шіру"},
    {"QLineEdit", "&Paste", nullptr, "&Кірістіру"},
    {"QLineEdit", "Delete", nullptr, "Жою"},
    {"QLineEdit", "Select All", nullptr, "Барлығын таңдау"},
    {"QWidgetTextControl", "&Undo", nullptr, "&Болдырмау"},
    {"QWidgetTextControl", "&Redo", nullptr, "&Қайталау"},
    {"QWidgetTextControl", "Cu&t", nullptr, "&Қиып алу"},
    {"QWidgetTextControl", "&Copy", nullptr, "Кө&шіру"},
    {"QWidgetTextControl", "&Paste", nullptr, "&Кірістіру"},
    {"QWidgetTextControl", "Delete", nullptr, "Жою"},
    {"QWidgetTextControl", "Select All", nullptr, "Барлығын таңдау"},
    {"QWidgetTextControl", "Copy &Link Location", nullptr, "Сілтеме &адресін көшіру"},
    {"QAbstractSpinBox", "&Select All", nullptr, "Барлығын &таңдау"},
    {"QAbstractSpinBox", "&Step up", nullptr, "&Арттыру"},
    {"QAbstractSpinBox", "Step &down", nullptr, "&Кеміту"},
    {"QScrollBar", "Scroll here", nullptr, "Осы жерге айналдыру"},
    {"QScrollBar", "Left edge", nullptr, "Сол жақ шетке"},
    {"QScrollBar", "Top", nullptr, "Басына"},
    {"QScrollBar", "Right edge", nullptr, "Оң жақ шетке"},
    {"QScrollBar", "Bottom", nullptr, "Соңына"},
    {"QScrollBar", "Page left", nullptr, "Бір бет солға"},
    {"QScrollBar", "Page up", nullptr, "Бір бет жоғары"},
    {"QScrollBar", "Page right", nullptr, "Бір бет оңға"},
    {"QScrollBar", "Page down", nullptr, "Бір бет төмен"},
    {"QScrollBar", "Scroll left", nullptr, "Солға айналдыру"},
    {"QScrollBar", "Scroll up", nullptr, "Жоғары айналдыру"},
    {"QScrollBar", "Scroll right", nullptr, "Оңға айналдыру"},
    {"QScrollBar", "Scroll down", nullptr, "Төмен айналдыру"},
    {"QFileDialog", "Look in:", nullptr, "Қарау орны:"},
    {"QFileDialog", "Directory:", nullptr, "Бума:"},
    {"QFileDialog", "File &name:", nullptr, "Файл &аты:"},
    {"QFileDialog", "Files of type:", nullptr, "Файл түрі:"},
    {"QFileDialog", "Directories", nullptr, "Бумалар"},
    {"QFileDialog", "Files", nullptr, "Файлдар"},
    {"QFileDialog", "&Choose", nullptr, "&Таңдау"},
    {"QFileDialog", "&Open", nullptr, "&Ашу"},
    {"QFileDialog", "&Save", nullptr, "&Сақтау"},
    {"QFileDialog", "Back", nullptr, "Артқа"},
    {"QFileDialog", "Forward", nullptr, "Алға"},
    {"QFileDialog", "Go back", nullptr, "Артқа"},
    {"QFileDialog", "Go forward", nullptr, "Алға"},
    {"QFileDialog", "Parent Directory", nullptr, "Жоғарғы бума"},
    {"QFileDialog", "Go to the parent directory", nullptr, "Жоғарғы бумаға өту"},
    {"QFileDialog", "Create New Folder", nullptr, "Жаңа бума жасау"},
    {"QFileDialog", "Create a New Folder", nullptr, "Жаңа бума жасау"},
    {"QFileDialog", "New Folder", nullptr, "Жаңа бума"},
    {"QFileDialog", "&New Folder", nullptr, "&Жаңа бума"},
    {"QFileDialog", "List View", nullptr, "Тізім"},
    {"QFileDialog", "Detail View", nullptr, "Толық мәлімет"},
    {"QFileDialog", "Change to list view mode", nullptr, "Тізім түрінде көрсету"},
    {"QFileDialog", "Change to detail view mode", nullptr, "Толық мәліметімен көрсету"},
    {"QFileDialog", "List of places and bookmarks", nullptr, "Орындар мен бетбелгілер"},
    {"QFileDialog", "Sidebar", nullptr, "Бүйір тақта"},
    {"QFileDialog", "Find Directory", nullptr, "Буманы табу"},
    {"QFileDialog", "Open", nullptr, "Ашу"},
    {"QFileDialog", "Save As", nullptr, "Басқаша сақтау"},
    {"QFileDialog", "All Files (*)", nullptr, "Барлық файлдар (*)"},
    {"QFileDialog", "All files (*)", nullptr, "Барлық файлдар (*)"},
    {"QFileDialog", "&Rename", nullptr, "&Атын өзгерту"},
    {"QFileDialog", "&Delete", nullptr, "&Жою"},
    {"QFileDialog", "Remove", nullptr, "Алып тастау"},
    {"QFileDialog", "Show &hidden files", nullptr, "Жасырын файлдарды &көрсету"},
    {"QFileDialog", "Recent Places", nullptr, "Соңғы орындар"},
    {"QFileDialog", "My Computer", nullptr, "Менің компьютерім"},
    {"QFileDialog", "Computer", "Компьютер", "Компьютер"},
    {"QFileDialog", "Folder", nullptr, "Бума"},
    {"QFileDialog", "File Folder", nullptr, "Файлдар бумасы"},
    {"QFileDialog", "File", nullptr, "Файл"},
    {"QFileDialog", "%1 File", nullptr, "%1 файлы"},
    {"QFileDialog", "Drive", nullptr, "Диск"},
    {"QFileDialog", "Unknown", nullptr, "Белгісіз"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", nullptr,
     "%1 бұрыннан бар.\nОны ауыстыру керек пе?"},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?", nullptr,
     "«%1» жазудан қорғалған.\nСонда да жою керек пе?"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", nullptr, "«%1» шынымен жойылсын ба?"},
    {"QFileDialog", "Could not delete directory.", nullptr, "Буманы жою мүмкін болмады."},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.", nullptr,
     "%1\nБума табылмады.\nБума атының дұрыс берілгенін тексеріңіз."},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.", nullptr,
     "%1\nФайл табылмады.\nФайл атының дұрыс берілгенін тексеріңіз."},
    {"QAbstractFileIconProvider", "Folder", "Папка", "Бума"},
    {"QAbstractFileIconProvider", "Drive", "Диск", "Диск"},
    {"QAbstractFileIconProvider", "File", "Файл", "Файл"},
    {"QFileSystemModel", "Name", nullptr, "Аты"},
    {"QFileSystemModel", "Size", nullptr, "Өлшемі"},
    {"QFileSystemModel", "Type", nullptr, "Түрі"},
    {"QFileSystemModel", "Kind", nullptr, "Түрі"},
    {"QFileSystemModel", "Date Modified", nullptr, "Өзгертілген күні"},
    {"QFileSystemModel", "Computer", nullptr, "Компьютер"},
    {"QFileSystemModel", "My Computer", nullptr, "Менің компьютерім"},
    {"QFileSystemModel", "Invalid filename", nullptr, "Файл аты жарамсыз"},
    {"QFileSystemModel",
     "<b>The name \"%1\" cannot be used.</b><p>Try using another name, with fewer characters or no punctuation marks.",
     nullptr, "<b>«%1» атын қолдануға болмайды.</b><p>Қысқарақ немесе тыныс белгілері жоқ басқа ат беріп көріңіз."},
    {"QPlatformTheme", "OK", nullptr, "OK"},
    {"QPlatformTheme", "Cancel", nullptr, "Болдырмау"},
    {"QPlatformTheme", "&Yes", nullptr, "&Иә"},
    {"QPlatformTheme", "&No", nullptr, "&Жоқ"},
    {"QPlatformTheme", "Save", nullptr, "Сақтау"},
    {"QPlatformTheme", "Open", nullptr, "Ашу"},
    {"QPlatformTheme", "Close", nullptr, "Жабу"},
    {"QPlatformTheme", "Apply", nullptr, "Қолдану"},
    {"QPlatformTheme", "Discard", nullptr, "Сақтамау"},
    {"QPlatformTheme", "Help", nullptr, "Анықтама"},
    {"QPlatformTheme", "Reset", nullptr, "Тастау"},
    {"QPlatformTheme", "Retry", nullptr, "Қайталау"},
    {"QPlatformTheme", "Ignore", nullptr, "Елемеу"},
    {"QPlatformTheme", "Abort", nullptr, "Тоқтату"},
    {"QMessageBox", "Show Details...", nullptr, "Толығырақ..."},
    {"QMessageBox", "Hide Details...", nullptr, "Толығырақты жасыру..."},
};

// Translator served from memory rather than from a .qm file. It holds only the kTexts entries that
// have a text for one language, and it answers everything else with a null string, which makes Qt
// ask the next installed translator.
class OwnQtTexts : public QTranslator {
public:
    // Picks the Kazakh or Russian column by lang. For Russian most entries are null and are
    // skipped, leaving only the few that Qt's own Russian file lacks; for example
    // QAbstractFileIconProvider's "Folder" becomes "Папка".
    explicit OwnQtTexts(Lang lang) {
        for (const QtText& t : kTexts) {
            const char* text = lang == Lang::Kaz ? t.kaz : t.rus;
            if (text) texts_.insert(key(t.context, t.source), QString::fromUtf8(text));
        }
    }
    // Overridden to report non-empty: the base class judges emptiness by a loaded file, and this
    // translator has none.
    bool isEmpty() const override { return false; }
    // Handles the plural byte count first, then looks the context and source pair up in texts_.
    // Disambiguation is ignored, so a source with several meanings in one context gets the same
    // text. The byte rule applies in both languages, since the word is the same in each.
    QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                      int n = -1) const override {
        Q_UNUSED(disambiguation);
        // File sizes below a kilobyte.
        if (n >= 0 && qstrcmp(context, "QLocale") == 0 && qstrcmp(source, "%n byte(s)") == 0)
            return QString::number(n) + QStringLiteral(" байт");
        // A missing pair yields a null QString, so Qt moves on to its Russian translator, or keeps
        // the English source if nothing answers.
        return texts_.value(key(context, source));
    }

private:
    // Joins context and source with '|' into one hash key, for example "QScrollBar|Top". The
    // context is read as Latin-1 and the source as UTF-8, which matches how the table's literals
    // are written.
    static QString key(const char* context, const char* source) {
        return QString::fromLatin1(context) + QLatin1Char('|') + QString::fromUtf8(source);
    }
    QHash<QString, QString> texts_;
};

// Qt writes the file list's dates and sizes in the desktop's locale; ours follows
// the interface language.
class DatesInLanguage : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Replaces only the display text of the size column (1) for files and of the date column (3).
    // Other columns, other roles, folder sizes and proxies over any model other than
    // QFileSystemModel go to the base unchanged. Each call reads the current default QLocale, so
    // 1536 bytes comes out as 1.5 kilobytes in that locale's spelling. Sizes under a kilobyte go
    // through QLocale's "%n byte(s)" text, which OwnQtTexts answers.
    QVariant data(const QModelIndex& index, int role) const override {
        // Null when the source model is not a QFileSystemModel; every request then passes straight
        // through.
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        // An identity proxy keeps rows and columns as they are, so the column tests use the proxy
        // index, while size and date are asked of the source model at the mapped index.
        const QModelIndex source = mapToSource(index);
        if (index.column() == 3) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        if (index.column() == 1 && !files->isDir(source))
            return QLocale().formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

// Both translators live in these file-scope pointers for the whole run, because QCoreApplication
// only keeps raw pointers to installed translators. russian is created once; own is replaced on
// each call.
std::unique_ptr<QTranslator> russian, own;

}  // namespace

void applyQtLanguage(Lang lang) {
    // The old own translator is taken out before make_unique below destroys it; left installed, it
    // would leave Qt holding a deleted object.
    if (own) QCoreApplication::removeTranslator(own.get());
    if (!russian) {
        russian = std::make_unique<QTranslator>();
        // Loaded once from Qt's translations folder. If the load fails the translator stays empty
        // and is never installed.
        if (!russian->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            // Without Debian's Qt translations ours stay (the others English).
        }
    }
    // Ours are looked up first (the last installed); in Kazakh Qt's Russian
    // stands in for what we do not carry.
    QCoreApplication::removeTranslator(russian.get());
    // Removed and installed again on every call, so whatever order earlier calls left, Russian
    // always ends up below the new own translator.
    if (!russian->isEmpty()) QCoreApplication::installTranslator(russian.get());
    // Built fresh for the language: for Russian it holds only the entries Qt's file lacks, for
    // Kazakh the whole table.
    own = std::make_unique<OwnQtTexts>(lang);
    QCoreApplication::installTranslator(own.get());

    // Month and day names of calendars, dates and numbers; windows made from now
    // on take it, the open ones (and their children) are told here.
    QLocale::setDefault(lang == Lang::Kaz ? QLocale(QLocale::Kazakh, QLocale::Kazakhstan)
                                          : QLocale(QLocale::Russian, QLocale::Russia));
    // Windows that set a locale of their own (WA_SetLocale) are left alone. The rest drop their
    // inherited locale, so the new default reaches them.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->testAttribute(Qt::WA_SetLocale)) w->unsetLocale();
}

// Called by each QtUi file dialog before it is shown.
void prepareFileDialog(QFileDialog& dialog) {
    // Set before the proxy and the child lookup, because both act on the widgets of Qt's own
    // dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The dialog is the proxy's parent, so the proxy is deleted with the dialog.
    dialog.setProxyModel(new DatesInLanguage(&dialog));
    // A whole date in the language's form, not one cut in the middle.
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* h = view->header();
        // Every part of the sample (day, month, hour, minute) has two digits, so its width covers
        // any short-format date of that form in the current locale.
        const QString sample = QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
        // The width needed is the text width plus three header margins plus 8 pixels; for example,
        // a 110-pixel sample with a 4-pixel margin asks for 130.
        const int need =
            view->fontMetrics().horizontalAdvance(sample) + 3 * view->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
        // Only ever widens: a column that is already wide enough, or a header with no fourth
        // section, is left as it is.
        if (h->count() > 3 && h->sectionSize(3) < need) h->resizeSection(3, need);
    }
}

}  // namespace vx::app
