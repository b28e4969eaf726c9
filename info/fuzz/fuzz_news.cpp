// libFuzzer entry: the news page reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "info/newsparse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const std::string norm = vx::info::normaliseLineBreaks(page);
    std::size_t out = 0;
    for (const auto& l : vx::info::ParseNews(norm)) {
        out += l.text.size();
        for (const auto& k : vx::info::findLinks(l.text))
            if (k.begin > k.end || k.end > l.text.size() || !vx::info::isWebAddress(k.url)) std::abort();
    }
    // What is shown stays linear in the page: a character shows in a heading
    // and in the body after it at most, a bad byte as U+FFFD (three bytes).
    if (out > 6 * norm.size() + 16) std::abort();
    return 0;
}
