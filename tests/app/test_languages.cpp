// Every text on screen in the interface's language: Qt's own dialogs and
// calendars, the language box, captions, and every window the main window opens.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <memory>

#include "app/frmmain.h"
#include "app/frmsettings.h"
#include "app/localizer.h"
#include "app/qtlanguage.h"
#include "app/startup.h"
#include "core/config.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "tests/app/langfiles.h"
#include "dataui/emptylist.h"

using namespace vx;
using vx::app::TFrmMain;

namespace {

// files_ is declared first, so the language files are already beside the binary when session_
// starts the application. They are removed last. TearDown switches back to Russian whenever the
// case left another language in force.
class InterfaceLanguage : public ::testing::Test {
protected:
    vxtest::LanguageFilesBeside files_;
    ScriptedUi ui_;
    UiScope scope_{ui_};
    std::unique_ptr<app::Session> session_ = app::startApplication();
    TFrmMain* main_ = &session_->main();
    void TearDown() override {
        if (CurrentLang != Lang::Rus) main_->actMnuRusExecute();
        main_->close();
    }
    // 2 selects Kazakh and any other value selects Russian. The posted change events are delivered
    // before the caller reads any text.
    void switchTo(int lang) {
        if (lang == 2) main_->actMnuKazExecute();
        else main_->actMnuRusExecute();
        QCoreApplication::sendPostedEvents();  // the language- and locale-change events
    }
};

// VX_SHOTS_DIR set keeps pictures of the windows looked at.
void shot(QWidget* w, const QString& name, int lang) {
    const QString dir = qEnvironmentVariable("VX_SHOTS_DIR");
    if (dir.isEmpty()) return;
    QCoreApplication::processEvents();
    w->grab().save(QStringLiteral("%1/%2-%3.png").arg(dir, name, lang == 2 ? "kaz" : "rus"));
}

// Removes mnemonic ampersands and, only when a "<" is present, every tag, then trims. For example,
// "&Отмена" gives "Отмена" and "<b>Да</b>" gives "Да".
QString plain(QString s) {
    s.remove(QLatin1Char('&'));
    if (s.contains(QLatin1Char('<'))) s.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return s.trimmed();
}

// Collects the title, then the text and tooltip of every visible action that is not a separator,
// descending into submenus.
void addMenu(QStringList& out, QMenu* m) {
    out << m->title();
    for (QAction* a : m->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        out << a->text() << a->toolTip();
        if (a->menu()) addMenu(out, a->menu());
    }
}

// What a user reads on a window: title, labels, buttons, headings, tabs, menus,
// tooltips, placeholders and empty-list texts; cells of lists are data.
QStringList visibleTexts(QWidget* w) {
    QStringList out{w->windowTitle()};
    QList<QWidget*> all = w->findChildren<QWidget*>();
    all.prepend(w);
    for (QWidget* c : all) {
        if (c != w && !c->isVisibleTo(w)) continue;
        out << c->toolTip();
        if (auto* l = qobject_cast<QLabel*>(c)) out << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(c)) out << b->text();
        if (auto* g = qobject_cast<QGroupBox*>(c)) out << g->title();
        if (auto* e = qobject_cast<QLineEdit*>(c)) out << e->placeholderText();
        if (auto* e = qobject_cast<QPlainTextEdit*>(c)) out << e->placeholderText();
        if (auto* t = qobject_cast<QTabBar*>(c))
            for (int i = 0; i < t->count(); ++i) out << t->tabText(i) << t->tabToolTip(i);
        if (auto* h = qobject_cast<QHeaderView*>(c); h && h->model())
            for (int i = 0; i < h->count(); ++i)
                if (!h->isSectionHidden(i)) out << h->model()->headerData(i, h->orientation()).toString();
        if (auto* cb = qobject_cast<QComboBox*>(c); cb && !cb->isEditable())
            for (int i = 0; i < cb->count(); ++i) out << cb->itemText(i);
        if (auto* mb = qobject_cast<QMenuBar*>(c))
            for (QAction* a : mb->actions())
                if (a->menu()) addMenu(out, a->menu());
        if (auto* e = qobject_cast<dataui::EmptyListText*>(c)) out << e->text();
    }
    QStringList texts;
    for (const QString& s : out)
        if (const QString p = plain(s); !p.isEmpty()) texts << p;
    return texts;
}

