// Start-up, settings and the main window against a real embedded database in
// this process's private data home.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>
#include <QStyleOption>
#include <QTcpServer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <iterator>
#include <memory>

#include "core/config.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "app/application.h"
#include "app/frmmain.h"
#include "app/frmsettings.h"
#include "app/startup.h"
#include "data/db/database.h"
#include "dataui/appstyle.h"
#include "dataui/pictures.h"
#include "docgen/office.h"
#include "references/gridref.h"
#include "typing.h"

using namespace vx;
using vx::app::TFrmMain;

namespace {

// Runs `act` on the first modal window of type T once it is on screen.
template <class T>
void whenModal(std::function<void(T*)> act) {
    auto* t = new QTimer;
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, [t, act] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            t->stop();
            t->deleteLater();
            act(w);
        }
    });
    t->start();
}

QString storedTemp() {
    auto s = app::userSettings();
    return s->value(QStringLiteral("setting/EdtTempFolder.<P>.Text")).toString();
}

void storeTemp(const QString& v) {
    auto s = app::userSettings();
    s->setValue(QStringLiteral("setting/EdtTempFolder.<P>.Text"), v);
    s->sync();
}

void exec(TFrmMain& m, const std::string& sql) {
    auto q = m.dm()->writeQuery();
    q.setSql(sql);
    q.exec();
}

std::vector<std::string> docNames(TFrmMain& m) {
    std::vector<std::string> out;
    auto& d = *m.dm()->RST_DOC;
    d.fetchAllRows();
    for (int r = 0; r < d.rowCount(); ++r) out.push_back(d.text(r, d.fieldIndex("DOC_NAME")));
    std::sort(out.begin(), out.end());
    return out;
}

class Startup : public ::testing::Test {
protected:
    ScriptedUi ui_;
    UiScope scope_{ui_};
    std::unique_ptr<app::Session> session_;
    void start() { session_ = app::startApplication(); }
    TFrmMain& main() { return session_->main(); }
    data::AppState& state() { return session_->state(); }
    void TearDown() override {
        if (session_) main().close();
        session_.reset();
    }
};

// Runs first (gtest keeps declaration order): nothing exists yet.
TEST_F(Startup, FirstStartCreatesDatabaseAndStoresSystemTemp) {
    const std::string dbFile = db::databasePath(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA));
    ASSERT_TRUE(dbFile.find(qgetenv("XDG_DATA_HOME").toStdString()) == 0) << dbFile;
    ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(dbFile)));
    ASSERT_TRUE(storedTemp().isEmpty());
    start();
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front().text;
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(dbFile)));
    QString expected = QDir::toNativeSeparators(QDir::tempPath());
    if (!expected.endsWith(QDir::separator())) expected += QDir::separator();
    EXPECT_EQ(state().FTemp(), expected.toStdString());
    EXPECT_EQ(storedTemp(), expected);
    EXPECT_FALSE(main().FCreateDoc);
    EXPECT_EQ(CurrentLang, Lang::Rus);
    EXPECT_EQ(state().fullUserName(), "Администратор");
    EXPECT_EQ(state().idUser(), 1);
    EXPECT_EQ(main().StatusPanels[0]->text(), QStringLiteral("Пользователь: SYSDBA"));
    EXPECT_EQ(main().windowTitle(), QStringLiteral("Vornex Doc; Версия 0.7.2.9"));
    EXPECT_TRUE(state().trRead.active() && state().trWrite.active() && state().trReport.active());
    EXPECT_TRUE(main().dm()->RST_REF_FOLDER_VIEW->active());
    EXPECT_TRUE(main().dm()->RST_DOC->active());
    EXPECT_TRUE(main().dm()->RST_DOC_FIELD->active());
}

// As the program starts: the engine is made before the application object and
// its attach held until the start-up begins it.
TEST_F(Startup, AHeldAttachIsBegunByTheStartUp) {
    app::EngineStart engine(app::EngineStart::Attach::Later);
    session_ = app::startApplication(&engine);
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_TRUE(state().DATABASE.connected());
    EXPECT_EQ(state().idUser(), 1);
    EXPECT_TRUE(main().dm()->RST_DOC->active());
}

TEST_F(Startup, LoginWithoutUserRowStillStarts) {
    start();
    exec(main(), "DELETE FROM SYS_USERS");
    session_.reset();
    start();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(state().fullUserName(), "");
    EXPECT_EQ(state().idUser(), 0);
    EXPECT_EQ(main().StatusPanels[0]->text(), QStringLiteral("Пользователь: SYSDBA"));
}

