/*
 * Paints a ruler beside the preview from state it reads afresh at each paint: the main dialog
 * supplies the unit, resolution and scroll origin, the preview its image and scale. OnPaint takes
 * the screen pixels per unit from ScreenPixelsPerUnit, lets LabelStep choose a readable spacing
 * for them, then draws marks from unit 0 on, shifted by the scroll origin. The ruler stores none
 * of this, so a change of zoom, scroll or unit shows only once it is painted again.
 */
#include "netsource/ui/CScale.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "netsource/core/CSourceStrings.h"
#include "netsource/core/DibRoutines.h"
#include "netsource/ui/CMainDlg.h"
#include "netsource/ui/CPreview.h"
#include "netsource/ui/ScanSettings.h"
#include "platform/ui/gdi.h"
#include "resources/netsource/resource.h"

BEGIN_MESSAGE_MAP(CScale, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

int CScale::LabelStep(double pixelsPerUnit) {
    // Each branch keeps numbered marks at least 40 screen pixels apart. For 0.25 pixels per unit d
    // is 16, giving 200 units or 50 pixels; for 1.5 d is 2.67, giving 30 units or 45 pixels; for 6
    // d is 0.67, giving 7 units or 42 pixels.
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
    // Half the client height by integer division: 25 pixels give -12. Without a horizontal ruler
    // the height is 0, for which GDI picks its default.
    font.lfHeight = -(client.bottom - client.top) / 2;
    font.lfWidth = 0;
    font.lfWeight = FW_THIN;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEVICE_PRECIS;
    font.lfPitchAndFamily = FIXED_PITCH;
    return ::CreateFontIndirectA(&font);
}

// Step 0 gives 8, step 3 gives 1 and step 4 gives 0.5.
double CScale::ScaleOfStep(int step) {
    return static_cast<double>(2048 >> step) / 256.0;
}

namespace {

// The resolution a packed DIB's header gives, rounded to whole dots per inch; 0 when it has none.
int dibDpi(HGLOBAL dib) {
    const void* packed = dib != nullptr ? ::GlobalLock(dib) : nullptr;
    if (packed == nullptr)
        return 0;
    BITMAPINFOHEADER header{};
    std::memcpy(&header, packed, sizeof header);
    ::GlobalUnlock(dib);
    // Adding 0.5 before the cast rounds to nearest: 11811 pixels per metre come to 299.9994 and
    // must give 300, not 299.
    return static_cast<int>(header.biXPelsPerMeter * 0.0254 + 0.5);
}

// A length in millimetres from the source's string table (the custom size's limits).
double tableMillimetres(unsigned id, double fallback) {
    std::string text;
    double value = 0;
    // The number must lead the string; text after it is ignored. A missing string, an unreadable
    // number or one not above 0 gives the fallback.
    if (CSourceStrings::Load(id, &text) && std::sscanf(text.c_str(), "%lf", &value) == 1 && value > 0)
        return value;
    return fallback;
}

// The scan area a prescan would show, in pixels at `dpi`: the chosen paper, the custom size, or the
// largest area the scanner takes when the size is detected at the scan.
void scanAreaPixels(CMainDlg& main, int dpi, int* width, int* height) {
    constexpr int kCustomSize = 2, kFirstPaper = 3;
    constexpr unsigned kMaxCustomHeight = 2353, kMaxCustomWidth = 2357;
    const ScanSettings& settings = main.Settings();
    // Papers are numbered from 0 after the subtraction. Codes below 2 match neither branch, so the
    // size stays 0 by 0 and the largest area is taken below.
    const int paper = settings.InputMediumSize - kFirstPaper;
    *width = *height = 0;
    if (paper >= 0) {
        *width = PaperWidthToPixel(paper, dpi);
        *height = PaperHeightToPixel(paper, dpi);
    } else if (settings.InputMediumSize == kCustomSize) {
        *width = MMToPixel(settings.InputMediumCustomWidth, dpi);
        *height = MMToPixel(settings.InputMediumCustomHeight, dpi);
    }
    if (*width <= 0 || *height <= 0) {
        *width = MMToPixel(tableMillimetres(kMaxCustomWidth, 432), dpi);
        *height = MMToPixel(tableMillimetres(kMaxCustomHeight, 297), dpi);
    }
}

} // namespace

double CScale::ScreenPixelsPerUnit() {
    CMainDlg* main = CMainDlg::Instance();
    if (main == nullptr)
        return 0;
    CPreview& preview = main->Preview();
    if (preview.GetDib() != nullptr && preview.ImageWidth() > 0) {
        const int dpi = dibDpi(preview.GetDib());
        // Image pixels per unit divided by image pixels per screen pixel give screen pixels per
        // unit: 12 at scale 2 give 6. An image whose header has no resolution uses the main
        // dialog's figure instead.
        const double perUnit =
            dpi > 0 ? CMainDlg::PixelsPerUnit(main->GetUnit(), dpi) : main->GetPixelsPerUnit();
        return perUnit / preview.GetScale();
    }
    int width = 0, height = 0;
    scanAreaPixels(*main, main->GetResolution(), &width, &height);
    RECT client{};
    if (preview.m_hWnd != nullptr)
        ::GetClientRect(preview.m_hWnd, &client);
    const int step = CPreview::FitStep(width, height, client.right - client.left, client.bottom - client.top);
    return main->GetPixelsPerUnit() / ScaleOfStep(step);
}

void CScale::OnPaint() {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    CMainDlg* main = CMainDlg::Instance();
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    HFONT font = CreateRulerFont();
    // The previous font is kept so that it can be selected back before DeleteObject: a font must
    // not be deleted while a DC still holds it.
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetSysColorBrush(COLOR_BTNFACE));
    // The frame, and inside it the marks and labels, which never draw over it.
    ::Rectangle(dc, client.left, client.top, client.right, client.bottom);
    // SelectClipRgn works on a copy, so the region can be deleted right after it.
    HRGN inside = ::CreateRectRgn(client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
    ::SelectClipRgn(dc, inside);
    ::DeleteObject(inside);
    if (main != nullptr && client.right > 2 && client.bottom > 2) {
        const bool horizontal = GetDlgCtrlID() == IDC_HSCALE;
        const double s = main->Preview().GetScale();
        const double k = ScreenPixelsPerUnit();
        const int n = LabelStep(k);
        int ox = 0, oy = 0;
        main->GetPreviewOrigin(&ox, &oy);
        // The scroll origin, converted from image pixels to screen pixels.
        const double o = (horizontal ? ox : oy) / s;
        const int extent = horizontal ? client.right : client.bottom;
        const int thickness = horizontal ? client.bottom : client.right;
        const double last = (extent + o) / k + 1;
        if (last < std::numeric_limits<int>::max()) {
            // Counting starts at unit 0 even when scrolled; marks before the visible part get
            // negative positions and are clipped. With k = 6, n = 7 and o = 50, marks 7 and 14
            // land at -8 and 34.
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
