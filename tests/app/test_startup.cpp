// Start-up, settings and the main window against a real embedded database in
// this process's private data home.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <functional>
#include <memory>

#include "core/config.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "app/frmmain.h"
#include "app/frmsettings.h"
#include "app/startup.h"
#include "data/database.h"
#include "references/gridref.h"
#include "typing.h"

using namespace vx;
using vx::app::TFrmMain;

namespace {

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
    auto& q = m.dm()->qQueryWrite;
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
    std::unique_ptr<TFrmMain> main_;
    void start() { main_ = app::startApplication(); }
    void TearDown() override {
        if (main_) main_->close();
        main_.reset();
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
    EXPECT_EQ(main_->FTemp, expected.toStdString());
    EXPECT_EQ(storedTemp(), expected);
    EXPECT_FALSE(main_->FCreateDoc);
    EXPECT_EQ(CurrentLang, 1);
    EXPECT_EQ(main_->fullUserName(), "Администратор");
    EXPECT_EQ(main_->idUser(), 1);
    EXPECT_EQ(main_->StatusPanels[0]->text(), QStringLiteral("Пользователь: SYSDBA"));
    EXPECT_EQ(main_->windowTitle(), QStringLiteral("Vornex Doc; Версия 0.7.2.9"));
    EXPECT_TRUE(main_->trRead.active() && main_->trWrite.active() && main_->trReport.active());
    EXPECT_TRUE(main_->dm()->RST_REF_FOLDER_VIEW->active());
    EXPECT_TRUE(main_->dm()->RST_DOC->active());
    EXPECT_TRUE(main_->dm()->RST_DOC_FIELD->active());
}

TEST_F(Startup, LoginWithoutUserRowStillStarts) {
    start();
    exec(*main_, "DELETE FROM SYS_USERS");
    main_.reset();
    start();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(main_->fullUserName(), "");
    EXPECT_EQ(main_->idUser(), 0);
    EXPECT_EQ(main_->StatusPanels[0]->text(), QStringLiteral("Пользователь: SYSDBA"));
}

TEST_F(Startup, StoredTempWithoutDelimiterGetsOneInFTempOnly) {
    const QString typed = QDir::tempPath() + QStringLiteral("/vx typed");
    storeTemp(typed);
    start();
    EXPECT_EQ(main_->FTemp, (typed + QDir::separator()).toStdString());
    EXPECT_EQ(storedTemp(), typed);
    storeTemp(QString());
}

TEST_F(Startup, FirstShowSetsLegalLineAndNoNoticeWithoutSite) {
    start();
    main_->CheckUpdate();
    EXPECT_TRUE(main_->StatusPanels[1]->text().isEmpty());
    EXPECT_EQ(main_->StatusPanels[2]->text(),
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
        {main_->actDocAdd, "СОЗДАТЬ ДОКУМЕНТ", "СОЗДАТЬ ДОКУМЕНТ", Qt::Key_Insert},
        {main_->actEdtDoc, "Редактирование документа", "Редактирование документа", Qt::Key_F2},
        {main_->actDelDoc, "Удалить документ", "Удалить документ", Qt::Key_Delete},
        {main_->actShowDoc, "Просмотр документа", "Просмотр документа", Qt::Key_F3},
        {main_->actShowFieldRef, "Поля документов", "Открывает справочник полей используемых в документах", {}},
        {main_->actClearFind, "Очистить", "Очистить поиск", {}},
        {main_->actHelp, "Справка", "Справка", Qt::Key_F1},
        {main_->actClose, "Завершение работы", "Завершение работы", {}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.a->text(), QString::fromUtf8(r.caption));
        EXPECT_EQ(r.a->statusTip(), QString::fromUtf8(r.hint)) << r.caption;
        EXPECT_EQ(r.a->shortcut(), r.key) << r.caption;
    }
    EXPECT_TRUE(main_->actMnuRus->isChecked());
    EXPECT_FALSE(main_->actMnuKaz->isChecked());
    EXPECT_EQ(main_->GroupBox1->title(), QStringLiteral("Последние документы:"));
    EXPECT_EQ(main_->edtFind->placeholderText(),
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
    const QString localDb = QString::fromStdString(db::databasePath(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA)));
    const bool localBefore = QFileInfo::exists(localDb);
    struct Case {
        std::uint8_t lang;
        std::string first, second, caption;
    } cases[] = {
        {0, "Не удалось подключиться к базе данных на сервере «", "».\r\rТекст сообщения: ", "Ошибка"},
        {2, "Серверлегі дерекқорға қосылу мүмкін болмады: «", "».\r\rХабарлама мәтіні: ", "Қате"},
    };
    for (const Case& c : cases) {
        QFile cfg(QString::fromStdString(configFilePath()));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(QByteArray("[Web]\nsite=http://127.0.0.1:1\n[Database]\nserver=") + server.c_str() + "\n");
        cfg.close();
        ui_.messages.clear();
        CurrentLang = c.lang;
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
        EXPECT_FALSE(main_);
        EXPECT_EQ(QFileInfo::exists(localDb), localBefore);
    }
    CurrentLang = 1;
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
        main_->show();
        const QString typed = QStringLiteral("Набрано: ") + QString::fromUtf8(w.name);
        const long long row = vxtest::typeUnconfirmed(*main_, typed, ++doc);
        ASSERT_GT(row, 0) << w.name;
        w.close(*main_);
        main_.reset();
        start();
        auto& q = main_->dm()->qQueryRead;
        q.setSql("SELECT FIELD_VALUE FROM TBL_DOC_FIELD WHERE ID = :ID");
        q.setParam("ID", static_cast<std::int64_t>(row));
        q.exec();
        ASSERT_FALSE(q.eof()) << w.name;
        EXPECT_EQ(q.asString("FIELD_VALUE"), typed.toStdString()) << w.name;
        q.close();
        main_.reset();
    }
    EXPECT_TRUE(ui_.messages.empty());
}