// The statements prepared ahead on the attaching thread are the start-up's own,
// and each prepares on its own (a head start that failed would only be lost
// time); one that cannot be prepared is left to the start-up to report.
TEST_F(Startup, StatementsPreparedAheadAreTheStartupsOwnAndPrepare) {
    start();
    const std::vector<std::string> ahead = state().startupStatements();
    const std::vector<std::string> own = {main().dm()->RST_REF_FOLDER_VIEW->selectSql, main().dm()->RST_DOC->selectSql,
                                          main().dm()->RST_DOC_FIELD->selectSql};
    for (const std::string& sql : own) EXPECT_NE(std::find(ahead.begin(), ahead.end(), sql), ahead.end()) << sql;
    for (const std::string& sql : ahead) {
        db::Statement s(state().trRead);
        EXPECT_NO_THROW(s.prepare(sql)) << sql;
    }
    EXPECT_NO_THROW(state().prepareAhead({"SELECT NO_SUCH_COLUMN FROM NO_SUCH_TABLE", ahead.front()}));
    EXPECT_TRUE(state().DATABASE.connected());
    state().LoadUserInfo();
    EXPECT_EQ(state().fullUserName(), "Администратор");
}

TEST_F(Startup, StoredTempWithoutDelimiterGetsOneInFTempOnly) {
    const QString typed = QDir::tempPath() + QStringLiteral("/vx typed");
    storeTemp(typed);
    start();
    EXPECT_EQ(state().FTemp(), (typed + QDir::separator()).toStdString());
    EXPECT_EQ(storedTemp(), typed);
    storeTemp(QString());
}

TEST_F(Startup, FirstShowSetsLegalLineAndNoNoticeWithoutSite) {
    start();
    main().CheckUpdate();
    EXPECT_TRUE(main().StatusPanels[1]->text().isEmpty());
    EXPECT_EQ(main().StatusPanels[2]->text(),
              QStringLiteral("Документы, обновляются и отвечают нормам действующего законодательства РК. Тест"));
}

TEST_F(Startup, ActionsCarryCaptionsHintsShortcuts) {
    start();
    struct Row {
        QAction* a;
        const char* caption;
        const char* hint;
        QKeySequence key;
    } rows[] = {
        {main().actDocAdd, "СОЗДАТЬ ДОКУМЕНТ", "СОЗДАТЬ ДОКУМЕНТ", Qt::Key_Insert},
        {main().actEdtDoc, "Редактирование документа", "Редактирование документа", Qt::Key_F2},
        {main().actDelDoc, "Удалить документ", "Удалить документ", Qt::Key_Delete},
        {main().actShowDoc, "Просмотр документа", "Просмотр документа", Qt::Key_F3},
        {main().actShowFieldRef, "Поля документов", "Открывает справочник полей используемых в документах", {}},
        {main().actClearFind, "Очистить", "Очистить поиск", {}},
        {main().actHelp, "Справка", "Справка", Qt::Key_F1},
        {main().actClose, "Завершение работы", "Завершение работы", {}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.a->text(), QString::fromUtf8(r.caption));
        EXPECT_EQ(r.a->statusTip(), QString::fromUtf8(r.hint)) << r.caption;
        EXPECT_EQ(r.a->shortcut(), r.key) << r.caption;
    }
    EXPECT_TRUE(main().actMnuRus->isChecked());
    EXPECT_FALSE(main().actMnuKaz->isChecked());
    EXPECT_EQ(main().GroupBox1->title(), QStringLiteral("Последние документы:"));
    EXPECT_EQ(main().edtFind->placeholderText(),
              QStringLiteral("..Для поиска введите часть названия или текст из документа…"));
}

