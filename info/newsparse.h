#pragma once
// Reading the news page: the headings and bodies of its items. The page comes
// from the network, so reading it is bounded: it never runs past the text, and
// its time and output stay linear in the page's size. Knows no window.
#include <string>
#include <string_view>
#include <vector>

namespace vx::info {

struct NewsLine {
    bool heading = false;  // a heading (14 pt bold) or a body (12 pt)
    std::string text;      // UTF-8
};

// The page's line breaks as CR LF, with one after the last line.
std::string normaliseLineBreaks(std::string_view page);

// The items before the menu marker "<h4>Меню:</h4>": for each "<h3>" heading
// its text, then the text up to the next "</p>" with "<p>" and tabs removed,
// and line breaks and "<br>" as blanks. page is UTF-8; bytes that are
// not UTF-8 read as U+FFFD.
std::vector<NewsLine> ParseNews(std::string_view page);

// The web addresses in a text a reader can follow: http:// and https:// ones,
// and www. ones (taken as http://). Each as [begin, end) byte offsets.
struct LinkSpan {
    std::size_t begin, end;
    std::string url;
};
std::vector<LinkSpan> findLinks(std::string_view text);

// True for an http or https address with a host; the only kind a link opens.
bool isWebAddress(std::string_view url);

}  // namespace vx::info
