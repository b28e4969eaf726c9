// The update marker against a real HTTP server on 127.0.0.1, the language
// file parser, help, the language box and the document-kind cell.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTableView>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <functional>
#include <map>
#include <memory>

#include "core/config.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "tests/app/langfiles.h"
#include "app/frmmain.h"
#include "app/gridpaint.h"
#include "app/localizer.h"
#include "app/startup.h"
#include "app/utils.h"
#include "data/fb/client.h"
#include "dataui/emptylist.h"
#include "docgen/office.h"
#include "references/gridref.h"
#include "references/mainactions.h"

using namespace vx;
using vx::app::TFrmMain;

namespace {

// Answers each request with the canned response of its path; paths listed as
// silent are accepted and never answered.
class HttpServer : public QObject {
public:
    // Maps a request path (the second space-separated token of the request line) to a complete raw
    // HTTP response that is written as-is; any path not found here, in silent or in streams gets
    // reply(404, "no such page").
    std::map<QByteArray, QByteArray> responses;
    // A silent path is counted in requests but never answered or closed, so the client can only
    // give up by its own timeout.
    std::vector<QByteArray> silent;
    // Trickle sends headers and one line, then a single '9' every 200 ms; Endless sends the same
    // start, then 64 KiB chunks of 'x' for as long as the socket stays connected.
    enum Stream { Trickle, Endless };
    std::map<QByteArray, Stream> streams;  // bodies that never end
    // Counts each request once its headers are complete, including silent and streamed ones, so
    // tests can wait for a request to arrive even when it gets no answer.
    int requests = 0;
    HttpServer() {
        // Port 0 lets the system choose a free port; url() and port() read it back from
        // serverPort().
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        // Drains every pending connection, since one newConnection signal can stand for several
        // queued sockets.
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
            }
        });
    }
    // The path is appended straight after the port: url("") gives a site with no trailing slash
    // and url("/") gives one with a trailing slash.
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    quint16 port() const { return server_.serverPort(); }

    // Any status other than 200 is labelled "Not Found"; Content-Length plus Connection: close let
    // the client find the end of the body, e.g. reply(200, "ab") announces Content-Length: 2.
    static QByteArray reply(int status, const QByteArray& body) {
        return "HTTP/1.0 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") +
               "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    // Bytes are buffered per socket until the blank line that ends the headers; "GET /a.txt
    // HTTP/1.1" split on spaces gives "/a.txt" at index 1. Streams are checked before silent
    // paths, and silent paths before responses, so a path in streams is streamed even if it also
    // has a canned response.
    void answer(QTcpSocket* s) {
        QByteArray& buf = pending_[s];
        buf += s->readAll();
        if (!buf.contains("\r\n\r\n")) return;
        const QByteArray path = buf.split(' ').value(1);
        ++requests;
        if (auto st = streams.find(path); st != streams.end()) return stream(s, st->second);
        if (std::find(silent.begin(), silent.end(), path) != silent.end()) return;
        auto it = responses.find(path);
        s->write(it != responses.end() ? it->second : reply(404, "no such page"));
        s->disconnectFromHost();
    }
    // No Content-Length is sent and the socket is never closed here, so the body has no end the
    // client could detect.
    void stream(QTcpSocket* s, Stream kind) {
        s->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n9.9.9.9\r\n");
        if (kind == Trickle) {
            // The timer is a child of the socket, so it stops when the socket is destroyed.
            auto* t = new QTimer(s);
            connect(t, &QTimer::timeout, s, [s] { s->write("9"); });
            t->start(200);
            return;
        }
        const QByteArray chunk(64 * 1024, 'x');
        auto more = [s, chunk] {
            // Writing only while fewer than one chunk's bytes are still queued keeps the server's
            // own buffer under about two chunks, however fast or slowly the client reads.
            if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < chunk.size()) s->write(chunk);
        };
        // Each bytesWritten refills the queue as data leaves; the direct call below queues the
        // first chunk.
        connect(s, &QTcpSocket::bytesWritten, s, more);
        more();
    }
    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> pending_;
};

