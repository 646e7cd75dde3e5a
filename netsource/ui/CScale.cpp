#include "netsource/ui/CScale.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "netsource/ui/CMainDlg.h"
#include "platform/ui/gdi.h"
#include "resources/netsource/resource.h"

BEGIN_MESSAGE_MAP(CScale, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

int CScale::LabelStep(double pixelsPerUnit) {
    const double d = 4.0 / pixelsPerUnit;
    if (d >= 10)
        return static_cast<int>(std::ceil(d / 10)) * 100;
    if (d >= 1)
        return static_cast<int>(std::ceil(d)) * 10;
    if (d >= 0.1)
        return static_cast<int>(std::ceil(40 / pixelsPerUnit));
    return 1;
}

HFONT CScale::CreateRulerFont() const {
    // Both rulers take their labels' height from the horizontal one.
    HWND horizontal = GetDlgCtrlID() == IDC_HSCALE ? m_hWnd : ::GetDlgItem(::GetParent(m_hWnd), IDC_HSCALE);
    RECT client{};
    if (horizontal != nullptr)
        ::GetClientRect(horizontal, &client);
    LOGFONTA font{};
    font.lfHeight = -(client.bottom - client.top) / 2;
    font.lfWidth = 0;
    font.lfWeight = FW_THIN;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEVICE_PRECIS;
    font.lfPitchAndFamily = FIXED_PITCH;
    return ::CreateFontIndirectA(&font);
}

void CScale::OnPaint() {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    CMainDlg* main = CMainDlg::Instance();
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    HFONT font = CreateRulerFont();
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetSysColorBrush(COLOR_BTNFACE));
    // The frame, and inside it the marks and labels, which never draw over it.
    ::Rectangle(dc, client.left, client.top, client.right, client.bottom);
    HRGN inside = ::CreateRectRgn(client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
    ::SelectClipRgn(dc, inside);
    ::DeleteObject(inside);
    if (main != nullptr && client.right > 2 && client.bottom > 2) {
        const bool horizontal = GetDlgCtrlID() == IDC_HSCALE;
        const double s = main->Preview().GetScale();
        const double k = main->GetPixelsPerUnit() / s; // screen pixels per unit
        const int n = LabelStep(k);
        int ox = 0, oy = 0;
        main->GetPreviewOrigin(&ox, &oy);
        const double o = (horizontal ? ox : oy) / s;
        const int extent = horizontal ? client.right : client.bottom;
        const int thickness = horizontal ? client.bottom : client.right;
        const double last = (extent + o) / k + 1;
        if (last < std::numeric_limits<int>::max()) {
            for (long long v = 0; v < static_cast<long long>(last); v += n) {
                const int q = static_cast<int>(v * k) - static_cast<int>(o);
                auto line = [&](int at, int length) {
                    if (horizontal) {
                        ::MoveToEx(dc, at, client.bottom - 1 - length, nullptr);
                        ::LineTo(dc, at, client.bottom - 1);
                    } else {
                        ::MoveToEx(dc, client.right - 1 - length, at, nullptr);
                        ::LineTo(dc, client.right - 1, at);
                    }
                };
                line(q, thickness);
                for (int i = 1; i <= 9; ++i)
                    line(static_cast<int>(i * n * k / 10 + v * k) - static_cast<int>(o),
                         i == 5 ? thickness / 2 : thickness / 4);
                char label[24];
                std::snprintf(label, sizeof label, "%lld", v);
                if (horizontal)
                    ::TextOutA(dc, q + 1, 1, label, -1);
                else
                    ::TextOutA(dc, 1, q + 1, label, -1);
            }
        }
    }
    ::SelectClipRgn(dc, nullptr);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);
    ::EndPaint(m_hWnd, &paint);
}