// A desk pointed at a team server that does not answer: a clear message in
// the current language naming the server, nothing made locally, no main window.
TEST_F(Startup, UnreachableServerIsNamedAndStartUpEnds) {
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const std::string server = "127.0.0.1/" + std::to_string(closedPort) + ":/srv/vornexdoc/team.fdb";
    const QString localDb =
        QString::fromStdString(db::databasePath(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA)));
    const bool localBefore = QFileInfo::exists(localDb);
    struct Case {
        Lang lang;
        std::string first, second, caption;
    } cases[] = {
        {Lang::Rus, "Не удалось подключиться к базе данных на сервере «", "».\r\rТекст сообщения: ", "Ошибка"},
        {Lang::Kaz, "Серверлегі дерекқорға қосылу мүмкін болмады: «", "».\r\rХабарлама мәтіні: ", "Қате"},
    };
    for (const Case& c : cases) {
        QFile cfg(QString::fromStdString(configFilePath()));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(QByteArray("[Web]\nsite=http://127.0.0.1:1\n[Database]\nserver=") + server.c_str() + "\n");
        cfg.close();
        ui_.messages.clear();
        const LangScope scope(c.lang);
        EXPECT_ANY_THROW(start());
        QFile restore(QString::fromStdString(configFilePath()));
        ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
        restore.write("[Web]\nsite=http://127.0.0.1:1\n[Redaction]\nr_desc=Тест\n");
        restore.close();
        ASSERT_FALSE(ui_.messages.empty());
        const auto& m = ui_.messages.front();
        const std::string head = c.first + server + c.second;
        EXPECT_EQ(m.text.substr(0, head.size()), head) << m.text;
        // The engine's own words follow.
        EXPECT_NE(m.text.find("127.0.0.1", head.size()), std::string::npos) << m.text;
        EXPECT_EQ(m.caption, c.caption);
        EXPECT_EQ(m.icon, MsgIcon::Error);
        EXPECT_FALSE(session_);
        EXPECT_EQ(QFileInfo::exists(localDb), localBefore);
    }
}

TEST_F(Startup, AValueTypedAndNotConfirmedIsStoredByEveryWayOfClosing) {
    struct Way {
        const char* name;
        std::function<void(TFrmMain&)> close;
    } ways[] = {
        {"Завершение работы", [](TFrmMain& m) { m.actClose->trigger(); }},
        {"close box", [](TFrmMain& m) { m.close(); }},
        {"tray menu", [](TFrmMain& m) { m.PopupTray->actions().last()->trigger(); }},
    };
    long long doc = 9500;
    for (const Way& w : ways) {
        start();
        main().show();
        const QString typed = QStringLiteral("Набрано: ") + QString::fromUtf8(w.name);
        const long long row = vxtest::typeUnconfirmed(main(), typed, ++doc);
        ASSERT_GT(row, 0) << w.name;
        w.close(main());
        session_.reset();
        start();
        auto q = main().dm()->readQuery();
        q.setSql("SELECT FIELD_VALUE FROM TBL_DOC_FIELD WHERE ID = :ID");
        q.setParam("ID", static_cast<std::int64_t>(row));
        q.exec();
        ASSERT_FALSE(q.eof()) << w.name;
        EXPECT_EQ(q.asString("FIELD_VALUE"), typed.toStdString()) << w.name;
        q.close();
        session_.reset();
    }
    EXPECT_TRUE(ui_.messages.empty());
}

class Languages : public Startup {
protected:
    void SetUp() override {
        start();
        exec(main(), "DELETE FROM TBL_DOC");
        exec(main(), "INSERT INTO REF_DOC (ID, DOC_NAME, DOC_LANG) VALUES (9001, 'Рус', 1)");
        exec(main(), "INSERT INTO REF_DOC (ID, DOC_NAME, DOC_LANG) VALUES (9002, 'Каз', 2)");
        exec(main(), "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER) VALUES (9101, 9001, 'Договор', 0)");
        exec(main(), "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER) VALUES (9102, 9002, 'Шарт', 0)");
        main().TabSettingClick(0);
    }
    void TearDown() override {
        if (session_) {
            exec(main(), "DELETE FROM TBL_DOC WHERE ID IN (9101, 9102)");
            exec(main(), "DELETE FROM REF_DOC WHERE ID IN (9001, 9002)");
        }
        Startup::TearDown();
    }
};

TEST_F(Startup, ReferenceActionsOpenTheFieldAndCatalogueBooksBesideTheMainWindow) {
    start();
    struct Row {
        QAction* action;
        const char* caption;
    } rows[] = {{main().actShowFieldRef, "Поля документов"}, {main().actShowCatalog, "Каталоги"}};
    for (const auto& r : rows) {
        r.action->trigger();  // modeless: returns at once with the window shown
        refs::TfrmGridRef* shown = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* g = qobject_cast<refs::TfrmGridRef*>(w); g && g->isVisible()) shown = g;
        ASSERT_NE(shown, nullptr) << r.caption;
        EXPECT_EQ(shown->windowTitle().toStdString(), r.caption);
        EXPECT_FALSE(shown->isModal());
        EXPECT_GT(shown->findChild<QAbstractItemView*>()->model()->rowCount(), 0) << r.caption;  // sample data
        shown->close();
    }
    EXPECT_TRUE(ui_.messages.empty());
}

