#include "netsource/ui/CDoubleByteLimitEdit.h"

#include <string>

#include "netsource/ui/FavoriteNames.h"
#include "platform/windows.h"

void CDoubleByteLimitEdit::SetDoubleByteLimit(size_t limit) {
    m_nLimit = limit;
    m_bLimited = true;
    // Every character takes at least one byte of code page 932 and at most three of UTF-8: the
    // edit's own limit in bytes never comes before this one.
    ::SendMessageA(m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(3 * limit + 3), 0);
}

size_t CDoubleByteLimitEdit::KeptLength() const {
    const int length = ::GetWindowTextLengthA(m_hWnd);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::GetWindowTextA(m_hWnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    DWORD start = 0, end = 0;
    ::SendMessageA(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (end > text.size())
        end = static_cast<DWORD>(text.size());
    if (start > end)
        start = end;
    text.erase(start, end - start);
    return DoubleByteLength(text);
}

void CDoubleByteLimitEdit::Refuse() {
    ::MessageBeep(static_cast<UINT>(-1));
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(m_hWnd), EN_MAXTEXT),
                       reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CDoubleByteLimitEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!m_bLimited || (GetStyle() & ES_READONLY) != 0)
        return CEdit::WindowProc(msg, wParam, lParam);
    if (msg == WM_CHAR) {
        const auto ch = static_cast<char32_t>(wParam);
        // Enter in a multi-line edit that takes it is a line break of two bytes; other control
        // characters are the edit's own business.
        const bool lineBreak = ch == U'\r' && (GetStyle() & (ES_MULTILINE | ES_WANTRETURN)) ==
                                                  static_cast<DWORD>(ES_MULTILINE | ES_WANTRETURN);
        const size_t bytes = lineBreak ? 2 : ch >= 0x20 ? DoubleByteCharLength(ch) : 0;
        if (bytes > 0 && KeptLength() + bytes > m_nLimit) {
            Refuse();
            return 0;
        }
    } else if (msg == EM_REPLACESEL && lParam != 0) {
        const std::string text = reinterpret_cast<const char*>(lParam);
        const size_t kept = KeptLength();
        const size_t room = m_nLimit > kept ? m_nLimit - kept : 0;
        // The longest run of whole characters that fits.
        size_t end = 0, used = 0;
        while (end < text.size()) {
            const char* next = ::CharNextA(text.c_str() + end);
            const size_t step =
                next > text.c_str() + end ? static_cast<size_t>(next - (text.c_str() + end)) : 1;
            const size_t bytes = DoubleByteLength(text.substr(end, step));
            if (used + bytes > room)
                break;
            used += bytes;
            end += step;
        }
        if (end < text.size()) {
            Refuse();
            const std::string fitting = text.substr(0, end);
            return CEdit::WindowProc(msg, wParam, reinterpret_cast<LPARAM>(fitting.c_str()));
        }
    }
    return CEdit::WindowProc(msg, wParam, lParam);
}
