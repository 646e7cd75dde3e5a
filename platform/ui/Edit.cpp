// Edits: single-line and multi-line text with a caret, selection by keys and mouse, word
// moves, a length limit, read-only and password edits, sideways scrolling to the caret, cut, copy
// and paste through the clipboard, one level of undo, the context menu of a right click, and the
// selection offered as the desktop's primary selection, pasted by the middle button.

#include "platform/ui/Controls_internal.h"
#include "platform/ui/Presenter_internal.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"
#include "platform/base/CodePage.h"
#include "platform/base/SystemInfo.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace sdui {

namespace {

// Start of the UTF-8 character that ends just before byte `pos`.
int previousCharStart(const std::string& text, int pos) {
    return static_cast<int>(SdUtf8PreviousStart(text, static_cast<size_t>(std::max(pos, 0))));
}

// End of the UTF-8 character that starts at byte `pos`.
int nextCharEnd(const std::string& text, int pos) {
    const int n = static_cast<int>(text.size());
    return pos >= n
               ? n
               : pos + static_cast<int>(SdDecodeUtf8(text, static_cast<size_t>(std::max(pos, 0))).length);
}

} // namespace

namespace {

struct EditEdit {
    bool changed = false;
    bool refused = false;
    bool hitLimit = false;
};

// How a change stands to the undo: a change of its own, a character typed (a run of them is one
// change), or a change the program made that cannot be undone (and leaves nothing to undo).
enum class UndoStep { Fresh, Typing, Forget };

// Replaces the selection with `insert` (cut at the limit without splitting a character).
EditEdit replaceSelection(HWND hwnd, const std::string& insert, bool refuseWhenLong,
                          UndoStep step = UndoStep::Fresh) {
    return withWindow(hwnd, EditEdit{}, [&](Window& w) {
        EditEdit e;
        ControlState& c = w.control;
        int len = static_cast<int>(w.text.size());
        int a = std::clamp(std::min(c.selStart, c.selEnd), 0, len);
        int b = std::clamp(std::max(c.selStart, c.selEnd), 0, len);
        size_t kept = w.text.size() - static_cast<size_t>(b - a);
        std::string piece = insert;
        if (kept + piece.size() > c.limit) {
            e.hitLimit = true;
            if (refuseWhenLong) {
                e.refused = true;
                return e;
            }
            size_t room = c.limit > kept ? c.limit - kept : 0;
            piece.resize(SdUtf8CutLength(piece, room));
        }
        if (piece.empty() && a == b)
            return e;
        ControlState::Undo& undo = c.undo;
        if (step == UndoStep::Forget) {
            undo.can = false;
        } else if (!(step == UndoStep::Typing && undo.can && a == b && undo.typingEnd == a)) {
            undo.can = true;
            undo.text = w.text;
            undo.selStart = c.selStart;
            undo.selEnd = c.selEnd;
        }
        w.text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), piece);
        c.selStart = c.selEnd = a + static_cast<int>(piece.size());
        undo.typingEnd = step == UndoStep::Typing ? c.selEnd : -1;
        c.modified = true;
        e.changed = true;
        return e;
    });
}

void editChanged(HWND hwnd) {
    sdui::notifyParent(hwnd, EN_UPDATE);
    sdui::notifyParent(hwnd, EN_CHANGE);
}

void editRefused(HWND hwnd, bool hitLimit) {
    MessageBeep(static_cast<UINT>(-1));
    if (hitLimit)
        sdui::notifyParent(hwnd, EN_MAXTEXT);
}

// A multi-line edit with ES_WANTRETURN takes Enter as a new line.
bool wantsReturn(DWORD style) {
    return (style & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN);
}

bool keyHeld(UINT key) {
    return (GetKeyState(static_cast<int>(key)) & 0x8000) != 0;
}

