// Pictures of windows: each window is drawn at its place over its parent, children after their
// parent and in Z order (the topmost first, so that siblings made later paint over it), into one
// memory bitmap.

#include "platform/ui/WindowPicture.h"

#include "platform/ui/GdiReads_internal.h"
#include "platform/ui/Mnemonics_internal.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"
#include "platform/base/CodePage.h"

#include <png.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sdui {
namespace {

const COLORREF kFace = RGB(240, 240, 240);
const COLORREF kPressed = RGB(214, 214, 214);
const COLORREF kShadow = RGB(160, 160, 160);
const COLORREF kDark = RGB(64, 64, 64);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kText = RGB(0, 0, 0);
const COLORREF kGreyText = RGB(109, 109, 109);
const COLORREF kCaption = RGB(0, 84, 153);
const COLORREF kTrough = RGB(230, 230, 230);
const COLORREF kSelection = RGB(0, 120, 215);

/// What a window shows: the picture is drawn from this alone, so that what changes it marks the
/// window for the display (see ShownState).
using Snapshot = ShownState;

bool snapshot(HWND hwnd, Snapshot* out) {
    {
        std::lock_guard<std::recursive_mutex> lock(WindowSystem::get().mutex());
        std::shared_ptr<Window> w = WindowSystem::get().find(hwnd);
        if (!w)
            return false;
        *out = shownState(*w);
    }
    askShownColours(out, /*otherThreads=*/true);
    return true;
}

bool classIs(const Snapshot& s, const char* name) {
    return strcasecmp(s.className.c_str(), name) == 0;
}

/// Whether the focus frame is drawn: the window has the focus and its keyboard cues are shown.
bool showsFocusFrame(const Snapshot& s) {
    return s.focused && (s.uiState & UISF_HIDEFOCUS) == 0;
}

/// How a label's "&" marks are drawn: the mnemonic underlined unless the cues are hidden.
UINT mnemonicFormat(const Snapshot& s) {
    return (s.uiState & UISF_HIDEACCEL) ? DT_HIDEPREFIX : 0;
}

class Painter {
public:
    explicit Painter(HDC dc) : dc_(dc) {}
    HDC dc() const { return dc_; }

    void fill(RECT r, COLORREF color) {
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc_, &r, brush);
        DeleteObject(brush);
    }
    void frame(RECT r, COLORREF color) {
        HBRUSH brush = CreateSolidBrush(color);
        FrameRect(dc_, &r, brush);
        DeleteObject(brush);
    }
    /// Draws the following texts in `font` (null: the default GUI font).
    void useFont(HFONT font) {
        SelectObject(dc_, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    }
    void text(RECT r, const std::string& text, COLORREF color, UINT format) {
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, color);
        DrawTextA(dc_, text.c_str(), static_cast<int>(text.size()), &r, format);
    }
    /// A dotted frame (every other pixel), as the focus is marked.
    void dotted(RECT r, COLORREF color) {
        for (LONG x = r.left; x < r.right; ++x) {
            if ((x - r.left) % 2 == 0) {
                SetPixel(dc_, x, r.top, color);
                SetPixel(dc_, x, r.bottom - 1, color);
            }
        }
        for (LONG y = r.top; y < r.bottom; ++y) {
            if ((y - r.top) % 2 == 0) {
                SetPixel(dc_, r.left, y, color);
                SetPixel(dc_, r.right - 1, y, color);
            }
        }
    }
    /// The width of a text in the font in use.
    LONG width(const std::string& text) {
        SIZE extent{};
        GetTextExtentPoint32A(dc_, text.c_str(), static_cast<int>(text.size()), &extent);
        return extent.cx;
    }
    /// A filled disc centred at (cx, cy), drawn row by row.
    void disc(double cx, double cy, double radius, COLORREF color) {
        if (radius <= 0)
            return;
        for (LONG y = static_cast<LONG>(cy - radius); y <= static_cast<LONG>(cy + radius); ++y) {
            const double dy = y + 0.5 - cy;
            if (dy * dy > radius * radius)
                continue;
            const double dx = std::sqrt(radius * radius - dy * dy);
            const LONG left = static_cast<LONG>(std::lround(cx - dx));
            const LONG right = static_cast<LONG>(std::lround(cx + dx));
            if (right > left)
                fill(RECT{left, y, right, y + 1}, color);
        }
    }
    /// The size of a text in the font in use.
    SIZE extent(const std::string& text) {
        SIZE size{};
        GetTextExtentPoint32A(dc_, text.c_str(), static_cast<int>(text.size()), &size);
        return size;
    }
    /// Copies the window's own surface (its client area) to `at`.
    void copySurface(HWND hwnd, POINT at, SIZE size) {
        HDC source = GetDC(hwnd);
        if (source == nullptr)
            return;
        BitBlt(dc_, at.x, at.y, size.cx, size.cy, source, 0, 0, SRCCOPY);
        ReleaseDC(hwnd, source);
    }

private:
    HDC dc_;
};