// The language files' entries of one language whose other-language entry differs.
QSet<QString> entriesDifferingFromTheOther(int lang) {
    QHash<QString, app::TFreeLocalizer::Section> rus, kaz;
    for (auto [name, out] : {std::pair{"rus.lng", &rus}, std::pair{"kaz.lng", &kaz}}) {
        QFile f(QStringLiteral(VX_LANG_DIR "/") + QLatin1String(name));
        if (f.open(QIODevice::ReadOnly)) app::TFreeLocalizer::parse(f.readAll(), *out);
    }
    // 1 selects the Russian entries, any other value the Kazakh ones.
    const auto& mine = lang == 1 ? rus : kaz;
    const auto& other = lang == 1 ? kaz : rus;
    QSet<QString> out;
    for (auto s = mine.cbegin(); s != mine.cend(); ++s)
        for (auto k = s->cbegin(); k != s->cend(); ++k)
            if (other.value(s.key()).value(k.key()) != k.value()) out.insert(plain(k.value()));
    return out;
}

// Words in Latin letters a text may hold: names, and the captions the product
// gives in Latin letters in both languages.
const QSet<QString> kLatinNames = {"Vornex",
                                   "Doc",
                                   "LibreOffice",
                                   "PDF",
                                   "CSV",
                                   "WEB",
                                   "OK",
                                   "Word",
                                   "Excel",
                                   "UTF",
                                   "tmp",
                                   "SYSDBA",
                                   "Transliteration",
                                   "Latin",
                                   "Cyrillic",
                                   "ABC",
                                   "Ctrl",
                                   "Cntrl",
                                   "Shift",
                                   "Alt",
                                   "Enter",
                                   "Esc",
                                   "Ins",
                                   "Del",
                                   "Tab",
                                   "ID"};

// Texts of another language or in English among those seen.
QStringList strangers(const QStringList& seen, int lang) {
    // The entries of the language not in force.
    const QSet<QString> other = entriesDifferingFromTheOther(lang == 2 ? 1 : 2);
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    // Addresses and file patterns ("*.doc") are not words.
    static const QRegularExpression address(QStringLiteral("\\S+://\\S+|\\S+@\\S+|\\*?\\.[A-Za-z]+\\b"));
    QStringList out;
    for (const QString& s : seen) {
        if (other.contains(s)) {
            out << QStringLiteral("other language: ") + s;
            continue;
        }
        // The copy keeps the seen text whole for the report.
        for (auto m = word.globalMatch(QString(s).remove(address)); m.hasNext();) {
            const QString w = m.next().captured();
            if (!kLatinNames.contains(w)) {
                out << QStringLiteral("English: ") + s;
                break;
            }
        }
    }
    out.removeDuplicates();
    return out;
}

}  // namespace