// This process's configuration file, as main() writes it, with another site.
void setSite(const QString& site) {
    // The whole file is rewritten with only the site and r_desc; the r_desc value "Тест" is what
    // UpdateNoticeOnlyWhenTheMarkerDiffers expects at the end of status panel 2.
    QFile cfg(QString::fromStdString(configFilePath()));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write("[Web]\nsite=" + site.toUtf8() + "\n[Redaction]\nr_desc=Тест\n");
}

struct SiteScope {
    explicit SiteScope(const QString& site) { setSite(site); }
    ~SiteScope() { setSite(QStringLiteral("http://127.0.0.1:1")); }
};

using Lines = std::vector<std::string>;

// Line ends may be CR LF or LF, and a trailing CR LF adds no empty last line. The UTF-8 Cyrillic
// line comes back as bytes equal to the source literal, and the result replaces the earlier
// contents of the list.
TEST(Http, LinesReplaceTheListAndErrorPagesAreRead) {
    HttpServer srv;
    srv.responses["/a.txt"] = HttpServer::reply(200, "first\r\nвторой\nthird\r\n");
    Lines lines{"old"};
    ASSERT_TRUE(app::HttpGetLines(srv.url("/a.txt").toStdString(), lines));
    EXPECT_EQ(lines, (Lines{"first", "второй", "third"}));

    // The status is not looked at: the error page's body is the answer.
    ASSERT_TRUE(app::HttpGetLines(srv.url("/missing").toStdString(), lines));
    EXPECT_EQ(lines, (Lines{"no such page"}));
}

TEST(Http, NoAnswerLeavesTheListAsItWas) {
    HttpServer srv;
    srv.silent.push_back("/quiet");
    Lines lines{"kept"};
    EXPECT_FALSE(app::HttpGetLines("http://127.0.0.1:1/licensedoc.txt", lines));
    EXPECT_EQ(lines, (Lines{"kept"}));
    // A server that accepts and never answers is given up on.
    EXPECT_FALSE(app::HttpGetLines(srv.url("/quiet").toStdString(), lines, 300));
    EXPECT_EQ(lines, (Lines{"kept"}));
}

// Reads VmRSS in kB, e.g. "VmRSS:    12345 kB" becomes "12345 kB" after mid(6) and trimming, and
// then 12345. Where /proc is missing it returns 0, so the growth check below compares zeros.
long residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The third argument is a time limit in milliseconds and the fourth a byte cap. With a 600 ms
// limit and a '9' every 200 ms the connection is never idle for 600 ms, so only a limit on the
// total time can end the request.
TEST(Http, ATricklingServerIsGivenUpOnInTotalAndAnEndlessBodyIsCut) {
    HttpServer srv;
    srv.streams["/trickle"] = HttpServer::Trickle;
    srv.streams["/endless"] = HttpServer::Endless;
    // The update path is made endless too, so GetUpdateMarker must stop reading a body that never
    // ends and still return its first seven characters.
    srv.streams["/licensedoc.txt"] = HttpServer::Endless;
    Lines lines{"kept"};
    // A byte every 0.2 s is never 0.6 s of silence; 0.6 s in total still ends it.
    EXPECT_FALSE(app::HttpGetLines(srv.url("/trickle").toStdString(), lines, 600));
    EXPECT_EQ(lines, (Lines{"kept"}));

    const long before = residentKb();
    ASSERT_TRUE(app::HttpGetLines(srv.url("/endless").toStdString(), lines, 10000, 4096));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "9.9.9.9");
    // lines[1] is the run of 'x' bytes, which the 4096-byte cap cuts short.
    EXPECT_LE(lines[1].size(), 4096u);
    SiteScope site(srv.url(""));
    EXPECT_EQ(app::GetUpdateMarker(), "9.9.9.9");
    // Resident memory may grow by less than 64 MiB while the endless bodies are read.
    EXPECT_LT(residentKb() - before, 64 * 1024) << "kB grown";
}

