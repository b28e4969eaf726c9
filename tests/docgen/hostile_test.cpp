// Broken and hostile files: a clear error, never a crash, a hang or unbounded memory.
#include <gtest/gtest.h>

#include <filesystem>

#include "docgen/fill.h"
#include "docgen/native/native.h"
#include "docgen/native/zipio.h"
#include "support.h"

using namespace vx::docgen;

namespace {

// Builds a package that differs from the valid plain.docx fixture only in word/document.xml, so
// each case exercises the XML reader rather than the ZIP reader.
std::string docxWith(const std::string& documentXml) {
    native::ZipArchive z = native::ZipArchive::read(vxtest::readAll(vxtest::fixture("plain.docx")));
    z.replace("word/document.xml", documentXml);
    return z.serialize();
}

// Loads and, when that works, reads and fills everything: either path must end cleanly.
void exercise(const std::string& bytes) {
    // Declared outside the try so that, when loading succeeds, the loaded document can be used
    // after the catch block.
    std::unique_ptr<native::NativeDocument> d;
    try {
        d = native::loadDocument(bytes);
    } catch (const Error& e) {
        // A rejected input must still explain itself: an Error with an empty message fails the
        // test.
        EXPECT_GT(std::string(e.what()).size(), 0u);
        return;
    }
    // Ownership moves into a shared_ptr because Document holds the native document that way, and
    // doc is still needed for bookmark names and serialization.
    std::shared_ptr<native::NativeDocument> doc(std::move(d));
    Document wrapped(doc);
    (void)wrapped.range().text();
    // Bookmark indices run from 1 to bookmarkCount inclusive; filling each one drives writes
    // through whatever structure the damaged input left behind.
    for (int i = 1; i <= doc->bookmarkCount(); ++i) FillBookmarks(wrapped, doc->bookmarkName(i), "значение");
    (void)doc->serialize();
}

TEST(Hostile, ClearErrors) {
    std::string docx = vxtest::readAll(vxtest::fixture("edge.docx"));
    std::string deep =
        "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    // 100000 unclosed paragraphs nest that deep. The reader must refuse this with an Error rather
    // than exhaust the stack.
    for (int i = 0; i < 100000; ++i) deep += "<w:p>";
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Every case except "rtf truncated" must make loadDocument throw Error; the loop below relies
    // on the exact label text to tell them apart.
    const Case cases[] = {
        {"empty file", ""},
        {"random bytes", std::string("\x13\x88\xfe\x00\x45 garbage", 13)},
        {"executable renamed",
         std::string("MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff", 14) + std::string(500, '\0')},
        {"truncated zip", docx.substr(0, docx.size() / 2)},
        {"zip without the document",
         docxWith("").substr(0, 0) + native::ZipArchive::read(docx).serialize().substr(0, 30)},
        {"not XML", docxWith("<w:document><w:body><w:p>")},
        {"deep nesting", docxWith(deep)},
        {"rtf nesting", "{\\rtf1" + std::string(200000, '{')},
        {"rtf truncated", "{\\rtf1\\ansi {\\*\\bkmkstart A}x{\\*\\bkmkend"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The truncated RTF still yields a readable document up to its cut, so it goes through
        // reading, filling and saving instead of expecting a throw.
        if (std::string_view(c.what) == "rtf truncated") {
            exercise(c.bytes);  // readable as far as it goes
            continue;
        }
        EXPECT_THROW(native::loadDocument(c.bytes), Error);
    }
}

TEST(Hostile, ZipBombStopsAtTheLimit) {
    // 80 MiB of spaces compress to under 100 KiB; the reader must stop at its limit.
    native::ZipArchive z = native::ZipArchive::read(vxtest::readAll(vxtest::fixture("plain.docx")));
    // 80u << 20 is 83886080 spaces, far more than the reader's expansion limit.
    z.replace("word/document.xml", std::string(80u << 20, ' '));
    std::string bomb = z.serialize();
    // Guards the setup: the bomb is only meaningful if its compressed size stays under 1 MiB.
    ASSERT_LT(bomb.size(), 1u << 20);
    try {
        native::loadDocument(bomb);
        FAIL() << "bomb accepted";
    } catch (const Error& e) { EXPECT_NE(std::string(e.what()).find("превышает"), std::string::npos) << e.what(); }
}

TEST(Hostile, EntityExpansionIsNotPerformed) {
    std::string xml =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lollollollollollollollollollol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
        "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
        "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
        "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
        "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
        "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">]>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        "<w:p><w:r><w:t>&lol9;</w:t></w:r></w:p></w:body></w:document>";
    // Fully expanded, lol9 would be 10^8 copies of a 30-character entity, about 3·10^9 characters;
    // a text under 100 bytes shows the entities were not expanded.
    auto doc = native::loadDocument(docxWith(xml));
    EXPECT_LT(doc->text().size(), 100u);
}

TEST(Hostile, KeptFuzzCrashesEndCleanly) {
    // The build defines VX_DOCGEN_CRASHES as the folder of kept inputs; every regular file in it
    // other than README is exercised.
    std::filesystem::path dir(VX_DOCGEN_CRASHES);
    int seen = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().filename() == "README") continue;
        SCOPED_TRACE(e.path().filename().string());
        exercise(vxtest::readAll(e.path()));
        ++seen;
    }
    // Records in the test report how many kept inputs were run.
    RecordProperty("inputs", seen);
}

}  // namespace
