#pragma once
// The rules a favourite's name and comment keep. Text is multibyte in the ANSI code page: a
// character may take several bytes, and its trail bytes never count as characters of their own.

#include <string>

/// True when the name is empty or longer than 27 bytes.
bool IsFavoriteNameLengthBad(const std::string& name);
/// True at 256 bytes or more.
bool IsCommentTooLong(const std::string& comment);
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
