#pragma once
// The class library's string: a value type holding UTF-8 bytes (the ANSI code page of the
// platform). Lengths and positions count bytes, as the system's ANSI code expects; operations
// that cut text by a count (Left, Mid, Right) take the count as given.

#include "platform/base/WinTypes.h"

#include <cstdarg>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(LPCSTR text) : m_text(text != nullptr ? text : "") {} // NOLINT: implicit as in the class library
    CString(LPCSTR text, int length);
    CString(char ch, int repeat = 1);
    CString(const std::string& text) : m_text(text) {} // NOLINT
    CString(std::string_view text) : m_text(text) {}   // NOLINT

    int GetLength() const { return static_cast<int>(m_text.size()); }
    BOOL IsEmpty() const { return m_text.empty() ? TRUE : FALSE; }
    void Empty() { m_text.clear(); }
    /// The byte at `index`; 0 outside the text.
    char GetAt(int index) const;
    /// Replaces the byte at `index`; ignored outside the text.
    void SetAt(int index, char ch);
    char operator[](int index) const { return GetAt(index); }
    operator LPCSTR() const { return m_text.c_str(); } // NOLINT
    LPCSTR GetString() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }

    /// Writable buffer of at least `minLength` bytes plus a terminator; call ReleaseBuffer after writing.
    LPSTR GetBuffer(int minLength = 0);
    LPSTR GetBufferSetLength(int length);
    /// Ends a GetBuffer: the text becomes `newLength` bytes, or runs to the first NUL when -1.
    void ReleaseBuffer(int newLength = -1);

    CString& operator=(LPCSTR text);
    CString& operator=(char ch);
    CString& operator+=(const CString& text);
    CString& operator+=(LPCSTR text);
    CString& operator+=(char ch);
    void Append(LPCSTR text) { *this += text; }
    void AppendChar(char ch) { m_text.push_back(ch); }

    int Compare(LPCSTR text) const;
    int CompareNoCase(LPCSTR text) const;

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(LPCSTR charSet) const;
    CString SpanExcluding(LPCSTR charSet) const;

    /// Byte position of the first match at or after `start`, or -1.
    int Find(char ch, int start = 0) const;
    int Find(LPCSTR sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(LPCSTR charSet) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& TrimLeft(char ch);
    CString& TrimRight(char ch);
    /// Replaces every occurrence and answers how many were replaced.
    int Replace(char oldCh, char newCh);
    int Replace(LPCSTR oldText, LPCSTR newText);
    int Remove(char ch);
    int Insert(int index, LPCSTR text);
    int Insert(int index, char ch);
    int Delete(int index, int count = 1);
    /// The next token after `start` delimited by any of `tokens`; start becomes -1 at the end.
    CString Tokenize(LPCSTR tokens, int& start) const;

    /// printf-style formatting with the classic locale rules of the C library.
    void Format(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(LPCSTR format, va_list args);
    void AppendFormat(LPCSTR format, ...) __attribute__((format(printf, 2, 3)));
    /// Loads string `id` from the class library's resource module; FALSE (and empty) when absent.
    BOOL LoadString(UINT id);

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, LPCSTR b) { return CString(a.m_text + (b ? b : "")); }
    friend CString operator+(LPCSTR a, const CString& b) { return CString((a ? a : "") + b.m_text); }
    friend CString operator+(const CString& a, char b) { return CString(a.m_text + b); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, LPCSTR b) { return a.m_text == (b ? b : ""); }
    friend bool operator==(LPCSTR a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, LPCSTR b) { return !(a == b); }
    friend bool operator!=(LPCSTR a, const CString& b) { return !(b == a); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }

private:
    std::string m_text;
};