TEST(Http, UpdateMarkerIsTheFirstSevenCharactersOfTheText) {
    HttpServer srv;
    // The site ends in "/" but requests must still reach "/licensedoc.txt", the single-slash key
    // used below.
    SiteScope site(srv.url("/"));  // a trailing slash on the site is not doubled
    QByteArray utf16 = "\xFF\xFE";
    // FF FE is the little-endian BOM; each ASCII byte is followed by a zero byte to form its
    // UTF-16LE code unit.
    for (char c : QByteArray("0.7.3.1\r\n")) utf16 += QByteArray(1, c) + '\0';
    const struct {
        QByteArray response;
        std::string marker;
    } cases[] = {
        {HttpServer::reply(200, "0.7.2.9\r\n"), "0.7.2.9"},
        {HttpServer::reply(200, "0.7.2.10\r\nnext"), "0.7.2.1"},
        {HttpServer::reply(200,
                           "\xEF\xBB\xBF"
                           "0.7.3.0"),
         "0.7.3.0"},
        {HttpServer::reply(200, utf16), "0.7.3.1"},
        {HttpServer::reply(200, "0.7\n2.9"), "0.7\r\n2."},  // lines joined by CR LF
        {HttpServer::reply(200, "0.8"), "0.8"},
        {HttpServer::reply(200, ""), ""},
        {HttpServer::reply(404, "<html>Not Found</html>"), "<html>N"},
    };
    for (const auto& c : cases) {
        srv.responses["/licensedoc.txt"] = c.response;
        EXPECT_EQ(app::GetUpdateMarker(), c.marker) << c.response.toStdString();
    }
    // With nothing at a reachable site the marker is the empty string.
    srv.responses.clear();
    srv.silent.push_back("/licensedoc.txt");
    setSite(QStringLiteral("http://127.0.0.1:1"));
    EXPECT_EQ(app::GetUpdateMarker(), "");
}

// Members are built in declaration order, so the scripted UI is installed by scope_ before
// startApplication runs and is still installed while the session is destroyed. ScriptedUi records
// messages and opened files, which the tests read back in ui_.messages and ui_.opened.
class Shell : public ::testing::Test {
protected:
    ScriptedUi ui_;
    UiScope scope_{ui_};
    std::unique_ptr<app::Session> session_ = app::startApplication();
    TFrmMain* main_ = &session_->main();
    // CurrentLang is global, so each test is switched back to Russian before it ends and the next
    // test starts from Russian.
    void TearDown() override {
        if (CurrentLang != Lang::Rus) main_->actMnuRusExecute();
        main_->close();
    }
};

// The first show starts the update check, but show() must return while the body still trickles in:
// the request has arrived, yet the check is unfinished and no notice is shown.
TEST_F(Shell, TheMainWindowIsShownWhileATricklingSiteIsStillAnswering) {
    HttpServer srv;
    srv.streams["/licensedoc.txt"] = HttpServer::Trickle;
    SiteScope site(srv.url(""));
    main_->show();  // the first show starts the update check
    EXPECT_TRUE(main_->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return srv.requests > 0; }, 10000));
    EXPECT_FALSE(main_->updateChecked());
    EXPECT_TRUE(main_->StatusPanels[1]->text().isEmpty());
}

TEST_F(Shell, UpdateNoticeOnlyWhenTheMarkerDiffers) {
    HttpServer srv;
    SiteScope site(srv.url(""));
    const struct {
        QByteArray body;
        bool notice;
    } cases[] = {{"0.7.2.9", false},
                 {"0.7.2.9.1", false},
                 {"0.7.3.0", true},
                 {"", false},
                 {"\xEF\xBB\xBF"
                  "0.7.2.9",
                  false}};
    for (const auto& c : cases) {
        // Cleared before every case, so a notice left from an earlier case cannot make a later
        // case pass.
        main_->StatusPanels[1]->clear();
        srv.responses["/licensedoc.txt"] = HttpServer::reply(200, c.body);
        main_->CheckUpdate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return main_->updateChecked(); }, 15000));
        EXPECT_EQ(main_->StatusPanels[1]->text(),
                  c.notice ? QStringLiteral("Есть обновление, посетите наш сайт.") : QString())
            << c.body.toStdString();
        EXPECT_TRUE(main_->StatusPanels[2]->text().endsWith(QStringLiteral("РК. Тест")));
    }
    // A switch re-words a notice that shows.
    main_->StatusPanels[1]->setText(QStringLiteral("Есть обновление, посетите наш сайт."));
    // Switching to Kazakh while the Russian notice shows must replace it with the Kazakh notice.
    main_->actMnuKazExecute();
    EXPECT_EQ(main_->StatusPanels[1]->text(), QStringLiteral("Жаңартулар бар, біздің сайтты көріп шығыңыз."));
}

