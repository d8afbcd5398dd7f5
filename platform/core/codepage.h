// The system's ANSI/OEM code page (CP932 by default) at file, clipboard and display boundaries.
// Text inside the program is UTF-8 (std::string) or UTF-16 (std::u16string); code-page text is a
// std::string of raw bytes. Decoding turns invalid bytes into U+FFFD and encoding turns
// characters the code page lacks into '?': a bad byte never loses the rest of the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The code page in use (an iconv name). Set once at start-up from the settings.
void setCodePage(const std::string& iconvName);
std::string codePage();

std::string codePageToUtf8(std::string_view bytes);
std::string utf8ToCodePage(std::string_view utf8);
std::u16string codePageToUtf16(std::string_view bytes);
std::string utf16ToCodePage(std::u16string_view utf16);
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

// True for a first byte of a double-byte character of the code page in use.
bool isLeadByte(std::uint8_t b);
// Number of characters in code-page text (a double-byte character counts once; a lone lead
// byte at the end counts once).
std::size_t codePageCharCount(std::string_view bytes);
// The longest prefix of at most n bytes that does not split a double-byte character.
std::string_view cutCodePage(std::string_view bytes, std::size_t n);

// Double-byte-aware searching and editing of code-page text: a match starts only on a character
// boundary, so the trail byte of a double-byte character is never taken for a single-byte character.
// Bytes of the character that starts at `at` (2 for a lead byte with a byte after it, else 1).
std::size_t codePageCharBytes(std::string_view bytes, std::size_t at);
// Index of the first occurrence of `what` at a character boundary at or after `from`; npos when none.
std::size_t findCodePage(std::string_view text, std::string_view what, std::size_t from = 0);
// The text with every occurrence of `what` (found left to right at character boundaries) removed.
std::string removeCodePage(std::string_view text, std::string_view what);
// The text without white space (space, tab, CR, LF, VT, FF) at either end.
std::string trimCodePage(std::string_view text);

}  // namespace platform
