#pragma once
// Code pages. The ANSI code page is UTF-8 (65001) unless a test configures another one
// with SdSetAnsiCodePage; double-byte code pages (932, 936, 949, 950) and 1252 are
// converted through the C library's iconv. WCHAR strings are UTF-16.

#include <string>
#include <string_view>

#include "platform/base/Utf8Encode.h" // SdAppendUtf8
#include "platform/base/WinTypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x1;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

extern "C" {
/// Answers the ANSI code page: 65001 unless configured.
UINT GetACP();
/// Answers the OEM code page; the same as the ANSI code page here.
UINT GetOEMCP();
/// True when the byte starts a two-byte character in the ANSI code page. For UTF-8 it
/// is true for the first byte of every multi-byte sequence (0xC2…0xF4).
BOOL IsDBCSLeadByte(BYTE testChar);
/// As IsDBCSLeadByte, for the given code page (CP_ACP for the ANSI one).
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
/// Converts multibyte text of the code page to UTF-16. cbMultiByte -1 includes the
/// terminator. With cchWideChar 0 answers the size needed. Answers 0 with
/// ERROR_INSUFFICIENT_BUFFER, ERROR_NO_UNICODE_TRANSLATION (invalid input with
/// MB_ERR_INVALID_CHARS) or ERROR_INVALID_PARAMETER.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, LPWSTR wideChar,
                        int cchWideChar);
/// Converts UTF-16 text to the code page; sizes and failures as MultiByteToWideChar.
/// A character the code page cannot hold becomes the default character ("?") and sets *usedDefaultChar.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar, LPSTR multiByte,
                        int cbMultiByte, LPCSTR defaultChar, LPBOOL usedDefaultChar);
/// Next character of ANSI text (never past the terminator).
LPSTR CharNextA(LPCSTR current);
/// Previous character of ANSI text, never before start.
LPSTR CharPrevA(LPCSTR start, LPCSTR current);

int lstrlenA(LPCSTR s);
int lstrlenW(LPCWSTR s);
LPSTR lstrcpyA(LPSTR dst, LPCSTR src);
/// Copies at most maxLength - 1 bytes and terminates; never splits a character of the ANSI code page.
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int maxLength);
LPSTR lstrcatA(LPSTR dst, LPCSTR src);
int lstrcmpA(LPCSTR a, LPCSTR b);
/// Case-insensitive comparison (ASCII letters folded).
int lstrcmpiA(LPCSTR a, LPCSTR b);
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);

/// Configures the ANSI code page for tests (65001, 1252, 932, 936, 949, 950); 0 restores UTF-8.
/// Answers FALSE for a code page the platform cannot convert.
BOOL SdSetAnsiCodePage(UINT codePage);
}

/// One character of UTF-8 text: its code point and its length in bytes. A byte that starts no
/// valid sequence (RFC 3629: a stray continuation byte, an overlong form, a surrogate, a sequence
/// cut short) is a character of its own: one byte long, the byte's value as its code point, and
/// not valid.
struct SdUtf8Char {
    char32_t codePoint = 0;
    size_t length = 0;
    bool valid = false;
};
/// Decodes the character that starts at byte `at` of `utf8`; past the end, a character of length 0.
SdUtf8Char SdDecodeUtf8(std::string_view utf8, size_t at);
/// The byte where the character that ends just before byte `at` starts (0 at the start).
size_t SdUtf8PreviousStart(std::string_view utf8, size_t at);
/// The number of characters of `utf8`.
size_t SdUtf8Count(std::string_view utf8);
/// UTF-8 to UTF-16 (invalid bytes become U+FFFD).
std::u16string SdUtf8ToUtf16(std::string_view utf8);
/// UTF-16 to UTF-8 (lone surrogates become U+FFFD); null gives "".
std::string SdUtf16ToUtf8(const WCHAR* utf16);
std::string SdUtf16ToUtf8(std::u16string_view utf16);
/// Length of a UTF-8 prefix of at most maxBytes that does not split a sequence.
size_t SdUtf8CutLength(std::string_view utf8, size_t maxBytes);