std::string itemText(const ControlState& c, int index) {
    return index >= 0 && static_cast<size_t>(index) < c.items.size()
               ? c.items[static_cast<size_t>(index)].text
               : std::string();
}

/// The focus of a single-line edit: the selection in white on the selection colour, or the caret
/// (a line as tall as the text) in its visible phase. The text starts 3 pixels in, as drawn, less
/// the scroll.
void drawEditFocus(Painter& p, const Snapshot& s, RECT r) {
    if (!s.focused || (s.style & ES_MULTILINE))
        return;
    const EditLayout layout = editLayout(s.hwnd);
    auto xOf = [&](int byte) {
        const auto at = std::lower_bound(layout.bytes.begin(), layout.bytes.end(), byte);
        const size_t i = static_cast<size_t>(at - layout.bytes.begin());
        const int offset = i < layout.xs.size() ? layout.xs[i] : (layout.xs.empty() ? 0 : layout.xs.back());
        return static_cast<LONG>(r.left + kEditTextLeft + offset - layout.scroll); // the caller clips
    };
    const int n = static_cast<int>(s.text.size());
    const int a = std::clamp(std::min(s.control.selStart, s.control.selEnd), 0, n);
    const int b = std::clamp(std::max(s.control.selStart, s.control.selEnd), 0, n);
    const LONG top = r.top + 3;
    const LONG bottom = std::max<LONG>(top + 1, r.bottom - 3);
    if (a != b) {
        p.fill(RECT{xOf(a), top, xOf(b), bottom}, kSelection);
        const std::string piece = s.control.passwordChar != 0
                                      ? std::string(SdUtf8Count(std::string_view(s.text).substr(
                                                        static_cast<size_t>(a), static_cast<size_t>(b - a))),
                                                    s.control.passwordChar)
                                      : s.text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
        p.text(RECT{xOf(a), r.top + 2, xOf(b), r.bottom}, piece, kWhite,
               DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    } else if (caretPhaseOn()) {
        const LONG x = xOf(s.control.selEnd);
        p.fill(RECT{x, top, x + 1, bottom}, kText);
    }
}

/// The lines of a multi-line edit its view shows, from its first line shown and scrolled
/// sideways, with the selection in white on the selection colour and the caret of a focused edit.
void drawMultiLineEdit(Painter& p, const Snapshot& s, RECT r, COLORREF ink) {
    const EditLines lines = editLines(s.hwnd);
    const RECT view{r.left + lines.left, r.top + 1,
                    std::min<LONG>(r.right - 1, r.left + lines.left + lines.viewWidth), r.bottom - 1};
    HRGN clip = CreateRectRgnIndirect(&view);
    SelectClipRgn(p.dc(), clip);
    const int n = static_cast<int>(s.text.size());
    const int a = std::clamp(std::min(s.control.selStart, s.control.selEnd), 0, n);
    const int b = std::clamp(std::max(s.control.selStart, s.control.selEnd), 0, n);
    const LONG left = r.left + lines.left - lines.scroll;
    auto xOf = [&](const EditLine& line, int byte) {
        const auto at = std::lower_bound(line.bytes.begin(), line.bytes.end(), byte);
        const size_t i = static_cast<size_t>(at - line.bytes.begin());
        return static_cast<LONG>(left + (i < line.xs.size() ? line.xs[i] : line.xs.back()));
    };
    const size_t caretLine = lines.lineOf(s.control.selEnd);
    // The whole lines the view holds and the part of the next one that shows below them.
    const size_t last =
        std::min(lines.lines.size(), static_cast<size_t>(lines.firstLine + lines.visibleLines + 1));
    for (size_t i = static_cast<size_t>(lines.firstLine); i < last; ++i) {
        const EditLine& line = lines.lines[i];
        const LONG top = r.top + lines.top +
                         static_cast<LONG>(i - static_cast<size_t>(lines.firstLine)) * lines.lineHeight;
        const RECT row{left, top, std::max<LONG>(view.right, xOf(line, line.end) + 1),
                       top + lines.lineHeight};
        const std::string text =
            s.text.substr(static_cast<size_t>(line.start), static_cast<size_t>(line.end - line.start));
        p.text(row, text, ink, DT_NOPREFIX | DT_LEFT | DT_SINGLELINE | DT_TOP);
        const int selA = std::max(a, line.start), selB = std::min(b, line.end);
        if (s.focused && selA < selB) {
            const RECT piece{xOf(line, selA), top, xOf(line, selB), top + lines.lineHeight};
            p.fill(piece, kSelection);
            p.text(piece, s.text.substr(static_cast<size_t>(selA), static_cast<size_t>(selB - selA)), kWhite,
                   DT_NOPREFIX | DT_LEFT | DT_SINGLELINE | DT_TOP);
        }
        if (s.focused && a == b && i == caretLine && caretPhaseOn()) {
            const LONG x = xOf(line, s.control.selEnd);
            p.fill(RECT{x, top, x + 1, top + lines.lineHeight}, kText);
        }
    }
    SelectClipRgn(p.dc(), nullptr);
    DeleteObject(clip);
}

void drawScrollBar(Painter& p, RECT r, bool horizontal, const ScrollBarState& b, bool enabled);

/// A pressed face: darker than the face, its top and left edges in shadow, the others lit.
void drawPressed(Painter& p, RECT r) {
    p.fill(r, kPressed);
    p.fill(RECT{r.left, r.top, r.right, r.top + 1}, kShadow);
    p.fill(RECT{r.left, r.top, r.left + 1, r.bottom}, kShadow);
    p.fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, kWhite);
    p.fill(RECT{r.right - 1, r.top, r.right, r.bottom}, kWhite);
}

