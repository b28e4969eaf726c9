// 1 MB of Kazakh text through the first-run letter table, both directions;
// and, for scale, the lookup as the window once made it: the table walked
// again for every character.
#include <benchmark/benchmark.h>

#include "data/database.h"
#include "translit/letters.h"

using namespace vx;

namespace {

const translit::LetterTable& table() {
    static const translit::LetterTable t(translit::lettersFromScript(db::seedScript()));
    return t;
}

const std::string& kazakh() {
    static const std::string text = [] {
        const std::string p =
            "Қазақстан Республикасы – тәуелсіз, демократиялық, зайырлы мемлекет. Баяндама ертең сағат онда "
            "басталады; өтініш пен шарттың үлгілері Шымкент, Атырау және Өскемен қалаларында қабылданады.\r\n";
        std::string s;
        while (s.size() < (1u << 20)) s += p;
        return s;
    }();
    return text;
}

void ToLatin(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(translit::toLatinShown(table(), kazakh()));
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * kazakh().size()));
}

void ToCyrillic(benchmark::State& st) {
    const std::string latin = table().latinOf(kazakh());
    for (auto _ : st) benchmark::DoNotOptimize(translit::toCyrillicShown(table(), latin));
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * latin.size()));
}

// One walk over the rows per character, first exact match winning (no
// database round trip counted, so the real figure was far worse).
void ToLatinRowWalk(benchmark::State& st) {
    const auto& rows = table().rows();
    const std::string& s = kazakh();
    for (auto _ : st) {
        std::string out;
        for (std::size_t i = 0; i < s.size();) {
            std::size_t n = 1;
            const auto b = static_cast<unsigned char>(s[i]);
            if (b >= 0xF0) n = 4; else if (b >= 0xE0) n = 3; else if (b >= 0xC0) n = 2;
            const std::string_view c(s.data() + i, n);
            const translit::Letter* hit = nullptr;
            for (const auto& r : rows)
                if (r.original == c) { hit = &r; break; }
            out += hit ? hit->latin : std::string(c);
            i += n;
        }
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * s.size()));
}

}  // namespace

BENCHMARK(ToLatin)->Unit(benchmark::kMillisecond);
BENCHMARK(ToCyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK(ToLatinRowWalk)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
