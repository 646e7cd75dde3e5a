/*
 * Shows a prescan image in a scrollable child window with five zoom steps, and lets the user pan
 * it, zoom it and draw or resize the scan frame. ShowImage takes a packed DIB, converts it to a
 * 32-bit screen bitmap and picks a step that fits; zooming, scroll bars, wheel and hand tool then
 * all end in ScrollTo, which keeps the position inside the image. Scroll positions are held in
 * image pixels, while the frame is held in client pixels and must be shifted whenever the view
 * scrolls. Mouse changes to the frame go out to the main dialog through FrameToArea, and the
 * SetFrame methods change the frame without reporting back.
 */
#include "netsource/ui/CPreview.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "netsource/core/DibRoutines.h"
#include "netsource/core/CSourceStrings.h"
#include "netsource/ui/CMainDlg.h"
#include "resources/netsource/resource.h"
#include "platform/ui/gdi.h"

namespace {

// Zoom steps run from 0 to 4, each doubling the scale: step 0 shows the image at one eighth, step
// 3 at full size and step 4 at double size.
constexpr int kMaxStep = 4;
constexpr int kLineImagePixels = 16; // a scroll-bar arrow moves this far at every zoom
constexpr int kMaxCubePalette = 32768;
constexpr WORD kShiftHeld = 0x0004; // the Shift bit of a mouse message's key state
constexpr int kWheelNotch = 120;

// A logical palette of the entries; null when there are none.
HPALETTE makePalette(const std::vector<PALETTEENTRY>& entries) {
    if (entries.empty())
        return nullptr;
    // LOGPALETTE already holds one entry, so the block has room for one more than is used. The
    // count is stored in a WORD, so callers must stay below 65536 entries.
    std::vector<unsigned char> block(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        log->palPalEntry[i] = entries[i];
    return ::CreatePalette(log);
}

void offsetRect(RECT* r, int dx, int dy) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}

} // namespace

BEGIN_MESSAGE_MAP(CPreview, CWnd)
ON_WM_CREATE()
ON_WM_SETCURSOR()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_PAINT()
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
ON_MESSAGE(WM_MOUSEWHEEL, &CPreview::OnMouseWheel)
END_MESSAGE_MAP()

CPreview::CPreview() : m_Tracker(this) {}

CPreview::~CPreview() {
    Reset();
}

// Returns the largest step at which the chosen axis still fits the window, or 0 if none does. For
// an 800 x 600 image in a 400 x 400 window the ratios are 2 and 1, so the width decides: step 1
// gives 200 pixels, step 2 gives 400 and step 3 gives 800, so the result is 2. The test on the
// client size also guards the divisions below.
int CPreview::FitStep(int imageWidth, int imageHeight, int clientWidth, int clientHeight) {
    if (clientWidth <= 0 || clientHeight <= 0)
        return 0;
    int u = 1;
    if (imageHeight / clientHeight < imageWidth / clientWidth) {
        while (u <= kMaxStep + 1 && (static_cast<long long>(imageWidth) << u) / 8 <= clientWidth)
            ++u;
    } else {
        while (u <= kMaxStep + 1 && (static_cast<long long>(imageHeight) << u) / 8 <= clientHeight)
            ++u;
    }
    // The loop stops one past the last step that fits, hence the subtraction. It can run up to 6
    // for a tiny or empty image, which the upper limit brings back to 4.
    return std::min(std::max(u - 1, 0), kMaxStep);
}

// Image pixels per screen pixel, the inverse of the zoom: 8.0 at step 0, 1.0 at step 3 and 0.5 at
// step 4.
float CPreview::GetScale() const {
    return static_cast<float>(2048 >> m_nStep) / 256.0f;
}

int CPreview::ClientWidth() const {
    RECT r{};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &r);
    return r.right - r.left;
}

int CPreview::ClientHeight() const {
    RECT r{};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &r);
    return r.bottom - r.top;
}

void CPreview::DeleteDisplay() {
    if (m_hDisplay != nullptr)
        ::DeleteObject(m_hDisplay);
    m_hDisplay = nullptr;
}

void CPreview::DeletePalette() {
    if (m_hPalette != nullptr)
        ::DeleteObject(m_hPalette);
    m_hPalette = nullptr;
}