/// A solid arrow head in the middle of `button`, pointing up (or right, when `horizontal`) for
/// `forward`, else down (left); as large as the button allows, no more than 4 pixels deep.
void drawArrow(Painter& p, RECT button, bool horizontal, bool forward, COLORREF ink) {
    const LONG across = horizontal ? button.bottom - button.top : button.right - button.left;
    const LONG along = horizontal ? button.right - button.left : button.bottom - button.top;
    const LONG depth = std::max<LONG>(1, std::min<LONG>((across - 4) / 4 + 1, (along - 4) / 2));
    const LONG cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    for (LONG i = 0; i < depth; ++i) {
        // Row i from the point: 2i + 1 pixels wide.
        const LONG at = forward ? -depth / 2 + i : depth - 1 - depth / 2 - i;
        if (horizontal)
            p.fill(RECT{cx - at, cy - i, cx - at + 1, cy + i + 1}, ink);
        else
            p.fill(RECT{cx - i, cy + at, cx + i + 1, cy + at + 1}, ink);
    }
}

/// The tick of a ticked check box in its square `mark`: a short stroke down to the right from the
/// left third, then a long one up to the top right, each three pixels tall, scaled to the square
/// (13 pixels as the system draws it).
void drawTick(Painter& p, RECT mark, COLORREF ink) {
    const LONG side = std::min(mark.right - mark.left, mark.bottom - mark.top);
    if (side < 7)
        return;
    // Column by column in a 13-pixel square: the top of the stroke's three pixels.
    static constexpr int kTops[] = {5, 6, 7, 6, 5, 4, 3};
    const LONG width = 7 * side / 13, left = mark.left + 3 * side / 13;
    for (LONG i = 0; i < width; ++i) {
        const LONG top = mark.top + kTops[i * 7 / width] * side / 13;
        p.fill(RECT{left + i, top, left + i + 1, top + 3 * side / 13}, ink);
    }
}

