/*
 * Splits describing the font from using it: the setters edit only m_LogFont, ApplyFont builds a
 * font from it, and FitToText measures with the font the control then has. Set size and weight
 * first, then call ApplyFont, then FitToText. The colour skips that path, as CtlColor reads it
 * whenever the control asks for its colours.
 */
#include "common/CFontChangeStatic.h"

#include "platform/mfc/CRect.h"

BEGIN_MESSAGE_MAP(CFontChangeStatic, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CFontChangeStatic::CFontChangeStatic() : m_TextColor(GetSysColor(COLOR_WINDOWTEXT)) {
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(m_LogFont), &m_LogFont);
}

void CFontChangeStatic::SetPointSize(int points) {
    // Before the control is attached the parent is null, and GetDC(nullptr) gives the screen's
    // device context.
    HWND parent = m_hWnd != nullptr ? ::GetParent(m_hWnd) : nullptr;
    HDC dc = ::GetDC(parent);
    int dpi = dc != nullptr ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc != nullptr)
        ::ReleaseDC(parent, dc);
    // A negative lfHeight asks for character height, not cell height: 9 points at 96 dpi give -12.
    m_LogFont.lfHeight = -MulDiv(points, dpi, 72);
}

void CFontChangeStatic::SetBold(bool bold) {
    m_LogFont.lfWeight = bold ? FW_BOLD : FW_NORMAL;
}

void CFontChangeStatic::ApplyFont() {
    // The old font stays alive until the control uses the new one.
    CFont old;
    old.Attach(m_Font.Detach());
    m_Font.CreateFontIndirect(&m_LogFont);
    if (m_hWnd != nullptr)
        SetFont(m_Font, TRUE);
}

void CFontChangeStatic::SetText(const CString& text, bool redraw) {
    if (m_hWnd == nullptr) {
        m_PendingText = text;
        return;
    }
    SetWindowText(text);
    if (redraw)
        RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

void CFontChangeStatic::FitToText() {
    if (m_hWnd == nullptr)
        return;
    CString text;
    GetWindowText(text);
    HDC dc = ::GetDC(m_hWnd);
    if (dc == nullptr)
        return;
    HFONT font = GetFontHandle();
    HGDIOBJ previous = font != nullptr ? ::SelectObject(dc, font) : nullptr;
    RECT measured{0, 0, 0, 0};
    ::DrawTextA(dc, text, text.GetLength(), &measured, DT_CALCRECT | DT_NOCLIP);
    if (previous != nullptr)
        ::SelectObject(dc, previous);
    ::ReleaseDC(m_hWnd, dc);
    // GetWindowRect answers in screen coordinates, but MoveWindow places a child in its parent's
    // client coordinates.
    CRect rect;
    GetWindowRect(&rect);
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&rect);
    MoveWindow(rect.left, rect.top, measured.right - measured.left, measured.bottom - measured.top);
}

HBRUSH CFontChangeStatic::CtlColor(CDC* dc, UINT) {
    dc->SetTextColor(m_TextColor);
    dc->SetBkMode(TRANSPARENT);
    // The null brush is a real handle that paints nothing, so the message still counts as
    // answered.
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

void CFontChangeStatic::PreSubclassWindow() {
    if (!m_PendingText.IsEmpty()) {
        SetWindowText(m_PendingText);
        m_PendingText.Empty();
    }
}