// Letters, digits, the underscore and every character beyond ASCII make words; a double click
// selects the run of such characters (or of the other kind) around the point.
bool wordByte(unsigned char c) {
    return c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

bool digitAt(const std::string& text, int i) {
    return i >= 0 && i < static_cast<int>(text.size()) && text[static_cast<size_t>(i)] >= '0' &&
           text[static_cast<size_t>(i)] <= '9';
}

// Whether the byte at `i` belongs to a word: a word byte, or a decimal point or thousands
// separator between two digits, so that a number ("142.2", "1,024") is one word while a name's
// extension ("scan_01.pdf") stays a word of its own.
bool inWord(const std::string& text, int i) {
    const char c = text[static_cast<size_t>(i)];
    if ((c == '.' || c == ',') && digitAt(text, i - 1) && digitAt(text, i + 1))
        return true;
    return wordByte(static_cast<unsigned char>(c));
}

// The start of the word before `pos` (Ctrl+Left) and the start of the next word (Ctrl+Right).
int wordLeft(const std::string& text, int pos) {
    while (pos > 0 && !inWord(text, pos - 1))
        pos = previousCharStart(text, pos);
    while (pos > 0 && inWord(text, pos - 1))
        pos = previousCharStart(text, pos);
    return pos;
}

int wordRight(const std::string& text, int pos) {
    const int n = static_cast<int>(text.size());
    while (pos < n && inWord(text, pos))
        pos = nextCharEnd(text, pos);
    while (pos < n && !inWord(text, pos))
        pos = nextCharEnd(text, pos);
    return pos;
}

// Moves the caret to `caret`; with `extend` the anchor stays (Shift), else the selection closes.
void setCaret(HWND hwnd, int caret, bool extend) {
    withWindow(hwnd, 0, [&](Window& w) {
        caret = std::clamp(caret, 0, static_cast<int>(w.text.size()));
        w.control.selEnd = caret;
        if (!extend)
            w.control.selStart = caret;
        markChanged(w, /*invalidate=*/true);
        return 0;
    });
    sdui::caretMoved();
}

// The character boundary nearest to a client point: in a multi-line edit on the line under it.
int boundaryAt(HWND hwnd, int clientX, int clientY) {
    if (styleOf(hwnd) & ES_MULTILINE) {
        const EditLines lines = editLines(hwnd);
        RECT window{}, client{};
        GetWindowRect(hwnd, &window);
        GetClientRect(hwnd, &client);
        const int border = std::max(0, static_cast<int>((window.bottom - window.top) - client.bottom) / 2);
        const int y = clientY + border - lines.top;
        const int row = y < 0 ? lines.firstLine - 1 : lines.firstLine + y / lines.lineHeight;
        const EditLine& line =
            lines.lines[static_cast<size_t>(std::clamp(row, 0, static_cast<int>(lines.lines.size()) - 1))];
        const int x = clientX + border - lines.left + lines.scroll;
        size_t best = 0;
        for (size_t i = 1; i < line.xs.size(); ++i) {
            if (std::abs(line.xs[i] - x) < std::abs(line.xs[best] - x))
                best = i;
        }
        return line.bytes[best];
    }
    const sdui::EditLayout layout = sdui::editLayout(hwnd);
    const int x = clientX - layout.left;
    size_t best = 0;
    for (size_t i = 1; i < layout.xs.size(); ++i) {
        if (std::abs(layout.xs[i] - x) < std::abs(layout.xs[best] - x))
            best = i;
    }
    return layout.bytes.empty() ? 0 : layout.bytes[best];
}

// The keys that move by lines in a multi-line edit: Up and Down to the nearest boundary of the
// line above or below, Page Up and Page Down a view's lines at a time, Home and End to the ends
// of the caret's line (with Ctrl, of the text). False for the other keys.
bool multiLineKey(HWND hwnd, UINT key, int caret, bool shift, bool control) {
    if (key != VK_UP && key != VK_DOWN && key != VK_PRIOR && key != VK_NEXT &&
        !((key == VK_HOME || key == VK_END) && !control))
        return false;
    const EditLines lines = editLines(hwnd);
    const size_t at = lines.lineOf(caret);
    const EditLine& line = lines.lines[at];
    if (key == VK_HOME || key == VK_END) {
        setCaret(hwnd, key == VK_HOME ? line.start : line.end, shift);
        return true;
    }
    const auto found = std::lower_bound(line.bytes.begin(), line.bytes.end(), caret);
    const size_t i = static_cast<size_t>(found - line.bytes.begin());
    const int x = i < line.xs.size() ? line.xs[i] : line.xs.back();
    const int step = key == VK_PRIOR || key == VK_NEXT ? std::max(1, lines.visibleLines - 1) : 1;
    const int toward = key == VK_UP || key == VK_PRIOR ? -step : step;
    const int target = std::clamp(static_cast<int>(at) + toward, 0, static_cast<int>(lines.lines.size()) - 1);
    if (target == static_cast<int>(at)) {
        // Up on the first line goes to its start, Down on the last to its end.
        setCaret(hwnd, toward < 0 ? line.start : line.end, shift);
        return true;
    }
    const EditLine& to = lines.lines[static_cast<size_t>(target)];
    size_t best = 0;
    for (size_t k = 1; k < to.xs.size(); ++k) {
        if (std::abs(to.xs[k] - x) < std::abs(to.xs[best] - x))
            best = k;
    }
    setCaret(hwnd, to.bytes[best], shift);
    return true;
}

// The arrows, Home and End (Shift extends the selection, Ctrl moves by words), Ctrl+A and
// Delete; false for keys the edit leaves alone.
bool editKey(HWND hwnd, UINT key) {
    const bool shift = keyHeld(VK_SHIFT);
    const bool control = keyHeld(VK_CONTROL);
    struct Sel {
        std::string text;
        int anchor = 0;
        int caret = 0;
    } s = withWindow(hwnd, Sel{}, [](Window& w) {
        const int n = static_cast<int>(w.text.size());
        return Sel{w.text, std::clamp(w.control.selStart, 0, n), std::clamp(w.control.selEnd, 0, n)};
    });
    const int low = std::min(s.anchor, s.caret);
    const int high = std::max(s.anchor, s.caret);
    if ((styleOf(hwnd) & ES_MULTILINE) && multiLineKey(hwnd, key, s.caret, shift, control))
        return true;
    switch (key) {
    case VK_LEFT:
        if (control)
            setCaret(hwnd, wordLeft(s.text, s.caret), shift);
        else if (!shift && low != high)
            setCaret(hwnd, low, false); // an arrow closes a selection at its own end
        else
            setCaret(hwnd, s.caret > 0 ? previousCharStart(s.text, s.caret) : 0, shift);
        return true;
    case VK_RIGHT:
        if (control)
            setCaret(hwnd, wordRight(s.text, s.caret), shift);
        else if (!shift && low != high)
            setCaret(hwnd, high, false);
        else
            setCaret(hwnd, s.caret < static_cast<int>(s.text.size()) ? nextCharEnd(s.text, s.caret) : s.caret,
                     shift);
        return true;
    case VK_HOME:
        setCaret(hwnd, 0, shift);
        return true;
    case VK_END:
        setCaret(hwnd, static_cast<int>(s.text.size()), shift);
        return true;
    case 'A':
        if (!control)
            return false;
        SendMessageA(hwnd, EM_SETSEL, 0, -1);
        return true;
    case 'Z':
        if (!control)
            return false;
        SendMessageA(hwnd, WM_UNDO, 0, 0);
        return true;
    case VK_APPS:
    case VK_F10:
        // The menu key, or Shift+F10: the context menu, at the edit.
        if (key == VK_F10 && !shift)
            return false;
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
        return true;
    // The clipboard's keys: Ctrl+C and Ctrl+Insert copy, Ctrl+X and Shift+Delete cut, Ctrl+V and
    // Shift+Insert paste.
    case 'C':
    case 'X':
    case 'V':
        if (!control)
            return false;
        SendMessageA(hwnd, key == 'C' ? WM_COPY : key == 'X' ? WM_CUT : WM_PASTE, 0, 0);
        return true;
    case VK_INSERT:
        if (control == shift)
            return false;
        SendMessageA(hwnd, control ? WM_COPY : WM_PASTE, 0, 0);
        return true;
    case VK_DELETE: {
        if (shift && !control) {
            SendMessageA(hwnd, WM_CUT, 0, 0);
            return true;
        }
        if (styleOf(hwnd) & ES_READONLY)
            return true;
        bool any = withWindow(hwnd, false, [](Window& w) {
            ControlState& c = w.control;
            if (c.selStart == c.selEnd) {
                if (c.selEnd >= static_cast<int>(w.text.size()))
                    return false;
                c.selEnd = nextCharEnd(w.text, c.selEnd);
            }
            return true;
        });
        if (any && replaceSelection(hwnd, std::string(), false).changed)
            editChanged(hwnd);
        sdui::caretMoved();
        return true;
    }
    default:
        return false;
    }
}

// A press of the left button: the caret goes to the character boundary under the pointer (Shift
// extends the selection to it), a double click selects the word there; the edit keeps the
// pointer while the button is held, so that a drag selects.
void editPress(HWND hwnd, WPARAM keys, LPARAM point, bool doubleClick) {
    if (!sdui::acceptsInput(hwnd))
        return;
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    const int at = boundaryAt(hwnd, static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point)));
    if (doubleClick) {
        withWindow(hwnd, 0, [&](Window& w) {
            const std::string& t = w.text;
            const int n = static_cast<int>(t.size());
            // The character under the point decides the kind of run (its right neighbour at a
            // boundary, the last character at the end).
            int probe = at < n ? at : std::max(0, previousCharStart(t, n));
            if (n == 0) {
                w.control.selStart = w.control.selEnd = 0;
                return 0;
            }
            const bool word = inWord(t, probe);
            int a = probe;
            while (a > 0 && inWord(t, previousCharStart(t, a)) == word)
                a = previousCharStart(t, a);
            int b = probe;
            while (b < n && inWord(t, b) == word)
                b = nextCharEnd(t, b);
            w.control.selStart = a;
            w.control.selEnd = b;
            markChanged(w, /*invalidate=*/true);
            return 0;
        });
        sdui::caretMoved();
        return;
    }
    setCaret(hwnd, at, (keys & MK_SHIFT) != 0);
    withWindow(hwnd, 0, [](Window& w) {
        w.control.mouseSelecting = true;
        return 0;
    });
    SetCapture(hwnd);
}

} // namespace

