#pragma once
// The news window: the items of the maker's news page, with links that open
// in the browser. Fetching runs in the background of the event loop; the
// window appears only when the page came and was read.
#include <QAction>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <string>
#include <vector>

#include "dataui/frmbase.h"
#include "dataui/net.h"
#include "info/newsparse.h"

namespace vx::info {

// True when the machine has a way to the Internet: Qt's network information
// when a backend knows, else a default route in the kernel's routing table.
bool IsConnectedToInternet();
// The news page can be reached: it is on this machine, or the Internet is there.
bool newsHostReachable(const std::string& url);

// The news page: "vornexdoc.html" at the root of the maker's site.
std::string newsPageAddress(const std::string& site);

class TFrmNews : public dataui::TFrmBase {
    Q_OBJECT
public:
    // url: the news page; giveUpMs: how long a fetch may take in all.
    TFrmNews(QWidget* parent, std::string url, int giveUpMs = 10000);
    ~TFrmNews() override;

    QTextBrowser* RchEdt;
    QPushButton* BitBtn2;
    QAction* actShowSiteNews;
    bool FResult = false;

    // Starts fetching the page; newsDone follows, with FResult set.
    void GetNews();
    // Fills RchEdt from the page.
    void ParseNews(const std::string& page);
    void actShowSiteNewsExecute();
    // A link clicked in RchEdt: opened when it is a web address.
    void RchEdtLinkClick(const QUrl& url);

signals:
    void newsDone(bool ok);

private:
    void fetched(const dataui::HttpAnswer& answer);
    std::string url_;
    int giveUpMs_;
};

// Offers the news. startNews: the start-up call, which goes on only when
// newsAtStart is set; from the menu it always goes on. The window shows itself
// once the page is read and frees itself when closed; on any failure it is
// discarded unseen. Returns the window while its fetch runs (null when
// nothing was started).
TFrmNews* actNewsExecute(QWidget* owner, bool startNews, bool newsAtStart, const std::string& newsUrl,
                         int giveUpMs = 10000);

}  // namespace vx::info
