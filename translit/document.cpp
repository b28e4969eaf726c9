/*
 * Converts whole files between alphabets in three steps that share a Source. readSource loads the
 * input and checks the output name against its format, convertSource turns the bytes into
 * converted bytes, and writeResult stores them. Plain text goes through the letter table in one
 * call. A detected or document-named file goes through the native document converter, which hands
 * its text pieces to the table. UTF-8 and document-layer errors are rethrown as vx::Error naming
 * the file, and convertedName picks a free output path beside the input.
 */
#include "translit/document.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "core/config.h"
#include "core/lang.h"
#include "docgen/error.h"
#include "docgen/native/doctext.h"
#include "docgen/native/native.h"

namespace vx::translit {

namespace {

namespace native = docgen::native;

// 64 MiB, that is 67,108,864 bytes; a larger input is refused before any byte is read.
constexpr std::uintmax_t kMaxBytes = 64u << 20;

// Lowers byte by byte. The unsigned char cast keeps bytes above 127 valid for tolower, so ".DOCX"
// compares equal to ".docx".
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The extensions a document of the format may carry.
bool suits(const std::string& own, const std::string& ext) {
    // A .docx source may also be saved as .docm or .dotx, and an .odt as .ott; every other format
    // only under its own extension.
    if (own == ".docx") return ext == ".docx" || ext == ".docm" || ext == ".dotx";
    if (own == ".odt") return ext == ".odt" || ext == ".ott";
    return ext == own;
}

bool documentExtension(const std::string& ext) {
    return suits(".docx", ext) || suits(".odt", ext) || ext == ".rtf" || ext == ".doc";
}

}  // namespace

Source readSource(const std::filesystem::path& in, const std::filesystem::path& out) {
    const std::string name = pathToUtf8(in);
    std::error_code ec;
    // When out does not exist yet, equivalent reports an error through ec and returns false, so a
    // new output passes. Only an existing file that is the input itself is refused.
    if (std::filesystem::equivalent(in, out, ec))
        throw ArgumentError(
            LangStr("файл результата совпадает с исходным: " + name, "нәтиже файлы бастапқы файлмен бірдей: " + name));
    const auto unreadable = [&] {
        return vx::Error(LangStr("не удалось прочитать файл " + name, name + " файлын оқу мүмкін болмады"));
    };
    if (std::filesystem::is_directory(in, ec)) throw unreadable();
    const auto size = std::filesystem::file_size(in, ec);
    if (ec) throw unreadable();
    if (size > kMaxBytes)
        throw vx::Error(
            LangStr("файл " + name + " слишком велик (больше 64 МБ)", name + " файлы тым үлкен (64 МБ-тан артық)"));
    std::ifstream f(in, std::ios::binary);
    if (!f) throw unreadable();
    Source s;
    s.path = in;
    s.bytes.resize(static_cast<std::size_t>(size));
    f.read(s.bytes.data(), static_cast<std::streamsize>(size));
    // A read that returns fewer bytes than file_size reported counts as unreadable.
    if (f.gcount() != static_cast<std::streamsize>(size)) throw unreadable();

    const std::string inExt = lower(in.extension().string()), outExt = lower(out.extension().string());
    // The format comes from the bytes, not the name; an empty result means plain text.
    s.extension = native::formatExtension(native::detectFormat(s.bytes));
    // A file named as a document is read as one, and fails as one when broken.
    if (s.extension.empty() && documentExtension(inExt)) s.extension = inExt;
    // Plain text may not go under a document name, and a document only under a name its format
    // allows. Example: ".odt" with output "a.ott" passes; with "a.txt" it throws ArgumentError
    // naming ".odt".
    if (s.extension.empty() ? documentExtension(outExt) : !suits(s.extension, outExt))
        throw ArgumentError(LangStr("результат должен быть в формате исходного файла (" +
                                        (s.extension.empty() ? std::string("текст") : s.extension) + ")",
                                    "нәтиже бастапқы файлдың пішімінде болуы керек (" +
                                        (s.extension.empty() ? std::string("мәтін") : s.extension) + ")"));
    return s;
}

std::string convertSource(const LetterTable& t, Direction d, Source source, const Progress& progress) {
    const std::string name = pathToUtf8(source.path);
    try {
        if (source.extension.empty()) {
            // Plain text is converted in one call, so progress jumps straight to 1.0.
            std::string out = d == Direction::ToLatin ? t.latinOf(source.bytes) : t.cyrillicOf(source.bytes);
            if (progress) progress(1.0);
            return out;
        }
        const native::TextConverter convert = [&](const std::vector<std::string_view>& pieces) {
            return d == Direction::ToLatin ? t.latinOf(pieces) : t.cyrillicOf(pieces);
        };
        return native::convertDocumentText(std::move(source.bytes), convert, progress);
    } catch (const InvalidUtf8& e) {
        const std::string at = std::to_string(e.offset);
        throw vx::Error(LangStr(name + ": текст не в кодировке UTF-8 (байт " + at + ")",
                                name + ": мәтін UTF-8 кодтауында емес (" + at + "-байт)"));
    } catch (const docgen::Error& e) { throw vx::Error(name + ": " + e.what()); }
}

void writeResult(const std::filesystem::path& out, std::string_view bytes) {
    try {
        native::writeFileBytes(out, bytes);
    } catch (const docgen::Error&) {
        const std::string name = pathToUtf8(out);
        throw vx::Error(LangStr("не удалось записать файл " + name, name + " файлын жазу мүмкін болмады"));
    }
}

void convertFile(const LetterTable& t, Direction d, const std::filesystem::path& in, const std::filesystem::path& out,
                 const Progress& progress) {
    // readSource runs first, so a bad output name is refused before any conversion, and nothing is
    // written unless conversion finished.
    writeResult(out, convertSource(t, d, readSource(in, out), progress));
}

// Example: "report.docx" to Latin gives "report (latin).docx"; if that exists, "report (latin)
// (2).docx", then " (3)" and so on.
std::filesystem::path convertedName(const std::filesystem::path& in, Direction d) {
    const std::string stem = pathToUtf8(in.stem()) + (d == Direction::ToLatin ? " (latin)" : " (кирилл)");
    const std::string ext = pathToUtf8(in.extension());
    std::filesystem::path p = in.parent_path() / utf8ToPath(stem + ext);
    std::error_code ec;
    // symlink_status makes a dangling link count as a taken name.
    for (int k = 2; std::filesystem::exists(std::filesystem::symlink_status(p, ec)); ++k)
        p = in.parent_path() / utf8ToPath(stem + " (" + std::to_string(k) + ")" + ext);
    return p;
}

}  // namespace vx::translit
