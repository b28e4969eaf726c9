#pragma once
// UTF-8 helpers shared by the engines. Values come from the database and the
// user; they may hold broken sequences or encoded lone surrogates, which must
// never reach a document or the office bridge.
#include <optional>
#include <string>
#include <string_view>

namespace vx::docgen {

// Decodes UTF-8; invalid sequences, overlong forms and surrogate code points
// become U+FFFD.
std::u16string utf8ToUtf16(std::string_view s);
std::string utf16ToUtf8(std::u16string_view s);
// Same text with every invalid sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view s);
// As sanitizeUtf8, and drops the control characters XML 1.0 cannot carry
// (everything below U+0020 except tab, line feed and carriage return).
std::string xmlSafeText(std::string_view s);
// A field value as every engine writes it: valid UTF-8; CR LF, CR, LF and
// the word processor's line break 0x0B each become one "\n" (a line break
// inside the paragraph); 0x1E, the word processor's non-breaking hyphen,
// becomes U+2011; tab stays; every other control character (C0, DEL, C1)
// is removed.
std::string fieldValueText(std::string_view s);
// Lower case for comparing what a user typed with a list: Latin, Cyrillic
// and the Kazakh letters; everything else stays. Surrounding blanks go.
std::string foldForCompare(std::string_view s);
// The value ticks a check box (1, x, да, иә, true, any case): true; clears
// it (0, нет, жоқ, false, empty): false; anything else: no answer.
std::optional<bool> checkBoxValue(std::string_view value);

// "\r\n" and "\r" become "\n".
std::string normalizeNewlines(std::string_view s);

}  // namespace vx::docgen
