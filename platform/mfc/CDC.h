/*
 * Holds a device context handle and forwards drawing calls to it. How the handle was obtained
 * decides how it is given back: CreateCompatibleDC sets m_owned, which makes the base destructor
 * delete the DC, while CPaintDC and CClientDC return theirs to the window in their own destructors
 * and detach it first or straight after. An attached handle stays the caller's to free.
 */
#pragma once
// The class library's device context, and the two that windows hand out: CPaintDC for WM_PAINT
// (BeginPaint/EndPaint) and CClientDC (GetDC/ReleaseDC).

#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CBrush.h"
#include "platform/mfc/CFont.h"
#include "platform/mfc/CPen.h"
#include "platform/mfc/CRect.h"
#include "platform/mfc/CWnd.h"

class CDC {
public:
    CDC() = default;
    virtual ~CDC() {
        if (m_owned && m_hDC != nullptr)
            ::DeleteDC(m_hDC);
    }
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;
    operator HDC() const { return m_hDC; } // NOLINT
    HDC GetSafeHdc() const { return m_hDC; }

    /// A stand-in object for a DC made elsewhere (the one of a WM_DRAWITEM); it never deletes it.
    static CDC* FromHandle(HDC hdc);
    // Refuses null, so the result of a GDI call can be passed in directly and its failure comes
    // out as FALSE. A handle already held is not replaced; Detach it first.
    BOOL Attach(HDC hdc) {
        if (m_hDC != nullptr || hdc == nullptr)
            return FALSE;
        m_hDC = hdc;
        return TRUE;
    }
    // Ownership is dropped with the handle, so the destructor leaves the DC alone and the caller
    // must free it.
    HDC Detach() {
        HDC h = m_hDC;
        m_hDC = nullptr;
        m_owned = false;
        return h;
    }
    /// A memory DC, deleted with this object.
    BOOL CreateCompatibleDC(CDC* other) {
        // With a null `other` the new DC is compatible with the screen. A memory DC starts with a
        // one-pixel monochrome bitmap, so select a bitmap before drawing.
        if (!Attach(::CreateCompatibleDC(other ? other->m_hDC : nullptr)))
            return FALSE;
        m_owned = true;
        return TRUE;
    }

    // Keep the object answered and select it back before deleting the one passed in, as GDI
    // objects should not be deleted while selected.
    CBitmap* SelectObject(CBitmap* bitmap);
    CBrush* SelectObject(CBrush* brush);
    CPen* SelectObject(CPen* pen);
    CFont* SelectObject(CFont* font);
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    HGDIOBJ SelectStockObject(int index) { return ::SelectObject(m_hDC, ::GetStockObject(index)); }

    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    void FillRect(LPCRECT rect, CBrush* brush) {
        ::FillRect(m_hDC, rect, static_cast<HBRUSH>(brush->m_hObject));
    }
    void FillSolidRect(LPCRECT rect, COLORREF color);
    // The right and bottom edges are not painted: x = 10 with cx = 5 gives right = 15 and fills
    // columns 10 to 14.
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
        RECT r{x, y, x + cx, y + cy};
        FillSolidRect(&r, color);
    }
    /// A one-pixel frame: top and left in `topLeft`, bottom and right in `bottomRight`.
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    // Answers the previous position, or (0, 0) if the call fails, because `p` starts zeroed.
    CPoint MoveTo(int x, int y) {
        POINT p{};
        ::MoveToEx(m_hDC, x, y, &p);
        return CPoint(p);
    }
    // The end point itself is not drawn, so joined segments do not paint a shared pixel twice.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
        // A null source suits raster operations that read none, such as PATCOPY.
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
        return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
    }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
    // With DT_CALCRECT in `format` this draws nothing and writes the needed size to `rect`.
    int DrawText(const CString& text, LPRECT rect, UINT format) {
        return ::DrawTextA(m_hDC, text, text.GetLength(), rect, format);
    }
    CSize GetTextExtent(const CString& text) const {
        SIZE size{};
        ::GetTextExtentPoint32A(m_hDC, text, text.GetLength(), &size);
        return CSize(size);
    }
    BOOL TextOut(int x, int y, const CString& text) {
        return ::TextOutA(m_hDC, x, y, text, text.GetLength());
    }

protected:
    bool m_owned = false;
};

class CPaintDC : public CDC {
public:
    // For use while handling WM_PAINT, with a non-null `wnd`: BeginPaint also marks the update
    // region as painted. m_ps is zeroed before this body runs, so what BeginPaint stores there is
    // kept.
    explicit CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
    ~CPaintDC() override {
        ::EndPaint(m_hWnd, &m_ps);
        // EndPaint has released the DC, so the handle is forgotten before the base destructor
        // runs.
        Detach();
    }
    PAINTSTRUCT m_ps{};

private:
    HWND m_hWnd;
};

class CClientDC : public CDC {
public:
    // A null `wnd` gives the DC of the whole screen.
    explicit CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
    // ReleaseDC needs the window that GetDC was given, which is why m_hWnd is kept.
    ~CClientDC() override { ::ReleaseDC(m_hWnd, Detach()); }

private:
    HWND m_hWnd;
};