// The main window and the windows it opened end while the connection, the
// transactions and the data module they show are still there.
// The office backend and the UNO libraries are opened by the first office
// use, not with the program; the database client by the start-up's attach.
TEST_F(Startup, TheOfficeModuleIsOpenedOnItsFirstUseOnly) {
    auto mapped = [](const char* name) {
        std::ifstream f("/proc/self/maps");
        const std::string maps((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        return maps.find(name) != std::string::npos;
    };
    start();
    EXPECT_TRUE(mapped("libfbclient.so"));
    EXPECT_FALSE(mapped("vornexdoc-uno.so"));
    EXPECT_FALSE(mapped("libuno_cppu.so"));
    if (!docgen::officeAvailable()) GTEST_SKIP() << "LibreOffice is not installed here";
    EXPECT_TRUE(mapped("vornexdoc-uno.so"));
    EXPECT_TRUE(mapped("libuno_cppu.so"));
}

TEST_F(Startup, WindowsEndBeforeTheStateTheyUse) {
    start();
    data::AppState& st = state();
    main().actShowFieldRef->trigger();  // modeless, beside the main window
    QPointer<QWidget> book;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* g = qobject_cast<refs::TfrmGridRef*>(w); g && g->isVisible()) book = g;
    ASSERT_TRUE(book);
    std::vector<std::string> seen;
    auto watch = [&](QObject* w, const char* name) {
        QObject::connect(w, &QObject::destroyed, [&st, &seen, name] {
            const bool alive = st.dm() && st.DATABASE.connected() && st.trRead.active() && st.dm()->RST_REF_FIELD;
            seen.push_back(std::string(name) + (alive ? " with the state" : " after the state"));
        });
    };
    watch(book, "book");
    watch(&main(), "main");
    session_.reset();
    EXPECT_FALSE(book);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"book with the state", "main with the state"}));
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(Languages, TabsFilterOnDocumentLanguage) {
    using V = std::vector<std::string>;
    EXPECT_EQ(docNames(main()), (V{"Договор", "Шарт"}));
    main().TabSettingClick(2);
    EXPECT_EQ(docNames(main()), (V{"Шарт"}));
    main().TabSettingClick(1);
    EXPECT_EQ(docNames(main()), (V{"Договор"}));
    EXPECT_TRUE(main().dm()->RST_DOC_FIELD->active());
    main().TabSettingClick(0);
    EXPECT_EQ(docNames(main()), (V{"Договор", "Шарт"}));
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(Languages, SwitchToKazakhAndBackRestoresTextsAndDropsFilter) {
    main().TabSettingClick(2);
    const auto attachment = state().DATABASE.generation();
    main().CmbLang->setCurrentIndex(1);
    main().CmbLangChange(1);  // as the user's pick does
    EXPECT_EQ(CurrentLang, Lang::Kaz);
    EXPECT_EQ(main().TabSetting->tabText(0), QStringLiteral("Барлығы"));
    EXPECT_EQ(main().TabSetting->tabText(2), QStringLiteral("қазақ тілінде"));
    EXPECT_EQ(main().TabSetting->currentIndex(), 0);
    EXPECT_EQ(main().GroupBox1->title(), QStringLiteral("Соңғы құжаттар"));
    EXPECT_EQ(main().StatusPanels[0]->text(), QStringLiteral("Қолданушы: SYSDBA"));
    EXPECT_TRUE(main().StatusPanels[2]->text().startsWith(QStringLiteral("Осы бағдарламалық")));
    EXPECT_FALSE(main().StatusPanels[2]->text().endsWith(QStringLiteral("Тест")));
    EXPECT_EQ(main().windowTitle(), QStringLiteral("Vornex Doc; Болжам 0.7.2.9"));
    EXPECT_TRUE(main().actMnuKaz->isChecked());
    EXPECT_FALSE(main().actMnuRus->isChecked());
    EXPECT_EQ(docNames(main()), (std::vector<std::string>{"Договор", "Шарт"}));
    // The state's own connection was opened again, its transactions with it.
    EXPECT_NE(state().DATABASE.generation(), attachment);
    EXPECT_TRUE(state().trRead.active() && state().trWrite.active() && state().trReport.active());

    main().actMnuRus->trigger();
    EXPECT_EQ(CurrentLang, Lang::Rus);
    EXPECT_EQ(main().TabSetting->tabText(1), QStringLiteral("На Русском языке"));
    EXPECT_EQ(main().GroupBox1->title(), QStringLiteral("Последние документы:"));
    EXPECT_EQ(main().StatusPanels[0]->text(), QStringLiteral("Пользователь: SYSDBA"));
    EXPECT_EQ(main().StatusPanels[2]->text(),
              QStringLiteral("Документы, обновляются и отвечают нормам действующего законодательства РК. Тест"));
    EXPECT_EQ(main().windowTitle(), QStringLiteral("Vornex Doc; Версия 0.7.2.9"));
    EXPECT_TRUE(main().actMnuRus->isChecked());
    EXPECT_FALSE(main().actMnuKaz->isChecked());
    EXPECT_EQ(main().CmbLang->currentIndex(), 0);
    EXPECT_TRUE(main().StatusPanels[1]->text().isEmpty());
    EXPECT_TRUE(ui_.messages.empty());
}

TEST(Settings, StoredUnderTheirKeysAndReadBack) {
    EXPECT_EQ(app::UserSettings::load(), app::UserSettings{});  // nothing stored: all off, no folder
    const app::UserSettings cases[] = {
        {true, false, true, "/srv/vx tmp"},
        {false, true, false, "relative/Папка"},
        {false, false, false, ""},
    };
    for (const auto& c : cases) {
        c.save();
        EXPECT_EQ(app::UserSettings::load(), c) << c.tempFolder;
    }
    app::UserSettings{true, true, true, "/t"}.save();
    auto s = app::userSettings();
    s->beginGroup(QStringLiteral("setting"));
    for (const char* key : {"ChckBxNews.<P>.Checked", "ChckCreateDoc.<P>.Checked", "ChckStartWindows.<P>.Checked"})
        EXPECT_TRUE(s->value(QString::fromUtf8(key)).toBool()) << key;
    EXPECT_EQ(s->value(QStringLiteral("EdtTempFolder.<P>.Text")).toString(), QStringLiteral("/t"));
}

// The window works on a copy: nothing is stored while it is open; only the
// autostart entry follows its box at once.
TEST(Settings, TheWindowEditsACopyAndTheAutostartEntryFollowsItsBox) {
    ScriptedUi ui;
    UiScope scope(ui);
    const QString entry = app::autostartEntryPath();
    ASSERT_TRUE(entry.startsWith(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))));
    const app::UserSettings stored{false, true, false, "/var/tmp"};
    stored.save();
    app::TFrmSettings w(nullptr, stored);
    EXPECT_EQ(w.settings(), stored);
    EXPECT_TRUE(w.ChckBxNews->isChecked());
    EXPECT_EQ(w.EdtTempFolder->text(), QStringLiteral("/var/tmp"));
    EXPECT_FALSE(QFile::exists(entry));

    w.ChckStartWindows->setChecked(true);
    ASSERT_TRUE(QFile::exists(entry));
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"") + QString::fromStdString(executablePath()) + '"'))
        << text.toStdString();
    w.ChckCreateDoc->setChecked(true);
    EXPECT_EQ(w.settings(), (app::UserSettings{true, true, true, "/var/tmp"}));
    EXPECT_EQ(app::UserSettings::load(), stored);

    // The folder button: the chosen folder goes to the edit and, with a delimiter, to the chosen folder.
    ui.fileAnswers.push_back("/srv/vx tmp");
    w.DBEditEh1EditButtons0Click();
    EXPECT_EQ(w.EdtTempFolder->text(), QStringLiteral("/srv/vx tmp"));
    EXPECT_EQ(w.chosenTempFolder(), "/srv/vx tmp/");
    w.DBEditEh1EditButtons0Click();  // cancelled
    EXPECT_EQ(w.chosenTempFolder(), "/srv/vx tmp/");
    EXPECT_EQ(w.EdtTempFolder->text(), QStringLiteral("/srv/vx tmp"));

    w.ChckStartWindows->setChecked(false);
    EXPECT_FALSE(QFile::exists(entry));
    // A window shown with autostart on writes the entry again (the executable may have moved).
    app::TFrmSettings again(nullptr, app::UserSettings{true, false, false, ""});
    EXPECT_TRUE(QFile::exists(entry));
}

