// Converted documents as LibreOffice reads them: the office opens the input
// and the output of every corpus file (made by LibreOffice's own filters) and
// saves both as .odt; the output's text must be the plain conversion of the
// input's, paragraph by paragraph, and so must its body text over the bridge.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "data/db/database.h"
#include "docgen/fill.h"
#include "docgen/native/doctext.h"
#include "translit/document.h"

using namespace vx;
using translit::Direction;
namespace native = vx::docgen::native;

namespace {

const translit::LetterTable& seedTable() {
    static const translit::LetterTable t(translit::lettersFromScript(db::seedScript()));
    return t;
}

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Read {
    std::vector<std::string> paragraphs;  // of the office's own .odt
    std::string body;                     // the body text over the bridge
};

class OfficeReads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        docgen::setEngine(docgen::Engine::Office);
        app_ = docgen::CreateOfficeApp("Word.Application");
    }
    static void TearDownTestSuite() {
        app_.reset();
        docgen::shutdownOffices();
    }
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("translit-office-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    Read read(const std::filesystem::path& file) {
        docgen::Document doc = app_->documents().add(file.string(), false);
        Read r;
        r.body = doc.range().text();
        const auto odt = dir_ / (file.stem().string() + "-office.odt");
        doc.saveAs(odt);
        doc.close();
        r.paragraphs = native::documentParagraphs(readAll(odt));
        return r;
    }

    static std::shared_ptr<docgen::OfficeApp> app_;
    std::filesystem::path dir_;
};
std::shared_ptr<docgen::OfficeApp> OfficeReads::app_;

TEST_F(OfficeReads, TheOutputsTextIsThePlainConversionOfTheInputs) {
    ASSERT_NE(app_, nullptr);
    for (const char* ext : {".docx", ".odt", ".rtf"}) {
        const std::filesystem::path in = std::filesystem::path(VX_TRANSLIT_CORPUS) / (std::string("corpus") + ext);
        const Read source = read(in);
        ASSERT_GT(source.paragraphs.size(), 10u) << ext;
        for (Direction d : {Direction::ToLatin, Direction::ToCyrillic}) {
            SCOPED_TRACE(std::string(ext) + (d == Direction::ToLatin ? " to Latin" : " to Cyrillic"));
            auto plain = [&](const std::string& s) {
                return d == Direction::ToLatin ? seedTable().latinOf(s) : seedTable().cyrillicOf(s);
            };
            const auto out = dir_ / (std::string("converted") + ext);
            translit::convertFile(seedTable(), d, in, out);
            const Read got = read(out);
            EXPECT_EQ(got.body, plain(source.body));
            ASSERT_EQ(got.paragraphs.size(), source.paragraphs.size());
            for (std::size_t i = 0; i < got.paragraphs.size(); ++i)
                EXPECT_EQ(got.paragraphs[i], plain(source.paragraphs[i])) << i;
        }
    }
}

}  // namespace
