// The news window against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBlock>
#include <map>

#include "core/uiservice.h"
#include "info/frmnews.h"

using namespace vx;
using info::TFrmNews;

namespace {

// Answers each request with the canned response of its path; silent paths are
// accepted and never answered. Keeps the requested paths.
class HttpServer {
public:
    // responses maps a path to a whole raw reply. requested records every path seen, including
    // silent and unknown ones.
    std::map<QByteArray, QByteArray> responses;
    std::vector<QByteArray> silent, requested;
    // Port 0 lets the system pick a free port; url() reads it back.
    HttpServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        // The socket is the context of its readyRead connection, so that connection ends when the
        // socket is destroyed.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        });
    }
    std::string url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path)).toStdString();
    }
    // Builds a full HTTP/1.1 reply. extra headers must each end in \r\n and go before
    // Content-Length. Connection: close, together with disconnectFromHost, ends each exchange.
    static QByteArray reply(int status, const QByteArray& body, const QByteArray& extra = {}) {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: text/html; charset=utf-8\r\n" + extra +
               "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    // Buffers each socket's bytes until the header ends. The path is the second space-separated
    // word of the request line, so "GET /quiet HTTP/1.1" gives "/quiet".
    void answer(QTcpSocket* s) {
        QByteArray& buf = pending_[s];
        buf += s->readAll();
        // A request may arrive in pieces, so nothing is answered before the blank line ends the
        // header.
        if (!buf.contains("\r\n\r\n")) return;
        const QByteArray path = buf.split(' ').value(1);
        requested.push_back(path);
        // A silent path is recorded but never answered or closed, so the client has to give up on
        // it by itself.
        if (std::find(silent.begin(), silent.end(), path) != silent.end()) return;
        auto it = responses.find(path);
        // An unknown path gets a 404 whose page still has an item, so the client must reject the
        // reply by its status, not by its content.
        s->write(it != responses.end() ? it->second : reply(404, "<h3><a>Not found</a></h3><p>x</p>"));
        s->disconnectFromHost();
    }
    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> pending_;
};

// Two items, then the menu marker and one more item the reader must drop. The second body holds a
// <br>.
const QByteArray kPage =
    "<html><body><h3><a href=\"/1\">Версия 0.7.3</a></h3>\n<p>Подробнее: http://vornexdoc.example/n1</p>\n"
    "<h3><a href=\"/2\">Жаңа үлгілер</a></h3>\n<p>Шарттар<br>қосылды.</p>\n"
    "<h4>Меню:</h4><h3><a>Басты бет</a></h3><p>меню</p></body></html>";

class News : public ::testing::Test {
protected:
    ScriptedUi ui_;
    UiScope scope_{ui_};
    HttpServer srv;
};

}  // namespace

// The fetch runs after the call returns. The window stays hidden until the page is read and then
// shows non-modal with four formatted blocks.
TEST_F(News, APageIsShownAsFormattedItemsWithLinks) {
    srv.responses["/vornexdoc.html"] = HttpServer::reply(200, kPage);
    QPointer<TFrmNews> w = info::actNewsExecute(nullptr, false, false, srv.url("/vornexdoc.html"));
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isVisible());  // not before the page is read
    QTRY_VERIFY_WITH_TIMEOUT(w && w->isVisible(), 15000);
    EXPECT_TRUE(w->FResult);
    EXPECT_FALSE(w->isModal());

    QTextDocument* d = w->RchEdt->document();
    // Four blocks: two headings and two bodies. The item after the menu marker is not among them.
    ASSERT_EQ(d->blockCount(), 4);
    const struct {
        const char* text;
        int pt;
        bool bold;
    } expected[] = {{"Версия 0.7.3", 14, true},
                    {"Подробнее: http://vornexdoc.example/n1", 12, false},
                    {"Жаңа үлгілер", 14, true},
                    {"Шарттар қосылды.", 12, false}};
    // Checks the first fragment of each block: headings are 14 pt bold, bodies 12 pt and not bold.
    QTextBlock b = d->begin();
    for (const auto& e : expected) {
        EXPECT_EQ(b.text(), QString::fromUtf8(e.text));
        const QTextCharFormat f = b.begin().fragment().charFormat();
        EXPECT_EQ(f.fontPointSize(), e.pt) << e.text;
        EXPECT_EQ(f.fontWeight() == QFont::Bold, e.bold) << e.text;
        b = b.next();
    }
    // The address in the body is a link; a click opens it in the browser.
    QString href;
    // Scans the fragments of the second block, the first body; the last anchor found is kept.
    for (auto it = d->begin().next().begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isAnchor()) href = it.fragment().charFormat().anchorHref();
    EXPECT_EQ(href, QStringLiteral("http://vornexdoc.example/n1"));
    // Emitting anchorClicked stands for a click. The site action then opens the page address, and
    // both appear in ui_.opened in that order.
    emit w->RchEdt->anchorClicked(QUrl(href));
    w->actShowSiteNewsExecute();
    EXPECT_EQ(ui_.opened, (std::vector<std::string>{"http://vornexdoc.example/n1", srv.url("/vornexdoc.html")}));

    w->close();  // it frees itself
    // The QPointer clears once the window is deleted; QTRY keeps processing events until that
    // happens.
    QTRY_VERIFY(w.isNull());
}

