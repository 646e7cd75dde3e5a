// Code-page conversion. UTF-8 and UTF-16 are converted here; the other code pages go
// through iconv, one converter per call (the calls are rare and short).
#include "platform/base/CodePage.h"

#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"

namespace {

// Holds CP_UTF8 or a page that iconvName knows, because SdSetAnsiCodePage refuses the rest, so
// resolve never yields another placeholder. Atomic, so that the conversions can read it without a
// lock.
std::atomic<UINT> g_ansiCodePage{CP_UTF8};

UINT resolve(UINT codePage) {
    if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_MACCP)
        return g_ansiCodePage.load();
    return codePage;
}

// Null marks a page with no iconv route. SdSetAnsiCodePage takes this as its test of support, so a
// page added here becomes configurable too; a double-byte one then needs its lead bytes in
// IsDBCSLeadByteEx.
const char* iconvName(UINT codePage) {
    switch (codePage) {
    case 1252:
        return "CP1252";
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    default:
        return nullptr;
    }
}

// A code point above U+FFFF becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
// bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00.
void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// UTF-8 → UTF-16; false on an invalid sequence when strict.
bool utf8ToUtf16(const unsigned char* s, size_t n, std::u16string& out, bool strict) {
    const std::string_view text(reinterpret_cast<const char*>(s), n);
    for (size_t i = 0; i < n;) {
        const SdUtf8Char c = SdDecodeUtf8(text, i);
        if (!c.valid && strict)
            return false;
        // An invalid byte has length 1, so each bad byte yields its own U+FFFD and decoding
        // resumes at the very next byte.
        appendUtf16(out, c.valid ? c.codePoint : char32_t{0xFFFD});
        i += c.length;
    }
    return true;
}

bool utf16ToUtf8(const char16_t* s, size_t n, std::string& out, bool strict) {
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        // A high surrogate is joined only when a low one follows inside the buffer. Otherwise it
        // counts as lone, and the unit after it is still examined by itself.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (strict)
                return false;
            cp = 0xFFFD;
        }
        SdAppendUtf8(out, cp);
    }
    return true;
}

// One iconv conversion of a whole buffer; false when the converter cannot be opened.
// Bytes it cannot convert are replaced (or make it fail when strict), one at a time.
enum class IconvResult { Ok, Invalid, NoConverter };

IconvResult iconvToUtf16(const char* name, const char* s, size_t n, std::u16string& out, bool strict) {
    // UTF-16LE fixes the byte order, so iconv writes no byte-order mark and the loop below can
    // take the low byte first.
    iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return IconvResult::NoConverter;
    char* in = const_cast<char*>(s);
    size_t inLeft = n;
    std::vector<char> buffer(4 * n + 8);
    IconvResult result = IconvResult::Ok;
    while (inLeft > 0) {
        char* o = buffer.data();
        size_t oLeft = buffer.size();
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        // The units are collected before the result is examined, since a failing call may have
        // converted text ahead of the bad byte.
        for (char* p = buffer.data(); p + 1 < o; p += 2)
            out += static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                         (static_cast<unsigned char>(p[1]) << 8));
        if (r == static_cast<size_t>(-1)) {
            // A full buffer is no error: it has just been emptied, and iconv has moved in and
            // inLeft to where the next pass must go on.
            if (errno == E2BIG)
                continue;
            if (strict) {
                result = IconvResult::Invalid;
                break;
            }
            out += static_cast<char16_t>(0xFFFD);
            // iconv leaves in at the sequence it refused, so without this step the loop would meet
            // the same byte forever.
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return result;
}

// Makes one iconv call per character instead of one for the buffer, so that a failure can be
// replaced by defaultChar on the spot.
IconvResult iconvFromUtf16(const char* name, const char16_t* s, size_t n, std::string& out, char defaultChar,
                           bool& usedDefault) {
    iconv_t cd = iconv_open(name, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return IconvResult::NoConverter;
    for (size_t i = 0; i < n; ++i) {
        size_t units = (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < n) ? 2 : 1;
        char in[4];
        for (size_t k = 0; k < units; ++k) {
            // Low byte first matches UTF-16LE whatever the byte order of the machine.
            in[2 * k] = static_cast<char>(s[i + k] & 0xFF);
            in[2 * k + 1] = static_cast<char>(s[i + k] >> 8);
        }
        char* ip = in;
        size_t inLeft = 2 * units;
        char buffer[16];
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        if (iconv(cd, &ip, &inLeft, &o, &oLeft) == static_cast<size_t>(-1)) {
            out += defaultChar;
            usedDefault = true;
            // Puts the converter back into its initial state, so that a failed character cannot
            // affect the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            out.append(buffer, o);
        }
        i += units - 1;
    }
    iconv_close(cd);
    return IconvResult::Ok;
}

} // namespace

std::u16string SdUtf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    utf8ToUtf16(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), out, false);
    return out;
}