namespace {

// Breaks one paragraph (text between line breaks) of a multi-line edit into lines of at most
// `width` pixels; width 0 keeps it whole. A line breaks after the last space that lets it fit,
// or before the character that would pass the edge when it has no such space (Japanese text,
// a long word); every line holds one character at least.
void breakParagraph(HDC dc, const std::string& text, int from, int to, int width,
                    std::vector<EditLine>& lines) {
    // The x of each character's end from the paragraph's start, measured once; a line's widths
    // are these less the x where the line starts.
    std::vector<int> ends(static_cast<size_t>(std::max(0, to - from)));
    if (to > from) {
        SIZE size{};
        GetTextExtentExPointA(dc, text.c_str() + from, to - from, 0, nullptr, ends.data(), &size);
    }
    auto xAt = [&](int byte) { return byte > from ? ends[static_cast<size_t>(byte - from - 1)] : 0; };
    int start = from;
    while (true) {
        EditLine line;
        line.start = start;
        line.bytes.push_back(start);
        line.xs.push_back(0);
        const int startX = xAt(start);
        int at = start, lastSpaceEnd = -1;
        while (at < to) {
            const int next = std::min(to, nextCharEnd(text, at));
            const int x = xAt(next) - startX;
            if (width > 0 && x > width && at > start) {
                if (lastSpaceEnd > start) {
                    // Back to the space: the word that did not fit starts the next line.
                    while (line.bytes.back() > lastSpaceEnd) {
                        line.bytes.pop_back();
                        line.xs.pop_back();
                    }
                    at = lastSpaceEnd;
                }
                break;
            }
            line.bytes.push_back(next);
            line.xs.push_back(x);
            if (text[static_cast<size_t>(at)] == ' ')
                lastSpaceEnd = next;
            at = next;
        }
        line.end = at;
        lines.push_back(std::move(line));
        if (at >= to)
            return;
        start = at;
    }
}

} // namespace

size_t EditLines::lineOf(int at) const {
    size_t i = 0;
    while (i + 1 < lines.size() && lines[i + 1].start <= at)
        ++i;
    return i;
}

