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

#include "core/config.h"

namespace vx::app {

std::string siteAddress() { return ReadConfigValue("Web", "site", "http://vornexdoc.example"); }

bool HttpGetLines(const std::string& url, std::vector<std::string>& lines, int giveUpMs) {
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req(QUrl(QString::fromStdString(url)));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(giveUpMs);
    std::unique_ptr<QNetworkReply> reply(nam.get(req));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Only this reply's completion may end the wait; nothing else runs meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return false;
    const QByteArray body = reply->readAll();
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
    lines.clear();
    for (const QString& p : parts) lines.push_back(p.toStdString());
    return true;
}

std::string GetUpdateMarker() {
    std::vector<std::string> lines;
    std::string base = siteAddress();
    while (!base.empty() && base.back() == '/') base.pop_back();
    HttpGetLines(base + "/licensedoc.txt", lines);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\r\n" : "") + lines[i];
    return QString::fromStdString(joined).left(7).toStdString();
}

}  // namespace vx::app
