/*
 * Fetches a news page over HTTP and shows it as formatted text in a non-modal window that deletes
 * itself on close. actNewsExecute creates the window and calls GetNews, and the window reports
 * back through newsDone. The connection shows the window only when the fetch succeeded and FResult
 * is set, and otherwise deletes it. Reachability is first asked of QNetworkInformation; when that
 * cannot tell, it is judged from the kernel's route tables. fetched decodes the body, and
 * ParseNews turns the parsed lines into headings and paragraphs, with the web addresses it finds
 * made into anchors.
 */
#include "info/frmnews.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkInformation>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include "core/uiservice.h"
#include "dataui/net.h"

namespace vx::info {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

// A page beyond this size is not a news page; the fetch is given up.
constexpr qint64 kMaxPage = 4 * 1024 * 1024;

bool defaultRoute() {
    for (const char* table : {"/proc/net/route", "/proc/net/ipv6_route"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const bool v6 = table[13] == 'i';
        while (!f.atEnd()) {
            const QList<QByteArray> col = f.readLine().simplified().split(' ');
            // An IPv4 default route has destination 00000000 in column 1. Column 0 is the
            // interface, and a route through lo does not count.
            if (!v6 && col.size() > 2 && col[1] == "00000000" && col[0] != "lo") return true;
            if (v6 && col.size() > 9 && col[0] == QByteArray(32, '0') && col[1] == "00" && col[9] != "lo") return true;
        }
    }
    return false;
}
}  // namespace

bool IsConnectedToInternet() {
    // The backend is loaded once per process. The static keeps that result for every later call.
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (loaded && QNetworkInformation::instance()) {
        const auto r = QNetworkInformation::instance()->reachability();
        // An Unknown answer falls through to the route check instead of counting as offline.
        if (r != QNetworkInformation::Reachability::Unknown) return r == QNetworkInformation::Reachability::Online;
    }
    return defaultRoute();
}

bool newsHostReachable(const std::string& url) {
    const QUrl u(q(url));
    QHostAddress a;
    // A local host needs no network, so it counts as reachable without any further check.
    if (u.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    if (a.setAddress(u.host()) && a.isLoopback()) return true;
    return IsConnectedToInternet();
}

std::string newsPageAddress(const std::string& site) {
    std::string base = site;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/vornexdoc.html";
}

TFrmNews::TFrmNews(QWidget* parent, std::string url, int giveUpMs)
    : dataui::TFrmBase(parent), url_(std::move(url)), giveUpMs_(giveUpMs) {
    setObjectName(QStringLiteral("FrmNews"));
    setWindowTitle(QStringLiteral("Новости Vornex Doc"));
    Label1->setText(QStringLiteral("Новости Vornex Doc"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setMinimumSize(640, 460);  // the base fits the window to its contents when shown

    auto* l = new QVBoxLayout(body());
    RchEdt = new QTextBrowser(body());
    RchEdt->setObjectName(QStringLiteral("RchEdt"));
    RchEdt->setOpenLinks(false);
    RchEdt->setOpenExternalLinks(false);
    RchEdt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    RchEdt->document()->setDefaultFont(f);
    connect(RchEdt, &QTextBrowser::anchorClicked, this, &TFrmNews::RchEdtLinkClick);
    l->addWidget(RchEdt);

    actShowSiteNews = new QAction(QStringLiteral("Перейти на сайт"), this);
    actShowSiteNews->setObjectName(QStringLiteral("actShowSiteNews"));
    connect(actShowSiteNews, &QAction::triggered, this, &TFrmNews::actShowSiteNewsExecute);
    BitBtn2 = new QPushButton(actShowSiteNews->text(), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    connect(BitBtn2, &QPushButton::clicked, actShowSiteNews, &QAction::trigger);
    bottomBar()->insertWidget(0, BitBtn2);
}

// A fetch still running goes with the window.
TFrmNews::~TFrmNews() = default;

void TFrmNews::GetNews() {
    if (!newsHostReachable(url_)) {
        // With no reachable host, no request is made and newsDone carries FResult as it currently
        // stands.
        emit newsDone(FResult);
        return;
    }
    // FResult is set before the request. fetched clears it on any failure.
    FResult = true;
    // One byte past the limit tells a page too big for news.
    dataui::httpGet(url_, giveUpMs_, kMaxPage + 1, this, [this](const dataui::HttpAnswer& a) { fetched(a); });
}

void TFrmNews::fetched(const dataui::HttpAnswer& a) {
    // Every failure clears FResult and reports false. That covers no answer, a cut-off body, a
    // non-2xx status, or a body over 4 MiB.
    if (!a.answered || !a.whole || a.status < 200 || a.status >= 300 || a.body.size() > kMaxPage) {
        FResult = false;
        emit newsDone(false);
        return;
    }
    const QByteArray& body = a.body;
    // Decoded by the declared character set; UTF-8 when there is none or it is unknown.
    QString text;
    const QString& type = a.contentType;
    const qsizetype cs = type.indexOf(QStringLiteral("charset="), 0, Qt::CaseInsensitive);
    QStringDecoder dec;
    // A byte-order mark takes precedence over the header's charset. A charset name that is not
    // recognised leaves the decoder invalid, which then falls back to UTF-8.
    if (auto bom = QStringConverter::encodingForData(body)) dec = QStringDecoder(*bom);
    else if (cs >= 0) dec = QStringDecoder(type.mid(cs + 8).section(';', 0, 0).trimmed().remove('"').toLatin1());
    if (!dec.isValid()) dec = QStringDecoder(QStringConverter::Utf8);
    text = dec.decode(body);
    // A byte-order mark that the decoder kept as a character is removed, so the first line does
    // not start with it.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    ParseNews(normaliseLineBreaks(text.toStdString()));
    emit newsDone(true);
}

void TFrmNews::ParseNews(const std::string& page) {
    RchEdt->clear();
    QTextCursor cur(RchEdt->document());
    bool first = true;
    for (const NewsLine& line : info::ParseNews(page)) {
        QTextCharFormat fmt;
        // Headings are 14-point bold; other lines are 12-point normal weight.
        fmt.setFontPointSize(line.heading ? 14 : 12);
        fmt.setFontWeight(line.heading ? QFont::Bold : QFont::Normal);
        // A new block is started before every line except the first, so the document has no empty
        // opening paragraph.
        if (!first) cur.insertBlock();
        first = false;
        cur.setBlockCharFormat(fmt);
        // Web addresses become links; the rest is plain text, never markup.
        std::size_t at = 0;
        for (const LinkSpan& l : findLinks(line.text)) {
            // The plain text between the previous link's end and this link's begin is inserted
            // first. The spans are expected in order and without overlap.
            cur.insertText(q(line.text.substr(at, l.begin - at)), fmt);
            QTextCharFormat link = fmt;
            link.setAnchor(true);
            link.setAnchorHref(q(l.url));
            link.setForeground(Qt::blue);
            link.setFontUnderline(true);
            cur.insertText(q(line.text.substr(l.begin, l.end - l.begin)), link);
            at = l.end;
        }
        cur.insertText(q(line.text.substr(at)), fmt);
    }
    // The cursor moves back to the start so the window opens at the first line.
    RchEdt->moveCursor(QTextCursor::Start);
}

void TFrmNews::actShowSiteNewsExecute() { ui().shellOpen(url_); }

void TFrmNews::RchEdtLinkClick(const QUrl& url) {
    // Only web addresses: a page is not to start programs or open local files.
    const std::string s = url.toString().toStdString();
    if (isWebAddress(s)) ui().shellOpen(s);
}

TFrmNews* actNewsExecute(QWidget* owner, bool startNews, bool newsAtStart, const std::string& newsUrl, int giveUpMs) {
    // At program start, the window is made only when news-at-start is on. An explicit request
    // always fetches.
    if (startNews && !newsAtStart) return nullptr;
    auto* w = new TFrmNews(owner, newsUrl, giveUpMs);
    QObject::connect(w, &TFrmNews::newsDone, w, [w](bool ok) {
        // The window is shown only on success. Any other outcome frees it without a message.
        if (ok && w->FResult) w->show();
        else w->deleteLater();
    });
    try {
        w->GetNews();
    } catch (const std::exception&) {
        // Nothing is reported: the news are not worth a message.
        w->deleteLater();
        // A null return tells the caller that no window exists.
        return nullptr;
    }
    return w;
}

}  // namespace vx::info