// The file dialog's texts, its dates and folder kind, and a calendar's month,
// in each language, also in a calendar left open across a switch.
TEST_F(InterfaceLanguage, QtDialogsCalendarsAndDatesFollowTheInterfaceLanguage) {
    // A folder with a Cyrillic name is the only entry, so the dialog lists one row whose type and
    // date columns depend on the locale.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("бума")));
    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 12, 13));
    calendar.show();
    // The month is read from the button that Qt's calendar names with this object name. The
    // calendar stays open across both switches.
    auto* month = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    const struct {
        int lang;
        QLocale locale;
        QString folder, monthName, cancel;
    } cases[] = {
        {1, QLocale(QLocale::Russian, QLocale::Russia), "Папка", "декабрь", "Отмена"},
        {2, QLocale(QLocale::Kazakh, QLocale::Kazakhstan), "Бума", "желтоқсан", "Болдырмау"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        switchTo(c.lang);
        // The default QLocale must follow the interface language.
        EXPECT_EQ(QLocale().name(), c.locale.name());
        EXPECT_EQ(month->text().toLower(), c.monthName);

        QFileDialog dialog(nullptr, QString(), dir.path());
        app::prepareFileDialog(dialog);
        // The detail view gives the name, size, type and date columns read below.
        dialog.setViewMode(QFileDialog::Detail);
        dialog.show();
        auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        // The folder's contents arrive after the dialog is shown, so the check waits for up to
        // five seconds until the single row is there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 1; }, 5000));
        const QModelIndex row = view->model()->index(0, 0, view->rootIndex());
        auto cell = [&](int col) { return view->model()->index(0, col, view->rootIndex()).data().toString(); };
        EXPECT_EQ(cell(0), QStringLiteral("бума"));
        EXPECT_EQ(cell(2), c.folder);
        EXPECT_EQ(cell(3), c.locale.toString(QFileInfo(dir.filePath(QStringLiteral("бума"))).lastModified(),
                                             QLocale::ShortFormat));
        // The localized date must fit in its column without being cut.
        EXPECT_GE(view->columnWidth(3), view->fontMetrics().horizontalAdvance(cell(3))) << "the date is cut";
        (void)row;
        QStringList seen;
        // The look-in box, the sidebar and the file name edit show paths and places. They are
        // hidden while texts are read, then shown again.
        for (QWidget* w : dialog.findChildren<QWidget*>())
            if (w->objectName() == QLatin1String("lookInCombo") || w->objectName() == QLatin1String("sidebar") ||
                w->objectName() == QLatin1String("fileNameEdit"))
                w->hide();  // paths and places: data
        seen = visibleTexts(&dialog);
        EXPECT_TRUE(seen.contains(c.cancel)) << seen.join(QLatin1Char('|')).toStdString();
        for (QWidget* w : dialog.findChildren<QWidget*>())
            if (w->objectName() == QLatin1String("lookInCombo") || w->objectName() == QLatin1String("sidebar") ||
                w->objectName() == QLatin1String("fileNameEdit"))
                w->show();
        shot(&dialog, QStringLiteral("file-dialog"), c.lang);
        shot(&calendar, QStringLiteral("calendar"), c.lang);
        EXPECT_EQ(strangers(seen, c.lang).join(QLatin1Char('\n')).toStdString(), "");
        // The context menus of a text box and of a scroll bar.
        QLineEdit box;
        // The menu belongs to the caller, so unique_ptr frees it. The part after a tab is the
        // shortcut and is cut away, so "&Копировать\tCtrl+C" gives "Копировать".
        std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
        QStringList menuTexts;
        addMenu(menuTexts, menu.get());
        QStringList plainMenu;
        for (const QString& s : menuTexts)
            if (!plain(s).isEmpty()) plainMenu << plain(s.section(QLatin1Char('\t'), 0, 0));
        EXPECT_EQ(strangers(plainMenu, c.lang).join(QLatin1Char('\n')).toStdString(), "");
        // Qt's own translation of the scroll bar's context menu follows the language too.
        EXPECT_EQ(QScrollBar::tr("Scroll here"),
                  c.lang == 2 ? QStringLiteral("Осы жерге айналдыру") : QStringLiteral("Прокрутить сюда"));
    }
}

