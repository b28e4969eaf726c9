// 1 MB of Kazakh text through the first-run letter table, both directions;
// and, for scale, the lookup as the window once made it: the table walked
// again for every character. Then a 100-page Kazakh .docx (about 250,000
// characters: the LibreOffice-made corpus's body repeated) converted whole,
// beside the native engine reading and writing it unchanged.
#include <benchmark/benchmark.h>

#include <fstream>

#include "data/db/database.h"
#include "docgen/native/doctext.h"
#include "docgen/native/native.h"
#include "docgen/native/zipio.h"
#include "translit/document.h"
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
            if (b >= 0xF0) n = 4;
            else if (b >= 0xE0) n = 3;
            else if (b >= 0xC0) n = 2;
            const std::string_view c(s.data() + i, n);
            const translit::Letter* hit = nullptr;
            for (const auto& r : rows)
                if (r.original == c) {
                    hit = &r;
                    break;
                }
            out += hit ? hit->latin : std::string(c);
            i += n;
        }
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * s.size()));
}

namespace native = docgen::native;

// Characters, not bytes, of every paragraph.
std::size_t characters(const std::string& doc) {
    std::size_t n = 0;
    for (const auto& p : native::documentParagraphs(doc))
        for (char c : p) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

const std::string& bigDocx() {
    static const std::string doc = [] {
        std::ifstream in(VX_TRANSLIT_CORPUS "/corpus.docx", std::ios::binary);
        const std::string small((std::istreambuf_iterator<char>(in)), {});
        native::ZipArchive zip = native::ZipArchive::read(small);
        std::string xml = zip.data("word/document.xml");
        // The body's paragraphs and table, repeated before the section properties.
        const std::size_t from = xml.find('>', xml.find("<w:body")) + 1, to = xml.rfind("<w:sectPr");
        const std::string body = xml.substr(from, to - from);
        auto with = [&](std::size_t copies) {
            std::string many;
            for (std::size_t k = 0; k < copies; ++k) many += body;
            std::string x = xml;
            x.replace(from, to - from, many);
            native::ZipArchive z = zip;
            z.replace("word/document.xml", std::move(x));
            return z.serialize();
        };
        const std::size_t one = characters(with(1)), each = characters(with(2)) - one;
        const std::size_t copies = 1 + (250000 - std::min<std::size_t>(one, 250000) + each - 1) / each;
        return with(copies);
    }();
    return doc;
}

void DocxReadWriteUnchanged(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(native::loadDocument(bigDocx())->serialize());
    st.counters["chars"] = static_cast<double>(characters(bigDocx()));
}

void DocxToLatin(benchmark::State& st) {
    for (auto _ : st)
        benchmark::DoNotOptimize(translit::convertSource(table(), translit::Direction::ToLatin,
                                                         translit::Source{"bench.docx", bigDocx(), ".docx"}));
}

}  // namespace

BENCHMARK(DocxReadWriteUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(DocxToLatin)->Unit(benchmark::kMillisecond);
BENCHMARK(ToLatin)->Unit(benchmark::kMillisecond);
BENCHMARK(ToCyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK(ToLatinRowWalk)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
