/*
 * Implements a byte string on top of one std::string, m_text, which the methods here read or edit
 * in place. Positions from callers are ints, so they are clamped or checked before being cast to
 * size_t, where a negative value would become huge. Null text arguments are mostly taken as empty
 * text, and npos is turned into -1. Extraction funnels through Mid and formatting through FormatV.
 * Direct writing is a two-step affair: GetBuffer or GetBufferSetLength first, then ReleaseBuffer
 * to settle the length.
 */
#include "platform/mfc/CString.h"

#include "platform/modules/modules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {
// Tests ASCII white space only, independent of the locale. Bytes of multi-byte UTF-8 characters
// are outside this set, so trimming cannot cut into one.
bool isSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}
} // namespace

// The copy stops at `length` bytes or at the first NUL, whichever comes first, so `text` needs no
// terminator if `length` bytes are readable. Null text or a length of zero or less gives an empty
// string.
CString::CString(LPCSTR text, int length) {
    if (text != nullptr && length > 0)
        m_text.assign(text, strnlen(text, static_cast<size_t>(length)));
}

CString::CString(char ch, int repeat) {
    if (repeat > 0)
        m_text.assign(static_cast<size_t>(repeat), ch);
}

char CString::GetAt(int index) const {
    if (index < 0 || index >= GetLength())
        return '\0';
    return m_text[static_cast<size_t>(index)];
}

// Writing a NUL does not shorten the text: GetLength still counts the bytes behind it, while
// C-string readers stop there.
void CString::SetAt(int index, char ch) {
    if (index >= 0 && index < GetLength())
        m_text[static_cast<size_t>(index)] = ch;
}

// Growing fills the new bytes with NULs, and they count as text until ReleaseBuffer trims them.
// The pointer is good only until the string is next resized or reassigned.
LPSTR CString::GetBuffer(int minLength) {
    if (minLength > GetLength())
        m_text.resize(static_cast<size_t>(minLength));
    return m_text.data();
}

LPSTR CString::GetBufferSetLength(int length) {
    m_text.resize(static_cast<size_t>(std::max(length, 0)));
    return m_text.data();
}

// With a negative length the search for the NUL is bounded by the current size, so a completely
// filled buffer keeps its full length. A length beyond the current size is ignored, not used to
// grow the text.
void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        m_text.resize(strnlen(m_text.c_str(), m_text.size()));
    } else if (static_cast<size_t>(newLength) <= m_text.size()) {
        m_text.resize(static_cast<size_t>(newLength));
    }
}

CString& CString::operator=(LPCSTR text) {
    m_text = text != nullptr ? text : "";
    return *this;
}

CString& CString::operator=(char ch) {
    m_text.assign(1, ch);
    return *this;
}

CString& CString::operator+=(const CString& text) {
    m_text += text.m_text;
    return *this;
}

CString& CString::operator+=(LPCSTR text) {
    if (text != nullptr)
        m_text += text;
    return *this;
}

CString& CString::operator+=(char ch) {
    m_text.push_back(ch);
    return *this;
}

