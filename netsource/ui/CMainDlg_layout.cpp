// The main dialog's geometry: how its controls follow a change of the window size, the scan area
// in the user's unit, its fitting into a new prescan image, and the estimated size text.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "netsource/core/DibRoutines.h"
#include "netsource/ui/CMainDlg.h"
#include "netsource/ui/CPageBasic.h"
#include "platform/mfc/CDataExchange.h"
#include "resources/netsource/resource.h"

namespace {

// Controls that move right with the window's width; children with id 0 are the setting pages.
constexpr int kMoveRight[] = {IDC_ARROW,
                              IDC_LENS,
                              IDC_HAND,
                              IDC_SHADOW,
                              IDC_HIGHLIGHT,
                              IDC_IMAGE_LIST,
                              IDC_ABOUT,
                              1201,
                              IDC_FAVORITE_LABEL,
                              IDC_FAVORITE_LIST,
                              IDC_FAVORITE_SAVE,
                              IDC_FAVORITE_SHOW,
                              IDC_SEPARATOR1,
                              IDC_PLATEN,
                              IDC_FEEDER,
                              IDC_UNIT,
                              IDC_TAB,
                              IDC_FILE_LABEL,
                              IDC_FILE_NAME,
                              IDC_PRESCAN,
                              IDOK,
                              IDCANCEL,
                              0};
// These controls keep their horizontal place and follow the bottom edge. An id found in neither
// list, and not one of the three that stretch, moves by both differences in OnSize, so a new
// control has to be entered here unless it belongs in the lower right corner.
constexpr int kMoveDown[] = {IDC_SIZE_TEXT, IDC_SERVER, IDC_STORAGE, IDC_RESET_STANDARD};

template <size_t N> bool contains(const int (&ids)[N], int id) {
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

} // namespace

// An inch is 25.4 mm or 72 points, and a Q is a quarter of a millimetre. At 300 dpi that gives
// about 11.81 pixels per mm, 4.17 per point and 2.95 per Q. Any other unit counts in pixels, hence
// the factor 1.
double CMainDlg::PixelsPerUnit(int unit, int dpi) {
    switch (unit) {
    case kUnitMM:
        return dpi / 25.4;
    case kUnitInch:
        return dpi;
    case kUnitPoint:
        return dpi / 72.0;
    case kUnitQ:
        return dpi / 25.4 * 0.25;
    default:
        return 1;
    }
}

double CMainDlg::GetPixelsPerUnit() const {
    return PixelsPerUnit(m_nUnit, m_nResolution);
}

void CMainDlg::GetPreviewOrigin(int* x, int* y) const {
    *x = m_Preview.ScrollX();
    *y = m_Preview.ScrollY();
}

int CMainDlg::GetReadableWidthPixels() const {
    return ScalePixel(static_cast<unsigned>(m_Preview.ImageWidth()), m_nResolution, m_nResolution);
}

int CMainDlg::GetReadableHeightPixels() const {
    return ScalePixel(static_cast<unsigned>(m_Preview.ImageHeight()), m_nResolution, m_nResolution);
}

namespace {
// The pixel count is unsigned, so a caller must not pass a negative length: the cast would turn it
// into a huge one.
double pixelsIn(int unit, unsigned pixels, int dpi) {
    switch (unit) {
    case kUnitMM:
        return PixelToMM(pixels, dpi);
    case kUnitInch:
        return PixelToInch(pixels, dpi);
    case kUnitPoint:
        return PixelToPoint(pixels, dpi);
    case kUnitQ:
        return PixelToQ(pixels, dpi);
    default:
        return pixels;
    }
}
// Goes the opposite way to pixelsIn. With no length unit the number already is a pixel count, and
// its fraction is cut off.
int unitToPixels(int unit, double length, int dpi) {
    switch (unit) {
    case kUnitMM:
        return MMToPixel(length, dpi);
    case kUnitInch:
        return InchToPixel(length, dpi);
    case kUnitPoint:
        return PointToPixel(length, dpi);
    case kUnitQ:
        return QToPixel(length, dpi);
    default:
        return static_cast<int>(length);
    }
}
} // namespace

double CMainDlg::GetReadableWidthIn(int unit) const {
    return pixelsIn(unit, static_cast<unsigned>(m_Preview.ImageWidth()), m_nResolution);
}

double CMainDlg::GetReadableHeightIn(int unit) const {
    return pixelsIn(unit, static_cast<unsigned>(m_Preview.ImageHeight()), m_nResolution);
}

void CMainDlg::ShowAreaInUnit() {
    // The page object can exist without a window, and its fields can be filled only once there is
    // one.
    if (m_pPageBasic && m_pPageBasic->m_hWnd)
        m_pPageBasic->ShowAreaInUnit();
}

void CMainDlg::PushAreaToPreview() {
    if (m_pPageBasic && m_pPageBasic->m_hWnd)
        m_pPageBasic->PushAreaToPreview();
}

void CMainDlg::InvalidateRulers() {
    for (int id : {IDC_HSCALE, IDC_VSCALE})
        if (HWND ruler = ::GetDlgItem(m_hWnd, id))
            ::InvalidateRect(ruler, nullptr, TRUE);
}

void CMainDlg::SetPreviewImage(const void* lockedDib) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, lockedDib, sizeof header);
    // The pixels start behind the colour table, whose length depends on the depth. 24-bit images
    // have none; otherwise a biClrUsed of 0 means the full table. An 8-bit image then has 256
    // entries of 4 bytes, so its pixels begin at 40 + 1024 = 1064.
    const unsigned colours = header.biBitCount == 24 ? 0
                             : header.biClrUsed != 0 ? header.biClrUsed
                                                     : 1u << header.biBitCount;
    // Both pointers lead into the caller's block, so the call has to come before GlobalUnlock.
    m_Preview.SetImage(static_cast<const unsigned char*>(lockedDib) + 40 + 4 * colours,
                       static_cast<const BITMAPINFOHEADER*>(lockedDib));
}

