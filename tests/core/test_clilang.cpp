// The command-line tools' language: picked from the environment as such tools
// pick it, and the three tools speaking it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "core/clilang.h"

using vx::cli::Lang;

// languageOf reads LC_ALL, LC_MESSAGES and LANG in that order; the first one that is non-null and
// non-empty decides, and English is the result when none is set or none is recognised. Only a
// language part of exactly "ru" or "kk" counts, so "rue_UA" stays English while "kk_KZ@latin" is
// Kazakh.
TEST(CliLanguage, FirstSetVariableOfLcAllLcMessagesLangDecides) {
    const struct {
        const char *all, *messages, *lang;
        Lang want;
    } cases[] = {
        {nullptr, nullptr, "kk_KZ.UTF-8", Lang::Kazakh},
        {nullptr, nullptr, "ru_RU.UTF-8", Lang::Russian},
        {nullptr, nullptr, "ru", Lang::Russian},
        {nullptr, nullptr, "kk_KZ@latin", Lang::Kazakh},
        {nullptr, nullptr, "C.UTF-8", Lang::English},
        {nullptr, nullptr, "en_US.UTF-8", Lang::English},
        {nullptr, nullptr, "rue_UA", Lang::English},  // Rusyn: "ru" only as a prefix
        {nullptr, nullptr, nullptr, Lang::English},
        {"C", nullptr, "kk_KZ.UTF-8", Lang::English},       // LC_ALL outweighs LANG
        {"", "ru_RU.UTF-8", "kk_KZ.UTF-8", Lang::Russian},  // an empty one counts as unset
        {nullptr, "kk_KZ.UTF-8", "ru_RU.UTF-8", Lang::Kazakh},
    };
    // Unset variables print as "-" so the failing combination can be read from the message.
    for (const auto& c : cases)
        EXPECT_EQ(vx::cli::languageOf(c.all, c.messages, c.lang), c.want)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
}

namespace {
// The tool's first line of usage and its exit status under LANG=lang.
std::pair<std::string, int> usageLine(const char* tool, const char* lang, const char* args) {
    // LC_ALL and LC_MESSAGES are removed so that only LANG decides. "2>&1 >/dev/null" routes
    // stderr into the pipe and discards stdout, so the line read is the tool's first line of error
    // output. stdin from /dev/null keeps a tool from waiting for input.
    const std::string cmd = std::string("env -u LC_ALL -u LC_MESSAGES LANG=") + lang + " '" + tool + "' " + args +
                            " 2>&1 >/dev/null </dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {"", -1};
    std::array<char, 512> buf{};
    // Only the first line is kept, truncated to 511 bytes; an empty string means the tool printed
    // nothing.
    std::string first = std::fgets(buf.data(), buf.size(), p) ? buf.data() : "";
    // The rest is drained so that a tool writing more than the pipe holds cannot block before
    // pclose waits for it.
    while (std::fgets(buf.data(), buf.size(), p)) {}
    const int status = ::pclose(p);
    // -1 stands for a failed popen or a tool that did not exit normally, for example one killed by
    // a signal; this never matches the expected status 2.
    return {first, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}
}  // namespace

// An unknown option must make every tool exit with status 2 and print usage in the locale's
// language. German has no translation, so it falls back to the English text.
TEST(CliLanguage, EachToolsUsageFollowsTheLocale) {
    const struct {
        const char* tool;
        const char* args;
    } tools[] = {{VX_FILL_CMD, "--bogus"}, {VX_CREATEDB_CMD, "--bogus"}, {VX_TRANSLIT_CMD, "--bogus"}};
    const struct {
        const char* lang;
        const char* start;
    } langs[] = {{"ru_RU.UTF-8", "использование: "},
                 {"kk_KZ.UTF-8", "қолданылуы: "},
                 {"C.UTF-8", "usage: "},
                 {"de_DE.UTF-8", "usage: "}};
    for (const auto& t : tools)
        for (const auto& l : langs) {
            const auto [line, code] = usageLine(t.tool, l.lang, t.args);
            EXPECT_EQ(code, 2) << t.tool << " " << l.lang;
            // rfind with position 0 succeeds only at the start, so this is a prefix test.
            EXPECT_EQ(line.rfind(l.start, 0), 0u) << t.tool << " " << l.lang << ": " << line;
        }
}
