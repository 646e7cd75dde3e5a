#pragma once
// The rules a favourite's name and comment keep. Text is multibyte in the ANSI code page: a
// character may take several bytes, and its trail bytes never count as characters of their own.
// The lengths of names and comments are counted as the Japanese code page (932, Shift-JIS) takes
// the text, whatever the ANSI code page: their limits (27 and 255 bytes, "13 or 127 full-width
// characters") were set for it, and a person gets as many characters as there.

#include <cstddef>
#include <string>

/// The bytes one character takes in code page 932: one for ASCII and the half-width katakana
/// (U+FF61 to U+FF9F), two for any other character (one the code page lacks counts as two).
size_t DoubleByteCharLength(char32_t codePoint);
/// The bytes `text` (in the ANSI code page) takes in code page 932; see DoubleByteCharLength.
size_t DoubleByteLength(const std::string& text);

/// True when the name is empty or longer than 27 bytes of code page 932.
bool IsFavoriteNameLengthBad(const std::string& name);
/// True at 256 bytes of code page 932 or more.
bool IsCommentTooLong(const std::string& comment);
/// The longest a name and a comment may be, in bytes of code page 932.
constexpr size_t kFavoriteNameLimit = 27;
constexpr size_t kFavoriteCommentLimit = 255;
/// True when a single-byte character of `text` is one of `set`; multibyte characters are skipped.
bool ContainsAnyChar(const std::string& text, const std::string& set);
/// True when every character, single- or multibyte, is white space (full-width spaces count);
/// true for the empty string.
bool IsAllWhiteSpace(const std::string& text);
/// True when the name holds one of \ / : * ? " < > | or is all white space.
bool IsBadFavoriteName(const std::string& name);
/// True when the name is one of the two built-in entries' names.
bool IsReservedFavoriteName(const std::string& name);
/// The text without leading and trailing white space (multibyte-aware).
std::string TrimWhiteSpace(const std::string& text);
