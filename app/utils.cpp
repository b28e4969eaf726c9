/*
 * Fetches text with dataui::httpGet and splits it into lines. HttpGetLines waits for the reply in
 * a local event loop, while fetchUpdateMarker takes a callback. Both marker paths use the same
 * URL, read at most kMarkerBytes and cut the lines with markerOf, giving "" when no answer came.
 */
#include "app/utils.h"

#include <QEventLoop>
#include <QStringConverter>
#include <QStringList>

#include "core/config.h"
#include "dataui/net.h"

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
        // A leading U+FEFF that is still present is dropped, so it does not become part of the
        // first line.
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    } else {
        text = QString::fromUtf8(body);
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList parts = text.split('\n');
    // Only one trailing empty part is removed: "a\nb\n" gives {"a","b"} but "a\n\n" gives
    // {"a",""}. A lone CR stays in its line.
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    std::vector<std::string> lines;
    for (const QString& p : parts) lines.push_back(p.toStdString());
    return lines;
}

std::string markerOf(const std::vector<std::string>& lines) {
    std::string joined;
    // Line breaks count toward the seven characters: {"12","3456"} joins to "12\r\n3456", and
    // left(7) keeps "12\r\n345".
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\r\n" : "") + lines[i];
    return QString::fromStdString(joined).left(7).toStdString();
}

std::string markerUrl() {
    std::string base = siteAddress();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/licensedoc.txt";
}
}  // namespace

bool HttpGetLines(const std::string& url, std::vector<std::string>& lines, int giveUpMs, qint64 maxBytes) {
    QObject context;
    QEventLoop loop;
    bool ended = false, answered = false;
    QByteArray body;
    dataui::httpGet(url, giveUpMs, maxBytes, &context, [&](const dataui::HttpAnswer& a) {
        ended = true;
        answered = a.answered;
        body = a.body;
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
    // The result is ignored: on failure lines stays empty, and markerOf then gives "".
    HttpGetLines(markerUrl(), lines, 10000, kMarkerBytes);
    return markerOf(lines);
}

void fetchUpdateMarker(QObject* context, std::function<void(const std::string& marker)> done, int totalMs) {
    dataui::httpGet(markerUrl(), totalMs, kMarkerBytes, context, [done](const dataui::HttpAnswer& a) {
        done(a.answered ? markerOf(linesOf(a.body)) : std::string());
    });
}

}  // namespace vx::app