// Down on the focused box picks the entry after Russian, which is Kazakh; Up returns to Russian.
// Either way the menu's check marks follow the pick and no message is shown.
TEST_F(Shell, LanguageBoxPickSwitchesLikeTheMenu) {
    main_->show();
    main_->CmbLang->setFocus();
    QTest::keyClick(main_->CmbLang, Qt::Key_Down);
    EXPECT_EQ(CurrentLang, Lang::Kaz);
    EXPECT_TRUE(main_->actMnuKaz->isChecked());
    EXPECT_FALSE(main_->actMnuRus->isChecked());
    EXPECT_EQ(main_->windowTitle(), QStringLiteral("Vornex Doc; Болжам 0.7.2.9"));
    QTest::keyClick(main_->CmbLang, Qt::Key_Up);
    EXPECT_EQ(CurrentLang, Lang::Rus);
    EXPECT_TRUE(main_->actMnuRus->isChecked());
    EXPECT_FALSE(main_->actMnuKaz->isChecked());
    EXPECT_TRUE(ui_.messages.empty());
}

// Both guides are written into a temporary working directory. Help opens the guide of the language
// in use, in the order triggered, and the previous working directory is restored afterwards.
TEST_F(Shell, HelpOpensTheGuideOfTheCurrentLanguage) {
    QTemporaryDir work;
    const QString before = QDir::currentPath();
    QDir::setCurrent(work.path());
    for (const char* n : {"hlp_rus.pdf", "hlp_kaz.pdf"}) {
        QFile f(work.filePath(QLatin1String(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    main_->actHelp->trigger();
    main_->actMnuKazExecute();
    main_->actHelp->trigger();
    EXPECT_EQ(ui_.opened, (std::vector<std::string>{work.filePath("hlp_rus.pdf").toStdString(),
                                                    work.filePath("hlp_kaz.pdf").toStdString()}));
    // Missing here and beside the executable: nothing opens and nothing is said.
    QFile::remove(work.filePath("hlp_kaz.pdf"));
    ui_.opened.clear();
    main_->actHelp->trigger();
    QDir::setCurrent(before);
    EXPECT_TRUE(ui_.opened.empty());
    EXPECT_TRUE(ui_.messages.empty());
}

// Loading a language file renames grid headers, action captions and resource strings; loading
// rus.lng afterwards must restore every one of them exactly.
TEST_F(Shell, LanguageFilesRenameEveryTextAndRussianRestoresIt) {
    auto& loc = app::TFreeLocalizer::instance();
    loc.setLanguageDir(QStringLiteral(VX_LANG_DIR));
    auto* docHeader = main_->cxGrid1->header();
    auto* fieldHeader = main_->cxGrid2->horizontalHeader();
    auto header = [](QHeaderView* h, int c) { return h->model()->headerData(c, Qt::Horizontal).toString(); };
    ASSERT_TRUE(loc.loadLanguageFile(QStringLiteral("kaz.lng")));
    EXPECT_EQ(header(docHeader, 0), QStringLiteral("Құжаттың аты"));
    EXPECT_EQ(header(fieldHeader, 1), QStringLiteral("Мәні"));
    EXPECT_EQ(main_->actDocAdd->text(), QStringLiteral("ҚҰЖАТ ҚҰРУ"));
    EXPECT_EQ(loc.resourceString(QStringLiteral("SMsgDlgYes"), {}), QStringLiteral("Иә"));
    ASSERT_TRUE(loc.loadLanguageFile(QStringLiteral("rus.lng")));
    EXPECT_EQ(header(docHeader, 0), QStringLiteral("Имя документа"));
    EXPECT_EQ(header(docHeader, 1), QStringLiteral("Дата создания"));
    EXPECT_EQ(header(fieldHeader, 0), QStringLiteral("Описание"));
    EXPECT_EQ(header(fieldHeader, 1), QStringLiteral("Значение"));
    EXPECT_EQ(header(fieldHeader, 2), QStringLiteral("Пример заполнения поля"));
    EXPECT_EQ(main_->actDocAdd->text(), QStringLiteral("СОЗДАТЬ ДОКУМЕНТ"));
    EXPECT_EQ(loc.resourceString(QStringLiteral("SMsgDlgYes"), {}), QStringLiteral("Да"));
}

// Both files must have the same sections, every Kazakh key must also appear in the Russian file
// with per-section sizes equal, and no Kazakh value may be empty.
TEST(LanguageFiles, BothFilesCarryTheSameTexts) {
    QHash<QString, app::TFreeLocalizer::Section> rus, kaz;
    for (auto [name, out] : {std::pair{"rus.lng", &rus}, std::pair{"kaz.lng", &kaz}}) {
        QFile f(QStringLiteral(VX_LANG_DIR "/") + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        ASSERT_TRUE(app::TFreeLocalizer::parse(f.readAll(), *out)) << name;
    }
    // Switching back to Russian is exact only when it sets every text Kazakh set.
    ASSERT_EQ(QStringList(rus.keys()).size(), QStringList(kaz.keys()).size());
    for (auto s = kaz.cbegin(); s != kaz.cend(); ++s) {
        ASSERT_TRUE(rus.contains(s.key())) << s.key().toStdString();
        for (auto k = s->cbegin(); k != s->cend(); ++k) {
            EXPECT_TRUE(rus[s.key()].contains(k.key())) << s.key().toStdString() << " " << k.key().toStdString();
            EXPECT_FALSE(k.value().isEmpty()) << k.key().toStdString();
        }
        EXPECT_EQ(rus[s.key()].size(), s->size()) << s.key().toStdString();
    }
    EXPECT_FALSE(kaz.value(QStringLiteral("RESOURCESTRINGS")).isEmpty());
}

// A file without the signature line is rejected. Quoted values double their quotes, join parts
// with +, and may use #codes for characters. With Humanize=1 a value is taken raw, split only at
// its first '=', with HumanizedCRLF (a backslash by default) turned into a line break. Keys
// outside any section, blank lines and ';' comment lines (even indented, even "; [B]") are
// ignored, while a leading BOM and CR LF ends are accepted.
TEST(LanguageFiles, ParserReadsQuotedAndHumanizedValues) {
    const QByteArray sig = QByteArray(app::TFreeLocalizer::kSignature) + "\n";
    const struct {
        QByteArray file;
        bool accepted;
        const char* section;
        const char* key;
        const char* value;  // nullptr: the key is absent
    } cases[] = {
        {"[TFrmMain]\nactClose.Caption='x'\n", false, "TFrmMain", "actClose.Caption", nullptr},
        {"; other signature\n[TFrmMain]\nactClose.Caption='x'\n", false, "TFrmMain", "actClose.Caption", nullptr},
        {sig + "[TFrmMain]\nactClose.Caption='It''s' + #13#10 'done'\n", true, "TFrmMain", "actClose.Caption",
         "It's\r\ndone"},
        {sig + "[TFrmMain]\nactClose.Caption=#1179#1072\n", true, "TFrmMain", "actClose.Caption", "қа"},
        {sig + "Humanize=1\nHumanizedCRLF=~\n[TFrmMain]\nLabel1.Caption=a~b=c\n", true, "TFrmMain", "Label1.Caption",
         "a\nb=c"},
        {sig + "Humanize=1\n[A]\nx.Caption=one\\two\n", true, "A", "x.Caption", "one\ntwo"},
        {sig + "orphan.Caption='no section'\n\n; [B]\n[A]\n  ; note\nx.Hint='y'\n", true, "A", "x.Hint", "y"},
        {sig + "orphan.Caption='no section'\n", true, "", "orphan.Caption", nullptr},
        {"\xEF\xBB\xBF" + sig.trimmed() + "\r\nHumanize=1\r\n[RESOURCESTRINGS]\r\nSMsgDlgNo=Жоқ\r\n", true,
         "RESOURCESTRINGS", "SMsgDlgNo", "Жоқ"},
    };
    for (const auto& c : cases) {
        QHash<QString, app::TFreeLocalizer::Section> out;
        // A section left over from earlier must be gone after a successful parse, so parse
        // replaces the whole output rather than adding to it.
        out[QStringLiteral("stale")][QStringLiteral("k")] = QStringLiteral("v");
        EXPECT_EQ(app::TFreeLocalizer::parse(c.file, out), c.accepted) << c.file.toStdString();
        if (!c.accepted) continue;
        EXPECT_FALSE(out.contains(QStringLiteral("stale")));
        const auto s = out.value(QString::fromUtf8(c.section));
        if (c.value) EXPECT_EQ(s.value(QString::fromUtf8(c.key)), QString::fromUtf8(c.value)) << c.file.toStdString();
        else EXPECT_FALSE(s.contains(QString::fromUtf8(c.key))) << c.file.toStdString();
    }
}

// Kinds 1 and 0 each get their own picture, the string "1" draws the same as the number 1, and
// kind 2 or no value draws only the white base.
TEST(DocumentList, KindCellShowsThePictureOfTheKindOnly) {
    QStandardItemModel model(1, 1);
    app::DocKindDelegate d;
    auto draw = [&](const QVariant& v) {
        model.setData(model.index(0, 0), v);
        QImage img(40, 22, QImage::Format_RGB32);
        img.fill(Qt::red);  // anything the cell leaves alone stays red
        QPainter p(&img);
        QStyleOptionViewItem o;
        o.rect = img.rect();
        o.palette.setColor(QPalette::Base, Qt::white);
        o.state = QStyle::State_Enabled;
        d.paint(&p, o, model.index(0, 0));
        p.end();
        return img;
    };
    QImage blank(40, 22, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QImage sheet = draw(1), text = draw(0);
    EXPECT_NE(sheet, blank);
    EXPECT_NE(text, blank);
    EXPECT_NE(sheet, text);
    EXPECT_EQ(draw(QStringLiteral("1")), sheet);
    // A blank result leaves no red pixels, so the delegate fills the whole cell with the Base
    // colour.
    EXPECT_EQ(draw(2), blank);
    EXPECT_EQ(draw(QVariant()), blank);
    // The picture sits centred, 2 pixels below the top, and nothing is drawn outside it.
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 40; ++x)
            if (x < 12 || x >= 28 || y < 2 || y >= 18) {
                ASSERT_EQ(text.pixel(x, y), blank.pixel(x, y)) << x << "," << y;
            }
}

}  // namespace

namespace {
// A window whose click handler fails the way a database call can.
class FailingButton : public QWidget {
public:
    explicit FailingButton(std::function<void()> fail) : fail_(std::move(fail)) {}

protected:
    // Any exception thrown by fail_ leaves this event handler, and the test expects it to end up
    // as an error message rather than a crash.
    void mousePressEvent(QMouseEvent*) override { fail_(); }

private:
    std::function<void()> fail_;
};
}  // namespace

// The database's and the document engine's errors are both the application's
// error: shown with their own text, and the application goes on.
TEST(Application, AnErrorNoWindowHandlesIsShownAndTheApplicationGoesOn) {
    // A database error keeps its own text, and a missing template gives the document engine's
    // message; both are shown under the caption "Ошибка" with the error icon.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { throw db::Error("lock conflict on no wait transaction"); }, "lock conflict on no wait transaction"},
        {[] { docgen::CheckTemplateFile("/nonexistent/template.docx"); }, "Не найден файл шаблона!"},
    };
    for (const auto& [fail, text] : cases) {
        SCOPED_TRACE(text);
        // A fresh scripted UI per case, so each case counts only its own messages.
        ScriptedUi ui;
        UiScope scope(ui);
        FailingButton w(fail);
        w.resize(40, 20);
        w.show();
        QTest::mouseClick(&w, Qt::LeftButton);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, text);
        EXPECT_EQ(ui.messages[0].caption, "Ошибка");
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
        QTest::mouseClick(&w, Qt::LeftButton);  // still running, and reporting again
        EXPECT_EQ(ui.messages.size(), 2u);
    }
}

// The field dictionary stays open across a language switch (which renews the
// connection): scrolling past its first packet and refreshing show no error.
TEST_F(Shell, FieldDictionaryOpenAcrossALanguageSwitchScrollsAndRefreshes) {
    // 150 fields are inserted so that the list is longer than the first packet the grid fetches,
    // as the ASSERT_LT confirms.
    data::TDM& dm = *main_->dm();
    for (int i = 0; i < 150; ++i) {
        auto q = dm.writeQuery();
        q.setSql(
            "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\") "
            "VALUES (NEXT VALUE FOR REF_FIELD, :N, :N, 1000)");
        q.setParam("N", "FIELD_" + std::to_string(i));
        q.exec();
    }
    std::unique_ptr<refs::TfrmGridRef> w(refs::createFieldRef(main_, dm));
    w->show();
    QTableView* grid = w->cxGridDBTableView1;
    const int firstPacket = grid->model()->rowCount();
    ASSERT_LT(firstPacket, 150);
    // The language switch comes after the dictionary is opened, so scrolling and refreshing below
    // run after the switch.
    main_->actMnuKazExecute();
    grid->setFocus();
    // Ctrl+End moves to the last row, and the fetchMore loop pulls every remaining packet; both
    // are done again after the refresh.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    while (grid->model()->canFetchMore({})) grid->model()->fetchMore({});
    w->actRefresh->trigger();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    while (grid->model()->canFetchMore({})) grid->model()->fetchMore({});
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front().text;
    EXPECT_GE(grid->model()->rowCount(), 150);  // every row again after the refresh
}

namespace {
// Returns the captions of a line edit's standard context menu with separators skipped and the
// shortcut after the tab cut off; any other widget gives an empty list. The caller owns the
// created menu, so it is deleted here.
QStringList menuTexts(QWidget& w) {
    QStringList out;
    QMenu* m = nullptr;
    if (auto* e = qobject_cast<QLineEdit*>(&w)) m = e->createStandardContextMenu();
    if (!m) return out;
    for (QAction* a : m->actions())
        if (!a->isSeparator()) out << a->text().section(QLatin1Char('\t'), 0, 0);
    delete m;
    return out;
}
}  // namespace

TEST_F(Shell, KazakhModeReachesEmptyGridsTooltipsQtTextsAndOpenBooks) {
    // Kept alive for the whole test.
    vxtest::LanguageFilesBeside files;
    main_->actShowFieldRef->trigger();
    refs::TfrmGridRef* fields = nullptr;
    // The field book opened by the action is found as a visible top-level window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* g = qobject_cast<refs::TfrmGridRef*>(w); g && g->isVisible()) fields = g;
    ASSERT_NE(fields, nullptr);
    QLineEdit box;
    const QStringList english = {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"};
    // The first caption is not "&Undo", so Qt's own texts are already translated into Russian
    // before any switch.
    EXPECT_NE(menuTexts(box).value(0), english.value(0)) << "Qt's Russian texts are not loaded";

    main_->actMnuKazExecute();
    // Language-change events are posted, so they are delivered before anything is checked.
    QCoreApplication::sendPostedEvents();  // the language-change events
    auto emptyText = [](QAbstractItemView* v) {
        // The empty-list text is looked up as a direct child of the view; without one the text is
        // empty and the check fails.
        auto* t = v->findChild<dataui::EmptyListText*>(QString(), Qt::FindDirectChildrenOnly);
        return t ? t->text() : QString();
    };
    EXPECT_EQ(emptyText(main_->cxGrid1), QStringLiteral("Көрсететін деректер жоқ"));
    EXPECT_EQ(emptyText(main_->cxGrid2), QStringLiteral("Көрсететін деректер жоқ"));
    EXPECT_EQ(main_->actShowCatalog->toolTip(), QStringLiteral("Каталогтар"));
    EXPECT_EQ(fields->windowTitle(), QStringLiteral("Құжаттың аялары"));
    EXPECT_EQ(fields->columnCaption(3), QStringLiteral("Аяны толтыру мысалы"));
    EXPECT_EQ(emptyText(fields->cxGridDBTableView1), QStringLiteral("Көрсетуге деректер жоқ"));
    EXPECT_EQ(menuTexts(box),
              (QStringList{"&Болдырмау", "&Қайталау", "&Қиып алу", "Кө&шіру", "&Кірістіру", "Жою", "Барлығын таңдау"}));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Қарау орны:"));

    main_->actMnuRusExecute();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(emptyText(main_->cxGrid1), QStringLiteral("Нет данных для показа"));
    EXPECT_EQ(fields->windowTitle(), QStringLiteral("Поля документов"));
    const QStringList russian = menuTexts(box);
    ASSERT_EQ(russian.size(), english.size());
    // After switching back, every Russian caption must differ from its English one, so Qt's
    // Russian texts are loaded again.
    for (int i = 0; i < russian.size(); ++i) EXPECT_NE(russian[i], english[i]);
    fields->close();
}

// At both window widths, the widths of all visible columns add up to exactly the width of the
// viewport.
TEST_F(Shell, FieldBookColumnsShareTheGridsWidth) {
    std::unique_ptr<refs::TfrmGridRef> w(refs::createFieldRef(nullptr, *main_->dm()));
    for (int width : {700, 1200}) {
        w->resize(width, 500);
        w->show();
        QCoreApplication::sendPostedEvents();
        QTableView* v = w->cxGridDBTableView1;
        int sum = 0;
        for (int c = 0; c < v->model()->columnCount(); ++c)
            if (!v->isColumnHidden(c)) sum += v->columnWidth(c);
        EXPECT_EQ(sum, v->viewport()->width()) << width;
    }
}

// The status bar and the left column at two screen widths in both languages;
// VX_SHOTS_DIR set keeps pictures of them.
TEST_F(Shell, StatusPanelsAndTheLeftColumnShowTheirWholeTexts) {
    const QString shots = qEnvironmentVariable("VX_SHOTS_DIR");
    for (int lang : {1, 2}) {
        if (lang == 2) main_->actMnuKazExecute();
        else main_->actMnuRusExecute();
        // The update notice is set in the current language, since it is the longest text status
        // panel 1 can show.
        main_->StatusPanels[1]->setText(QString::fromStdString(
            LangStr("Есть обновление, посетите наш сайт.", "Жаңартулар бар, біздің сайтты көріп шығыңыз.")));
        for (QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
            main_->resize(size);
            main_->show();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            for (QLabel* p : main_->StatusPanels) {
                const int need = p->fontMetrics().horizontalAdvance(p->text());
                EXPECT_GE(p->contentsRect().width(), need) << p->text().toStdString() << " at " << size.width();
            }
            auto* column = main_->findChild<QWidget*>(QStringLiteral("Panel2Scroll"));
            ASSERT_NE(column, nullptr);
            for (QToolButton* b : column->findChildren<QToolButton*>())
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            if (!shots.isEmpty()) {
                const QString name =
                    QStringLiteral("%1/main-%2-%3.png").arg(shots, lang == 2 ? "kaz" : "rus").arg(size.width());
                main_->grab().save(name);
            }
        }
    }
}
