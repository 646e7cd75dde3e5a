#include "netsource/ui/CScale.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "netsource/ui/CMainDlg.h"
#include "platform/ui/gdi.h"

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

void CScale::OnPaint() {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    CMainDlg* main = CMainDlg::Instance();
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    ::FrameRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    if (main != nullptr && client.right > 2 && client.bottom > 2) {
        const bool horizontal = GetDlgCtrlID() == 1074;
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
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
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
    ::EndPaint(m_hWnd, &paint);
}