class Languages : public Startup {
protected:
    void SetUp() override {
        start();
        exec(*main_, "DELETE FROM TBL_DOC");
        exec(*main_, "INSERT INTO REF_DOC (ID, DOC_NAME, DOC_LANG) VALUES (9001, 'Рус', 1)");
        exec(*main_, "INSERT INTO REF_DOC (ID, DOC_NAME, DOC_LANG) VALUES (9002, 'Каз', 2)");
        exec(*main_, "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER) VALUES (9101, 9001, 'Договор', 0)");
        exec(*main_, "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER) VALUES (9102, 9002, 'Шарт', 0)");
        main_->TabSettingClick(0);
    }
    void TearDown() override {
        if (main_) {
            exec(*main_, "DELETE FROM TBL_DOC WHERE ID IN (9101, 9102)");
            exec(*main_, "DELETE FROM REF_DOC WHERE ID IN (9001, 9002)");
        }
        Startup::TearDown();
    }
};

TEST_F(Startup, ReferenceActionsOpenTheFieldAndCatalogueBooksBesideTheMainWindow) {
    start();
    struct Row {
        QAction* action;
        const char* caption;
    } rows[] = {{main_->actShowFieldRef, "Поля документов"}, {main_->actShowCatalog, "Каталоги"}};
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

TEST_F(Languages, TabsFilterOnDocumentLanguage) {
    using V = std::vector<std::string>;
    EXPECT_EQ(docNames(*main_), (V{"Договор", "Шарт"}));
    main_->TabSettingClick(2);
    EXPECT_EQ(docNames(*main_), (V{"Шарт"}));
    main_->TabSettingClick(1);
    EXPECT_EQ(docNames(*main_), (V{"Договор"}));
    EXPECT_TRUE(main_->dm()->RST_DOC_FIELD->active());
    main_->TabSettingClick(0);
    EXPECT_EQ(docNames(*main_), (V{"Договор", "Шарт"}));
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(Languages, SwitchToKazakhAndBackRestoresTextsAndDropsFilter) {
    main_->TabSettingClick(2);
    main_->CmbLang->setCurrentIndex(1);
    main_->CmbLangChange(1);  // as the user's pick does
    EXPECT_EQ(CurrentLang, 2);
    EXPECT_EQ(main_->TabSetting->tabText(0), QStringLiteral("Барлығы"));
    EXPECT_EQ(main_->TabSetting->tabText(2), QStringLiteral("қазақ тілінде"));
    EXPECT_EQ(main_->TabSetting->currentIndex(), 0);
    EXPECT_EQ(main_->GroupBox1->title(), QStringLiteral("Соңғы құжаттар"));
    EXPECT_EQ(main_->StatusPanels[0]->text(), QStringLiteral("Қолданушы: SYSDBA"));
    EXPECT_TRUE(main_->StatusPanels[2]->text().startsWith(QStringLiteral("Осы бағдарламалық")));
    EXPECT_FALSE(main_->StatusPanels[2]->text().endsWith(QStringLiteral("Тест")));
    EXPECT_EQ(main_->windowTitle(), QStringLiteral("Vornex Doc; Болжам 0.7.2.9"));
    EXPECT_TRUE(main_->actMnuKaz->isChecked());
    EXPECT_FALSE(main_->actMnuRus->isChecked());
    EXPECT_EQ(docNames(*main_), (std::vector<std::string>{"Договор", "Шарт"}));

    main_->actMnuRus->trigger();
    EXPECT_EQ(CurrentLang, 1);
    EXPECT_EQ(main_->TabSetting->tabText(1), QStringLiteral("На Русском языке"));
    EXPECT_EQ(main_->GroupBox1->title(), QStringLiteral("Последние документы:"));
    EXPECT_EQ(main_->StatusPanels[0]->text(), QStringLiteral("Пользователь: SYSDBA"));
    EXPECT_EQ(main_->StatusPanels[2]->text(),
              QStringLiteral("Документы, обновляются и отвечают нормам действующего законодательства РК. Тест"));
    EXPECT_EQ(main_->windowTitle(), QStringLiteral("Vornex Doc; Версия 0.7.2.9"));
    EXPECT_TRUE(main_->actMnuRus->isChecked());
    EXPECT_FALSE(main_->actMnuKaz->isChecked());
    EXPECT_EQ(main_->CmbLang->currentIndex(), 0);
    EXPECT_TRUE(main_->StatusPanels[1]->text().isEmpty());
    EXPECT_TRUE(ui_.messages.empty());
}

TEST(Settings, RoundTripAndAutostartEntry) {
    ScriptedUi ui;
    UiScope scope(ui);
    const QString entry = app::autostartEntryPath();
    ASSERT_TRUE(entry.startsWith(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))));
    {
        app::TFrmSettings s;
        s.show();
        s.hide();
        s.ChckStartWindows->setChecked(true);
        EXPECT_TRUE(QFile::exists(entry));
        s.ChckBxNews->setChecked(true);
    }
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"") + QString::fromStdString(executablePath()) + '"')) << text.toStdString();
    {
        app::TFrmSettings s;
        s.show();
        s.hide();
        EXPECT_TRUE(s.ChckStartWindows->isChecked());
        EXPECT_TRUE(s.ChckBxNews->isChecked());
        s.ChckStartWindows->setChecked(false);
        EXPECT_FALSE(QFile::exists(entry));
        s.ChckBxNews->setChecked(false);
    }
    app::TFrmSettings s;
    s.show();
    EXPECT_FALSE(s.ChckStartWindows->isChecked());
    EXPECT_FALSE(s.ChckBxNews->isChecked());
    // The folder button: the chosen folder goes to the edit and, with a delimiter, to FTemp.
    std::string ftemp;
    app::TFrmSettings withMain(nullptr, &ftemp);
    ui.fileAnswers.push_back("/srv/vx tmp");
    withMain.DBEditEh1EditButtons0Click();
    EXPECT_EQ(withMain.EdtTempFolder->text(), QStringLiteral("/srv/vx tmp"));
    EXPECT_EQ(ftemp, "/srv/vx tmp/");
    withMain.DBEditEh1EditButtons0Click();  // cancelled
    EXPECT_EQ(ftemp, "/srv/vx tmp/");
}

}  // namespace
