#pragma once
// Whole files in the other alphabet. A .docx, .odt or .rtf keeps everything
// but its letters (formatting, fields, bookmarks, pictures, the parts that
// hold no text); any other file is UTF-8 plain text converted as it stands.
#include <filesystem>
#include <functional>
#include <string>

#include "core/error.h"
#include "translit/letters.h"

namespace vx::translit {

enum class Direction { ToLatin, ToCyrillic };

// The output does not suit the input (another format, or the input itself).
class ArgumentError : public vx::Error {
public:
    using vx::Error::Error;
};

// The share done, 0 to 1; may throw to stop (nothing is written then).
using Progress = std::function<void(double done)>;

struct Source {
    std::filesystem::path path;
    std::string bytes;
    std::string extension;  // the document's own (".docx", ".odt", ".rtf"), empty for plain text
};

// Reads the input and checks the output's name against it. Throws
// ArgumentError, or vx::Error when the input cannot be read.
Source readSource(const std::filesystem::path& in, const std::filesystem::path& out);
// The converted bytes. Throws vx::Error for a broken or unsupported file.
std::string convertSource(const LetterTable& t, Direction d, Source source, const Progress& progress = {});
// Written under a fresh name beside `out`, then renamed: never half-written.
void writeResult(const std::filesystem::path& out, std::string_view bytes);
// The three steps.
void convertFile(const LetterTable& t, Direction d, const std::filesystem::path& in, const std::filesystem::path& out,
                 const Progress& progress = {});

// A new file beside `in` for its conversion: "name (latin).docx" or
// "name (кирилл).docx", with " (2)", " (3)"... when that name is taken.
std::filesystem::path convertedName(const std::filesystem::path& in, Direction d);

}  // namespace vx::translit