EditLines editLines(HWND edit) {
    EditLines out;
    struct Shown {
        std::string text;
        RECT rect{};
        HFONT font = nullptr;
        int scroll = 0;
        int firstLine = 0;
        DWORD style = 0;
    } s = withWindow(edit, Shown{}, [](Window& w) {
        return Shown{w.text, w.rect, w.font, w.control.scrollX, w.control.firstLine, w.style};
    });
    RECT client{};
    GetClientRect(edit, &client);
    const int windowWidth = static_cast<int>(s.rect.right - s.rect.left);
    const int windowHeight = static_cast<int>(s.rect.bottom - s.rect.top);
    const int border = std::max(0, (windowHeight - static_cast<int>(client.bottom)) / 2);
    // A vertical scroll bar takes its width from the view.
    const int bar = std::max(0, windowWidth - 2 * border - static_cast<int>(client.right));
    out.left = kEditTextLeft;
    out.top = 2;
    out.viewWidth = std::max(1, windowWidth - kEditTextLeft - kEditTextRight - bar);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old =
        SelectObject(dc, s.font != nullptr ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
    SIZE probe{};
    GetTextExtentPoint32A(dc, "Ag", 2, &probe);
    out.lineHeight = std::max<int>(1, probe.cy);
    // A pixel for the caret after the last character; 0 does not wrap.
    const int wrapWidth = (s.style & ES_AUTOHSCROLL) ? 0 : std::max(1, out.viewWidth - 1);
    const int n = static_cast<int>(s.text.size());
    int from = 0;
    while (true) {
        int to = from;
        while (to < n && s.text[static_cast<size_t>(to)] != '\r' && s.text[static_cast<size_t>(to)] != '\n')
            ++to;
        breakParagraph(dc, s.text, from, to, wrapWidth, out.lines);
        if (to >= n)
            break;
        from = to + (s.text.compare(static_cast<size_t>(to), 2, "\r\n") == 0 ? 2 : 1);
        if (from >= n) {
            EditLine last; // the text ends in a line break: an empty line after it
            last.start = last.end = n;
            last.bytes.push_back(n);
            last.xs.push_back(0);
            out.lines.push_back(last);
            break;
        }
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    out.visibleLines = std::max(1, (windowHeight - out.top - 2) / out.lineHeight);
    out.firstLine = std::clamp(s.firstLine, 0, std::max(0, static_cast<int>(out.lines.size()) - 1));
    out.scroll = s.scroll;
    return out;
}

namespace {

// The view of a multi-line edit follows its caret: up or down as the caret leaves it (as
// ES_AUTOVSCROLL asks while typing; the arrows and a click move it so in any edit), and sideways
// in an edit that does not wrap (ES_AUTOHSCROLL).
void scrollMultiLineToCaret(HWND hwnd) {
    const EditLines lines = editLines(hwnd);
    const int caret = withWindow(hwnd, 0, [](Window& w) { return w.control.selEnd; });
    const size_t at = lines.lineOf(caret);
    int first = lines.firstLine;
    if (static_cast<int>(at) < first)
        first = static_cast<int>(at);
    if (static_cast<int>(at) >= first + lines.visibleLines)
        first = static_cast<int>(at) - lines.visibleLines + 1;
    // No empty view below the last line.
    first = std::clamp(first, 0, std::max(0, static_cast<int>(lines.lines.size()) - lines.visibleLines));
    int scroll = 0;
    if (styleOf(hwnd) & ES_AUTOHSCROLL) {
        const EditLine& line = lines.lines[at];
        const auto found = std::lower_bound(line.bytes.begin(), line.bytes.end(), caret);
        const size_t i = static_cast<size_t>(found - line.bytes.begin());
        const int caretX = i < line.xs.size() ? line.xs[i] : line.xs.back();
        const int view = std::max(1, lines.viewWidth);
        scroll = lines.scroll;
        if (caretX - scroll > view - 1)
            scroll = caretX - view + 1;
        if (caretX < scroll)
            scroll = caretX;
        scroll = std::max(0, scroll);
    }
    withWindow(hwnd, 0, [&](Window& w) {
        if (w.control.firstLine != first || w.control.scrollX != scroll) {
            w.control.firstLine = first;
            w.control.scrollX = scroll;
            markChanged(w, /*invalidate=*/true);
        }
        return 0;
    });
}

// A single-line edit with ES_AUTOHSCROLL scrolls its text sideways so that the caret stays in
// view, and no further than its text's end needs; any other edit shows its text from the start.
// A multi-line edit scrolls to its caret (scrollMultiLineToCaret).
void scrollToCaret(HWND hwnd) {
    const DWORD style = styleOf(hwnd);
    if (style & ES_MULTILINE) {
        scrollMultiLineToCaret(hwnd);
        return;
    }
    int scroll = 0;
    if (style & ES_AUTOHSCROLL) {
        const EditLayout layout = editLayout(hwnd);
        const int caret = withWindow(hwnd, 0, [](Window& w) { return w.control.selEnd; });
        const auto at = std::lower_bound(layout.bytes.begin(), layout.bytes.end(), caret);
        const size_t i = static_cast<size_t>(at - layout.bytes.begin());
        const int caretX = i < layout.xs.size() ? layout.xs[i] : layout.xs.back();
        const int view = std::max(1, layout.viewWidth);
        scroll = layout.scroll;
        if (caretX - scroll > view - 1) // the caret takes a pixel of its own
            scroll = caretX - view + 1;
        if (caretX < scroll)
            scroll = caretX;
        scroll = std::clamp(scroll, 0, std::max(0, layout.xs.back() - view + 1));
    }
    withWindow(hwnd, 0, [&](Window& w) {
        if (w.control.scrollX != scroll) {
            w.control.scrollX = scroll;
            markChanged(w, /*invalidate=*/true);
        }
        return 0;
    });
}

// Whether the text, with the selection replaced by `insert`, fits the view of a single-line edit
// that does not scroll sideways.
bool fitsView(HWND hwnd, const std::string& insert) {
    const DWORD style = styleOf(hwnd);
    if (style & (ES_MULTILINE | ES_AUTOHSCROLL))
        return true;
    struct Shown {
        std::string text;
        char password = 0;
        HFONT font = nullptr;
        int width = 0;
    } s = withWindow(hwnd, Shown{}, [&](Window& w) {
        const int n = static_cast<int>(w.text.size());
        const int a = std::clamp(std::min(w.control.selStart, w.control.selEnd), 0, n);
        const int b = std::clamp(std::max(w.control.selStart, w.control.selEnd), 0, n);
        std::string text = w.text;
        text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), insert);
        return Shown{text, w.control.passwordChar, w.font,
                     static_cast<int>(w.rect.right - w.rect.left) - kEditTextLeft - kEditTextRight};
    });
    if (s.password != 0) {
        s.text.assign(SdUtf8Count(s.text), s.password);
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old =
        SelectObject(dc, s.font != nullptr ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
    SIZE extent{};
    GetTextExtentPoint32A(dc, s.text.c_str(), static_cast<int>(s.text.size()), &extent);
    SelectObject(dc, old);
    DeleteDC(dc);
    return extent.cx <= s.width - 1; // and a pixel for the caret after it
}

constexpr UINT_PTR kDragScrollTimer = 0xFFF1; // a selection dragged beside the view
constexpr UINT kDragScrollMs = 100;

// Which side of a scrolling edit's view a client x lies: -1 left of it, 1 right of it, else 0.
int dragSide(HWND hwnd, int x) {
    if ((styleOf(hwnd) & (ES_AUTOHSCROLL | ES_MULTILINE)) != ES_AUTOHSCROLL)
        return 0;
    const EditLayout layout = editLayout(hwnd);
    const int viewLeft = layout.left + layout.scroll;
    return x < viewLeft ? -1 : x >= viewLeft + layout.viewWidth ? 1 : 0;
}

// The selected text, "" when nothing is selected.
std::string selectedText(HWND hwnd) {
    return withWindow(hwnd, std::string(), [](Window& w) {
        const int n = static_cast<int>(w.text.size());
        const int a = std::clamp(std::min(w.control.selStart, w.control.selEnd), 0, n);
        const int b = std::clamp(std::max(w.control.selStart, w.control.selEnd), 0, n);
        return w.text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
    });
}

// Copies the selection to the clipboard; a password edit never lets its text out.
void copySelection(HWND hwnd) {
    const bool password = withWindow(hwnd, true, [](Window& w) { return w.control.passwordChar != 0; });
    const std::string selected = selectedText(hwnd);
    if (password || selected.empty())
        return;
    sdui::setClipboardText(selected);
}

// Removes the selection (cut and clear); a read-only edit keeps it.
void clearSelection(HWND hwnd) {
    if (styleOf(hwnd) & ES_READONLY) {
        MessageBeep(static_cast<UINT>(-1));
        return;
    }
    if (replaceSelection(hwnd, std::string(), false).changed)
        editChanged(hwnd);
    sdui::caretMoved();
}

// The longest start of `text` (whole characters) that fits the view of a single-line edit that
// does not scroll sideways, with the selection replaced by it.
std::string fittingStart(HWND hwnd, const std::string& text) {
    if (fitsView(hwnd, text))
        return text;
    std::vector<int> ends; // the end of each character
    for (int at = 0; at < static_cast<int>(text.size());) {
        at = nextCharEnd(text, at);
        ends.push_back(at);
    }
    size_t low = 0, high = ends.size(); // characters: `low` of them fit, `high` do not
    while (high - low > 1) {
        const size_t middle = (low + high) / 2;
        if (fitsView(hwnd, text.substr(0, static_cast<size_t>(ends[middle - 1]))))
            low = middle;
        else
            high = middle;
    }
    return low == 0 ? std::string() : text.substr(0, static_cast<size_t>(ends[low - 1]));
}

// Replaces the selection with the clipboard's text, as the edit's style allows: a read-only edit
// takes none, a number-only edit refuses text that is not all digits, a single-line edit takes the
// text up to its first line break (one that takes a paste whole, all of it but the line breaks at
// its end), and the length limit (and the view of an edit that does not scroll sideways) cuts what
// does not fit.
void paste(HWND hwnd, std::string text) {
    const DWORD style = styleOf(hwnd);
    if (style & ES_READONLY) {
        MessageBeep(static_cast<UINT>(-1));
        return;
    }
    if (!(style & ES_MULTILINE)) {
        if (withWindow(hwnd, false, [](Window& w) { return w.control.pasteWhole; }))
            text.resize(text.find_last_not_of("\r\n") + 1); // npos + 1: nothing but line breaks
        else
            text.resize(std::min(text.find_first_of("\r\n"), text.size()));
    }
    if (text.empty())
        return;
    if ((style & ES_NUMBER) && text.find_first_not_of("0123456789") != std::string::npos) {
        MessageBeep(static_cast<UINT>(-1));
        return;
    }
    for (char& c : text) {
        if ((style & ES_UPPERCASE) && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
        if ((style & ES_LOWERCASE) && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    const std::string fitting = fittingStart(hwnd, text);
    const EditEdit e = replaceSelection(hwnd, fitting, false);
    if (e.hitLimit || fitting.size() < text.size())
        editRefused(hwnd, true);
    if (e.changed)
        editChanged(hwnd);
    sdui::caretMoved();
}

// Takes the last change back: the text and selection before it come back, and the text it made
// is kept for an undo of the undo. False when there is nothing to undo or the edit is read-only.
bool undo(HWND hwnd) {
    if (styleOf(hwnd) & ES_READONLY) {
        MessageBeep(static_cast<UINT>(-1));
        return false;
    }
    const bool undone = withWindow(hwnd, false, [](Window& w) {
        ControlState& c = w.control;
        if (!c.undo.can)
            return false;
        std::swap(w.text, c.undo.text);
        std::swap(c.selStart, c.undo.selStart);
        std::swap(c.selEnd, c.undo.selEnd);
        const int n = static_cast<int>(w.text.size());
        c.selStart = std::clamp(c.selStart, 0, n);
        c.selEnd = std::clamp(c.selEnd, 0, n);
        c.undo.typingEnd = -1;
        c.modified = true;
        markChanged(w, /*invalidate=*/true);
        return true;
    });
    if (undone)
        editChanged(hwnd);
    sdui::caretMoved();
    return undone;
}

// The items of the edit's context menu, each usable as it applies now; their ids are the messages
// they send.
std::vector<presenting::PopupItem> contextMenuItems(HWND hwnd) {
    struct Now {
        bool canUndo = false;
        bool password = false;
        int low = 0, high = 0, length = 0;
    } now = withWindow(hwnd, Now{}, [](Window& w) {
        const int n = static_cast<int>(w.text.size());
        const int a = std::clamp(w.control.selStart, 0, n), b = std::clamp(w.control.selEnd, 0, n);
        return Now{w.control.undo.can, w.control.passwordChar != 0, std::min(a, b), std::max(a, b), n};
    });
    const bool readOnly = (styleOf(hwnd) & ES_READONLY) != 0;
    const bool selected = now.low != now.high;
    const bool ja = japaneseUi();
    auto item = [](const char* text, UINT id, bool usable) {
        presenting::PopupItem i;
        i.text = text;
        i.id = id;
        i.usable = usable;
        return i;
    };
    presenting::PopupItem separator;
    separator.separator = true;
    return {
        item(ja ? "元に戻す(&U)" : "&Undo", WM_UNDO, now.canUndo && !readOnly),
        separator,
        item(ja ? "切り取り(&T)" : "Cu&t", WM_CUT, selected && !readOnly && !now.password),
        item(ja ? "コピー(&C)" : "&Copy", WM_COPY, selected && !now.password),
        item(ja ? "貼り付け(&P)" : "&Paste", WM_PASTE, !readOnly && !sdui::clipboardText().empty()),
        item(ja ? "削除(&D)" : "&Delete", WM_CLEAR, selected && !readOnly),
        separator,
        item(ja ? "すべて選択(&A)" : "Select &All", EM_SETSEL,
             now.length > 0 && (now.high - now.low) < now.length),
    };
}

// Opens the context menu at the screen point of `where`, or, from the keyboard (-1), at the edit.
void showContextMenu(HWND hwnd, LPARAM where) {
    if (!acceptsInput(hwnd))
        return;
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    const bool byKeyboard = static_cast<LONG>(where) == -1;
    POINT at{static_cast<short>(LOWORD(where)), static_cast<short>(HIWORD(where))};
    if (byKeyboard) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        at = POINT{r.left + 4, r.bottom};
    }
    presenting::openContextMenu(hwnd, at, contextMenuItems(hwnd), byKeyboard);
}

// Offers the selection the person made as the desktop's primary selection; a password edit never
// lets its text out, and nothing selected offers nothing.
void offerSelection(HWND hwnd) {
    if (withWindow(hwnd, true, [](Window& w) { return w.control.passwordChar != 0; }))
        return;
    const std::string selected = selectedText(hwnd);
    if (!selected.empty())
        sdui::setPrimaryText(selected);
}

LRESULT editMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace

LRESULT editProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // What the person selects by the mouse, the keys or the menu is offered as the primary
    // selection once it is made (at the button's release, not while it is dragged).
    const bool offers =
        msg == WM_KEYDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_COMMAND ||
        (msg == WM_LBUTTONUP && withWindow(hwnd, false, [](Window& w) { return w.control.mouseSelecting; }));
    struct Sel {
        int a = 0, b = 0;
        bool operator!=(const Sel& o) const { return a != o.a || b != o.b; }
    };
    auto selection = [hwnd] {
        return withWindow(hwnd, Sel{}, [](Window& w) { return Sel{w.control.selStart, w.control.selEnd}; });
    };
    const Sel before = offers ? selection() : Sel{};
    const LRESULT result = editMessage(hwnd, msg, wParam, lParam);
    if (offers && IsWindow(hwnd) && (msg == WM_LBUTTONUP || selection() != before))
        offerSelection(hwnd);
    switch (msg) {
    case WM_SETTEXT:
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_TIMER:
    case WM_SIZE:
    case WM_SETFONT:
    case EM_SETSEL:
    case EM_REPLACESEL:
    case EM_SCROLLCARET:
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO:
    case WM_COMMAND:
    case WM_MBUTTONDOWN:
        if (IsWindow(hwnd))
            scrollToCaret(hwnd);
        break;
    default:
        break;
    }
    return result;
}

namespace {

// A character typed into the edit (WM_CHAR): a back space, a new line where the edit takes one,
// or a printable character the style lets in.
LRESULT typeCharacter(HWND hwnd, uint32_t ch) {
    DWORD style = styleOf(hwnd);
    if (ch == VK_BACK) {
        if (style & ES_READONLY) {
            MessageBeep(static_cast<UINT>(-1));
            return 0;
        }
        bool any = withWindow(hwnd, false, [](Window& w) {
            ControlState& c = w.control;
            if (c.selStart == c.selEnd) {
                if (c.selStart <= 0)
                    return false;
                c.selStart = previousCharStart(w.text, c.selStart);
            }
            return true;
        });
        if (any && replaceSelection(hwnd, std::string(), false).changed)
            editChanged(hwnd);
        return 0;
    }
    // A multi-line edit with ES_WANTRETURN takes Enter as a new line; else Enter, Tab and
    // Escape belong to the dialog.
    if (ch == '\r' && wantsReturn(style) && !(style & ES_READONLY)) {
        EditEdit e = replaceSelection(hwnd, "\r\n", true, UndoStep::Typing);
        if (e.refused)
            editRefused(hwnd, e.hitLimit);
        else if (e.changed)
            editChanged(hwnd);
        return 0;
    }
    if (ch < 0x20)
        return 0;
    if (style & ES_READONLY) {
        MessageBeep(static_cast<UINT>(-1));
        return 0;
    }
    if ((style & ES_NUMBER) && (ch < '0' || ch > '9')) {
        MessageBeep(static_cast<UINT>(-1));
        return 0;
    }
    if ((style & ES_UPPERCASE) && ch >= 'a' && ch <= 'z')
        ch -= 'a' - 'A';
    if ((style & ES_LOWERCASE) && ch >= 'A' && ch <= 'Z')
        ch += 'a' - 'A';
    // Without ES_AUTOHSCROLL a single-line edit takes no more than it can show.
    std::string typed;
    SdAppendUtf8(typed, ch);
    if (!fitsView(hwnd, typed)) {
        editRefused(hwnd, true);
        return 0;
    }
    EditEdit e = replaceSelection(hwnd, typed, true, UndoStep::Typing);
    if (e.refused) {
        editRefused(hwnd, e.hitLimit);
    } else if (e.changed) {
        editChanged(hwnd);
    }
    return 0;
}

// Cut, copy, paste and clearing of the selection, and the undo of the last change.
std::optional<LRESULT> clipboardMessage(HWND hwnd, UINT msg) {
    switch (msg) {
    case WM_COPY:
        copySelection(hwnd);
        return 0;
    case WM_CUT:
        // A password edit neither lets its text out nor loses it so.
        if (withWindow(hwnd, true, [](Window& w) { return w.control.passwordChar != 0; }) ||
            selectedText(hwnd).empty())
            return 0;
        if (styleOf(hwnd) & ES_READONLY) {
            MessageBeep(static_cast<UINT>(-1));
            return 0;
        }
        copySelection(hwnd);
        clearSelection(hwnd);
        return 0;
    case WM_CLEAR:
        if (!selectedText(hwnd).empty())
            clearSelection(hwnd);
        return 0;
    case WM_PASTE:
        paste(hwnd, sdui::clipboardText());
        return 0;
    case WM_UNDO:
    case EM_UNDO:
        return undo(hwnd) ? TRUE : FALSE;
    case EM_CANUNDO:
        return withWindow(hwnd, LRESULT{0},
                          [](Window& w) { return static_cast<LRESULT>(w.control.undo.can); });
    case EM_EMPTYUNDOBUFFER:
        withWindow(hwnd, 0, [](Window& w) {
            w.control.undo = ControlState::Undo{};
            return 0;
        });
        return 0;
    default:
        return std::nullopt;
    }
}

// The context menu of a right click and the commands of its items.
std::optional<LRESULT> contextMenuMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_RBUTTONDOWN:
        // The edit takes the focus; the caret and the selection stay for the menu to act on.
        if (acceptsInput(hwnd) && GetFocus() != hwnd)
            SetFocus(hwnd);
        return 0;
    case WM_RBUTTONUP: {
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(hwnd, &at);
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                     MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
        return 0;
    }
    case WM_CONTEXTMENU:
        showContextMenu(hwnd, lParam);
        return 0;
    case WM_COMMAND:
        // The context menu's choices: the message each item stands for.
        switch (LOWORD(wParam)) {
        case WM_UNDO:
        case WM_CUT:
        case WM_COPY:
        case WM_PASTE:
        case WM_CLEAR:
            SendMessageA(hwnd, LOWORD(wParam), 0, 0);
            break;
        case EM_SETSEL:
            SendMessageA(hwnd, EM_SETSEL, 0, -1);
            break;
        default:
            break;
        }
        return 0;
    default:
        return std::nullopt;
    }
}

// The mouse: selecting with the left button (a drag beside the view scrolls on), pasting the
// primary selection with the middle one, and the wheel.
std::optional<LRESULT> mouseMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_MBUTTONDOWN:
        // The middle button pastes the desktop's primary selection where it is pressed.
        if (!acceptsInput(hwnd))
            return 0;
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        setCaret(hwnd,
                 boundaryAt(hwnd, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))),
                 false);
        paste(hwnd, sdui::primaryText());
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        editPress(hwnd, wParam, lParam, msg == WM_LBUTTONDBLCLK);
        return 0;
    case WM_MOUSEMOVE:
        if (withWindow(hwnd, false, [](Window& w) { return w.control.mouseSelecting; }) &&
            (wParam & MK_LBUTTON)) {
            const int x = static_cast<short>(LOWORD(lParam));
            setCaret(hwnd, boundaryAt(hwnd, x, static_cast<short>(HIWORD(lParam))), true);
            // Held beside the view, the selection goes on growing and the text scrolling.
            withWindow(hwnd, 0, [&](Window& w) {
                w.control.dragX = x;
                return 0;
            });
            if (dragSide(hwnd, x) != 0)
                SetTimer(hwnd, kDragScrollTimer, kDragScrollMs, nullptr);
            else
                KillTimer(hwnd, kDragScrollTimer);
        }
        return 0;
    case WM_TIMER:
        if (wParam != kDragScrollTimer)
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        {
            struct Drag {
                bool on = false;
                int x = 0;
                int caret = 0;
                std::string text;
            } d = withWindow(hwnd, Drag{}, [](Window& w) {
                return Drag{w.control.mouseSelecting, w.control.dragX, w.control.selEnd, w.text};
            });
            const int side = d.on ? dragSide(hwnd, d.x) : 0;
            if (side == 0) {
                KillTimer(hwnd, kDragScrollTimer);
                return 0;
            }
            setCaret(hwnd, side < 0 ? previousCharStart(d.text, d.caret) : nextCharEnd(d.text, d.caret),
                     true);
        }
        return 0;
    case WM_LBUTTONUP:
        KillTimer(hwnd, kDragScrollTimer);
        if (withWindow(hwnd, false,
                       [](Window& w) {
                           bool was = w.control.mouseSelecting;
                           w.control.mouseSelecting = false;
                           return was;
                       }) &&
            GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    case WM_MOUSEWHEEL:
        // The wheel scrolls a multi-line edit's lines, three a notch, and leaves the caret.
        if (!(styleOf(hwnd) & ES_MULTILINE))
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        {
            const EditLines lines = editLines(hwnd);
            const int notches = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
            const int last = std::max(0, static_cast<int>(lines.lines.size()) - lines.visibleLines);
            const int first = std::clamp(lines.firstLine - 3 * notches, 0, last);
            withWindow(hwnd, 0, [&](Window& w) {
                w.control.firstLine = first;
                markChanged(w, /*invalidate=*/true);
                return 0;
            });
        }
        return 0;
    default:
        return std::nullopt;
    }
}