// From the menu: what the user changes is saved when the window closes (Esc
// too) and is in effect at once; a folder typed by hand waits for the next start.
TEST_F(Startup, SettingsFromTheMenuAreSavedAndTakeEffect) {
    start();
    const std::string before = state().FTemp();
    const QString typed = QDir::tempPath() + QStringLiteral("/vx typed");
    whenModal<app::TFrmSettings>([&](app::TFrmSettings* w) {
        w->ChckBxNews->setChecked(true);
        w->ChckCreateDoc->setChecked(true);
        ui_.fileAnswers.push_back("/srv/vx chosen");
        w->DBEditEh1EditButtons0Click();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    main().actShowSetting->trigger();
    EXPECT_TRUE(main().settings().newsAtStart);  // what the news at start reads
    EXPECT_TRUE(main().FCreateDoc);              // what a new document reads
    EXPECT_EQ(state().FTemp(), "/srv/vx chosen/");
    EXPECT_EQ(state().dm()->FTemp, "/srv/vx chosen/");  // where documents are made
    EXPECT_EQ(app::UserSettings::load(), main().settings());
    EXPECT_EQ(storedTemp(), QStringLiteral("/srv/vx chosen"));

    whenModal<app::TFrmSettings>([&](app::TFrmSettings* w) {
        EXPECT_TRUE(w->ChckCreateDoc->isChecked());
        w->ChckCreateDoc->setChecked(false);
        w->EdtTempFolder->setText(typed);
        w->actClose->trigger();
    });
    main().actShowSetting->trigger();
    EXPECT_FALSE(main().FCreateDoc);
    EXPECT_EQ(storedTemp(), typed);
    EXPECT_EQ(state().FTemp(), "/srv/vx chosen/");
    session_.reset();
    start();
    EXPECT_EQ(state().FTemp(), (typed + QDir::separator()).toStdString());
    EXPECT_TRUE(main().settings().newsAtStart);
    EXPECT_FALSE(main().FCreateDoc);
    EXPECT_NE(before, state().FTemp());
    EXPECT_TRUE(ui_.messages.empty());
}

}  // namespace

// The pictures and icons of the start-up are read as PNG directly: Qt asked to
// find the reader itself opens every image plugin installed, a cost paid
// before the first window.
TEST(Pictures, ReadAsPngWithoutOpeningImagePlugins) {
    const struct {
        QPixmap picture;
        int size;
    } pictures[] = {
        {dataui::appPicture(QStringLiteral("logo"), 40), 40},
        {dataui::appPicture(QStringLiteral("side"), 180), 180},
        {dataui::appPicture(QStringLiteral("side"), 200), 200},
    };
    for (const auto& p : pictures) EXPECT_EQ(p.picture.size(), QSize(p.size, p.size));
    const QIcon appIcon = app::applicationIcon();
    EXPECT_EQ(appIcon.availableSizes(),
              (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(64, 64), QSize(128, 128)}));
    EXPECT_FALSE(appIcon.pixmap(48, 48).toImage().pixelColor(24, 24).alpha() == 0) << "the icon's middle is drawn";
    EXPECT_EQ(dataui::pngIcon(QStringLiteral(":/icons/folder.png")).availableSizes(), QList<QSize>{QSize(16, 16)});
    // Missing, or not a PNG: nothing, and no plugin asked either.
    EXPECT_TRUE(dataui::readPng(QStringLiteral(":/icons/no-such-picture.png")).isNull());
    EXPECT_TRUE(dataui::readPng(QStringLiteral(":/icons/folder-symbolic.svg")).isNull());
    EXPECT_TRUE(dataui::pngIcon(QStringLiteral(":/icons/no-such-picture.png")).isNull());

    // An icon drawn ahead at several sizes: each size from its own file, sizes between
    // scaled down from the next larger, none drawn larger than the largest file.
    const QIcon sized = dataui::sizedPngIcon(QStringLiteral(":/icons/document-new-symbolic"), {40, 16, 32, 20});
    EXPECT_EQ(sized.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(20, 20), QSize(32, 32), QSize(40, 40)}));
    const struct {
        int asked, drawn, file;
    } sizes[] = {{16, 16, 16}, {20, 20, 20}, {24, 24, 32}, {40, 40, 40}, {64, 40, 40}};
    for (const auto& c : sizes) {
        const QImage got = sized.pixmap(c.asked, c.asked).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(got.size(), QSize(c.drawn, c.drawn)) << c.asked;
        const QImage file = dataui::readPng(QStringLiteral(":/icons/document-new-symbolic-%1.png").arg(c.file));
        EXPECT_EQ(got, QPixmap::fromImage(file)
                           .scaled(got.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32))
            << c.asked;
    }
    // Disabled as the style greys any icon.
    QStyleOption opt;
    opt.palette = QGuiApplication::palette();
    const QPixmap normal = sized.pixmap(20, 20);
    EXPECT_EQ(sized.pixmap(20, 20, QIcon::Disabled).toImage(),
              QApplication::style()->generatedIconPixmap(QIcon::Disabled, normal, &opt).toImage());
    EXPECT_NE(sized.pixmap(20, 20, QIcon::Disabled).toImage(), normal.toImage());
    EXPECT_TRUE(dataui::sizedPngIcon(QStringLiteral(":/icons/no-such-icon"), {16}).pixmap(16, 16).isNull());
    std::ifstream f("/proc/self/maps");
    const std::string maps((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(maps.find("plugins/imageformats/"), std::string::npos);
}

// The style's own picture the main window makes at once (the overflow arrow of
// the menu bar and the tool bar) is read without the image plugins too, and is
// the picture the platform's style gives.
TEST(Pictures, TheStylesOwnIconsAreReadWithoutOpeningImagePlugins) {
    dataui::useAppStyle();
    dataui::useAppStyle();  // once is enough; a second call keeps the same style
    QStyle* style = QApplication::style();
    ASSERT_NE(dynamic_cast<dataui::AppStyle*>(style), nullptr);
    {
        QMainWindow w;
        w.menuBar()->addMenu(QStringLiteral("Документы"));
        w.addToolBar(QStringLiteral("t"))->addAction(QStringLiteral("a"));
        w.show();
        QApplication::processEvents();
    }
    EXPECT_EQ(QApplication::style(), style);
    const QStyle::StandardPixmap kinds[] = {QStyle::SP_ToolBarHorizontalExtensionButton};
    std::vector<QImage> ours;
    for (auto kind : kinds)
        for (int size : {8, 16, 24, 32, 48}) ours.push_back(style->standardIcon(kind).pixmap(size, size).toImage());
    std::ifstream f("/proc/self/maps");
    const std::string maps((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(maps.find("plugins/imageformats/"), std::string::npos);
    // Now the platform's own, which opens the plugins.
    std::unique_ptr<QStyle> platform(QStyleFactory::create(static_cast<QProxyStyle*>(style)->baseStyle()->name()));
    ASSERT_TRUE(platform);
    size_t i = 0;
    for (auto kind : kinds)
        for (int size : {8, 16, 24, 32, 48}) {
            const QImage theirs = platform->standardIcon(kind).pixmap(size, size).toImage();
            ASSERT_FALSE(theirs.isNull());
            EXPECT_EQ(ours[i++].convertToFormat(theirs.format()), theirs) << kind << " at " << size;
        }
}

// The main window's icons drawn ahead are what the vector icons they come from
// draw: a changed vector icon shows here until its sizes are drawn again.
TEST(Pictures, SymbolicIconsDrawnAheadMatchTheirVectorIcons) {
    const QStringList svgs = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*-symbolic.svg")});
    ASSERT_FALSE(svgs.isEmpty());
    for (const QString& svg : svgs) {
        const QString stem = QStringLiteral(":/icons/") + svg.chopped(4);
        const QIcon vector(QStringLiteral(":/icons/") + svg);
        for (int size : {16, 20, 32, 40}) {
            const QImage ahead = dataui::readPng(QStringLiteral("%1-%2.png").arg(stem).arg(size));
            ASSERT_FALSE(ahead.isNull()) << stem.toStdString() << " " << size;
            const QImage drawn = vector.pixmap(size, size).toImage().convertToFormat(ahead.format());
            ASSERT_EQ(drawn.size(), ahead.size());
            int worst = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const QColor a = ahead.pixelColor(x, y), b = drawn.pixelColor(x, y);
                    worst = std::max({worst, std::abs(a.alpha() - b.alpha()), std::abs(a.red() - b.red()),
                                      std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
                }
            EXPECT_LE(worst, 8) << svg.toStdString() << " at " << size;
        }
    }
}

namespace {

// A team server of its own (scripts/serve-db on a free port, in a folder of
// its own) that a test kills with SIGKILL and starts again on the same port.
class TeamServer {
public:
    TeamServer() : dir_(QDir::tempPath() + QStringLiteral("/vxteam-XXXXXX")) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost)) port_ = probe.serverPort();
    }
    ~TeamServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    std::string address() const {
        return "127.0.0.1/" + std::to_string(port_) + ":" + dir_.path().toStdString() + "/vornexdoc.fdb";
    }
    // Starts serve-db and waits until it says it serves.
    bool start() {
        const std::string log = dir_.path().toStdString() + "/serve-db.log";
        std::remove(log.c_str());  // the "ready" of an earlier run is not this one's
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("VX_CREATEDB", VX_CREATEDB, 1);
            ::unsetenv("VORNEXDOC_DB_PASSWORD");
            if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) _exit(127);
            const std::string dir = dir_.path().toStdString(), port = std::to_string(port_);
            ::execl(VX_SERVE_DB, VX_SERVE_DB, "--dir", dir.c_str(), "--port", port.c_str(), "--listen", "127.0.0.1",
                    static_cast<char*>(nullptr));
            _exit(127);
        }
        for (;;) {
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            if (text.find("serve-db: ready") != std::string::npos) return true;
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                ADD_FAILURE() << text;
                return false;
            }
            QTest::qWait(100);
        }
    }
    // SIGKILL to the Firebird server itself; serve-db then ends on its own.
    void killServer() {
        std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
        long server = 0;
        children >> server;
        ASSERT_GT(server, 0);
        ::kill(static_cast<pid_t>(server), SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    QTemporaryDir dir_;
    int port_ = 0;
    pid_t pid_ = 0;
};

}  // namespace

