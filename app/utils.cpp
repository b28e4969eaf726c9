#include "app/utils.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringConverter>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <QStringList>

#include "core/config.h"

namespace vx::app {

std::string siteAddress() { return ReadConfigValue("Web", "site", "http://vornexdoc.example"); }

namespace {
// The marker is seven characters; a few kilobytes cover any byte-order mark and line ends.
constexpr qint64 kMarkerBytes = 4096;

std::vector<std::string> linesOf(const QByteArray& body) {
    QString text;
    if (auto enc = QStringConverter::encodingForData(body)) {
        QStringDecoder dec(*enc);
        text = dec(body);
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    } else {
        text = QString::fromUtf8(body);
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList parts = text.split('\n');
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    std::vector<std::string> lines;
    for (const QString& p : parts) lines.push_back(p.toStdString());
    return lines;
}

std::string markerOf(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\r\n" : "") + lines[i];
    return QString::fromStdString(joined).left(7).toStdString();
}

std::string markerUrl() {
    std::string base = siteAddress();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/licensedoc.txt";
}
}  // namespace

void httpGetBounded(const std::string& url, int totalMs, qint64 maxBytes, QObject* context,
                    std::function<void(bool answered, const QByteArray& body)> done) {
    auto* nam = new QNetworkAccessManager(context);
    nam->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req(QUrl(QString::fromStdString(url)));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = nam->get(req);
    // The reply keeps no more than this in memory, however much the server sends.
    reply->setReadBufferSize(maxBytes);
    struct State {
        QByteArray body;
        bool ended = false;
    };
    auto st = std::make_shared<State>();
    auto finish = [=](bool answered) {
        if (st->ended) return;
        st->ended = true;
        reply->disconnect();
        if (reply->isRunning()) reply->abort();
        nam->deleteLater();
        done(answered, st->body);
    };
    auto take = [=] {
        if (st->body.size() < maxBytes) st->body += reply->read(maxBytes - st->body.size());
        return st->body.size() >= maxBytes;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, context, [=] {
        if (take()) finish(true);  // enough: the rest is not wanted
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [=] {
        take();
        finish(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
    });
    auto* timer = new QTimer(nam);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [=] { finish(false); });
    timer->start(totalMs);
}

bool HttpGetLines(const std::string& url, std::vector<std::string>& lines, int giveUpMs, qint64 maxBytes) {
    QObject context;
    QEventLoop loop;
    bool ended = false, answered = false;
    QByteArray body;
    httpGetBounded(url, giveUpMs, maxBytes, &context, [&](bool a, const QByteArray& b) {
        ended = true;
        answered = a;
        body = b;
        loop.quit();
    });
    // Only this reply's completion may end the wait; nothing else runs meanwhile.
    if (!ended) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!answered) return false;
    lines = linesOf(body);
    return true;
}

std::string GetUpdateMarker() {
    std::vector<std::string> lines;
    HttpGetLines(markerUrl(), lines, 10000, kMarkerBytes);
    return markerOf(lines);
}

void fetchUpdateMarker(QObject* context, std::function<void(const std::string& marker)> done, int totalMs) {
    httpGetBounded(markerUrl(), totalMs, kMarkerBytes, context,
                   [done](bool answered, const QByteArray& body) { done(answered ? markerOf(linesOf(body)) : std::string()); });
}

}  // namespace vx::app
