/*
 * Starts one GET on a network manager owned by context and reports through the callback at most
 * once, on whichever comes first: enough body bytes, the end of the reply, or the overall timer.
 * State shared by every lambda holds the collected answer and whether it was already given.
 */
#include "dataui/net.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace vx::dataui {

void httpGet(const std::string& url, int totalMs, qint64 maxBytes, QObject* context,
             std::function<void(const HttpAnswer& answer)> done) {
    auto* nam = new QNetworkAccessManager(context);
    nam->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req(QUrl(QString::fromStdString(url)));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = nam->get(req);
    // The reply keeps no more than this in memory, however much the server sends.
    reply->setReadBufferSize(maxBytes);
    struct State {
        HttpAnswer answer;
        bool ended = false;
    };
    auto st = std::make_shared<State>();
    // The ended flag makes whichever of readyRead, finished and timeout comes later do nothing.
    // Disconnecting the reply first keeps abort from delivering finished again.
    auto finish = [=](bool answered) {
        if (st->ended) return;
        st->ended = true;
        reply->disconnect();
        st->answer.answered = answered;
        if (answered) {
            st->answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            st->answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        }
        if (reply->isRunning()) reply->abort();
        nam->deleteLater();
        done(st->answer);
    };
    auto take = [=] {
        QByteArray& body = st->answer.body;
        // Reads only up to the cap; for example, maxBytes 1000 with 900 bytes kept reads at most
        // 100 more.
        if (body.size() < maxBytes) body += reply->read(maxBytes - body.size());
        return body.size() >= maxBytes;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, context, [=] {
        if (take()) finish(true);  // enough: the rest is not wanted
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [=] {
        take();
        // The body counts as whole only when there was no error and nothing was left unread past
        // the cap.
        st->answer.whole = reply->error() == QNetworkReply::NoError && !reply->bytesAvailable();
        finish(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
    });
    // The timer is parented to the manager, so it goes away when finish deletes the manager.
    auto* timer = new QTimer(nam);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [=] { finish(false); });
    timer->start(totalMs);
}

}  // namespace vx::dataui
