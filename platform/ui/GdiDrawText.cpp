// Text on device contexts: fonts, text extents and metrics, DrawTextA's lines (broken at spaces,
// inside a word longer than a line, between Japanese characters) and TextOutA.

#include "platform/ui/gdi.h"

#include "platform/ui/Gdi_internal.h"
#include "platform/ui/GdiText_internal.h"
#include "platform/ui/Mnemonics_internal.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace sdgdi;

namespace {

/// One line of DrawTextA: its characters and the byte offset of its mnemonic (or npos).
using TextLine = sdui::MnemonicText;

/// The width of the word that starts at byte `from` of `text`: up to the next space, or the next
/// Japanese character (before which a line may break too), or the end.
int wordWidth(const sdui::TextFace* face, const std::string& text, size_t from) {
    size_t end = from;
    while (end < text.size() && text[end] != ' ') {
        const unsigned char lead = static_cast<unsigned char>(text[end]);
        if (lead >= 0xE0 && end > from)
            break;
        ++end;
    }
    return textWidth(face, text.substr(from, end - from));
}

/// Splits at line ends (joined into one line with `single`), then, with a width, breaks each line
/// at its last space before the width, or between two characters where a word is too long for any
/// line or where Japanese text (no spaces) runs on.
std::vector<TextLine> layoutLines(const sdui::TextFace* face, const TextLine& all, bool single,
                                  int breakWidth) {
    std::vector<TextLine> lines(1);
    for (size_t i = 0; i < all.text.size(); ++i) {
        const char c = all.text[i];
        if (i == all.mnemonic)
            lines.back().mnemonic = lines.back().text.size();
        if (c == '\r' || (c == '\n' && single))
            continue;
        if (c == '\n') {
            lines.emplace_back();
            continue;
        }
        lines.back().text.push_back(c);
    }
    if (breakWidth <= 0)
        return lines;
    std::vector<TextLine> broken;
    for (TextLine& line : lines) {
        while (true) {
            const std::vector<int> advances = sdui::textAdvances(face, line.text);
            const std::vector<size_t> bytes = sdui::textCharacterBytes(line.text);
            int width = 0;
            size_t at = 0;        // byte offset of the character being placed
            size_t cut = 0;       // where the line breaks (0: it fits)
            size_t lastBreak = 0; // the last place a break may go
            size_t resume = 0;    // where the next line starts after lastBreak
            for (size_t k = 0; k < advances.size(); ++k) {
                const unsigned char lead = static_cast<unsigned char>(line.text[at]);
                if (lead >= 0xE0 && at > 0) { // before a Japanese character
                    lastBreak = at;
                    resume = at;
                }
                if (width + advances[k] > breakWidth && at > 0 && line.text[at] != ' ') {
                    // A word that fits no line even alone (a long path, a quoted name) is not moved
                    // down: it starts here and breaks where this line is full, so no short line is
                    // left before it.
                    if (lastBreak == 0 || wordWidth(face, line.text, resume) > breakWidth) {
                        cut = at;
                        resume = at;
                    } else {
                        cut = lastBreak;
                    }
                    break;
                }
                width += advances[k];
                if (line.text[at] == ' ') {
                    lastBreak = at;
                    resume = at + 1;
                }
                at += bytes[k];
            }
            if (cut == 0) {
                broken.push_back(line);
                break;
            }
            TextLine head;
            head.text = line.text.substr(0, cut);
            while (!head.text.empty() && head.text.back() == ' ')
                head.text.pop_back();
            if (line.mnemonic < cut)
                head.mnemonic = line.mnemonic;
            broken.push_back(head);
            TextLine rest;
            rest.text = line.text.substr(resume);
            if (line.mnemonic != std::string::npos && line.mnemonic >= resume)
                rest.mnemonic = line.mnemonic - resume;
            line = rest;
        }
    }
    return broken;
}

/// Cuts a line to fit `width` with "..." at its end.
void endWithEllipsis(const sdui::TextFace* face, TextLine& line, int width) {
    if (textWidth(face, line.text) <= width)
        return;
    const int dots = textWidth(face, "...");
    if (dots > width) {
        // Not even the dots fit: as many of them as do.
        const int dot = std::max(1, textWidth(face, "."));
        line.text.assign(static_cast<size_t>(std::clamp(width / dot, 0, 3)), '.');
        line.mnemonic = std::string::npos;
        return;
    }
    const std::vector<int> advances = sdui::textAdvances(face, line.text);
    const std::vector<size_t> bytes = sdui::textCharacterBytes(line.text);
    int used = 0;
    size_t keep = 0;
    for (size_t k = 0; k < advances.size() && used + advances[k] + dots <= width; ++k) {
        used += advances[k];
        keep += bytes[k];
    }
    line.text = line.text.substr(0, keep) + "...";
    if (line.mnemonic != std::string::npos && line.mnemonic >= keep)
        line.mnemonic = std::string::npos;
}

/// Draws a line with the top-left of its cell at (x, y), inside `clip` (null: the whole surface):
/// the background box when the mode is OPAQUE, glyphs blended in the text colour (plain on
/// monochrome surfaces), and the mnemonic's underline.
void drawLine(DeviceContext* d, Bitmap& b, int x, int y, const TextLine& line, const RECT* clip) {
    const sdui::TextFace* face = dcFace(d);
    const int height = lineHeight(face);
    const int width = textWidth(face, line.text);
    RECT bounds{0, 0, b.width, b.height};
    if (clip != nullptr) {
        bounds.left = std::max<LONG>(bounds.left, clip->left);
        bounds.top = std::max<LONG>(bounds.top, clip->top);
        bounds.right = std::min<LONG>(bounds.right, clip->right);
        bounds.bottom = std::min<LONG>(bounds.bottom, clip->bottom);
    }
    if (d->bkMode == OPAQUE) {
        RECT box{std::max<LONG>(x, bounds.left), std::max<LONG>(y, bounds.top),
                 std::min<LONG>(x + width, bounds.right), std::min<LONG>(y + height, bounds.bottom)};
        fill(b, box, d->background);
    }
    const bool mono = b.bitsPerPixel == 1;
    const COLORREF ink = d->text & 0xFFFFFF;
    const auto plot = [&](int px, int py, uint8_t coverage) {
        if (px < bounds.left || py < bounds.top || px >= bounds.right || py >= bounds.bottom)
            return;
        if (mono || coverage == 255) {
            put(b, px, py, ink);
            return;
        }
        const COLORREF under = get(b, px, py);
        const auto mix = [coverage](int fg, int bg) {
            return (fg * coverage + bg * (255 - coverage) + 127) / 255;
        };
        put(b, px, py,
            RGB(mix(GetRValue(ink), GetRValue(under)), mix(GetGValue(ink), GetGValue(under)),
                mix(GetBValue(ink), GetBValue(under))));
    };
    sdui::renderText(face, line.text, x, y, mono, plot);
    if (line.mnemonic != std::string::npos && line.mnemonic < line.text.size()) {
        const std::vector<size_t> bytes = sdui::textCharacterBytes(line.text);
        const std::vector<int> advances = sdui::textAdvances(face, line.text);
        int left = x;
        size_t at = 0;
        for (size_t k = 0; k < bytes.size(); ++k) {
            if (at == line.mnemonic) {
                const int rule = y + sdui::textMetrics(face).tmAscent + 1;
                for (int px = left; px < left + advances[k]; ++px)
                    plot(px, rule, 255);
                break;
            }
            left += advances[k];
            at += bytes[k];
        }
    }
}

} // namespace