void CMainDlg::FitAreaToPrescanImage() {
    if (HGLOBAL dib = m_Preview.GetDib()) {
        m_nValidationRequest = 0;
        // Brings the fields into the members first. If that fails, neither the image nor the area
        // is touched.
        if (!UpdateData(TRUE))
            return;
        // If the block can't be locked, the area is still fitted, against the size the preview
        // already reports.
        if (const void* locked = ::GlobalLock(dib)) {
            SetPreviewImage(locked);
            ::GlobalUnlock(dib);
        }
    }
    // Four zeros mean that no area is set, so there is nothing to fit.
    if (m_nAreaTop != 0 || m_nAreaLeft != 0 || m_nAreaWidth != 0 || m_nAreaHeight != 0) {
        const int u = m_nUnit, dpi = m_nResolution;
        if (u >= kUnitMM && u <= kUnitQ) {
            const double W = GetReadableWidthIn(u), H = GetReadableHeightIn(u);
            const double x = pixelsIn(u, static_cast<unsigned>(m_nAreaLeft), dpi),
                         y = pixelsIn(u, static_cast<unsigned>(m_nAreaTop), dpi);
            const double w = pixelsIn(u, static_cast<unsigned>(m_nAreaWidth), dpi),
                         h = pixelsIn(u, static_cast<unsigned>(m_nAreaHeight), dpi);
            // The area keeps its size and is pushed back inside. On an image 210 mm wide, an area
            // at 150 mm with a width of 100 mm would end at 250 mm, so its left edge becomes 110
            // mm.
            if (x + w > W)
                m_nAreaLeft = unitToPixels(u, W - w, dpi);
            if (y + h > H)
                m_nAreaTop = unitToPixels(u, H - h, dpi);
            // An area wider than the image ends at the left (top) edge.
            if (m_nAreaLeft < 0)
                m_nAreaLeft = unitToPixels(u, 0, dpi);
            if (m_nAreaTop < 0)
                m_nAreaTop = unitToPixels(u, 0, dpi);
        } else {
            const unsigned W = static_cast<unsigned>(GetReadableWidthPixels()),
                           H = static_cast<unsigned>(GetReadableHeightPixels());
            if (static_cast<unsigned>(m_nAreaLeft + m_nAreaWidth) > W)
                m_nAreaLeft = static_cast<int>(W) - m_nAreaWidth;
            if (static_cast<unsigned>(m_nAreaTop + m_nAreaHeight) > H)
                m_nAreaTop = static_cast<int>(H) - m_nAreaHeight;
        }
    }
    UpdateData(FALSE);
    // The order matters: PushAreaToPreview reads the page's fields, which ShowAreaInUnit has just
    // filled from the moved members.
    ShowAreaInUnit();
    PushAreaToPreview();
}