// Reduces the result to -1, 0 or 1, since strcmp promises only a sign. The comparison ends at the
// first NUL, unlike operator==, which compares the whole stored text with another CString.
int CString::Compare(LPCSTR text) const {
    int r = std::strcmp(m_text.c_str(), text != nullptr ? text : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(LPCSTR text) const {
    int r = strcasecmp(m_text.c_str(), text != nullptr ? text : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

// The start is clamped first because the limit for the count depends on it. For "abcdef", Mid(4,
// 10) keeps 4 and cuts the count to 2, giving "ef"; Mid(9, 1) gives an empty string. This also
// keeps substr from throwing on a start past the end.
CString CString::Mid(int first, int count) const {
    first = std::clamp(first, 0, GetLength());
    count = std::clamp(count, 0, GetLength() - first);
    return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const {
    return Mid(0, count);
}

CString CString::Right(int count) const {
    count = std::clamp(count, 0, GetLength());
    return Mid(GetLength() - count, count);
}

// A null set matches nothing, so the result is empty; in SpanExcluding a null set stops nothing,
// so the text up to its first NUL comes back.
CString CString::SpanIncluding(LPCSTR charSet) const {
    size_t n = std::strspn(m_text.c_str(), charSet != nullptr ? charSet : "");
    return CString(m_text.substr(0, n));
}

CString CString::SpanExcluding(LPCSTR charSet) const {
    size_t n = std::strcspn(m_text.c_str(), charSet != nullptr ? charSet : "");
    return CString(m_text.substr(0, n));
}

int CString::Find(char ch, int start) const {
    if (start < 0 || start > GetLength())
        return -1;
    size_t pos = m_text.find(ch, static_cast<size_t>(start));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

// A start equal to the length is allowed: an empty `sub` is found there, while any other gives -1.
int CString::Find(LPCSTR sub, int start) const {
    if (sub == nullptr || start < 0 || start > GetLength())
        return -1;
    size_t pos = m_text.find(sub, static_cast<size_t>(start));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char ch) const {
    size_t pos = m_text.rfind(ch);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(LPCSTR charSet) const {
    if (charSet == nullptr)
        return -1;
    size_t pos = m_text.find_first_of(charSet);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

// Only ASCII letters change, so the bytes of multi-byte UTF-8 characters stay intact and the
// length stays the same.
CString& CString::MakeUpper() {
    for (char& c : m_text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return *this;
}

CString& CString::MakeLower() {
    for (char& c : m_text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return *this;
}

// Trimming the right end first leaves fewer bytes for TrimLeft to move forward.
CString& CString::Trim() {
    return TrimRight().TrimLeft();
}

CString& CString::TrimLeft() {
    size_t n = 0;
    while (n < m_text.size() && isSpace(m_text[n]))
        ++n;
    m_text.erase(0, n);
    return *this;
}

CString& CString::TrimRight() {
    while (!m_text.empty() && isSpace(m_text.back()))
        m_text.pop_back();
    return *this;
}

CString& CString::TrimLeft(char ch) {
    size_t n = 0;
    while (n < m_text.size() && m_text[n] == ch)
        ++n;
    m_text.erase(0, n);
    return *this;
}

CString& CString::TrimRight(char ch) {
    while (!m_text.empty() && m_text.back() == ch)
        m_text.pop_back();
    return *this;
}

int CString::Replace(char oldCh, char newCh) {
    int count = 0;
    for (char& c : m_text) {
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    }
    return count;
}

// Works from left to right into a separate string, so inserted text is not searched again.
// Replacing "aa" with "b" in "aaa" finds one match at 0, resumes at 2 and gives "ba". A null
// `newText` deletes the matches.
int CString::Replace(LPCSTR oldText, LPCSTR newText) {
    // An empty search text would match without advancing `pos`, and the loop below would never
    // end.
    if (oldText == nullptr || *oldText == '\0')
        return 0;
    std::string from(oldText);
    std::string to(newText != nullptr ? newText : "");
    int count = 0;
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t hit = m_text.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(m_text, pos, hit - pos);
        out += to;
        pos = hit + from.size();
        ++count;
    }
    out.append(m_text, pos, std::string::npos);
    m_text.swap(out);
    return count;
}

int CString::Remove(char ch) {
    size_t before = m_text.size();
    m_text.erase(std::remove(m_text.begin(), m_text.end(), ch), m_text.end());
    return static_cast<int>(before - m_text.size());
}

// An index outside the text is moved to the nearer end, and null text inserts nothing. The result
// is the length afterwards, not the position.
int CString::Insert(int index, LPCSTR text) {
    index = std::clamp(index, 0, GetLength());
    if (text != nullptr)
        m_text.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Insert(int index, char ch) {
    index = std::clamp(index, 0, GetLength());
    m_text.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

// A count past the end erases up to the end; an index outside the text changes nothing. The
// resulting length is returned either way.
int CString::Delete(int index, int count) {
    if (index >= 0 && index < GetLength() && count > 0) {
        m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    }
    return GetLength();
}

// Leading delimiters are skipped, so empty tokens are not reported. With "a,b" and ",", start 0
// gives "a" and sets start to 2; the next call gives "b" and sets it to 4; the third gives an
// empty string and -1. Loop until start is -1, not until it reaches the length.
CString CString::Tokenize(LPCSTR tokens, int& start) const {
    const std::string delims(tokens != nullptr ? tokens : "");
    if (start < 0 || start >= GetLength()) {
        start = -1;
        return CString();
    }
    size_t begin = m_text.find_first_not_of(delims, static_cast<size_t>(start));
    if (begin == std::string::npos) {
        start = -1;
        return CString();
    }
    size_t end = m_text.find_first_of(delims, begin);
    if (end == std::string::npos)
        end = m_text.size();
    start = static_cast<int>(end + 1);
    return CString(m_text.substr(begin, end - begin));
}

void CString::Format(LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(LPCSTR format, va_list args) {
    if (format == nullptr) {
        m_text.clear();
        return;
    }
    // The measuring pass uses up its argument list, so it runs on a copy and leaves `args` for the
    // writing pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        m_text.clear();
        return;
    }
    // The extra byte takes the terminator that vsnprintf writes and is dropped afterwards.
    // Building in `out` keeps arguments that point into this string's own text valid until the
    // swap.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    m_text.swap(out);
}

// Formatting goes to a separate string first, so a failed format appends nothing and leaves the
// existing text alone.
void CString::AppendFormat(LPCSTR format, ...) {
    CString tail;
    va_list args;
    va_start(args, format);
    tail.FormatV(format, args);
    va_end(args);
    m_text += tail.m_text;
}

BOOL CString::LoadString(UINT id) {
    // LoadStringA cuts at the buffer without splitting a character; grow until the text fits with room to
    // spare.
    std::vector<char> buffer(1024);
    while (true) {
        int n = LoadStringA(AfxGetResourceHandle(), id, buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) {
            m_text.clear();
            return FALSE;
        }
        // The first buffer accepts up to 1015 bytes; 1016 or more may be a cut text, so the load
        // is repeated with 4096.
        if (static_cast<size_t>(n) + 8 < buffer.size()) {
            m_text.assign(buffer.data(), static_cast<size_t>(n));
            return TRUE;
        }
        buffer.resize(buffer.size() * 4);
    }
}