// Returns the palette that was selected before, or null if there was nothing to select. A caller
// that gets one must select it back, because m_hPalette cannot be deleted properly while a device
// context still holds it.
HPALETTE CPreview::SelectAndRealize(HDC dc) const {
    if (dc == nullptr || m_hPalette == nullptr)
        return nullptr;
    HPALETTE old = ::SelectPalette(dc, m_hPalette, FALSE);
    ::RealizePalette(dc);
    return old;
}

// Reversing the bits spreads the levels evenly however few are used. CreateCubePalette passes j -
// 1, so j = 0 wraps to 255 and gives level 0, j = 1 gives 255, and j = 2, 3, 4 give 128, 64, 192:
// both ends come first, then the gaps are halved.
BYTE CPreview::CubeLevel(BYTE step) {
    if (step == 255)
        return 0;
    if (step == 0)
        return 255;
    BYTE reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (step & (1u << bit))
            reversed = static_cast<BYTE>(reversed | (0x80u >> bit));
    }
    return reversed;
}

HPALETTE CPreview::CreateCubePalette(HDC hdc) {
    // The cap keeps the number of entries well inside the WORD that makePalette stores it in; at
    // 32768 the side comes out as 31, which makes 29791 entries.
    const int size = std::min(::GetDeviceCaps(hdc, SIZEPALETTE), kMaxCubePalette);
    if (size < 8)
        return nullptr;
    int b = 1; // the largest side whose cube is below the palette size
    // The comparison is strict, so a cube of exactly the palette size is not taken. With 256
    // entries the side is 6, since 216 is below 256 and 343 is not.
    while ((b + 1) * (b + 1) * (b + 1) < size)
        ++b;
    auto level = [](int j) { return CubeLevel(static_cast<BYTE>(j - 1)); };
    std::vector<PALETTEENTRY> entries(static_cast<size_t>(b) * b * b);
    for (size_t i = 0; i < entries.size(); ++i) {
        const int n = static_cast<int>(i);
        // The index is read as a three-digit number in base b, with green as the highest digit,
        // then red, then blue. For b = 6, entry 44 is 1, 1, 2 and becomes green 255, red 255, blue
        // 128.
        entries[i] = PALETTEENTRY{level((n / b) % b), level(n / (b * b)), level(n % b), 0};
    }
    return makePalette(entries);
}

// Returns the view to its empty state and frees the DIB, which this class owns from the moment
// ShowImage receives it. The bitmap and palette can be built again from an image, but the DIB
// handle is invalid after this.
void CPreview::Reset() {
    DeleteDisplay();
    DeletePalette();
    if (m_hDib != nullptr)
        ::GlobalFree(m_hDib);
    m_hDib = nullptr;
    m_bDragging = false;
    m_bTracking = false;
    m_nScrollX = m_nScrollY = 0;
    m_nWidth = m_nHeight = 0;
    m_nStep = 3;
    m_nWheelRest = 0;
    m_Tracker.m_rect = RECT{0, 0, 0, 0};
    if (m_hWnd) {
        // Nothing is left to scroll: the bars of the last zoom go with the image.
        ClearScrollBars();
        Invalidate();
    }
}