// A team server that takes the connection and never answers: the splash
// does not wait the engine's three minutes but the time the configuration sets.
TEST_F(Startup, ASilentServerIsGivenUpOnAfterTheConfiguredTime) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 16), 0);  // the system completes connections; nobody reads them
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string server = "127.0.0.1/" + std::to_string(ntohs(a.sin_port)) + ":/srv/vornexdoc/team.fdb";
    {
        QFile cfg(QString::fromStdString(configFilePath()));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(QByteArray("[Web]\nsite=http://127.0.0.1:1\n[Database]\nserver=") + server.c_str() +
                  "\nconnect_timeout=1\n");
    }
    EXPECT_ANY_THROW(start());
    ::close(fd);
    QFile restore(QString::fromStdString(configFilePath()));
    ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
    restore.write("[Web]\nsite=http://127.0.0.1:1\n[Redaction]\nr_desc=Тест\n");
    restore.close();
    ASSERT_FALSE(ui_.messages.empty());
    const std::string& text = ui_.messages.front().text;
    EXPECT_EQ(text.rfind("Не удалось подключиться к базе данных на сервере «" + server + "»", 0), 0u) << text;
    EXPECT_NE(text.find("Сервер базы данных «" + server + "» не отвечает или недоступен."), std::string::npos) << text;
    EXPECT_FALSE(session_);
}