// The EM_ messages that set and read the text's selection, limit, password character, read-only
// state and modified flag.
std::optional<LRESULT> stateMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case EM_REPLACESEL: {
        const char* text = reinterpret_cast<const char*>(lParam);
        EditEdit e =
            replaceSelection(hwnd, text ? text : "", false, wParam != 0 ? UndoStep::Fresh : UndoStep::Forget);
        if (e.hitLimit)
            editRefused(hwnd, true);
        if (e.changed)
            editChanged(hwnd);
        return 0;
    }
    case EM_SETSEL:
        withWindow(hwnd, 0, [&](Window& w) {
            int len = static_cast<int>(w.text.size());
            int start = static_cast<int>(static_cast<LONG_PTR>(wParam));
            int end = static_cast<int>(lParam);
            if (start < 0) {
                w.control.selStart = w.control.selEnd; // removes the selection, caret kept
                return 0;
            }
            if (end < 0)
                end = len;
            // The caret goes to the end given, which may lie before the start.
            w.control.selStart = std::clamp(start, 0, len);
            w.control.selEnd = std::clamp(end, 0, len);
            markChanged(w, /*invalidate=*/true);
            return 0;
        });
        caretMoved();
        return 0;
    case EM_GETSEL:
        return withWindow(hwnd, LRESULT{0}, [&](Window& w) {
            DWORD a = static_cast<DWORD>(std::min(w.control.selStart, w.control.selEnd));
            DWORD b = static_cast<DWORD>(std::max(w.control.selStart, w.control.selEnd));
            if (wParam != 0)
                *reinterpret_cast<DWORD*>(wParam) = a;
            if (lParam != 0)
                *reinterpret_cast<DWORD*>(lParam) = b;
            return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b)));
        });
    case EM_LIMITTEXT:
        withWindow(hwnd, 0, [&](Window& w) {
            w.control.limit = wParam == 0 ? 0x7FFFFFFE : static_cast<size_t>(wParam);
            return 0;
        });
        return 0;
    case EM_GETLIMITTEXT:
        return withWindow(hwnd, LRESULT{0}, [](Window& w) { return static_cast<LRESULT>(w.control.limit); });
    case EM_SETPASSWORDCHAR:
        withWindow(hwnd, 0, [&](Window& w) {
            w.control.passwordChar = static_cast<char>(wParam);
            if (wParam != 0) {
                w.style |= ES_PASSWORD;
            } else {
                w.style &= ~ES_PASSWORD;
            }
            return 0;
        });
        return 0;
    case EM_GETPASSWORDCHAR:
        return withWindow(hwnd, LRESULT{0}, [](Window& w) {
            return static_cast<LRESULT>(static_cast<unsigned char>(w.control.passwordChar));
        });
    case EM_SETREADONLY:
        withWindow(hwnd, 0, [&](Window& w) {
            if (wParam) {
                w.style |= ES_READONLY;
            } else {
                w.style &= ~ES_READONLY;
            }
            return 0;
        });
        return TRUE;
    case EM_GETMODIFY:
        return withWindow(hwnd, LRESULT{0},
                          [](Window& w) { return static_cast<LRESULT>(w.control.modified); });
    case EM_SETMODIFY:
        withWindow(hwnd, 0, [&](Window& w) {
            w.control.modified = wParam != 0;
            return 0;
        });
        return 0;
    case EM_SCROLLCARET:
        return TRUE;
    default:
        return std::nullopt;
    }
}