// Script, file, bare path and ftp links must all be dropped before they reach ui_.
TEST_F(News, LinksOtherThanWebAddressesAreIgnored) {
    TFrmNews w(nullptr, srv.url("/vornexdoc.html"));
    for (const char* u : {"javascript:alert(1)", "file:///etc/passwd", "/usr/bin/xterm", "ftp://a.kz/x"})
        w.RchEdtLinkClick(QUrl(QString::fromUtf8(u)));
    EXPECT_TRUE(ui_.opened.empty());
}

// For each address, newsDone reports whether news was shown. The window is visible only on success
// and is deleted in every case.
TEST_F(News, NoWindowWhenThePageDoesNotCome) {
    srv.responses["/moved"] = HttpServer::reply(301, {}, "Location: /vornexdoc.html\r\n");
    srv.responses["/vornexdoc.html"] = HttpServer::reply(200, kPage);
    srv.silent.push_back("/quiet");
    const struct {
        std::string url;
        bool shown;
    } cases[] = {
        {srv.url("/missing.html"), false},             // 404: even a page with items is not news
        {"http://127.0.0.1:1/vornexdoc.html", false},  // nobody listens
        {srv.url("/quiet"), false},                    // answers never: given up
        {srv.url("/moved"), true},                     // a redirect is followed
    };
    for (const auto& c : cases) {
        // The handler is connected after the call returns; this works only because the fetch has
        // not finished by then, which the check below confirms.
        QPointer<TFrmNews> w = info::actNewsExecute(nullptr, false, true, c.url, 500);
        ASSERT_TRUE(w) << c.url;
        bool done = false, ok = false, visibleAtEnd = false;
        // visibleAtEnd records whether the window was shown at the moment the result was reported.
        QObject::connect(w, &TFrmNews::newsDone, [&, w](bool r) {
            done = true;
            ok = r;
            visibleAtEnd = w->isVisible();
        });
        // The call came back at once: the fetch runs while the window waits.
        EXPECT_FALSE(done) << c.url;
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        EXPECT_EQ(ok, c.shown) << c.url;
        EXPECT_EQ(visibleAtEnd, c.shown) << c.url;
        if (c.shown) {
            QTRY_VERIFY(w && w->isVisible());
            w->close();
        }
        // Waits for the window to be deleted in both branches: closed here after success, or gone
        // by itself after a failure.
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 5000);  // shown or not, it is gone in the end
    }
}

// At start with the setting off, nothing is created and no request is sent even after one pass of
// events. With the setting on, or when opened from the menu, the window shows.
TEST_F(News, AtStartOnlyWithTheSettingFromTheMenuAlways) {
    srv.responses["/vornexdoc.html"] = HttpServer::reply(200, kPage);
    EXPECT_EQ(info::actNewsExecute(nullptr, true, false, srv.url("/vornexdoc.html")), nullptr);
    // One event pass gives a request that was wrongly started the chance to reach the server.
    QTest::qWait(0);
    EXPECT_TRUE(srv.requested.empty());

    for (const auto& [atStart, setting] : {std::pair{true, true}, std::pair{false, false}}) {
        QPointer<TFrmNews> w = info::actNewsExecute(nullptr, atStart, setting, srv.url("/vornexdoc.html"));
        ASSERT_TRUE(w);
        QTRY_VERIFY_WITH_TIMEOUT(w && w->isVisible(), 15000);
        w->close();
        QTRY_VERIFY(w.isNull());
    }
}

// The base address gives the same page address with or without a trailing slash, with no doubled
// slash.
TEST(NewsAddress, IsThePageAtTheSiteRoot) {
    EXPECT_EQ(info::newsPageAddress("http://vornexdoc.example/"), "http://vornexdoc.example/vornexdoc.html");
    EXPECT_EQ(info::newsPageAddress("http://vornexdoc.example"), "http://vornexdoc.example/vornexdoc.html");
}