// The server killed under a running main window: the user reads it in the
// interface's language with the server's address, what they typed stays,
// and the next action after the server's return works without a restart.
TEST_F(Startup, ALostTeamServerIsToldWithItsAddressAndMetAgainAfterItReturns) {
    TeamServer srv;
    ASSERT_TRUE(srv.start());
    struct Config {
        explicit Config(const std::string& server) { write("[Database]\nserver=" + server + "\n"); }
        ~Config() { write("[Redaction]\nr_desc=Тест\n"); }
        static void write(const std::string& extra) {
            QFile cfg(QString::fromStdString(configFilePath()));
            if (cfg.open(QIODevice::WriteOnly)) cfg.write(("[Web]\nsite=http://127.0.0.1:1\n" + extra).c_str());
        }
    } config(srv.address());
    start();
    ASSERT_TRUE(ui_.messages.empty()) << ui_.messages.front().text;
    main().show();
    const std::string lost = "Нет связи с сервером базы данных «" + srv.address() + "»";

    srv.killServer();
    QLineEdit* find = main().edtFind;
    find->setFocus();
    find->setText(QStringLiteral("Доверенность"));
    QTest::keyClick(find, Qt::Key_Return);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text.rfind(lost, 0), 0u) << ui_.messages[0].text;
    EXPECT_NE(ui_.messages[0].text.find("\nПодробности: "), std::string::npos) << ui_.messages[0].text;
    EXPECT_EQ(find->text(), QStringLiteral("Доверенность"));

    // Still away: the action waits and the user is told so again, with the address.
    QTest::keyClick(find, Qt::Key_Return);
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[1].text.rfind("Сервер базы данных «" + srv.address() + "» не отвечает или недоступен.", 0),
              0u)
        << ui_.messages[1].text;
    EXPECT_EQ(ui_.messages[1].caption, "Ошибка");

    ASSERT_TRUE(srv.start());
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(ui_.messages.size(), 2u) << ui_.messages.back().text;
    EXPECT_FALSE(state().lost());
    EXPECT_EQ(find->text(), QStringLiteral("Доверенность"));
    // Writing works again: a document stored and read back over the new connection.
    EXPECT_GT(vxtest::typeUnconfirmed(main(), QStringLiteral("после возврата"), 9800), 0);
    main().close();
    session_.reset();
}