LRESULT editMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (std::optional<LRESULT> r = clipboardMessage(hwnd, msg))
        return *r;
    if (std::optional<LRESULT> r = contextMenuMessage(hwnd, msg, wParam, lParam))
        return *r;
    if (std::optional<LRESULT> r = mouseMessage(hwnd, msg, wParam, lParam))
        return *r;
    if (std::optional<LRESULT> r = stateMessage(hwnd, msg, wParam, lParam))
        return *r;
    switch (msg) {
    case WM_NCCREATE: {
        LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        withWindow(hwnd, 0, [](Window& w) {
            if (w.style & ES_PASSWORD)
                w.control.passwordChar = '*';
            return 0;
        });
        return r;
    }
    case WM_SETTEXT: {
        DefWindowProcA(hwnd, msg, wParam, lParam);
        withWindow(hwnd, 0, [](Window& w) {
            w.control.selStart = w.control.selEnd = 0;
            w.control.modified = false;
            w.control.undo = ControlState::Undo{};
            return 0;
        });
        editChanged(hwnd);
        return TRUE;
    }
    case WM_CHAR:
        return typeCharacter(hwnd, static_cast<uint32_t>(wParam));
    case WM_KEYDOWN:
        if (!buddyArrowKey(hwnd, static_cast<UINT>(wParam)))
            editKey(hwnd, static_cast<UINT>(wParam));
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // Enter stays in a multi-line edit that wants it, instead of pressing the default button.
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        if (key != nullptr && (key->message == WM_KEYDOWN || key->message == WM_CHAR) &&
            key->wParam == VK_RETURN && wantsReturn(styleOf(hwnd)))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETFOCUS:
        caretMoved();
        notifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        notifyParent(hwnd, EN_KILLFOCUS);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace

namespace {

// Appends the character boundaries of text[from, end) that follow the one at `from` (which lies
// `x0` pixels from the text's start) with their x, measured in one pass: a password edit shows
// its mask character for each character.
void appendBoundaries(HDC dc, const std::string& text, int from, int x0, char password,
                      std::vector<int>& bytes, std::vector<int>& xs) {
    const int n = static_cast<int>(text.size());
    if (from >= n)
        return;
    if (password != 0) {
        SIZE one{};
        GetTextExtentPoint32A(dc, &password, 1, &one);
        int x = x0;
        for (int at = from; at < n;) {
            at = nextCharEnd(text, at);
            x += one.cx;
            bytes.push_back(at);
            xs.push_back(x);
        }
        return;
    }
    std::vector<int> dx(static_cast<size_t>(n - from));
    SIZE size{};
    GetTextExtentExPointA(dc, text.data() + from, n - from, 0, nullptr, dx.data(), &size);
    for (int at = from; at < n;) {
        at = nextCharEnd(text, at);
        bytes.push_back(at);
        xs.push_back(x0 + dx[static_cast<size_t>(at - from - 1)]);
    }
}

} // namespace

EditLayout editLayout(HWND edit) {
    EditLayout layout;
    struct Shown {
        std::string text;
        char password = 0;
        RECT rect{};
        HFONT font = nullptr;
        int scroll = 0;
        ControlState::Measured measured;
    } s = withWindow(edit, Shown{}, [](Window& w) {
        return Shown{w.text, w.control.passwordChar, w.rect, w.font, w.control.scrollX, w.control.measured};
    });
    // Pictures draw an edit's text 3 pixels in from the window's left edge; the client area
    // starts after the border.
    RECT client{};
    GetClientRect(edit, &client);
    const int border = std::max<int>(0, ((s.rect.right - s.rect.left) - client.right) / 2);
    layout.scroll = s.scroll;
    layout.left = kEditTextLeft - border - s.scroll;
    layout.viewWidth = std::max<int>(0, (s.rect.right - s.rect.left) - kEditTextLeft - kEditTextRight);
    // What the last layout measured holds up to where the text changed: the characters before
    // it keep their places (advances add up, with no kerning between characters), so only the
    // rest is measured. The boundary before the last one kept is where measuring starts again,
    // as a character cut by the change may end differently now.
    ControlState::Measured& m = s.measured;
    size_t kept = 0;
    if (m.font == s.font && m.passwordChar == s.password && !m.bytes.empty()) {
        const size_t limit = std::min(m.text.size(), s.text.size());
        size_t same = 0;
        while (same < limit && m.text[same] == s.text[same])
            ++same;
        kept = static_cast<size_t>(std::upper_bound(m.bytes.begin(), m.bytes.end(), static_cast<int>(same)) -
                                   m.bytes.begin());
        kept = kept > 1 ? kept - 1 : std::min<size_t>(kept, 1);
    }
    if (kept == 0) {
        m.bytes.assign(1, 0);
        m.xs.assign(1, 0);
    } else {
        m.bytes.resize(kept);
        m.xs.resize(kept);
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old =
        SelectObject(dc, s.font != nullptr ? static_cast<HGDIOBJ>(s.font) : GetStockObject(DEFAULT_GUI_FONT));
    appendBoundaries(dc, s.text, m.bytes.back(), m.xs.back(), s.password, m.bytes, m.xs);
    SelectObject(dc, old);
    DeleteDC(dc);
    m.text = s.text;
    m.font = s.font;
    m.passwordChar = s.password;
    layout.bytes = m.bytes;
    layout.xs = m.xs;
    withWindow(edit, 0, [&m](Window& w) {
        w.control.measured = std::move(m);
        return 0;
    });
    return layout;
}

namespace {

std::atomic<ULONGLONG> caretMovedMs{0};

unsigned caretBlinkMs() {
    static const unsigned blink = [] {
        const char* v = std::getenv("SD_CARET_BLINK_MS");
        return v != nullptr && *v != '\0' ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : 530u;
    }();
    return blink;
}

} // namespace

void caretMoved() {
    caretMovedMs = GetTickCount64();
}

ULONGLONG caretPhaseLeftMs() {
    const unsigned blink = caretBlinkMs();
    if (blink == 0 || !personSees())
        return 0;
    return blink - (GetTickCount64() - caretMovedMs) % blink;
}

bool caretPhaseOn() {
    const unsigned blink = caretBlinkMs();
    if (blink == 0 || !personSees())
        return true;
    return ((GetTickCount64() - caretMovedMs) / blink) % 2 == 0;
}

} // namespace sdui
