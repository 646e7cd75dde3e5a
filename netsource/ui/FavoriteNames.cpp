/*
 * Checks and trims the names and comments of favourites, which arrive as text in the ANSI code
 * page. The scanning functions step through whole characters with characterLength, so that the
 * second byte of a double-byte character is not taken for a character of its own. Length limits
 * count double-byte widths instead of stored bytes, so they do not depend on the encoding's byte
 * count.
 */
#include "netsource/ui/FavoriteNames.h"

#include "netsource/core/CSourceStrings.h"
#include "platform/windows.h"

namespace {

constexpr unsigned kReservedStandardName = 39, kReservedCurrentName = 40;

// Byte length of the character that starts at `at`, by the ANSI code page; never past the end.
size_t characterLength(const std::string& text, size_t at) {
    const char* start = text.c_str() + at;
    size_t length = static_cast<size_t>(CharNextA(start) - start);
    // CharNextA does not move on a zero byte; counting it as 1 keeps the callers' loops advancing.
    return length == 0 ? 1 : length;
}

bool isWhiteCharacter(const std::string& text, size_t at, size_t length) {
    if (length == 1) {
        const char c = text[at];
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    WCHAR wide[4] = {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str() + at, static_cast<int>(length), wide, 4);
    // The ideographic (full-width) space and the other wide spaces of the multibyte sense.
    return n == 1 && (wide[0] == 0x3000 || wide[0] == 0x00A0 || (wide[0] >= 0x2000 && wide[0] <= 0x200A));
}

} // namespace

size_t DoubleByteCharLength(char32_t codePoint) {
    // Half-width katakana (U+FF61 to U+FF9F) count 1 like ASCII; other characters from U+0080 up
    // count 2.
    return codePoint < 0x80 || (codePoint >= 0xFF61 && codePoint <= 0xFF9F) ? 1 : 2;
}

size_t DoubleByteLength(const std::string& text) {
    if (text.empty())
        return 0;
    const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // When the conversion fails, the byte count stands in for the width.
    if (units <= 0)
        return text.size();
    std::u16string wide(static_cast<size_t>(units), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
    size_t length = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t unit = wide[i];
        // A surrogate pair is one character.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF)
            ++i;
        // A skipped pair is measured by its high surrogate, which gives 2. An "A", a half-width
        // katakana and a kanji together give 1 + 1 + 2 = 4.
        length += DoubleByteCharLength(unit);
    }
    return length;
}

bool IsFavoriteNameLengthBad(const std::string& name) {
    // An empty name is bad as well: 0 - 1 wraps to the largest unsigned value, so one comparison
    // covers both ends of the range.
    return DoubleByteLength(name) - 1u > kFavoriteNameLimit - 1u;
}

bool IsCommentTooLong(const std::string& comment) {
    return DoubleByteLength(comment) > kFavoriteCommentLimit;
}

bool ContainsAnyChar(const std::string& text, const std::string& set) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = characterLength(text, at);
        // Only single-byte characters are compared: in code page 932 some kanji end in 0x5C, which
        // would otherwise pass for a backslash.
        if (length == 1 && set.find(text[at]) != std::string::npos)
            return true;
        at += length;
    }
    return false;
}

bool IsAllWhiteSpace(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = characterLength(text, at);
        if (!isWhiteCharacter(text, at, length))
            return false;
        at += length;
    }
    // Empty text also gets here, so IsBadFavoriteName refuses an empty name.
    return true;
}

bool IsBadFavoriteName(const std::string& name) {
    return ContainsAnyChar(name, "\\/:*?\"<>|") || IsAllWhiteSpace(name);
}

// The comparison is exact, byte for byte: a different case or a surrounding space makes the name
// count as not reserved.
bool IsReservedFavoriteName(const std::string& name) {
    return name == CSourceStrings::Get(kReservedStandardName) ||
           name == CSourceStrings::Get(kReservedCurrentName);
}

std::string TrimWhiteSpace(const std::string& text) {
    size_t first = 0, last = 0; // the kept bytes are [first, last)
    bool started = false;
    for (size_t at = 0; at < text.size();) {
        const size_t length = characterLength(text, at);
        if (!isWhiteCharacter(text, at, length)) {
            if (!started)
                first = at;
            started = true;
            // Moves on with each non-white character, so inner spaces are kept and no backward
            // step through multibyte text is needed. Two spaces, "a b" and one space give first =
            // 2 and last = 5.
            last = at + length;
        }
        at += length;
    }
    return started ? text.substr(first, last - first) : std::string();
}