// The box and the menu name the languages alike; the settings box says what it
// does here; captions come from the language file.
TEST_F(InterfaceLanguage, LanguageBoxSettingsAndCaptionsSpeakTheInterfaceLanguage) {
    // Kazakh comes first and Russian last, so the check after the loop reads the Russian name of
    // the Kazakh item.
    for (int lang : {2, 1}) {
        SCOPED_TRACE(lang);
        switchTo(lang);
        EXPECT_EQ(main_->CmbLang->itemText(0), plain(main_->actMnuRus->text()));
        EXPECT_EQ(main_->CmbLang->itemText(1), plain(main_->actMnuKaz->text()));
        // Built again for each language with the main window as parent.
        app::TFrmSettings settings(main_, main_->settings());
        settings.show();  // windows take their texts when shown
        shot(&settings, QStringLiteral("settings"), lang);
        main_->resize(1100, 600);
        main_->show();
        shot(main_, QStringLiteral("main-language-box"), lang);
        EXPECT_EQ(settings.ChckStartWindows->text(), lang == 2 ? QStringLiteral("Жүйеге кіргенде іске қосу")
                                                               : QStringLiteral("Запускать при входе в систему"));
        EXPECT_EQ(errorCaption(), lang == 2 ? "Қате" : "Ошибка");
        EXPECT_EQ(confirmCaption(), lang == 2 ? "Растамасы" : "Подтверждение");
    }
    EXPECT_EQ(main_->CmbLang->itemText(1), QStringLiteral("Казахский"));
    // A caption changed in the file is the caption shown.
    QTemporaryDir dir;
    QFile in(QStringLiteral(VX_LANG_DIR "/kaz.lng"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile out(dir.filePath(QStringLiteral("kaz.lng")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.readAll().replace("SMsgDlgError=Қате", "SMsgDlgError=Қателік"));
    out.close();
    auto& loc = app::TFreeLocalizer::instance();
    const QString before = loc.languageDir();
    loc.setLanguageDir(dir.path());
    ASSERT_TRUE(loc.loadLanguageFile(QStringLiteral("kaz.lng")));
    EXPECT_EQ(errorCaption(), "Қателік");
    loc.setLanguageDir(before);
}

// Every window the main window opens, in Kazakh and in Russian: nothing of the
// other language and no English but names.
TEST_F(InterfaceLanguage, EveryWindowShowsOnlyTheInterfaceLanguage) {
    main_->show();
    // Eleven actions. Some of them open modal windows, whose loops run inside trigger(), so the
    // timer below reads and closes those windows from within.
    const std::vector<QAction*> openers = {
        main_->actShowSetting,  main_->actShowDocType, main_->actShowFieldRef, main_->actShowCatalog,
        main_->actShowtemplate, main_->actNews,        main_->actAbout,        main_->actShowTransliteration,
        main_->actFilter,       main_->actBatchDoc,    main_->actDocAdd,
    };
    for (int lang : {2, 1}) {
        SCOPED_TRACE(lang);
        switchTo(lang);
        QCoreApplication::processEvents();
        std::map<QString, QStringList> seen;
        seen[QStringLiteral("main window")] = visibleTexts(main_);
        QSet<QWidget*> handled;
        QString current;
        // The windows a window opens for adding (a template, a field, a record).
        auto openInner = [&](QWidget* w) {
            const QString cls = app::windowClassName(w);
            QStringList names;
            if (cls == QLatin1String("TFrmTemplate")) names = {"actAdd", "actAddFields"};
            if (cls == QLatin1String("TfrmGridRef")) names = {"actAppend"};
            for (const QString& name : names)
                if (auto* a = w->findChild<QAction*>(name); a && a->isEnabled()) a->trigger();
        };
        // Modal windows (and the ones they open) are read and closed as they appear.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || !m->isVisible() || handled.contains(m)) return;
            handled.insert(m);
            // A later window may be built where a closed one lay.
            QObject::connect(m, &QObject::destroyed, &poll, [&handled, m] { handled.remove(m); });
            QCoreApplication::sendPostedEvents();
            seen[current + QStringLiteral(" / ") + app::windowClassName(m)] = visibleTexts(m);
            QPointer<QWidget> window(m);
            // Queued on the window itself, so it does not run if the window is gone. The QPointer
            // is checked again after the inner windows, which may already have closed it.
            QTimer::singleShot(0, m, [&, window] {
                openInner(window);
                if (window) window->close();
            });
        });
        // Top-level windows visible before the trigger are noted. The new ones left afterwards are
        // non-modal: each is read, has its inner windows opened while the timer runs, and is
        // closed.
        for (QAction* a : openers) {
            current = a->objectName();
            QSet<QWidget*> before;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) before.insert(w);
            poll.start();
            a->trigger();
            poll.stop();
            QCoreApplication::processEvents();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !before.contains(w) && !handled.contains(w)) {
                    seen[current + QStringLiteral(" / ") + app::windowClassName(w)] = visibleTexts(w);
                    poll.start();
                    openInner(w);
                    poll.stop();
                    w->close();
                }
        }
        QStringList windows;
        // The class name is the part after the last "/" of each key.
        for (const auto& [window, texts] : seen) windows << window.section(QLatin1Char('/'), -1).trimmed();
        // The editors opened from the books and the catalogue were reached too.
        for (const char* editor : {"TFrmEdtTemplate", "TFrmEdtTemplateField", "TfrmRefEdit"})
            EXPECT_TRUE(windows.contains(QLatin1String(editor))) << editor << ": " << windows.join(' ').toStdString();
        // The main window's entry counts toward this, along with one entry for each window that
        // was read.
        EXPECT_GE(seen.size(), openers.size());
        for (const auto& [window, texts] : seen)
            EXPECT_EQ(strangers(texts, lang).join(QLatin1Char('\n')).toStdString(), "") << window.toStdString();
        // Messages raised while windows opened are cleared before the next language.
        ui_.messages.clear();
    }
}
