#pragma once
// The one HTTP GET of the program (news page, update marker): no proxy, a
// bound on time and size, and one redirect policy.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

namespace vx::dataui {

struct HttpAnswer {
    bool answered = false;  // a response came in time (any status)
    int status = 0;         // its HTTP status
    QString contentType;    // its Content-Type header
    QByteArray body;        // at most the asked number of bytes
    bool whole = false;     // the body came to its end without a transfer error
};

// GET url without waiting for it: done runs once, later. A redirect is
// followed (five at most, never from https to http). The answer is given up
// (answered false) when the whole exchange takes longer than totalMs, a
// server trickling bytes included; at most maxBytes of the body are kept,
// and the rest is not waited for. Nothing runs when context goes first.
void httpGet(const std::string& url, int totalMs, qint64 maxBytes, QObject* context,
             std::function<void(const HttpAnswer& answer)> done);

}  // namespace vx::dataui
