/*
 * Helpers shared by the docgen tests. They resolve fixture paths against the compiled-in fixture
 * folder and make a scratch folder that lasts as long as its TempDir object. They also read and
 * write files byte for byte and map a document's bookmarks to their text. Finally, they hold the
 * input values for the words fixture and the texts those values must produce in Russian or Kazakh.
 */
#include "support.h"

#include <fstream>
#include <random>
#include <sstream>

namespace vxtest {

std::filesystem::path fixture(const std::string& name) { return std::filesystem::path(VX_DOCGEN_FIXTURES) / name; }

TempDir::TempDir(const std::string& hint) {
    std::random_device rd;
    // The folder name is the hint, a dash and a random number, e.g. "docgen-3141592653";
    // create_directories also succeeds when that folder already exists.
    path_ = std::filesystem::temp_directory_path() / (hint + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing if the folder is already gone or
    // cannot be removed.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::map<std::string, std::string> bookmarkMap(const vx::docgen::Document& doc) {
    std::map<std::string, std::string> out;
    auto marks = doc.bookmarks();
    // The bookmark collection is indexed from 1 to count inclusive; if two bookmarks share a name,
    // the later one's text wins.
    for (int i = 1; i <= marks.count(); ++i) out[marks.item(i).name()] = marks.item(i).range().text();
    return out;
}

std::string readAll(const std::filesystem::path& p) {
    // Binary mode keeps the bytes exactly as stored, with no newline translation on any platform.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

void writeAll(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// SUM is written with UTF-8 no-break spaces as thousands separators and a comma as decimal mark.
// The literal is split after each escape because "\xA0250" would otherwise take 2, 5 and 0 as
// further hex digits.
const std::vector<std::pair<std::string, std::string>> kWordsValues = {{"SUM",
                                                                        "1\xC2\xA0"
                                                                        "250\xC2\xA0"
                                                                        "000,50"},
                                                                       {"D", "13.12.2026"},
                                                                       {"NUM", "21"}};

// Each bookmark maps to its expected text. SUM_1 and SUM_x keep the figures as typed, while
// SUM_WORDS, SUM_MONEY, D_DATE and NUM_Words switch wording with `kazakh`.
std::map<std::string, std::string> wordsExpected(bool kazakh) {
    const std::string sum =
        "1\xC2\xA0"
        "250\xC2\xA0"
        "000,50";
    const std::string money =
        kazakh ? "бір миллион екі жүз елу мың теңге 50 тиын" : "один миллион двести пятьдесят тысяч тенге 50 тиынов";
    const std::string date = kazakh ? "2026 жылғы 13 желтоқсан" : "«13» декабря 2026 г.";
    return {{"D", "13.12.2026"},
            {"D_DATE", date},
            {"D_date2", date},
            {"SUM", sum},
            {"SUM_1", sum},
            {"SUM_x", sum},
            {"SUM_WORDS", kazakh ? "бір миллион екі жүз елу мың бүтін жүзден елу"
                                 : "один миллион двести пятьдесят тысяч целых пятьдесят сотых"},
            {"SUM_MONEY", money},
            {"sum_money2", money},
            {"NUM_Words", kazakh ? "жиырма бір" : "двадцать один"}};
}

}  // namespace vxtest