std::string SdUtf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    utf16ToUtf8(utf16.data(), utf16.size(), out, false);
    return out;
}

std::string SdUtf16ToUtf8(const WCHAR* utf16) {
    if (utf16 == nullptr)
        return std::string();
    return SdUtf16ToUtf8(std::u16string_view(utf16));
}

// The lead byte sets the length, the first payload bits and the smallest code point that this
// length may carry; each continuation byte adds six bits. E3 81 82 runs through 0x3 and 0xC1 to
// U+3042. Within the text the length is at least 1 even on failure, which is what lets loops that
// advance by it end.
SdUtf8Char SdDecodeUtf8(std::string_view utf8, size_t at) {
    if (at >= utf8.size())
        return SdUtf8Char{};
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    const unsigned char c = byte(at);
    const SdUtf8Char alone{c, 1, false};
    if (c < 0x80)
        return SdUtf8Char{c, 1, true};
    size_t length;
    char32_t cp, least;
    // C0 and C1 could only start overlong forms, and leads above F4 only values past U+10FFFF, so
    // both end in the last branch with the stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, cp = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, cp = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, cp = c & 0x07, least = 0x10000;
    } else {
        return alone;
    }
    if (utf8.size() - at < length)
        return alone;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return alone;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    // E0 80 80 decodes to 0, below the 0x800 that three bytes must reach, and ED A0 80 decodes to
    // the surrogate 0xD800; both are refused here.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return alone;
    return SdUtf8Char{cp, length, true};
}

size_t SdUtf8PreviousStart(std::string_view utf8, size_t at) {
    at = std::min(at, utf8.size());
    if (at == 0)
        return 0;
    // Back over at most three continuation bytes to a lead whose sequence ends at `at`; else the
    // byte before `at` stands alone.
    size_t start = at - 1;
    while (start > 0 && at - start < 4 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80)
        --start;
    // For C3 A9 and at 2, start is 0 and its length 2 reaches at, so the answer is 0. For 61 A9
    // start is 0 as well, but its length is 1, so the answer is 1, the stray byte.
    return start + SdDecodeUtf8(utf8, start).length == at ? start : at - 1;
}

size_t SdUtf8Count(std::string_view utf8) {
    size_t count = 0;
    for (size_t at = 0; at < utf8.size(); at += SdDecodeUtf8(utf8, at).length)
        ++count;
    return count;
}

// With "aé" (three bytes) and maxBytes 2, the "a" fits, the two-byte "é" would reach 3, and the
// result is 1.
size_t SdUtf8CutLength(std::string_view utf8, size_t maxBytes) {
    size_t cut = 0;
    while (cut < utf8.size()) {
        const size_t length = SdDecodeUtf8(utf8, cut).length;
        if (cut + length > maxBytes)
            break;
        cut += length;
    }
    return cut;
}

extern "C" {

UINT GetACP() {
    return g_ansiCodePage.load();
}

UINT GetOEMCP() {
    return g_ansiCodePage.load();
}

// A refused page leaves the current setting in place. The placeholders 1 to 3 are refused too, as
// iconvName knows none of them.
BOOL SdSetAnsiCodePage(UINT codePage) {
    if (codePage == 0)
        codePage = CP_UTF8;
    if (codePage != CP_UTF8 && iconvName(codePage) == nullptr)
        return FALSE;
    g_ansiCodePage.store(codePage);
    return TRUE;
}

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE c) {
    switch (resolve(codePage)) {
    case 932:
        // The gap between the two ranges holds the single-byte half-width katakana of page 932.
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950:
        return c >= 0x81 && c <= 0xFE;
    case CP_UTF8:
        return c >= 0xC2 && c <= 0xF4;
    default:
        return FALSE;
    }
}

BOOL IsDBCSLeadByte(BYTE c) {
    return IsDBCSLeadByteEx(CP_ACP, c);
}