/// Draws a built-in control in `r`; false for windows that paint themselves.
bool drawBuiltIn(Painter& p, HWND hwnd, const Snapshot& s, RECT r) {
    const COLORREF ink = s.enabled ? kText : kGreyText;
    const std::string label = parseMnemonic(s.text).text;
    if (classIs(s, "Button")) {
        const DWORD type = s.style & BS_TYPEMASK;
        if (type == BS_OWNERDRAW)
            return false;
        if (type == BS_GROUPBOX) {
            RECT box{r.left, r.top + 6, r.right, r.bottom};
            p.frame(box, kShadow);
            // The title sits in a gap of the frame: its background is cleared first.
            if (!label.empty()) {
                const SIZE extent = p.extent(label);
                const LONG right = std::min<LONG>(r.right - 4, r.left + 8 + extent.cx + 2);
                p.fill(RECT{r.left + 6, r.top, right, r.top + std::max<LONG>(13, extent.cy)}, kFace);
                p.text(RECT{r.left + 8, r.top, right, r.top + std::max<LONG>(13, extent.cy)}, s.text, ink,
                       DT_LEFT | DT_SINGLELINE | mnemonicFormat(s));
            }
            return true;
        }
        const bool check =
            type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
        const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        if (check || radio) {
            const int side = std::min<int>(13, r.bottom - r.top);
            const int top = r.top + (r.bottom - r.top - side) / 2;
            RECT mark{r.left, top, r.left + side, top + side};
            if (radio) {
                // A round mark, with a dot when chosen.
                const double cx = mark.left + side / 2.0, cy = mark.top + side / 2.0;
                p.disc(cx, cy, side / 2.0, kDark);
                p.disc(cx, cy, side / 2.0 - 1, kWhite);
                if (s.control.check != BST_UNCHECKED)
                    p.disc(cx, cy, side / 2.0 - 3.5, ink);
            } else {
                p.fill(mark, kWhite);
                p.frame(mark, kDark);
                if (s.control.check == BST_CHECKED)
                    drawTick(p, mark, ink);
                else if (s.control.check == BST_INDETERMINATE) // neither: a grey square
                    p.fill(RECT{mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3}, kShadow);
            }
            p.text(RECT{r.left + side + 4, r.top, r.right, r.bottom}, s.text, ink,
                   DT_LEFT | DT_SINGLELINE | DT_VCENTER | mnemonicFormat(s));
            if (showsFocusFrame(s)) // the focus: a dotted frame around the label
                p.dotted(RECT{r.left + side + 2, r.top,
                              std::min<LONG>(r.right, r.left + side + 7 + p.width(label)), r.bottom},
                         kText);
            return true;
        }
        p.fill(r, kFace);
        p.frame(r, type == BS_DEFPUSHBUTTON ? kSelection : kShadow);
        p.text(r, s.text, ink, DT_CENTER | DT_SINGLELINE | DT_VCENTER | mnemonicFormat(s));
        if (showsFocusFrame(s) && r.right - r.left > 8 && r.bottom - r.top > 8)
            p.dotted(RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3}, kText);
        return true;
    }
    if (classIs(s, "Edit")) {
        p.fill(r, s.enabled && (s.style & ES_READONLY) == 0 ? kWhite : kFace);
        p.frame(r, kShadow);
        if (s.style & ES_MULTILINE) {
            drawMultiLineEdit(p, s, r, ink);
            return true;
        }
        // A single line scrolled sideways: text, selection and caret move left by the scroll and
        // are cut at the view's edges.
        const RECT view{r.left + kEditTextLeft, r.top + 1, r.right - kEditTextRight, r.bottom - 1};
        HRGN clip = CreateRectRgnIndirect(&view);
        SelectClipRgn(p.dc(), clip);
        // Only the characters the view shows are drawn (and one either side, for glyphs that reach
        // past their advance): a long text costs no more to draw than a short one.
        const EditLayout layout = editLayout(s.hwnd);
        const LONG left = view.left - s.control.scrollX;
        const int from = s.control.scrollX, to = s.control.scrollX + (view.right - view.left);
        size_t a = static_cast<size_t>(std::upper_bound(layout.xs.begin(), layout.xs.end(), from) -
                                       layout.xs.begin());
        a = a > 1 ? a - 2 : 0;
        size_t b =
            static_cast<size_t>(std::lower_bound(layout.xs.begin(), layout.xs.end(), to) - layout.xs.begin());
        b = std::min(b + 1, layout.xs.size() - 1);
        if (b > a) {
            const std::string piece =
                s.control.passwordChar != 0
                    ? std::string(b - a, s.control.passwordChar)
                    : s.text.substr(static_cast<size_t>(layout.bytes[a]),
                                    static_cast<size_t>(layout.bytes[b] - layout.bytes[a]));
            const LONG x = left + layout.xs[a];
            p.text(RECT{x, r.top + 2, std::max(view.right, left + layout.xs[b] + 1), r.bottom}, piece, ink,
                   DT_NOPREFIX | DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        }
        drawEditFocus(p, s, r);
        SelectClipRgn(p.dc(), nullptr);
        DeleteObject(clip);
        return true;
    }
    if (classIs(s, "ComboBox")) {
        const int height = std::min<int>(r.bottom - r.top, 21);
        RECT box{r.left, r.top, r.right, r.top + height};
        p.fill(box, s.enabled ? kWhite : kFace);
        p.frame(box, kShadow);
        RECT button{box.right - height, box.top, box.right, box.bottom};
        p.fill(button, kFace);
        p.frame(button, kShadow);
        // The arrow: a small triangle pointing down.
        const LONG middle = (button.left + button.right) / 2;
        const LONG arrowTop = box.top + (height - 5) / 2;
        for (LONG i = 0; i < 5; ++i)
            p.fill(RECT{middle - 4 + i, arrowTop + i, middle + 4 - i + 1, arrowTop + i + 1}, ink);
        const std::string shown =
            (s.style & 0x3) == CBS_DROPDOWNLIST ? itemText(s.control, s.control.curSel) : s.text;
        // The focus: the box's text on the selection's colour, in a dotted frame once the
        // keyboard cues show.
        if (s.focused && s.enabled)
            p.fill(RECT{box.left + 1, box.top + 1, button.left, box.bottom - 1}, kSelection);
        p.text(RECT{box.left + 3, box.top, button.left, box.bottom}, shown,
               s.focused && s.enabled ? kWhite : ink, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        if (showsFocusFrame(s) && s.enabled)
            p.dotted(RECT{box.left + 2, box.top + 2, button.left - 1, box.bottom - 2}, kText);
        return true;
    }
    if (classIs(s, "ListBox")) {
        p.fill(r, kWhite);
        p.frame(r, kShadow);
        // The entries from the first one shown, in the client area (the scroll bar takes its
        // right side), a name too long for the list cut with "..." so that it shows it is cut;
        // the entry the keyboard is on (the selection, or the first entry while
        // none is selected) carries the focus mark once the keyboard cues show.
        RECT outer{}, client{};
        GetWindowRect(hwnd, &outer);
        GetClientRect(hwnd, &client);
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        const LONG left = r.left + (origin.x - outer.left), top = r.top + (origin.y - outer.top);
        const int caret = s.control.curSel >= 0 ? s.control.curSel : 0;
        const int count = static_cast<int>(s.control.items.size());
        for (int i = std::max(0, s.control.topIndex); i < count; ++i) {
            const LONG y = top + (i - s.control.topIndex) * kListItemHeight;
            if (y >= top + client.bottom)
                break;
            const RECT line{left, y, left + client.right,
                            std::min<LONG>(y + kListItemHeight, top + client.bottom)};
            const bool selected = i == s.control.curSel;
            if (selected)
                p.fill(line, kSelection);
            p.text(RECT{line.left + 3, line.top, line.right, line.bottom},
                   s.control.items[static_cast<size_t>(i)].text, selected ? kWhite : ink,
                   DT_NOPREFIX | DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
            if (i == caret && showsFocusFrame(s) && s.enabled)
                p.dotted(line, kText);
        }
        return true;
    }
    if (classIs(s, "Static")) {
        const DWORD type = s.style & SS_TYPEMASK;
        // Pictures, owner-drawn statics and statics given a procedure of their own (a preview, a
        // ruler) paint themselves.
        if (type > SS_RIGHT || s.subclassed)
            return false;
        const UINT align = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        // The parent chooses the colours (WM_CTLCOLORSTATIC): its brush fills the background
        // unless it is the hollow one, and the text takes the colour it set.
        COLORREF color = ink;
        if (s.colours.asked) {
            if (s.colours.filled)
                p.fill(r, s.colours.background);
            color = s.colours.text;
            p.useFont(reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0)));
        }
        // A text static wraps its lines at spaces, and inside a word longer than a line.
        p.text(r, s.text, color,
               align | DT_WORDBREAK | ((s.style & SS_NOPREFIX) ? DT_NOPREFIX : mnemonicFormat(s)));
        return true;
    }
    if (classIs(s, "ScrollBar")) {
        drawScrollBar(p, r, (s.style & SBS_VERT) == 0, s.scroll[SB_CTL],
                      s.enabled && s.scroll[SB_CTL].enabled);
        return true;
    }
    if (classIs(s, PROGRESS_CLASSA)) {
        p.fill(r, kWhite);
        p.frame(r, kShadow);
        // In 64 bits: a scan's byte counts make ranges of hundreds of millions.
        const int64_t span = std::max<int64_t>(1, int64_t{s.control.rangeHigh} - s.control.rangeLow);
        const int64_t done = std::clamp<int64_t>(int64_t{s.control.pos} - s.control.rangeLow, 0, span);
        const auto filled = static_cast<LONG>(int64_t{r.right - r.left - 2} * done / span);
        p.fill(RECT{r.left + 1, r.top + 1, r.left + 1 + filled, r.bottom - 1}, RGB(6, 176, 37));
        return true;
    }
    if (classIs(s, UPDOWN_CLASSA)) {
        // Two buttons, up over down (or left and right with UDS_HORZ), each with its arrow; the
        // one held down is pressed.
        const bool horizontal = (s.style & UDS_HORZ) != 0;
        const LONG middle = horizontal ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
        const RECT up =
            horizontal ? RECT{middle, r.top, r.right, r.bottom} : RECT{r.left, r.top, r.right, middle};
        const RECT down =
            horizontal ? RECT{r.left, r.top, middle, r.bottom} : RECT{r.left, middle, r.right, r.bottom};
        for (int arrow : {1, -1}) {
            RECT button = arrow > 0 ? up : down;
            if (s.control.upDownPressed == arrow) {
                drawPressed(p, button);
                button = RECT{button.left + 1, button.top + 1, button.right + 1, button.bottom + 1};
            } else {
                p.fill(button, kFace);
                p.frame(button, kShadow);
            }
            drawArrow(p, button, horizontal, arrow > 0, ink);
        }
        return true;
    }
    if (classIs(s, WC_TABCONTROLA)) {
        // The tabs where the control finds them (TCM_GETITEMRECT), the chosen one raised and
        // joined to the frame of the pages.
        RECT first{};
        const LONG rowBottom =
            SendMessageA(hwnd, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)) ? first.bottom : 22;
        p.frame(RECT{r.left, r.top + rowBottom - 1, r.right, r.bottom}, kShadow);
        for (size_t i = 0; i < s.control.items.size(); ++i) {
            RECT at{};
            if (!SendMessageA(hwnd, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&at)))
                continue;
            const bool chosen = static_cast<int>(i) == s.control.curSel;
            RECT tab{r.left + at.left - (chosen ? 2 : 0), r.top + at.top - (chosen ? 2 : 0),
                     r.left + at.right + (chosen ? 2 : 0), r.top + at.bottom};
            p.fill(tab, chosen ? kWhite : kFace);
            p.frame(tab, kShadow);
            if (chosen)
                p.fill(RECT{tab.left + 1, tab.bottom - 1, tab.right - 1, tab.bottom}, kWhite);
            p.text(tab, parseMnemonic(s.control.items[i].text).text, ink,
                   DT_CENTER | DT_SINGLELINE | DT_VCENTER);
            if (chosen && showsFocusFrame(s)) // the focus: a dotted frame inside the chosen tab
                p.dotted(RECT{tab.left + 3, tab.top + 3, tab.right - 3, tab.bottom - 2}, kText);
        }
        return true;
    }
    return false;
}

