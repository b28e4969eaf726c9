// Reading the news page: the items, the menu marker, bodies cleaned, links,
// and pages built to break a reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "info/newsparse.h"

using namespace vx::info;

namespace {
using Lines = std::vector<std::pair<bool, std::string>>;
// Passes the page through normaliseLineBreaks first, as the window does. It then flattens each
// line to a heading flag and text for comparison with the tables.
Lines parse(const std::string& page) {
    Lines out;
    for (const NewsLine& l : ParseNews(normaliseLineBreaks(page))) out.emplace_back(l.heading, l.text);
    return out;
}
// H marks a heading line and B a body line, to keep the tables short.
constexpr bool H = true, B = false;
}  // namespace

TEST(NewsPage, ItemsAreHeadingsAndBodies) {
    const struct {
        const char* what;
        std::string page;
        Lines lines;
    } cases[] = {
        {"two items give four lines",
         "<html><h3><a href=\"/1\">Версия 0.7.3</a></h3>\n<p>Новые шаблоны.</p>\n"
         "<h3><a href=\"/2\">Жаңалық</a></h3>\n<p>Екінші жаңалық.</p></html>",
         {{H, "Версия 0.7.3"}, {B, "Новые шаблоны."}, {H, "Жаңалық"}, {B, "Екінші жаңалық."}}},
        {"nothing after the menu marker",
         "<h3><a>Один</a></h3>\n<p>Тело</p><h4>Меню:</h4><h3><a>Меню</a></h3><p>пункт</p>",
         {{H, "Один"}, {B, "Тело"}}},
        {"a break in a paragraph is a blank, and so is <br> in any case",
         "<h3><a>T</a></h3>\r\n<p>первая\r\nвто\tрая<BR>третья<br>четвёртая\rпятая<Br></p>",
         {{H, "T"}, {B, "первая вторая третья четвёртая пятая"}}},
        {"no <h3>: an empty window", "<p>просто текст</p>", {}},
        {"body without </p> runs to the end", "<h3><a>T</a></h3>\n<p>конец", {{H, "T"}, {B, "конец"}}},
        // No "</h3>": five characters are dropped after the heading's start.
        {"heading without </ is empty", "<h3><a>без конца", {{H, ""}, {B, "онца"}}},
        {"no </p>: a body stops at the next item",
         "<h3><a>A</a></h3> <p>один <h3><a>B</a></h3> <p>два",
         {{H, "A"}, {B, "один"}, {H, "B"}, {B, "два"}}},
    };
    // what is printed when a case fails.
    for (const auto& c : cases) EXPECT_EQ(parse(c.page), c.lines) << c.what;
}

// Each CR, LF or CRLF becomes CRLF, and a last line with no break gets one. "a\n\n" keeps exactly
// its two breaks, and empty input stays empty.
TEST(NewsPage, LineBreaksBecomeCrLf) {
    EXPECT_EQ(normaliseLineBreaks("a\rb\nc\r\nd"), "a\r\nb\r\nc\r\nd\r\n");
    EXPECT_EQ(normaliseLineBreaks("a\n\n"), "a\r\n\r\n");
    EXPECT_EQ(normaliseLineBreaks(""), "");
}

TEST(NewsPage, OnlyWebAddressesAreLinks) {
    const struct {
        std::string text;
        std::vector<std::string> urls;
    } cases[] = {
        {"Сайт: http://vornexdoc.example/news, и https://x.kz/a?b=1.",
         {"http://vornexdoc.example/news", "https://x.kz/a?b=1"}},
        {"см. www.vornexdoc.example)", {"http://www.vornexdoc.example"}},
        {"javascript:alert(1) file:///etc/passwd C:\\Windows\\calc.exe", {}},
        {"<a href=\"http://a.kz\">", {"http://a.kz"}},
        {"http:// nothing", {}},
        {"xhttp://glued.kz", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const LinkSpan& l : findLinks(c.text)) got.push_back(l.url);
        EXPECT_EQ(got, c.urls) << c.text;
    }
    for (const char* ok : {"http://a.kz", "HTTPS://a.kz/x"}) EXPECT_TRUE(isWebAddress(ok)) << ok;
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "http://", "https:///x",
                            "ftp://a.kz", "http://a b"})
        EXPECT_FALSE(isWebAddress(bad)) << bad;
}

// Whatever the page, the shown text stays within six times the normalised size plus 16 bytes, and
// there are at most 1000 lines. The line count is even, so every heading keeps its body.
TEST(NewsPage, HostilePagesStayBounded) {
    std::vector<std::pair<std::string, std::string>> pages;
    // Megabytes of open headings with no end tags, and of nested unclosed tags.
    std::string many;
    // 200000 open headings with nothing after them: 800000 bytes.
    for (int i = 0; i < 200000; ++i) many += "<h3>";
    pages.emplace_back("open headings", many);
    // 3 << 20 is 3145728 bytes of 'x' after a heading that never closes.
    pages.emplace_back("unclosed", "<h3><a>" + std::string(3 << 20, 'x'));
    std::string items;
    // 100000 items give up to 200000 lines, far past the 1000-line limit checked below.
    for (int i = 0; i < 100000; ++i) items += "<h3><a>t</a></h3><p>b ";
    pages.emplace_back("items without </p>", items);
    pages.emplace_back("bad bytes", std::string("<h3>\xff\xfe>\xc0</h3>\xe2\x82</p>"));
    // The regressions fuzzing found.
    for (const auto& e : std::filesystem::directory_iterator(VX_NEWS_REGRESSIONS)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        pages.emplace_back(e.path().filename().string(), ss.str());
    }
    // More than the four pages built above, so the folder gave at least one file.
    ASSERT_GT(pages.size(), 4u);
    for (const auto& [name, page] : pages) {
        const std::string norm = normaliseLineBreaks(page);
        std::size_t shown = 0, lines = 0;
        for (const NewsLine& l : ParseNews(norm)) shown += l.text.size(), ++lines;
        EXPECT_LE(shown, 6 * norm.size() + 16) << name;
        EXPECT_LE(lines, 1000u) << name;
        EXPECT_EQ(lines % 2, 0u) << name;
    }
}