// Converts everything into a temporary string and measures that. A size query is therefore exact,
// strict mode rejects invalid input even in a query, and wide stays untouched on failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR mb, int cbMultiByte, LPWSTR wide, int cchWide) {
    if (mb == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWide < 0 ||
        (cchWide > 0 && wide == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted like any other character, so it is written and counted;
    // with an explicit length none is added.
    size_t n = cbMultiByte == -1 ? std::strlen(mb) + 1 : static_cast<size_t>(cbMultiByte);
    bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    UINT cp = resolve(codePage);
    std::u16string out;
    if (cp == CP_UTF8) {
        if (!utf8ToUtf16(reinterpret_cast<const unsigned char*>(mb), n, out, strict)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        const char* name = iconvName(cp);
        IconvResult r = name ? iconvToUtf16(name, mb, n, out, strict) : IconvResult::NoConverter;
        if (r == IconvResult::NoConverter) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (r == IconvResult::Invalid) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    }
    if (cchWide == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cchWide)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wide, out.data(), out.size() * sizeof(WCHAR));
    return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int cchWide, LPSTR mb, int cbMultiByte,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    if (wide == nullptr || cchWide == 0 || cchWide < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && mb == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = cchWide == -1 ? std::char_traits<char16_t>::length(wide) + 1 : static_cast<size_t>(cchWide);
    UINT cp = resolve(codePage);
    std::string out;
    bool usedDefault = false;
    if (cp == CP_UTF8) {
        if (!utf16ToUtf8(wide, n, out, (flags & WC_ERR_INVALID_CHARS) != 0)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        const char* name = iconvName(cp);
        // Matters to the iconv branch only: the UTF-8 branch turns lone surrogates into U+FFFD and
        // leaves usedDefault false.
        char fallback = defaultChar != nullptr && defaultChar[0] != 0 ? defaultChar[0] : '?';
        if (name == nullptr || iconvFromUtf16(name, wide, n, out, fallback, usedDefault) != IconvResult::Ok) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    // Stored ahead of the size checks, so a size query or a call with too small a buffer reports
    // it as well.
    if (usedDefaultChar != nullptr)
        *usedDefaultChar = usedDefault ? TRUE : FALSE;
    if (cbMultiByte == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(mb, out.data(), out.size());
    return static_cast<int>(out.size());
}

LPSTR CharNextA(LPCSTR current) {
    auto s = reinterpret_cast<const unsigned char*>(current);
    if (s == nullptr || *s == 0)
        return const_cast<LPSTR>(current);
    // strnlen ends the view at the terminator, so a sequence cut short by it counts as a single
    // byte and the step cannot jump over the end.
    if (GetACP() == CP_UTF8)
        return const_cast<LPSTR>(current +
                                 SdDecodeUtf8(std::string_view(current, strnlen(current, 4)), 0).length);
    // A lead byte right before the terminator advances by one only, which lands on the terminator
    // instead of behind it.
    if (IsDBCSLeadByte(s[0]) && s[1] != 0)
        return const_cast<LPSTR>(current + 2);
    return const_cast<LPSTR>(current + 1);
}

LPSTR CharPrevA(LPCSTR start, LPCSTR current) {
    if (current <= start)
        return const_cast<LPSTR>(start);
    // Walk forward from the start: the only reliable way in a double-byte code page.
    LPCSTR p = start;
    for (;;) {
        LPCSTR next = CharNextA(p);
        // In page 932 the bytes 83 5C are one character although 5C alone is a backslash; walking
        // from the start finds the pair and answers its first byte. The test for next == p ends
        // the walk at the terminator when current lies beyond it.
        if (next >= current || next == p)
            return const_cast<LPSTR>(p);
        p = next;
    }
}

int lstrlenA(LPCSTR s) {
    return s == nullptr ? 0 : static_cast<int>(std::strlen(s));
}

int lstrlenW(LPCWSTR s) {
    return s == nullptr ? 0 : static_cast<int>(std::char_traits<char16_t>::length(s));
}

LPSTR lstrcpyA(LPSTR dst, LPCSTR src) {
    if (dst == nullptr || src == nullptr)
        return nullptr;
    return std::strcpy(dst, src);
}

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
    if (dst == nullptr || src == nullptr)
        return nullptr;
    std::char_traits<char16_t>::copy(dst, src, std::char_traits<char16_t>::length(src) + 1);
    return dst;
}

LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int maxLength) {
    if (dst == nullptr || src == nullptr || maxLength <= 0)
        return nullptr;
    std::string_view text(src);
    size_t n = text.size();
    if (n > static_cast<size_t>(maxLength - 1)) {
        // Cut at a character boundary of the ANSI code page.
        LPCSTR p = src;
        while (*p != 0) {
            LPCSTR next = CharNextA(p);
            // Under UTF-8, "aé" with maxLength 3 leaves room for two bytes: "a" ends at 1, "é"
            // would end at 3, so only "a" is copied.
            if (next - src > maxLength - 1)
                break;
            p = next;
        }
        n = static_cast<size_t>(p - src);
    }
    std::memcpy(dst, src, n);
    dst[n] = 0;
    return dst;
}

LPSTR lstrcatA(LPSTR dst, LPCSTR src) {
    if (dst == nullptr || src == nullptr)
        return nullptr;
    return std::strcat(dst, src);
}

// Compares bytes, not linguistic order. Null counts as an empty string, and the result is reduced
// to -1, 0 or 1.
int lstrcmpA(LPCSTR a, LPCSTR b) {
    int r = std::strcmp(a ? a : "", b ? b : "");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int lstrcmpiA(LPCSTR a, LPCSTR b) {
    int r = strcasecmp(a ? a : "", b ? b : "");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

} // extern "C"