extern "C" {

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (font == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Object o;
    o.kind = Kind::Font;
    o.font = *font;
    o.font.lfFaceName[sizeof(o.font.lfFaceName) - 1] = '\0';
    return static_cast<HFONT>(addObject(std::move(o)));
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, LPSIZE size) {
    if (size == nullptr || text == nullptr)
        return FALSE;
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr)
        return FALSE;
    const sdui::TextFace* face = dcFace(d);
    std::string line(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
    *size = SIZE{textWidth(face, line), lineHeight(face)};
    return TRUE;
}

BOOL GetTextExtentExPointA(HDC hdc, LPCSTR text, int length, int maxExtent, LPINT fit, LPINT dx,
                           LPSIZE size) {
    if (size == nullptr || text == nullptr)
        return FALSE;
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr)
        return FALSE;
    const sdui::TextFace* face = dcFace(d);
    const std::string line(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
    const std::vector<int> advances = sdui::textAdvances(face, line);
    const std::vector<size_t> bytes = sdui::textCharacterBytes(line);
    int x = 0;
    int fitted = 0;
    size_t at = 0;
    for (size_t i = 0; i < advances.size() && i < bytes.size(); ++i) {
        x += advances[i];
        if (x <= maxExtent)
            fitted = static_cast<int>(at + bytes[i]);
        for (size_t b = 0; b < bytes[i]; ++b, ++at) {
            if (dx != nullptr)
                dx[at] = x;
        }
    }
    if (fit != nullptr)
        *fit = fitted;
    *size = SIZE{x, lineHeight(face)};
    return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA metrics) {
    if (metrics == nullptr)
        return FALSE;
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr)
        return FALSE;
    *metrics = sdui::textMetrics(dcFace(d));
    return TRUE;
}

int DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
    if (text == nullptr || rect == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr)
        return 0;
    const sdui::TextFace* face = dcFace(d);
    const std::string all(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
    TextLine source = (format & DT_NOPREFIX) ? TextLine{all, std::string::npos} : sdui::parseMnemonic(all);
    if (format & DT_HIDEPREFIX)
        source.mnemonic = std::string::npos;
    const bool single = (format & DT_SINGLELINE) != 0;
    const int boxWidth = static_cast<int>(rect->right - rect->left);
    std::vector<TextLine> lines =
        layoutLines(face, source, single, (format & DT_WORDBREAK) && !single ? std::max(1, boxWidth) : 0);
    if (format & DT_END_ELLIPSIS) {
        for (TextLine& line : lines)
            endWithEllipsis(face, line, boxWidth);
    }
    const int height = lineHeight(face);
    int widest = 0;
    std::vector<int> lineWidths;
    for (const TextLine& line : lines) {
        lineWidths.push_back(textWidth(face, line.text));
        widest = std::max(widest, lineWidths.back());
    }
    const int totalHeight = height * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + totalHeight;
        return totalHeight;
    }
    Bitmap* b = surface(d);
    if (b == nullptr)
        return 0;
    int y = rect->top;
    if (single && (format & DT_VCENTER))
        y = rect->top + ((rect->bottom - rect->top) - height) / 2;
    else if (single && (format & DT_BOTTOM))
        y = rect->bottom - height;
    const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
    for (size_t i = 0; i < lines.size(); ++i) {
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (boxWidth - lineWidths[i]) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - lineWidths[i];
        drawLine(d, *b, x, y, lines[i], clip);
        y += height;
    }
    return totalHeight;
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
    if (text == nullptr)
        return FALSE;
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    Bitmap* b = surface(d);
    if (b == nullptr)
        return FALSE;
    TextLine line{std::string(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length)),
                  std::string::npos};
    drawLine(d, *b, x, y, line, nullptr);
    return TRUE;
}

} // extern "C"