/// A piece of the picture kept while a window that clips its siblings is drawn, and put back
/// after it, so that the window's drawing does not reach the sibling above it there.
class KeptPiece {
public:
    KeptPiece(HDC from, RECT r) : rect_(r), dc_(CreateCompatibleDC(from)) {
        bitmap_ = CreateCompatibleBitmap(from, r.right - r.left, r.bottom - r.top);
        old_ = SelectObject(dc_, bitmap_);
        BitBlt(dc_, 0, 0, r.right - r.left, r.bottom - r.top, from, r.left, r.top, SRCCOPY);
    }
    KeptPiece(const KeptPiece&) = delete;
    KeptPiece& operator=(const KeptPiece&) = delete;
    KeptPiece(KeptPiece&& other) noexcept
        : rect_(other.rect_), dc_(other.dc_), bitmap_(other.bitmap_), old_(other.old_) {
        other.dc_ = nullptr;
        other.bitmap_ = nullptr;
    }
    KeptPiece& operator=(KeptPiece&&) = delete;
    ~KeptPiece() {
        if (dc_ != nullptr) {
            SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
        if (bitmap_ != nullptr)
            DeleteObject(bitmap_);
    }
    void restore(HDC to) const {
        BitBlt(to, rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top, dc_, 0, 0,
               SRCCOPY);
    }

private:
    RECT rect_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

/// Window rectangle of a child in its parent's client coordinates, and its client size.
bool childPlace(HWND hwnd, RECT* rect, SIZE* client) {
    std::lock_guard<std::recursive_mutex> lock(WindowSystem::get().mutex());
    std::shared_ptr<Window> w = WindowSystem::get().find(hwnd);
    if (!w)
        return false;
    *rect = w->rect;
    RECT c{};
    GetClientRect(hwnd, &c);
    *client = SIZE{c.right, c.bottom};
    return true;
}

/// A scroll bar in `r`: the trough, an arrow button at each end and the thumb between them, in
/// the places a person's clicks find them (arrows and thumb greyed, no thumb, when disabled).
void drawScrollBar(Painter& p, RECT r, bool horizontal, const ScrollBarState& b, bool enabled) {
    p.fill(r, kTrough);
    p.frame(r, kShadow);
    const int length = horizontal ? r.right - r.left : r.bottom - r.top;
    const ScrollBarParts parts =
        scrollBarParts(b, enabled, length, GetSystemMetrics(horizontal ? SM_CXHSCROLL : SM_CYVSCROLL));
    // The part from `start` to `end` along the bar, across its whole thickness.
    auto along = [&](int start, int end) {
        return horizontal ? RECT{r.left + start, r.top, r.left + end, r.bottom}
                          : RECT{r.left, r.top + start, r.right, r.top + end};
    };
    const COLORREF ink = enabled && b.max > b.min ? kDark : kShadow;
    for (const bool first : {true, false}) {
        if (parts.arrow <= 0)
            break;
        const RECT box = first ? along(0, parts.arrow) : along(parts.length - parts.arrow, parts.length);
        p.fill(box, kFace);
        p.frame(box, kShadow);
        // A triangle pointing away from the track: rows (or columns) narrowing to its tip.
        const LONG cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        const int size = std::max(1, std::min<int>(box.right - box.left, box.bottom - box.top) / 4);
        for (int i = 0; i < size; ++i) {
            const int step = i - size / 2;             // rows top down (columns left to right)
            const int half = first ? i : size - 1 - i; // the tip is one pixel wide
            if (horizontal)
                p.fill(RECT{cx + step, cy - half, cx + step + 1, cy + half + 1}, ink);
            else
                p.fill(RECT{cx - half, cy + step, cx + half + 1, cy + step + 1}, ink);
        }
    }
    if (parts.thumbLength > 0) {
        RECT knob = along(parts.thumbStart, parts.thumbStart + parts.thumbLength);
        if (horizontal) {
            knob.top += 2;
            knob.bottom -= 2;
        } else {
            knob.left += 2;
            knob.right -= 2;
        }
        p.fill(knob, kFace);
        p.frame(knob, kDark);
    }
}

/// The shown scroll bars of a window beside its client area.
void drawScrollBars(Painter& p, const Snapshot& s, POINT origin, SIZE client) {
    for (int bar : {SB_HORZ, SB_VERT}) {
        const ScrollBarState& b = s.scroll[bar];
        if (!b.visible)
            continue;
        const bool horizontal = bar == SB_HORZ;
        const RECT trough =
            horizontal ? RECT{origin.x, origin.y + client.cy, origin.x + client.cx,
                              origin.y + client.cy + GetSystemMetrics(SM_CYHSCROLL)}
                       : RECT{origin.x + client.cx, origin.y,
                              origin.x + client.cx + GetSystemMetrics(SM_CXVSCROLL), origin.y + client.cy};
        drawScrollBar(p, trough, horizontal, b, b.enabled);
    }
}

/// Draws `hwnd` with its window rectangle at `r` in the picture, then its children.
void drawTree(Painter& p, HWND hwnd, RECT r, SIZE client) {
    Snapshot s;
    if (!snapshot(hwnd, &s))
        return;
    // The client area starts after the border, centred in the rectangle the way our windows lay
    // out; shown scroll bars sit right of and below it.
    const int bars = GetSystemMetrics(SM_CXVSCROLL);
    const LONG borderX = ((r.right - r.left) - client.cx - (s.scroll[SB_VERT].visible ? bars : 0)) / 2;
    const LONG borderY = ((r.bottom - r.top) - client.cy - (s.scroll[SB_HORZ].visible ? bars : 0)) / 2;
    const POINT origin{r.left + std::max<LONG>(0, borderX), r.top + std::max<LONG>(0, borderY)};
    // Built-in controls draw their text in the font the window was given (a dialog's font).
    p.useFont(reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0)));
    if (!drawBuiltIn(p, hwnd, s, r)) {
        if (s.isDialog || classIs(s, "#32770")) {
            p.fill(RECT{origin.x, origin.y, origin.x + client.cx, origin.y + client.cy}, kFace);
        } else {
            // A window that paints itself: its surface starts as what lies below it, so that what
            // it leaves unpainted (the background of a label over a picture) shows what is under it;
            // it paints now, then its surface is taken.
            if (HDC surface = GetDC(hwnd)) {
                BitBlt(surface, 0, 0, client.cx, client.cy, p.dc(), origin.x, origin.y, SRCCOPY);
                ReleaseDC(hwnd, surface);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            paintInvalid(hwnd);
            p.copySurface(hwnd, origin, client);
        }
        if (s.style & WS_BORDER)
            p.frame(r, kShadow);
    }
    drawScrollBars(p, s, origin, client);
    // Siblings paint in Z order, the topmost first: a control made after another and laid over
    // it (a text on a picture) shows over it, as controls that do not clip their siblings do. A
    // child with WS_CLIPSIBLINGS leaves alone what the siblings above it cover.
    std::vector<RECT> above;
    for (auto it = s.children.begin(); it != s.children.end(); ++it) {
        if (!IsWindowVisible(*it))
            continue;
        RECT cr{};
        SIZE cc{};
        if (!childPlace(*it, &cr, &cc))
            continue;
        cr = RECT{cr.left + origin.x, cr.top + origin.y, cr.right + origin.x, cr.bottom + origin.y};
        std::vector<KeptPiece> kept;
        if (static_cast<DWORD>(GetWindowLongA(*it, GWL_STYLE)) & WS_CLIPSIBLINGS) {
            for (const RECT& over : above) {
                const RECT both{std::max(cr.left, over.left), std::max(cr.top, over.top),
                                std::min(cr.right, over.right), std::min(cr.bottom, over.bottom)};
                if (both.left < both.right && both.top < both.bottom)
                    kept.emplace_back(p.dc(), both);
            }
        }
        drawTree(p, *it, cr, cc);
        for (auto piece = kept.rbegin(); piece != kept.rend(); ++piece)
            piece->restore(p.dc());
        above.push_back(cr);
    }
}

} // namespace