std::string CMainDlg::SizeText(unsigned long long pixels, int colorMode) {
    // The count starts at one byte per pixel. Mode 0 takes three bytes and mode 2 one bit, so
    // 1,000,000 pixels make 3,000,000 or 125,000 bytes.
    unsigned long long n = pixels;
    if (colorMode == 0)
        n *= 3;
    else if (colorMode == 2)
        n /= 8;
    char text[48];
    // Up to and including 1 MiB the text is in K, with its decimal cut off rather than rounded:
    // 1536 bytes give 15 tenths, shown as "1.5 K". Above that printf rounds, and 3,000,000 bytes
    // become "2.9 M".
    if (n <= 0x100000ull)
        std::snprintf(text, sizeof text, "%d.%.1d K", static_cast<int>(n / 1024),
                      static_cast<int>((10 * n / 1024) % 10));
    else
        std::snprintf(text, sizeof text, "%.1f M", static_cast<double>(n) / 1048576.0);
    return text;
}

void CMainDlg::UpdateSizeText() {
    HWND label = ::GetDlgItem(m_hWnd, IDC_SIZE_TEXT);
    if (label == nullptr)
        return;
    if (m_nPrescanState == 0) {
        ::SetWindowTextA(label, "");
        return;
    }
    // If either side is zero, the whole readable image is counted. The factors are widened before
    // multiplying, since a product of two int values could overflow.
    const unsigned long long n =
        m_nAreaWidth != 0 && m_nAreaHeight != 0
            ? static_cast<unsigned long long>(m_nAreaWidth) * static_cast<unsigned long long>(m_nAreaHeight)
            : static_cast<unsigned long long>(GetReadableWidthPixels()) *
                  static_cast<unsigned long long>(GetReadableHeightPixels());
    ::SetWindowTextA(label, SizeText(n, m_Settings.ColorMode).c_str());
}

void CMainDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // A minimised window reports a size of 0. Leaving the reference alone then lets the restored
    // window be compared with its last real size.
    if (cx == 0 || cy == 0 || (cx == m_nRefCx && cy == m_nRefCy))
        return;
    // WM_SIZE can arrive before the controls exist. Taking the reference size that early would
    // lose the layout they are created in.
    if (!::GetDlgItem(m_hWnd, IDC_PREVIEW) || !::GetDlgItem(m_hWnd, IDC_HSCALE) ||
        !::GetDlgItem(m_hWnd, IDC_VSCALE))
        return;
    // The first usable size only sets the reference, as the controls already stand where they
    // belong. The outer window size of that moment becomes the minimum.
    if (m_nRefCx == 0 && m_nRefCy == 0) {
        m_nRefCx = cx;
        m_nRefCy = cy;
        RECT window{};
        GetWindowRect(&window);
        m_nMinWidth = window.right - window.left;
        m_nMinHeight = window.bottom - window.top;
        return;
    }
    // Differences are taken from the previous size, not the first. Growing from 800 × 600 to 900 ×
    // 650 gives dx 100 and dy 50, and the preview gains both.
    const int dx = cx - m_nRefCx, dy = cy - m_nRefCy;
    m_nRefCx = cx;
    m_nRefCy = cy;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        ::GetWindowRect(child, &r);
        // SetWindowPos expects a child's position in the parent's client coordinates, while
        // GetWindowRect gives screen ones.
        ScreenToClient(&r);
        const int id = ::GetDlgCtrlID(child);
        // The z-order has to stay as it is, because the loop walks the children along it.
        const UINT keep = SWP_NOZORDER | SWP_NOACTIVATE;
        if (contains(kMoveRight, id))
            ::SetWindowPos(child, nullptr, r.left + dx, r.top, 0, 0, keep | SWP_NOSIZE);
        else if (contains(kMoveDown, id))
            ::SetWindowPos(child, nullptr, r.left, r.top + dy, 0, 0, keep | SWP_NOSIZE);
        else if (id == IDC_VSCALE)
            ::SetWindowPos(child, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + dy, keep | SWP_NOMOVE);
        else if (id == IDC_HSCALE)
            ::SetWindowPos(child, nullptr, 0, 0, r.right - r.left + dx, r.bottom - r.top, keep | SWP_NOMOVE);
        else if (id == IDC_PREVIEW)
            ::SetWindowPos(child, nullptr, 0, 0, r.right - r.left + dx, r.bottom - r.top + dy,
                           keep | SWP_NOMOVE);
        else
            ::SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0, keep | SWP_NOSIZE);
    }
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    ::UpdateWindow(m_hWnd);
}

void CMainDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
    // The tracking size covers the whole window with its frame, which is why OnSize records the
    // window rectangle and not cx and cy.
    info->ptMinTrackSize.x = m_nMinWidth;
    info->ptMinTrackSize.y = m_nMinHeight;
    CDialog::OnGetMinMaxInfo(info);
}
