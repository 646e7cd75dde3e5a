#pragma once
// Text of the stand-in GDI: faces chosen by fontconfig, glyphs measured and rendered by FreeType.
//
// A LOGFONT's face name is a Windows name ("MS Shell Dlg", "MS UI Gothic", "ＭＳ Ｐゴシック", …); every
// name maps to a Japanese-capable face of the machine (IPA Gothic from Debian's fonts-ipafont-gothic,
// proportional unless the name or the pitch asks for a fixed face). A character the face lacks is taken
// from another face fontconfig finds for it. Heights follow GDI: a negative lfHeight is the character
// height (the em), a positive one the cell height (ascent + descent), 0 a cell of 16 pixels. Bold
// and italic are synthesised where the face has no such style.

#include "platform/ui/gdi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sdui {

struct TextFace;

/// The largest em or cell a face is made with, in pixels: larger heights (up to LONG_MIN) are cut
/// to it.
constexpr int kMaxPixelHeight = 1024;
/// The cell height a LOGFONT height of 0 asks for.
constexpr int kDefaultCellHeight = 16;
/// How many faces the cache keeps; the one used longest ago goes first.
constexpr size_t kMaxCachedFaces = 64;

/// The face that draws `font`, made once per description and kept in a bounded cache. The pointer
/// stays valid until the next call (which may drop faces used long ago). Never null: when no font
/// can be loaded the face draws nothing and measures every character as half its height.
const TextFace* textFace(const LOGFONTA& font);

/// How many faces the cache holds now.
size_t cachedTextFaces();
/// How many faces were made since the start (a face dropped and asked for again counts again).
size_t textFacesMade();

/// Font units scaled to pixels (rounded up) for an em of `pixelSize`, within ±kMaxPixelHeight;
/// a face without units (a bitmap face: 0 units per em) answers `fallback`.
int scaleFontUnits(long units, int pixelSize, int unitsPerEm, int fallback);

/// The face's metrics in pixels, filled as GetTextMetricsA reports them.
TEXTMETRICA textMetrics(const TextFace* face);

/// The pen advance of each character of a UTF-8 line, in pixels; one entry a character (a broken
/// UTF-8 sequence counts as one character a byte).
std::vector<int> textAdvances(const TextFace* face, const std::string& utf8);

/// Byte length of each character of a UTF-8 line, in the same order as textAdvances.
std::vector<size_t> textCharacterBytes(const std::string& utf8);

/// Renders a line whose character cell has its top-left corner at (x, y): `plot` receives each
/// covered pixel and its coverage (1…255). With `mono`, coverage is 255 or the pixel is skipped.
/// The underline, when the font asks for one, is plotted too. Answers the line's width.
int renderText(const TextFace* face, const std::string& utf8, int x, int y, bool mono,
               const std::function<void(int, int, uint8_t)>& plot);

} // namespace sdui