bool drawWindowPicture(HWND window, WindowPicture* picture) {
    if (picture == nullptr || !IsWindow(window) || !IsWindowVisible(window))
        return false;
    const bool child = (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) != 0;
    RECT outer{};
    RECT client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT clientAt{0, 0};
    ClientToScreen(window, &clientAt);
    const int width = std::clamp<int>(outer.right - outer.left, 1, 16384);
    const int height = std::clamp<int>(outer.bottom - outer.top, 1, 16384);

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    if (dc == nullptr || bitmap == nullptr) {
        if (dc)
            DeleteDC(dc);
        return false;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    Painter p(dc);
    const RECT all{0, 0, width, height};
    const SIZE clientSize{client.right, client.bottom};
    if (child) {
        drawTree(p, window, all, clientSize);
    } else {
        // Frame and caption as the window system draws them for a top-level window.
        p.fill(all, kFace);
        p.frame(all, kDark);
        const LONG top = clientAt.y - outer.top;
        Snapshot frame;
        if (!snapshot(window, &frame))
            frame = Snapshot{};
        HMENU menu = GetMenu(window);
        const LONG menuHeight = menu != nullptr ? GetSystemMetrics(SM_CYMENU) : 0;
        if (menu != nullptr) {
            // The menu bar: the top-level items left to right above the client area, each in
            // the place where a click reaches it. The titles underline their mnemonics while the
            // bar is in the keyboard's use: Alt is held, a title is lit from the keyboard, or the
            // open menu was opened from it.
            bool keyboardCues = frame.altHeld || (frame.openMenuTitle >= 0 && frame.openMenuByKeyboard);
            for (const ShownMenuTitle& t : frame.menuBar)
                keyboardCues = keyboardCues || (t.state & MF_HILITE) != 0;
            for (size_t i = 0; i < frame.menuBar.size(); ++i) {
                RECT at{};
                if (!GetMenuItemRect(window, menu, static_cast<UINT>(i), &at))
                    continue;
                RECT title{at.left - outer.left, at.top - outer.top, at.right - outer.left,
                           at.bottom - outer.top};
                const std::string& item = frame.menuBar[i].text;
                const UINT state = frame.menuBar[i].state;
                // The title of the open menu shows pressed; a title the keyboard lit (the bar
                // walked before a menu opens) shows in the selection's colours.
                const bool pressed = frame.openMenuTitle == static_cast<int>(i);
                const bool lit = !pressed && (state & MF_HILITE) != 0;
                if (pressed) {
                    drawPressed(p, title);
                    title = RECT{title.left + 1, title.top + 1, title.right + 1, title.bottom + 1};
                } else if (lit) {
                    p.fill(RECT{title.left, title.top + 1, title.right, title.bottom - 1}, kSelection);
                } else if (state & MF_CHECKED) {
                    // A checked title has no room for a mark beside it: it shows framed.
                    p.frame(RECT{title.left, title.top + 1, title.right, title.bottom - 1}, kShadow);
                }
                p.text(title, item,
                       lit                   ? kWhite
                       : (state & MF_GRAYED) ? kGreyText
                                             : kText,
                       DT_CENTER | DT_SINGLELINE | DT_VCENTER | (keyboardCues ? 0u : DT_HIDEPREFIX));
            }
        }
        if (GetWindowLongA(window, GWL_STYLE) & WS_CAPTION) {
            RECT bar{1, 1, width - 1, std::max<LONG>(2, top - menuHeight - 1)};
            p.fill(bar, kCaption);
            char caption[512] = {};
            GetWindowTextA(window, caption, sizeof caption);
            // The small icon (else the big one, made small) at the left of the caption.
            LONG textLeft = bar.left + 6;
            HICON icon = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0));
            if (icon == nullptr)
                icon = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0));
            const LONG side = std::min<LONG>(16, bar.bottom - bar.top - 2);
            if (icon != nullptr && side > 0 &&
                DrawIconEx(dc, bar.left + 3, bar.top + (bar.bottom - bar.top - side) / 2, icon, side, side, 0,
                           nullptr, DI_NORMAL)) {
                textLeft = bar.left + 3 + side + 4;
            }
            p.text(RECT{textLeft, bar.top, bar.right, bar.bottom}, caption, kWhite,
                   DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        }
        const LONG left = clientAt.x - outer.left;
        RECT inner{left, top, left + client.right, top + client.bottom};
        // Draw the window's own client area and children inside the frame (the frame is already drawn).
        drawTree(p, window, inner, clientSize);
    }
    picture->width = width;
    picture->height = height;
    const bool read = readSurface(dc, width, height, &picture->pixels);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return read;
}

bool savePicturePng(const WindowPicture& picture, const std::string& path, std::string* error) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
        if (error)
            *error = "the picture is empty";
        return false;
    }
    std::vector<uint8_t> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (uint32_t v : picture.pixels) {
        rgb.push_back(static_cast<uint8_t>(v >> 16));
        rgb.push_back(static_cast<uint8_t>(v >> 8));
        rgb.push_back(static_cast<uint8_t>(v));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        if (error)
            *error = "cannot write \"" + path + "\": " + image.message;
        png_image_free(&image);
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool saveWindowPicture(HWND window, const std::string& path, std::string* error) {
    WindowPicture picture;
    if (!drawWindowPicture(window, &picture)) {
        if (error)
            *error = "the window is gone or hidden";
        return false;
    }
    return savePicturePng(picture, path, error);
}

} // namespace sdui
