#pragma once
// The text of a whole .docx, .odt or .rtf rewritten in place: every story
// (body, tables, headers, footers, notes, text boxes, comments) is read
// paragraph by paragraph as the pieces its differently formatted runs hold,
// and each piece takes back its own share of the new text. Field codes,
// bookmark names, styles, fonts and pictures keep their bytes; a part of a
// package that holds no text, or whose text did not change, keeps its packed
// bytes too.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::docgen::native {

// One paragraph's pieces in order (a tab or a line break is a piece of its
// own, so no letter group is read across it); returns one text per piece.
// The texts given back for tab and break pieces are not used.
using TextConverter = std::function<std::vector<std::string>(const std::vector<std::string_view>& pieces)>;
// Called now and then with the share done, 0 to 1; may throw to stop.
using TextProgress = std::function<void(double done)>;

// Throws Error (.doc, unknown formats, broken files, text that is not UTF-8).
std::string convertDocumentText(std::string bytes, const TextConverter& convert, const TextProgress& progress = {});

// Every paragraph's text as the same walk reads it, part by part, in the
// order the paragraphs' first pieces come.
std::vector<std::string> documentParagraphs(std::string bytes);

// A byte range of a part's text and what replaces it.
struct TextEdit {
    size_t begin, end;
    std::string text;
};
// original with each edit's range replaced by its text; edits do not overlap.
std::string applyTextEdits(const std::string& original, std::vector<TextEdit> edits);

// The .rtf side of convertDocumentText.
std::string convertRtfText(const std::string& src, const TextConverter& convert, const TextProgress& progress);

}  // namespace vx::docgen::native