void CPreview::ClearScrollBars() {
    for (int bar : {SB_HORZ, SB_VERT}) {
        // With an empty range and no page Windows hides the bar, which gives its strip back to the
        // client area.
        SCROLLINFO empty{sizeof empty, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
        SetScrollInfo(bar, &empty, TRUE);
    }
}

// Replaces the screen bitmap and takes over the image size. Bits and table are only read during
// the call. With a width or height of zero the old bitmap is already gone, but the stored size
// stays as it was.
void CPreview::BuildDisplayBitmap(const unsigned char* bits, const BITMAPINFOHEADER& header,
                                  const unsigned char* table) {
    DeleteDisplay();
    const int width = header.biWidth;
    const int height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (width <= 0 || height <= 0)
        return;
    const unsigned rowBytes = DibRowBytes(header);
    const unsigned colours = table != nullptr ? DibColourCount(header) : 0;
    // The prescan image keeps its rows top-down in memory and 24-bit pixels in red, green, blue
    // order, as the server sends them; the screen bitmap wants top-down rows of blue, green, red,
    // reserved. (Copying the rows from the last to the first through a bottom-up bitmap, and
    // exchanging the first and third byte, comes to the same.)
    std::vector<unsigned char> screen(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = bits + static_cast<size_t>(y) * rowBytes;
        unsigned char* out = &screen[static_cast<size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x, out += 4) {
            unsigned char b = 0, g = 0, r = 0;
            if (header.biBitCount == 24) {
                r = row[3 * x];
                g = row[3 * x + 1];
                b = row[3 * x + 2];
            } else {
                // Below 24 bits the leftmost pixel sits in the highest bits of a byte: at 4 bits
                // pixel 0 is the upper half and pixel 1 the lower, at 1 bit pixel 0 is bit 7.
                unsigned index = 0;
                if (header.biBitCount == 8)
                    index = row[x];
                else if (header.biBitCount == 4)
                    index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
                else if (header.biBitCount == 1)
                    index = (row[x / 8] >> (7 - x % 8)) & 1;
                // An index beyond the colour table, or an image without one, leaves the pixel
                // black instead of reading past the table.
                if (index < colours) {
                    b = table[4 * index];
                    g = table[4 * index + 1];
                    r = table[4 * index + 2];
                }
            }
            out[0] = b;
            out[1] = g;
            out[2] = r;
            out[3] = 0;
        }
    }
    m_hDisplay = ::CreateBitmap(width, height, 1, 32, screen.data());
    m_nWidth = width;
    m_nHeight = height;
}

void CPreview::ShowImage(HGLOBAL dib) {
    // Runs before the new handle is stored, as it frees the one held so far; passing the handle
    // that is already held would therefore lock freed memory. It also hides the scroll bars, so
    // that FitStep below measures the whole window.
    Reset();
    m_hDib = dib;
    if (dib == nullptr)
        return;
    const auto* packed = static_cast<const unsigned char*>(::GlobalLock(dib));
    // The handle stays stored even when it cannot be locked, so the next Reset still frees it.
    if (packed == nullptr)
        return;
    BITMAPINFOHEADER header;
    std::memcpy(&header, packed, sizeof header);
    // The palette: the image's own colours below 24 bits a pixel; for 24 bits a colour cube, on a
    // display that has a palette.
    HDC dc = m_hWnd != nullptr ? ::GetDC(m_hWnd) : nullptr;
    const unsigned colours = DibColourCount(header);
    if (header.biBitCount < 24) {
        const unsigned char* table = packed + header.biSize;
        std::vector<PALETTEENTRY> entries(colours);
        // DIB colour entries are stored as blue, green, red, while PALETTEENTRY starts with red,
        // hence the crossed indices.
        for (unsigned i = 0; i < colours; ++i)
            entries[i] = PALETTEENTRY{table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
        m_hPalette = makePalette(entries);
    } else if (dc != nullptr && (::GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0) {
        m_hPalette = CreateCubePalette(dc);
    }
    if (dc != nullptr) {
        if (HPALETTE old = SelectAndRealize(dc))
            ::SelectPalette(dc, old, FALSE);
        ::ReleaseDC(m_hWnd, dc);
    }
    BuildDisplayBitmap(packed + header.biSize + colours * 4, header, packed + header.biSize);
    ::GlobalUnlock(dib);
    m_nScrollX = m_nScrollY = 0;
    SetZoom(static_cast<unsigned>(FitStep(m_nWidth, m_nHeight, ClientWidth(), ClientHeight())), 0, 0);
}

// Swaps the pixels shown while keeping the zoom step, the palette and the DIB of ShowImage. The
// caller keeps ownership of the bits. The header must be followed directly by its colour table,
// because the table is found from the header's address.
void CPreview::SetImage(const void* bits, const BITMAPINFOHEADER* header) {
    if (bits == nullptr || header == nullptr)
        return;
    if (m_hWnd != nullptr) {
        HDC dc = ::GetDC(m_hWnd);
        if (HPALETTE old = SelectAndRealize(dc))
            ::SelectPalette(dc, old, FALSE);
        ::ReleaseDC(m_hWnd, dc);
    }
    // The header lies in its DIB, the colour table after it.
    BuildDisplayBitmap(static_cast<const unsigned char*>(bits), *header,
                       reinterpret_cast<const unsigned char*>(header) + header->biSize);
    if (m_hWnd)
        Invalidate(FALSE);
    // Step and point are unchanged, so the position stays; the call is there to fit the scroll
    // range and the position to the size of the new image.
    SetZoom(static_cast<unsigned>(m_nStep), 0, 0);
}

BOOL CPreview::CreatePreview(const RECT& rect, CWnd* parent, UINT id) {
    // The window class has no background brush, so Windows does not clear the window and OnPaint
    // has to cover all of the client area itself.
    return CreateEx(0, AfxRegisterWndClass(0), "",
                    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL, rect, parent, id);
}

int CPreview::OnCreate(LPCREATESTRUCT create) {
    if (CWnd::OnCreate(create) == -1)
        return -1;
    EnableWindow(TRUE);
    EnableScrollBarCtrl(SB_BOTH, TRUE);
    ClearScrollBars();
    return 0;
}

// Sets the step, and through it the scroll bars, the position and the frame. The step is unsigned,
// so a negative number passed in turns into a huge one and ends at the largest step. From step 2
// to 3 with scroll 100 and x = 40, image point 100 + 80 = 180 lies under the mouse; the new scroll
// is 180 - 40 = 140, which puts 180 there again.
void CPreview::SetZoom(unsigned step, int x, int y) {
    const int old = m_nStep;
    m_nStep = step < 5 ? static_cast<int>(step) : kMaxStep;
    // The image point under (x, y) stays where it is.
    const int newX = m_nScrollX + ((x * 8) >> old) - ((x * 8) >> m_nStep);
    const int newY = m_nScrollY + ((y * 8) >> old) - ((y * 8) >> m_nStep);
    if (m_hWnd) {
        // The bars span the scaled image, a page being the window; a bar that is not needed goes.
        // A bar that comes takes room from the other axis, so each page is set again to the window
        // as it is then: the bar reaches the end the view reaches.
        for (UINT mask : {SIF_RANGE | SIF_PAGE | SIF_POS, SIF_PAGE}) {
            for (int bar : {SB_HORZ, SB_VERT}) {
                const bool horizontal = bar == SB_HORZ;
                SCROLLINFO info{};
                info.cbSize = sizeof info;
                info.fMask = mask;
                info.nMax = ToClient(horizontal ? m_nWidth : m_nHeight, m_nStep);
                info.nPage = static_cast<UINT>(horizontal ? ClientWidth() : ClientHeight());
                SetScrollInfo(bar, &info, TRUE);
            }
        }
        Invalidate(FALSE);
    }
    // Must follow the bar setup, since ScrollTo reads its limits from the bars. The first pass
    // above has set the bar positions to 0, and this call puts them right.
    ScrollTo(newX, newY, false);
    // ScrollTo shifts the frame but does not rescale it, so the main dialog is called last, when
    // step and position are final.
    if (m_pMainDlg != nullptr)
        m_pMainDlg->PushAreaToPreview();
}

// Takes image pixels and clamps them, so callers may pass any target, even the integer limits. At
// step 3, an image 1000 wide in a window 400 wide has its last position at 600, so a target of 700
// becomes 600. With noScroll the pixels are not moved, but bars, frame and rulers are still
// updated.
void CPreview::ScrollTo(int x, int y, bool noScroll) {
    // The scroll range of each axis is the scroll bar's (the scaled image); the last position
    // leaves one client extent of it in view.
    auto clamp = [this](int bar, int target, int imageLength, int clientLength) {
        int minimum = 0, maximum = ToClient(imageLength, m_nStep);
        if (m_hWnd)
            GetScrollRange(bar, &minimum, &maximum);
        // An image smaller than the window would give a negative end; taking the larger value
        // keeps the limits in order, as std::clamp requires.
        const int last = std::max(minimum, maximum - clientLength);
        return std::clamp(target, ToImage(minimum, m_nStep), ToImage(last, m_nStep));
    };
    const int newX = clamp(SB_HORZ, x, m_nWidth, ClientWidth());
    const int newY = clamp(SB_VERT, y, m_nHeight, ClientHeight());
    // Old minus new: scrolling right gives a negative dx, which moves the contents and the frame
    // to the left.
    const int dx = ToClient(m_nScrollX - newX, m_nStep), dy = ToClient(m_nScrollY - newY, m_nStep);
    if (m_hWnd) {
        SetScrollPos(SB_HORZ, ToClient(newX, m_nStep), TRUE);
        SetScrollPos(SB_VERT, ToClient(newY, m_nStep), TRUE);
        if (!noScroll && (dx != 0 || dy != 0))
            ScrollWindow(dx, dy);
    }
    if (!m_Tracker.IsEmpty())
        offsetRect(&m_Tracker.m_rect, dx, dy);
    m_nScrollX = newX;
    m_nScrollY = newY;
    if (m_pMainDlg != nullptr)
        m_pMainDlg->InvalidateRulers();
    if (m_hWnd)
        Invalidate(FALSE);
}

void CPreview::ShowToolCursor(int id) {
    ::SetCursor(::LoadCursorA(CSourceStrings::Module(), MAKEINTRESOURCEA(static_cast<WORD>(id))));
}

// TRUE is returned on every path, which stops Windows from setting a cursor of its own afterwards.
BOOL CPreview::OnSetCursor(CWnd*, UINT hitTest, UINT) {
    POINT point{};
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    RECT client{};
    GetClientRect(&client);
    const bool inClient = hitTest == HTCLIENT && point.x >= 0 && point.y >= 0 && point.x < client.right &&
                          point.y < client.bottom;
    if (m_hDisplay == nullptr || !inClient || m_pMainDlg == nullptr) {
        ::SetCursor(::LoadCursorA(nullptr, MAKEINTRESOURCEA(OCR_NORMAL)));
        return TRUE;
    }
    switch (const int tool = m_pMainDlg->Tool()) {
    case CMainDlg::kZoomIn:
        // At the largest step the lens can zoom in no further.
        ShowToolCursor(m_nStep == kMaxStep ? IDCUR_ZOOM_LIMIT : IDCUR_ZOOM_IN);
        break;
    case CMainDlg::kZoomOut:
        ShowToolCursor(m_nStep == 0 ? IDCUR_ZOOM_LIMIT : IDCUR_ZOOM_OUT);
        break;
    case CMainDlg::kHand:
        ShowToolCursor(m_bDragging ? IDCUR_HAND_DRAG : IDCUR_HAND);
        break;
    case CMainDlg::kArrow: {
        // Over a resize handle the arrow; drawing a new frame (inside, outside, none yet) the cross.
        const int hit = m_Tracker.HitTest(point);
        const bool handle = hit >= CScrollTracker::kTopLeft && hit <= CScrollTracker::kLeft;
        ::SetCursor(::LoadCursorA(nullptr, MAKEINTRESOURCEA(handle ? OCR_NORMAL : OCR_CROSS)));
        break;
    }
    default:
        // For any other tool the tool number itself serves as the resource id of its cursor.
        ShowToolCursor(tool);
        break;
    }
    return TRUE;
}

void CPreview::OnHScroll(UINT code, UINT pos, CScrollBar*) {
    ScrollBy(SB_HORZ, code, pos);
}

void CPreview::OnVScroll(UINT code, UINT pos, CScrollBar*) {
    ScrollBy(SB_VERT, code, pos);
}

void CPreview::ScrollBy(int bar, UINT code, UINT pos) {
    const bool horizontal = bar == SB_HORZ;
    const int current = horizontal ? m_nScrollX : m_nScrollY;
    const int page = ToImage(horizontal ? ClientWidth() : ClientHeight(), m_nStep);
    int target = current;
    switch (code) {
    case SB_LINEUP:
        target = current - kLineImagePixels;
        break;
    case SB_LINEDOWN:
        target = current + kLineImagePixels;
        break;
    case SB_PAGEUP:
        target = current - page;
        break;
    case SB_PAGEDOWN:
        target = current + page;
        break;
    case SB_TOP:
        // ScrollTo clamps before it does arithmetic on the target, so the extreme values here and
        // below cannot overflow.
        target = std::numeric_limits<int>::min();
        break;
    case SB_BOTTOM:
        target = std::numeric_limits<int>::max();
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        target = ToImage(static_cast<int>(pos), m_nStep);
        break;
    default: // SB_ENDSCROLL
        return;
    }
    // ScrollTo keeps the target inside the range.
    ScrollTo(horizontal ? target : m_nScrollX, horizontal ? m_nScrollY : target, false);
}

LRESULT CPreview::OnMouseWheel(WPARAM wParam, LPARAM) {
    if (m_hDisplay == nullptr)
        return 0;
    // A finer wheel adds up until it makes a notch.
    m_nWheelRest += static_cast<short>(HIWORD(wParam));
    // The division cuts towards zero, so the rest keeps its sign in both directions. Three
    // movements of 50 add up to 150: one notch is scrolled and 30 is left for the next message.
    const int notches = m_nWheelRest / kWheelNotch;
    m_nWheelRest -= notches * kWheelNotch;
    const int bar = (LOWORD(wParam) & kShiftHeld) != 0 ? SB_HORZ : SB_VERT;
    // Turning the wheel away from the user (a positive movement) goes up, or left.
    for (int i = 0; i < kWheelLines * std::abs(notches); ++i)
        ScrollBy(bar, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return 0;
}

// Limits the edges that belong to the given handle to the image, stores the frame and reports it.
// The numbers must match the CScrollTracker constants: 0 to 3 are the corners clockwise from the
// top left, 4 to 7 the sides clockwise from the top. The caller's rectangle is changed too, and
// OnLButtonDown relies on that.
void CPreview::AdjustFrame(int hit, RECT* rect) {
    const bool left = hit == 0 || hit == 3 || hit == 7, right = hit == 1 || hit == 2 || hit == 5;
    const bool top = hit == 0 || hit == 1 || hit == 4, bottom = hit == 2 || hit == 3 || hit == 6;
    // These are the image's edges in client pixels. At step 3, with scroll 100 and a width of
    // 1000, they lie at -100 and 900.
    const int minX = -ToClient(m_nScrollX, m_nStep), maxX = ToClient(m_nWidth - m_nScrollX, m_nStep);
    const int minY = -ToClient(m_nScrollY, m_nStep), maxY = ToClient(m_nHeight - m_nScrollY, m_nStep);
    auto edge = [this](LONG& v, int lo, int hi) {
        v = std::clamp<LONG>(v, lo, hi);
        if (m_nStep == kMaxStep)
            v = ((1 + v) / 2) * 2; // two screen pixels an image pixel: stay on whole pixels
    };
    if (left)
        edge(rect->left, minX, maxX);
    if (right)
        edge(rect->right, minX, maxX);
    if (top)
        edge(rect->top, minY, maxY);
    if (bottom)
        edge(rect->bottom, minY, maxY);
    m_Tracker.m_rect = *rect;
    FrameToArea();
}

void CPreview::FrameToArea() {
    if (m_pMainDlg == nullptr)
        return;
    // A copy is put in order, not the tracker's own frame: while the mouse is dragged past the
    // fixed corner the frame has to stay reversed, until EndTracking normalizes it.
    RECT r = m_Tracker.m_rect;
    const int ox = ToClient(m_nScrollX, m_nStep), oy = ToClient(m_nScrollY, m_nStep);
    offsetRect(&r, ox, oy);
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    const int dpi = m_pMainDlg->GetResolution();
    auto image = [this, dpi](LONG v) {
        return ScalePixel(static_cast<unsigned>(std::max(0, ToImage(static_cast<int>(v), m_nStep))), dpi,
                          dpi);
    };
    m_pMainDlg->m_nAreaLeft = image(r.left);
    m_pMainDlg->m_nAreaTop = image(r.top);
    // The size is the difference of the two converted edges, so left plus width equals the
    // converted right edge without a rounding gap.
    m_pMainDlg->m_nAreaWidth = image(r.right) - image(r.left);
    m_pMainDlg->m_nAreaHeight = image(r.bottom) - image(r.top);
    m_pMainDlg->ShowAreaInUnit();
}

// Moves the frame to an image row and keeps its height, so the bottom may pass the image's end.
// SetFrameHeight cuts it off there, measured from the current top, so a caller that sets both sets
// the top first.
void CPreview::SetFrameTop(int y) {
    y = std::clamp(y, 0, m_nHeight);
    RECT& r = m_Tracker.m_rect;
    const LONG top = ToClient(y - m_nScrollY, m_nStep);
    // The bottom moves by the same distance, which has to be worked out before the top is
    // overwritten.
    r.bottom += top - r.top;
    r.top = top;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CPreview::SetFrameLeft(int x) {
    x = std::clamp(x, 0, m_nWidth);
    RECT& r = m_Tracker.m_rect;
    const LONG left = ToClient(x - m_nScrollX, m_nStep);
    r.right += left - r.left;
    r.left = left;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CPreview::SetFrameHeight(int h) {
    RECT& r = m_Tracker.m_rect;
    r.top = std::min(r.top, r.bottom);
    r.bottom = std::max<LONG>(
        r.top, std::min<LONG>(r.top + ToClient(h, m_nStep), ToClient(m_nHeight - m_nScrollY, m_nStep)));
    if (m_hWnd)
        Invalidate(FALSE);
}

void CPreview::SetFrameWidth(int w) {
    RECT& r = m_Tracker.m_rect;
    r.left = std::min(r.left, r.right);
    r.right = std::max<LONG>(
        r.left, std::min<LONG>(r.left + ToClient(w, m_nStep), ToClient(m_nWidth - m_nScrollX, m_nStep)));
    if (m_hWnd)
        Invalidate(FALSE);
}

void CPreview::OnPaint() {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    HBRUSH face = ::GetSysColorBrush(COLOR_BTNFACE);
    // The image's palette, and a halftone stretch: a reduced image shows the mean of the pixels
    // each screen pixel covers rather than every eighth line.
    HPALETTE oldPalette = SelectAndRealize(dc);
    ::SetStretchBltMode(dc, HALFTONE);
    ::SetBrushOrgEx(dc, 0, 0, nullptr);
    if (m_hDisplay != nullptr) {
        // Only the image pixels in view are drawn. The target size is derived from this source
        // size, not from the window, so the scale stays exact at the image's end.
        const int sw = std::min(ToImage(client.right, m_nStep), m_nWidth - m_nScrollX);
        const int sh = std::min(ToImage(client.bottom, m_nStep), m_nHeight - m_nScrollY);
        const int dw = ToClient(sw, m_nStep), dh = ToClient(sh, m_nStep);
        HDC memory = ::CreateCompatibleDC(dc);
        // The former bitmap is selected back after drawing; DeleteObject fails on a bitmap that is
        // still selected in a device context.
        HGDIOBJ old = ::SelectObject(memory, m_hDisplay);
        ::StretchBlt(dc, 0, 0, dw, dh, memory, std::max(m_nScrollX, 0), std::max(m_nScrollY, 0), sw, sh,
                     SRCCOPY);
        ::SelectObject(memory, old);
        ::DeleteDC(memory);
        // The strip on the right has the full height and the one below ends at dw, so together
        // they cover what the image leaves without overlapping it.
        RECT right{dw, 0, client.right, client.bottom}, below{0, dh, dw, client.bottom};
        ::FillRect(dc, &right, face);
        ::FillRect(dc, &below, face);
    } else {
        ::FillRect(dc, &client, face);
    }
    m_Tracker.Draw(dc);
    if (oldPalette != nullptr)
        ::SelectPalette(dc, oldPalette, FALSE);
    ::EndPaint(m_hWnd, &paint);
}

// Only the drawing objects go with the window. The DIB stays until Reset, which the destructor
// calls.
void CPreview::OnDestroy() {
    m_bDragging = false;
    m_bTracking = false;
    DeleteDisplay();
    DeletePalette();
    CWnd::OnDestroy();
}

void CPreview::OnLButtonDown(UINT flags, CPoint point) {
    const bool onImage = m_hDisplay != nullptr && ToImage(point.x, m_nStep) + m_nScrollX <= m_nWidth &&
                         ToImage(point.y, m_nStep) + m_nScrollY <= m_nHeight;
    // The handles lie outside the frame, so those of a frame at the image's edge lie off the image.
    const int hit = m_Tracker.HitTest(point);
    const bool onHandle = m_hDisplay != nullptr && m_pMainDlg != nullptr &&
                          m_pMainDlg->Tool() == CMainDlg::kArrow && hit >= CScrollTracker::kTopLeft &&
                          hit <= CScrollTracker::kLeft;
    if (!(onImage || onHandle) || m_pMainDlg == nullptr) {
        Default();
        return;
    }
    switch (m_pMainDlg->Tool()) {
    case CMainDlg::kZoomIn:
    case CMainDlg::kZoomOut: {
        // Ctrl turns the zoom-in tool into zoom-out; the zoom-out tool goes out with or without
        // it.
        const bool ctrl = (flags & MK_CONTROL) != 0 || m_pMainDlg->Tool() == CMainDlg::kZoomOut;
        if (!ctrl && m_nStep < kMaxStep)
            SetZoom(static_cast<unsigned>(m_nStep + 1), point.x, point.y);
        else if (ctrl && m_nStep > 0)
            SetZoom(static_cast<unsigned>(m_nStep - 1), point.x, point.y);
        break;
    }
    case CMainDlg::kHand:
        m_bDragging = true;
        m_Anchor = point;
        SetCapture();
        ShowToolCursor(IDCUR_HAND_DRAG);
        break;
    case CMainDlg::kArrow: {
        // On a resize handle the frame follows the mouse by that handle; anywhere else a new frame
        // starts at the point and its bottom-right corner follows the mouse, until the button is
        // released.
        m_bTracking = true;
        m_TrackStart = point;
        if (hit >= CScrollTracker::kTopLeft && hit <= CScrollTracker::kLeft) {
            m_Tracker.Normalize();
            m_nTrackHit = hit;
            m_TrackFrom = m_Tracker.m_rect;
        } else {
            m_nTrackHit = CScrollTracker::kBottomRight;
            // The corner that stays is the one AdjustFrame kept on the image (and on an even
            // pixel at 200 %).
            RECT r{point.x, point.y, point.x, point.y};
            AdjustFrame(CScrollTracker::kTopLeft, &r);
            // AdjustFrame has placed only the left and top edges, while right and bottom still
            // hold the raw mouse point. OnMouseMove adds the mouse distance to them.
            m_TrackFrom = r;
        }
        if (m_hWnd)
            Invalidate(FALSE);
        SetCapture();
        break;
    }
    default:
        Default();
    }
}

void CPreview::OnMouseMove(UINT, CPoint point) {
    if (m_bDragging) {
        const int dx = m_Anchor.x - point.x, dy = m_Anchor.y - point.y;
        m_Anchor = point;
        int x = m_nScrollX, y = m_nScrollY;
        // An axis moves only if the scaled image is wider than the window. Otherwise the upper
        // limit below could fall under 0, and std::clamp is undefined for reversed limits.
        if (ToClient(m_nWidth, m_nStep) > ClientWidth())
            x = std::clamp(m_nScrollX + dx, 0, m_nWidth - ToImage(ClientWidth(), m_nStep));
        if (ToClient(m_nHeight, m_nStep) > ClientHeight())
            y = std::clamp(m_nScrollY + dy, 0, m_nHeight - ToImage(ClientHeight(), m_nStep));
        ScrollTo(x, y, false);
    } else if (m_bTracking) {
        // The edges of the handle held move with the mouse, the others stay.
        const int hit = m_nTrackHit, dx = point.x - m_TrackStart.x, dy = point.y - m_TrackStart.y;
        // Each move starts again from the frame at the button press and adds the whole distance,
        // so nothing is lost at the image's edge. If a right edge of 300 is dragged by 700 and
        // stops at 900, coming back to a distance of 400 puts it at 700.
        RECT r = m_TrackFrom;
        if (hit == CScrollTracker::kTopLeft || hit == CScrollTracker::kBottomLeft ||
            hit == CScrollTracker::kLeft)
            r.left += dx;
        if (hit == CScrollTracker::kTopRight || hit == CScrollTracker::kBottomRight ||
            hit == CScrollTracker::kRight)
            r.right += dx;
        if (hit == CScrollTracker::kTopLeft || hit == CScrollTracker::kTopRight ||
            hit == CScrollTracker::kTop)
            r.top += dy;
        if (hit == CScrollTracker::kBottomRight || hit == CScrollTracker::kBottomLeft ||
            hit == CScrollTracker::kBottom)
            r.bottom += dy;
        AdjustFrame(hit, &r);
        if (m_hWnd)
            Invalidate(FALSE);
    }
}

void CPreview::EndDrag(bool releaseCapture) {
    if (!m_bDragging)
        return;
    // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once, and
    // the nested EndDrag call must find nothing left to do.
    m_bDragging = false;
    ShowToolCursor(IDCUR_HAND);
    if (releaseCapture)
        ::ReleaseCapture();
}

void CPreview::EndTracking() {
    if (!m_bTracking)
        return;
    m_bTracking = false;
    m_Tracker.Normalize();
    if (m_hWnd)
        Invalidate(FALSE);
}

void CPreview::OnLButtonUp(UINT, CPoint) {
    if (m_bDragging) {
        EndDrag(true);
    } else if (m_bTracking) {
        // Comes before ReleaseCapture for the same reason as in EndDrag, so the nested
        // OnCaptureChanged returns without effect.
        EndTracking();
        ::ReleaseCapture();
    } else {
        Default();
    }
}

void CPreview::OnCaptureChanged(CWnd*) {
    // The capture has gone to another window already: nothing to release.
    EndDrag(false);
    // Losing the capture ends the drawing but keeps the frame as last drawn; it is not set back to
    // where it started.
    EndTracking();
}
