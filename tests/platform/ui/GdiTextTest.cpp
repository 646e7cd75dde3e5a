// Text of the stand-in GDI: glyphs, metrics and DrawTextA's layout, checked against FreeType's own
// rendering of the face fontconfig picks for the dialog fonts.

#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"
#include "platform/base/SystemInfo.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/GdiText_internal.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Draws text through the GDI calls onto memory bitmaps and compares the pixels, extents and
// metrics read back with a separate FreeType rendering, or with widths measured through the same
// device context. Surface supplies the white bitmap and adds up its ink, Reference builds the
// expected picture, and inkBoxOf reduces either one to a rectangle so that the two can be
// compared. A typical case selects a font, sets mode and colour, draws, reads pixels, and puts the
// old font back before the font is deleted. Other cases query dialog units, font-unit scaling and
// the face cache.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kRed = 0x0000FF; // RGB(255, 0, 0)

/// The smallest box around the pixels of a width × height picture whose ink(x, y) is above 0;
/// {width, height, -1, -1} when there are none.
template <typename Ink> RECT inkBoxOf(int width, int height, Ink ink) {
    // The box starts inside out, so the first inked pixel replaces all four edges. Right and
    // bottom are exclusive: a single pixel at (3, 4) gives {3, 4, 4, 5}.
    RECT box{width, height, -1, -1};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (ink(x, y) > 0) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
        }
    }
    return box;
}

/// A white 32-bit memory surface with a DC on it.
class Surface {
public:
    // The depth only tells 1 from everything else: 1 makes a monochrome bitmap, and any other
    // value takes the bitmap compatible with the DC.
    Surface(int width, int height, int bitsPerPixel = 32) : width_(width), height_(height) {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = bitsPerPixel == 1 ? CreateBitmap(width, height, 1, 1, nullptr)
                                    : CreateCompatibleBitmap(dc_, width, height);
        // The displaced bitmap is kept because the destructor has to select it again before
        // bitmap_ can be deleted.
        old_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, width, height};
        // A new bitmap's contents can't be relied on. Filling it white makes ink() start at 0 at
        // each pixel, so whatever is counted later comes from the drawing.
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Surface() {
        // The order matters: bitmap_ must leave the DC before it is deleted, and the DC must still
        // exist for that selection, so it goes last.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    /// Ink of a pixel drawn black on white: 255 - red.
    int ink(int x, int y) const { return 255 - GetRValue(GetPixel(dc_, x, y)); }
    // ink() looks at the red channel alone, so this box suits dark text. Pure red text on white
    // would have no ink here, which is why the colour test reads its pixels itself.
    RECT inkBox() const {
        return inkBoxOf(width_, height_, [this](int x, int y) { return ink(x, y); });
    }
    // A solid black pixel adds 255 and an anti-aliased one less, so the sum divided by 255 is the
    // inked area in whole pixels.
    long totalInk() const {
        long sum = 0;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x)
                sum += ink(x, y);
        }
        return sum;
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// A negative height asks for the em size and a positive one for the whole cell. The caller owns
// the returned font and deletes it once it is no longer selected in a DC.
HFONT makeFont(LONG height, const char* face = "MS Shell Dlg", LONG weight = FW_NORMAL, bool italic = false,
               bool underline = false) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfUnderline = underline ? 1 : 0;
    // The structure was zeroed, so copying at most one byte less than the array leaves a
    // terminating zero even when the name fills it.
    std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    return CreateFontIndirectA(&lf);
}

/// FreeType's own picture of a line: the face file fontconfig gives for the family, at `em`
/// pixels, each glyph rendered by FreeType and placed at the rounded pen on the baseline.
struct Reference {
    // Stored row by row, 0 for untouched and 255 for full coverage, on the same scale as
    // Surface::ink, so boxes and sums of the two compare directly.
    std::vector<int> coverage; // width × height
    int width = 0, height = 0;
    // The distance the pen travelled in whole pixels, not the width of the ink; it is what a text
    // extent is compared with.
    int advance = 0;
    int ascent = 0, descent = 0;

    // The whole picture is made here and the fontconfig and FreeType objects are released before
    // the constructor ends, so the queries below need nothing but the coverage array. The origin
    // is the top left of the text cell, as for TextOutA, not the baseline.
    Reference(const char* family, int em, const std::u32string& text, int originX, int originY, int w, int h)
        : coverage(static_cast<size_t>(w) * static_cast<size_t>(h), 0), width(w), height(h) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
        // The configuration's rules and then the defaults have to be applied to the pattern before
        // FcFontMatch, or aliases and preferences set up on the machine would not take part in the
        // choice.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        // The path belongs to the matched pattern, so the pattern may be destroyed only after
        // FreeType has opened the file.
        FcChar8* file = nullptr;
        EXPECT_TRUE(match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch);
        FT_Library library = nullptr;
        FT_Init_FreeType(&library);
        FT_Face face = nullptr;
        EXPECT_EQ(FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face), 0);
        // A width of 0 means the same as the height, which keeps the glyphs' proportions.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em));
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // Font units become pixels by multiplying with em and dividing by the units per em,
        // rounded up so that no part of a row is lost: 1000 units at 16 pixels with 2048 units per
        // em are 7.8, so 8.
        ascent = static_cast<int>(std::ceil(static_cast<double>(os2->usWinAscent) * em / face->units_per_EM));
        descent =
            static_cast<int>(std::ceil(static_cast<double>(os2->usWinDescent) * em / face->units_per_EM));
        int pen = originX;
        for (char32_t c : text) {
            EXPECT_NE(FT_Get_Char_Index(face, c), 0u) << "the face has every character of the text";
            // Each load overwrites the face's single glyph slot, so the bitmap has to be copied
            // into the coverage before the next character is loaded.
            FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL);
            const FT_GlyphSlot g = face->glyph;
            for (unsigned row = 0; row < g->bitmap.rows; ++row) {
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    // bitmap_left is the gap between the pen and the glyph's first column, and it
                    // can be negative, so a glyph may reach left of its pen.
                    const int x = pen + g->bitmap_left + static_cast<int>(col);
                    // The baseline lies at originY + ascent, and bitmap_top counts upwards from
                    // it, hence the subtraction. With origin 5, ascent 14 and top 12 the glyph's
                    // first row lands on y = 7.
                    const int y = originY + ascent - g->bitmap_top + static_cast<int>(row);
                    // Pixels outside the picture are dropped, as a bitmap of the same size would
                    // drop them.
                    if (x >= 0 && y >= 0 && x < w && y < h) {
                        // Neighbouring glyphs can touch the same pixel. Their coverage is added
                        // and held at 255, so 200 and 100 give 255 and not 300.
                        int& v = coverage[static_cast<size_t>(y) * static_cast<size_t>(w) +
                                          static_cast<size_t>(x)];
                        v = std::min(
                            255, v + g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col]);
                    }
                }
            }
            // Advances are in 64ths of a pixel, and adding 32 before the shift rounds to the
            // nearest whole one: 544 (8.5 pixels) becomes 9, while 530 (about 8.3) becomes 8.
            // Rounding each step, not the sum, keeps every glyph on a whole pixel.
            pen += static_cast<int>((g->advance.x + 32) >> 6);
        }
        advance = pen - originX;
        // The face goes before the library that made it, since closing the library would release
        // the face as well.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    RECT inkBox() const {
        return inkBoxOf(width, height, [this](int x, int y) {
            return coverage[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        });
    }
    long totalInk() const {
        long sum = 0;
        for (int v : coverage)
            sum += v;
        return sum;
    }
};

// The edges are checked one by one without stopping, so a failure shows every edge that differs;
// the caller's SCOPED_TRACE, where there is one, names the case.
void expectSameBox(const RECT& a, const RECT& b) {
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.bottom, b.bottom);
}

TEST(GdiText, LatinAndJapaneseLinesMatchFreeTypesRendering) {
    struct Row {
        const char* why;
        const char* face;   // the Windows name the resources use
        const char* family; // the face it stands for
        const char* utf8;
        // The same string as utf8, held as code points because Reference walks character by
        // character while TextOutA takes bytes. The two must be changed together.
        std::u32string text;
    };
    const Row rows[] = {
        {"a Latin word in the dialog font", "MS Shell Dlg", "IPAPGothic", "Scan", U"Scan"},
        {"a Japanese label in the Japanese UI font", "MS UI Gothic", "IPAPGothic", "スキャン設定",
         U"スキャン設定"},
        {"the fixed Gothic", "ＭＳ ゴシック", "IPAGothic", "Scan 600dpi", U"Scan 600dpi"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Surface s(200, 40);
        HFONT font = makeFont(-16, r.face);
        // Minus 16 asks for an em of 16 pixels, the same em that Reference is given below; plus 16
        // would make a smaller face and the boxes would differ.
        HGDIOBJ old = SelectObject(s.dc(), font);
        SetBkMode(s.dc(), TRANSPARENT);
        SetTextColor(s.dc(), kBlack);
        // A length of -1 stands for the whole zero-terminated string.
        ASSERT_TRUE(TextOutA(s.dc(), 10, 5, r.utf8, -1));
        // Origin and picture size repeat those of the surface, so the two boxes can be compared
        // without shifting either.
        const Reference ref(r.family, 16, r.text, 10, 5, 200, 40);

        expectSameBox(s.inkBox(), ref.inkBox());
        // The box has to match exactly, but the total ink may differ by one percent, which leaves
        // room for rounding when coverage is mixed into the pixels.
        EXPECT_NEAR(static_cast<double>(s.totalInk()), static_cast<double>(ref.totalInk()),
                    ref.totalInk() * 0.01);
        // Two blank pictures would agree with each other. Asking for 5100, the ink of twenty solid
        // pixels, rules that out.
        EXPECT_GT(ref.totalInk(), 255 * 20) << "the text has real ink";

        SIZE extent{};
        ASSERT_TRUE(GetTextExtentPoint32A(s.dc(), r.utf8, -1, &extent));
        // The extent is the pen's advance, including the empty space beside the glyphs, so it is
        // compared with the advance and not with the ink box.
        EXPECT_EQ(extent.cx, ref.advance);
        EXPECT_EQ(extent.cy, ref.ascent + ref.descent);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(s.dc(), &tm));
        EXPECT_EQ(tm.tmAscent, ref.ascent);
        EXPECT_EQ(tm.tmDescent, ref.descent);
        EXPECT_EQ(tm.tmHeight, ref.ascent + ref.descent);
        EXPECT_GT(tm.tmAveCharWidth, 0);
        SelectObject(s.dc(), old);
        DeleteObject(font);
    }
}

TEST(GdiText, HeightsWeightSlantAndUnderlineChangeTheGlyphs) {
    // Draws and measures with one font and then deletes it, so each call must be given a font of
    // its own. The text colour is left at a new DC's default, black, which ink() relies on.
    const auto measure = [](HFONT font, const char* text) {
        Surface s(300, 60);
        HGDIOBJ old = SelectObject(s.dc(), font);
        SetBkMode(s.dc(), TRANSPARENT);
        TextOutA(s.dc(), 5, 5, text, -1);
        SIZE extent{};
        GetTextExtentPoint32A(s.dc(), text, -1, &extent);
        TEXTMETRICA tm{};
        GetTextMetricsA(s.dc(), &tm);
        struct Out {
            RECT box;
            long ink;
            SIZE extent;
            TEXTMETRICA tm;
        } out{s.inkBox(), s.totalInk(), extent, tm};
        // The results are already copied into out, so the font can be taken out of the DC and
        // deleted here.
        SelectObject(s.dc(), old);
        DeleteObject(font);
        return out;
    };
    const auto plain = measure(makeFont(-16), "Scan HAM");
    const auto cell = measure(makeFont(16), "Scan HAM");
    const auto bold = measure(makeFont(-16, "MS Shell Dlg", FW_BOLD), "Scan HAM");
    const auto italic = measure(makeFont(-16, "MS Shell Dlg", FW_NORMAL, true), "Scan HAM");
    const auto underline = measure(makeFont(-16, "MS Shell Dlg", FW_NORMAL, false, true), "Scan HAM");
    const auto big = measure(makeFont(-32), "Scan HAM");

    // A positive height is the cell, a negative one the character: the cell of 16 is smaller.
    EXPECT_EQ(cell.tm.tmHeight, 16);
    // An em of 16 leaves out the leading above the letters, so its cell comes out taller than 16.
    EXPECT_GT(plain.tm.tmHeight, 16);
    EXPECT_LT(cell.ink, plain.ink);
    // Twice the height, about twice the width and four times the ink.
    EXPECT_NEAR(static_cast<double>(big.extent.cx), 2.0 * plain.extent.cx, 0.1 * plain.extent.cx);
    // Ink grows with the area, hence the factor 4. The margin is half the plain ink, so 3.5 to 4.5
    // times passes; strokes don't scale exactly when they are fitted to whole pixels.
    EXPECT_NEAR(static_cast<double>(big.ink), 4.0 * plain.ink, 0.5 * plain.ink);
    // Bold: more ink and a wider line; the weight is reported.
    EXPECT_GT(bold.ink, plain.ink * 5 / 4);
    EXPECT_GT(bold.extent.cx, plain.extent.cx);
    EXPECT_EQ(bold.tm.tmWeight, FW_BOLD);
    // Italic leans right: its ink reaches further right at the same advance.
    EXPECT_EQ(italic.extent.cx, plain.extent.cx);
    EXPECT_GT(italic.box.right, plain.box.right);
    EXPECT_EQ(italic.tm.tmItalic, 1);
    // Underline: a rule under the baseline across the whole advance.
    EXPECT_GT(underline.box.bottom, plain.box.bottom);
    // The text is drawn at x = 5 and the rule begins right at the pen, whereas the first letter
    // may leave a small gap before its ink.
    EXPECT_EQ(underline.box.left, 5);
    EXPECT_GE(underline.box.right, 5 + plain.extent.cx);
}

TEST(GdiText, ColoursBackgroundModeAndMonochromeSurfaces) {
    // One font serves all three blocks. Each block selects the old font again before its surface
    // goes, so the font is free when it is deleted at the end.
    HFONT font = makeFont(-16);
    {
        Surface s(120, 30);
        HGDIOBJ old = SelectObject(s.dc(), font);
        SetBkMode(s.dc(), TRANSPARENT);
        SetTextColor(s.dc(), kRed);
        TextOutA(s.dc(), 2, 2, "Scan", -1);
        int red = 0, blended = 0, other = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 120; ++x) {
                // Mixing red into white leaves the red channel at 255 and lowers green and blue
                // equally; half coverage gives about (255, 127, 127). Any other tint would mean
                // that channels were swapped or blended with the wrong background.
                const COLORREF c = GetPixel(s.dc(), x, y);
                if (c == kRed)
                    ++red;
                else if (c != kWhite && GetRValue(c) == 255 && GetGValue(c) == GetBValue(c))
                    ++blended; // anti-aliased: white mixed with red
                else if (c != kWhite)
                    ++other;
            }
        }
        EXPECT_GT(red, 10);
        EXPECT_GT(blended, 10) << "edges are anti-aliased on a true-colour surface";
        EXPECT_EQ(other, 0);
        SelectObject(s.dc(), old);
    }
    {
        Surface s(120, 30);
        HGDIOBJ old = SelectObject(s.dc(), font);
        // In this mode the whole cell, extent.cx by extent.cy from the drawing point, is painted
        // before the glyphs, not just the pixels around the letters.
        SetBkMode(s.dc(), OPAQUE);
        SetBkColor(s.dc(), RGB(0, 0, 255));
        SetTextColor(s.dc(), kWhite);
        TextOutA(s.dc(), 2, 2, "Scan", -1);
        SIZE extent{};
        GetTextExtentPoint32A(s.dc(), "Scan", -1, &extent);
        EXPECT_EQ(GetPixel(s.dc(), 2, 2), RGB(0, 0, 255)) << "the cell's corner takes the background colour";
        // The cell's last pixel is the origin plus the extent minus 1. The column at 2 + extent.cx
        // is already outside and has to stay white.
        EXPECT_EQ(GetPixel(s.dc(), 2 + extent.cx - 1, 2 + extent.cy - 1), RGB(0, 0, 255));
        EXPECT_EQ(GetPixel(s.dc(), 2 + extent.cx, 2), kWhite) << "nothing right of the cell";
        SelectObject(s.dc(), old);
    }
    {
        // With one bit per pixel there is no grey to store, so each pixel must come out fully
        // black or fully white, and enough of them black for the word to be there at all.
        Surface s(120, 30, 1);
        HGDIOBJ old = SelectObject(s.dc(), font);
        SetBkMode(s.dc(), TRANSPARENT);
        SetTextColor(s.dc(), kBlack);
        TextOutA(s.dc(), 2, 2, "Scan", -1);
        int black = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 120; ++x) {
                const COLORREF c = GetPixel(s.dc(), x, y);
                EXPECT_TRUE(c == kBlack || c == kWhite);
                black += c == kBlack;
            }
        }
        EXPECT_GT(black, 30) << "plain glyphs on a monochrome surface";
        SelectObject(s.dc(), old);
    }
    DeleteObject(font);
}

TEST(GdiText, DrawTextLaysOutByItsFormat) {
    HFONT font = makeFont(-12);
    // This surface is just for measuring: its DC holds the font while widths are taken and
    // rectangles calculated, and nothing is drawn on it. The font therefore stays selected until
    // the end of the test.
    Surface probe(10, 10);
    HGDIOBJ oldProbe = SelectObject(probe.dc(), font);
    TEXTMETRICA tm{};
    GetTextMetricsA(probe.dc(), &tm);
    // Expected widths are measured rather than written as numbers, so the tables hold for
    // whichever face is picked. The measuring call gives "&" its own width, so width("A&B") is the
    // true width of three characters.
    const auto width = [&](const char* text) {
        SIZE e{};
        GetTextExtentPoint32A(probe.dc(), text, -1, &e);
        return static_cast<LONG>(e.cx);
    };
    const LONG h = tm.tmHeight;

    struct CalcRow {
        const char* why;
        const char* text;
        UINT format;
        // Width of the rectangle passed in. It matters for the rows that break words; the others
        // pass 0 and expect the rectangle to grow to the text.
        LONG boxWidth;
        LONG expectWidth, expectHeight;
    };
    // Expected heights are line counts times h, and a space at a break is not counted in the
    // width. Two rows form a pair: in a box as wide as "ab cdefg", "cdefghijkl" fits no line, so
    // it starts after "ab " and splits after "g"; in a box as wide as "ab cdef", "cdefg" fits a
    // line by itself, so it moves down unbroken.
    const CalcRow calc[] = {
        {"lines split at line ends; the widest sets the width", "ab\nabcdef", 0, 0, width("abcdef"), 2 * h},
        {"one line when single", "ab\ncd", DT_SINGLELINE, 0, width("abcd"), h},
        {"the prefix mark takes no room", "&File", DT_SINGLELINE, 0, width("File"), h},
        {"two marks are one ampersand", "A&&B", DT_SINGLELINE, 0, width("A&B"), h},
        {"no prefixes when asked", "&File", DT_SINGLELINE | DT_NOPREFIX, 0, width("&File"), h},
        {"word break at spaces", "alpha beta gamma", DT_WORDBREAK, width("alpha beta") + 2,
         std::max(width("alpha beta"), width("gamma")), 2 * h},
        {"a word too long for the box is broken inside", "abcdefghij", DT_WORDBREAK, width("abcde"),
         width("abcde"), 2 * h},
        {"Japanese breaks between characters", "スキャンの設定", DT_WORDBREAK, width("スキャン"),
         std::max(width("スキャン"), width("の設定")), 2 * h},
        {"a word longer than any line starts on the line before it and breaks where that is full",
         "ab cdefghijkl", DT_WORDBREAK, width("ab cdefg"), width("ab cdefg"), 2 * h},
        {"a word that fits a line of its own still goes down whole", "ab cdefg", DT_WORDBREAK,
         width("ab cdef"), std::max(width("ab"), width("cdefg")), 2 * h},
        {"a quoted name too long for any line follows the Japanese before it on its line",
         "ファイル\"abcdefghijklmnop\"は", DT_WORDBREAK, width("ファイル\"abcdefgh"),
         width("ファイル\"abcdefgh"), 2 * h},
    };
    for (const CalcRow& r : calc) {
        SCOPED_TRACE(r.why);
        // The box starts with no height and away from the origin, so the call has to set the
        // bottom itself and keep the left edge in place.
        RECT box{10, 20, 10 + r.boxWidth, 20};
        EXPECT_EQ(DrawTextA(probe.dc(), r.text, -1, &box, r.format | DT_CALCRECT), r.expectHeight);
        EXPECT_EQ(box.left, 10);
        EXPECT_EQ(box.right - box.left, r.expectWidth);
        EXPECT_EQ(box.bottom - box.top, r.expectHeight);
    }

    struct DrawRow {
        const char* why;
        UINT format;
        RECT box;
        bool inkInside; // all ink inside the box
        // The left edge is where the pen starts. The others are limits and not exact values,
        // because ink is usually smaller than the cell around it.
        LONG expectLeft, expectRightMax, expectTopMin, expectBottomMax;
    };
    const LONG w = width("Scan");
    // The box is 180 wide and 50 high, and the spare room is halved with integer division. If w
    // were 24 and h 12, centred text would start at x = 10 + 78 = 88 and vertically centred text
    // at y = 10 + 19 = 29.
    const DrawRow draws[] = {
        {"left and top", DT_LEFT | DT_SINGLELINE, {10, 10, 190, 60}, true, 10, 10 + w, 10, 10 + h},
        {"right", DT_RIGHT | DT_SINGLELINE, {10, 10, 190, 60}, true, 190 - w, 190, 10, 10 + h},
        {"centred",
         DT_CENTER | DT_SINGLELINE,
         {10, 10, 190, 60},
         true,
         10 + (180 - w) / 2,
         10 + (180 - w) / 2 + w,
         10,
         10 + h},
        {"centred vertically",
         DT_LEFT | DT_SINGLELINE | DT_VCENTER,
         {10, 10, 190, 60},
         true,
         10,
         10 + w,
         10 + (50 - h) / 2,
         10 + (50 - h) / 2 + h},
        {"at the bottom",
         DT_LEFT | DT_SINGLELINE | DT_BOTTOM,
         {10, 10, 190, 60},
         true,
         10,
         10 + w,
         60 - h,
         60},
    };
    for (const DrawRow& r : draws) {
        SCOPED_TRACE(r.why);
        Surface s(200, 70);
        HGDIOBJ old = SelectObject(s.dc(), font);
        SetBkMode(s.dc(), TRANSPARENT);
        // DrawTextA takes a rectangle it may write to, so it gets a copy and the table's row stays
        // as it is.
        RECT box = r.box;
        DrawTextA(s.dc(), "Scan", -1, &box, r.format);
        const RECT ink = s.inkBox();
        EXPECT_GE(ink.left, r.expectLeft);
        // Two pixels allow for the gap between the pen and the first letter's ink.
        EXPECT_LE(ink.left, r.expectLeft + 2) << "the first glyph starts at the pen";
        EXPECT_LE(ink.right, r.expectRightMax);
        EXPECT_GE(ink.top, r.expectTopMin);
        EXPECT_LE(ink.bottom, r.expectBottomMax);
        SelectObject(s.dc(), old);
    }

    // Clipping: ink stays in the rectangle unless DT_NOCLIP; an end ellipsis fits the line into it.
    for (UINT format : {DT_SINGLELINE, DT_SINGLELINE | DT_NOCLIP, DT_SINGLELINE | DT_END_ELLIPSIS}) {
        SCOPED_TRACE(format);
        Surface s(300, 40);
        HGDIOBJ old = SelectObject(s.dc(), font);
        SetBkMode(s.dc(), TRANSPARENT);
        // The box is as wide as a beginning of the text that stops inside a word, so the full line
        // is too long and clipping, overflow or the ellipsis must show.
        RECT box{5, 5, 5 + width("Scanner sett"), 5 + h};
        DrawTextA(s.dc(), "Scanner settings and favourites", -1, &box, format);
        const RECT ink = s.inkBox();
        // Without clipping the ink has to pass the right edge, which also proves that the text is
        // too long; in the other two modes it has to stop there.
        if (format & DT_NOCLIP)
            EXPECT_GT(ink.right, box.right);
        else
            EXPECT_LE(ink.right, box.right);
        if (format & DT_END_ELLIPSIS) {
            // The dots are the last ink: three separate marks at the bottom of the line's right end.
            Surface dots(60, 40);
            HGDIOBJ oldDots = SelectObject(dots.dc(), font);
            SetBkMode(dots.dc(), TRANSPARENT);
            // The dots alone are drawn at y = 0 to learn their lowest row. The line was drawn at y
            // = 5, so 5 is taken off before comparing.
            TextOutA(dots.dc(), 0, 0, "...", -1);
            const RECT dotInk = dots.inkBox();
            EXPECT_GT(ink.right, box.right - width("...")) << "the dots end the line";
            // The part of the text that fits has no letter reaching below the baseline. A "g" kept
            // by a wrong cut would push the lowest ink further down.
            EXPECT_EQ(ink.bottom - 5, dotInk.bottom) << "the line's lowest ink is at the dots' level";
            SelectObject(dots.dc(), oldDots);
        }
        SelectObject(s.dc(), old);
    }

    // The mnemonic is underlined under its own character only.
    {
        Surface s(200, 40);
        HGDIOBJ old = SelectObject(s.dc(), font);
        SetBkMode(s.dc(), TRANSPARENT);
        RECT box{10, 5, 190, 35};
        DrawTextA(s.dc(), "Fi&le", -1, &box, DT_SINGLELINE);
        // The cell's first row below the baseline is 5 + tmAscent, and the rule lies one row
        // further down. No letter of "File" reaches that row, so solid ink there belongs to the
        // rule.
        const LONG ruleY = 5 + tm.tmAscent + 1;
        const LONG from = 10 + width("Fi");
        const LONG to = from + width("l");
        for (LONG x = 10; x < 10 + width("File"); ++x) {
            SCOPED_TRACE(x);
            // The check works both ways: pixels under the "l" must be solid, and pixels under the
            // other letters must not be.
            EXPECT_EQ(s.ink(x, ruleY) == 255, x >= from && x < to);
        }
        SelectObject(s.dc(), old);
    }
    // The measuring DC still holds the font, so it has to let go before the font is deleted.
    SelectObject(probe.dc(), oldProbe);
    DeleteObject(font);
}

// A dialog's units follow its template's font: the mean width of the Latin letters and the cell
// height, as GDI computes them; its controls are given that font.
TEST(GdiText, DialogUnitsAndControlFontsFollowTheTemplatesFont) {
    // Works out the base unit independently of the dialog code. Dividing the width of 52 letters
    // by 26 gives twice the mean, and adding 1 before halving rounds it: 338 gives 13, then 7; 312
    // gives 12, then 6.
    const auto baseOf = [](HFONT font) {
        Surface s(10, 10);
        HGDIOBJ old = SelectObject(s.dc(), font);
        SIZE letters{};
        GetTextExtentPoint32A(s.dc(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
        TEXTMETRICA tm{};
        GetTextMetricsA(s.dc(), &tm);
        SelectObject(s.dc(), old);
        return SIZE{(letters.cx / 26 + 1) / 2, tm.tmHeight};
    };
    struct Row {
        const char* why;
        const char* face;
        WORD points;
    };
    const Row rows[] = {
        {"the resources' Japanese UI font", "MS UI Gothic", 9},
        {"a large font makes a large dialog", "MS UI Gothic", 14},
        {"no font: the default GUI font", "", 0},
    };
    // Holds the base of the row before, so the order of the rows matters: the 14 point row has to
    // come after the 9 point one it is compared with.
    SIZE previous{0, 0};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        sdui::DialogTemplate t;
        t.caption = "Units";
        t.style = WS_POPUP | WS_CAPTION;
        t.cx = 100;
        t.cy = 50;
        t.fontName = r.face;
        t.pointSize = r.points;
        sdui::DialogItemTemplate label;
        label.id = 1001;
        label.className = "Static";
        label.text = "Label";
        label.style = WS_VISIBLE;
        label.x = 12;
        label.y = 16;
        label.cx = 40;
        label.cy = 8;
        t.items.push_back(label);
        // The call gets the address of the template object itself. The object lives to the end of
        // the loop body, past DestroyWindow.
        HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, nullptr, 0);
        ASSERT_NE(dialog, nullptr);
        // The label answers null when the template names no font; the base is then measured with
        // the default GUI font instead.
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(GetDlgItem(dialog, 1001), WM_GETFONT, 0, 0));
        const SIZE base =
            baseOf(font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
        if (r.points != 0) {
            ASSERT_NE(font, nullptr);
            LOGFONTA lf{};
            GetObjectA(font, sizeof lf, &lf);
            // Points become pixels at 96 per inch, rounded to nearest, and the minus sign makes
            // them an em size: 9 points give -12 and 14 points give -19.
            EXPECT_EQ(lf.lfHeight, -MulDiv(r.points, 96, 72));
            EXPECT_STREQ(lf.lfFaceName, r.face);
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)), font);
        }
        // Four units across and eight down are exactly one base unit each way, so mapping this
        // rectangle reads the dialog's base back directly.
        RECT units{0, 0, 4, 8};
        ASSERT_TRUE(MapDialogRect(dialog, &units));
        EXPECT_EQ(units.right, base.cx);
        EXPECT_EQ(units.bottom, base.cy);
        RECT at{};
        GetWindowRect(GetDlgItem(dialog, 1001), &at);
        POINT corner{at.left, at.top};
        // GetWindowRect answers in screen coordinates, while template positions count from the
        // dialog's client area. The size needs no conversion.
        ScreenToClient(dialog, &corner);
        // With a base of 6 by 12, the 12 and 16 units of the template would land at x = 18 and y =
        // 24, and the width of 40 units would be 60 pixels.
        EXPECT_EQ(corner.x, MulDiv(12, base.cx, 4));
        EXPECT_EQ(corner.y, MulDiv(16, base.cy, 8));
        EXPECT_EQ(at.right - at.left, MulDiv(40, base.cx, 4));
        if (r.points == 14) {
            EXPECT_GT(base.cx, previous.cx);
            EXPECT_GT(base.cy, previous.cy);
        }
        previous = base;
        DestroyWindow(dialog);
    }
}

TEST(GdiText, HeightsAreBoundedAndZeroTakesTheDefaultCell) {
    struct Case {
        const char* reason;
        LONG height;
        LONG expectHeight; // tmHeight; 0: at most the largest face
    };
    // Positive heights ask for a cell and are cut exactly to the limit. Negative ones ask for an
    // em, whose cell also depends on the face's leading, so those rows give 0 and are checked
    // against a range. The smallest LONG matters because negating it overflows.
    const Case cases[] = {
        {"0 takes the default cell", 0, sdui::kDefaultCellHeight},
        {"the default cell asked for", sdui::kDefaultCellHeight, sdui::kDefaultCellHeight},
        {"a cell far beyond a screen is cut to the largest face", 1 << 30, sdui::kMaxPixelHeight},
        {"LONG_MAX", 0x7FFFFFFF, sdui::kMaxPixelHeight},
        {"LONG_MIN has no magnitude of its own", static_cast<LONG>(0x80000000u), 0},
        {"a very large em", -(1 << 29), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        HFONT font = makeFont(c.height);
        ASSERT_NE(font, nullptr);
        // Metrics and extents need no bitmap, so a bare DC is enough even for the largest face.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(dc, &tm));
        if (c.expectHeight != 0) {
            EXPECT_EQ(tm.tmHeight, c.expectHeight);
        } else {
            // The lower bound catches a huge request that falls back to a small or default face
            // instead of the largest one.
            EXPECT_GT(tm.tmHeight, sdui::kMaxPixelHeight / 2);
            EXPECT_LE(tm.tmHeight, sdui::kMaxPixelHeight * 2)
                << "an em of the largest face, with its leading";
        }
        SIZE extent{};
        GetTextExtentPoint32A(dc, "W", 1, &extent);
        // The limit has to reach the glyph widths too, not just the reported height.
        EXPECT_LE(extent.cx, sdui::kMaxPixelHeight * 2);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(font);
    }
}

TEST(GdiText, FontUnitsOfAFaceWithoutUnitsTakeTheFallback) {
    struct Case {
        const char* reason;
        long units;
        int pixelSize, unitsPerEm, fallback, expected;
    };
    // 1000 × 16 / 2048 is 7.8, rounded up to 8. Zero or negative units per em can't be divided by,
    // so the fallback of 13 comes back. In the last two rows the product is far beyond 32 bits and
    // must be cut to the limit with its sign kept, not wrap around.
    const Case cases[] = {
        {"scaled and rounded up", 1000, 16, 2048, 0, 8},
        {"a bitmap face has no units per em", 1000, 16, 0, 13, 13},
        {"a broken face with negative units per em", 1000, 16, -5, 13, 13},
        {"cut to the largest face", 0x7FFFFFFFL, 1024, 1, 0, sdui::kMaxPixelHeight},
        {"cut below too", -0x7FFFFFFFL, 1024, 1, 0, -sdui::kMaxPixelHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(sdui::scaleFontUnits(c.units, c.pixelSize, c.unitsPerEm, c.fallback), c.expected);
    }
}

TEST(GdiText, TheFaceCacheStaysBoundedAndDropsOnlyFacesUsedLongAgo) {
    // Text drawn with many sizes in turn: the cache keeps a bounded number of faces, and a face made
    // again after it was dropped draws the same pixels.
    auto draw = [](LONG height) {
        // The background mode is left alone, since painting a white background on a white surface
        // adds no ink.
        Surface s(200, 60);
        HFONT font = makeFont(height);
        HGDIOBJ old = SelectObject(s.dc(), font);
        TextOutA(s.dc(), 2, 2, "Scan", 4);
        SelectObject(s.dc(), old);
        DeleteObject(font);
        // Total ink and ink box together stand for the picture, which avoids keeping all its
        // pixels.
        return std::make_pair(s.totalInk(), s.inkBox());
    };
    const auto first = draw(-13);
    // Each round asks for a new height, 16 more than the cache can hold, so the face of -13, used
    // once at the start, has to make room on the way.
    for (LONG h = 0; h < static_cast<LONG>(sdui::kMaxCachedFaces) + 16; ++h) {
        draw(-14 - h);
        // The limit is checked after every size, so a cache that overfills for a while and shrinks
        // later fails too.
        ASSERT_LE(sdui::cachedTextFaces(), sdui::kMaxCachedFaces) << "after " << h << " sizes";
    }
    const auto again = draw(-13);
    EXPECT_EQ(again.first, first.first);
    expectSameBox(again.second, first.second);
}

TEST(GdiText, TheFaceCacheKeepsAFaceInUseAndDropsTheOneUsedLongestAgo) {
    // One face used between every new size stays in the cache however many sizes pass: the face
    // dropped to make room is always one of the sizes used once, never the one used last.
    auto logFont = [](LONG height) {
        LOGFONTA lf{};
        lf.lfHeight = height;
        lf.lfWeight = 555; // a weight no other test asks for: every size here is new to the cache
        std::strncpy(lf.lfFaceName, "MS Shell Dlg", sizeof lf.lfFaceName - 1);
        return lf;
    };
    const LOGFONTA kept = logFont(-11);
    // The face is made before the counter is read, so its own making is not part of the
    // difference.
    sdui::textFace(kept);
    // The counter runs on across tests, so only the difference from this point says anything.
    const size_t madeBefore = sdui::textFacesMade();
    const LONG sizes = static_cast<LONG>(sdui::kMaxCachedFaces) + 16;
    for (LONG h = 0; h < sizes; ++h) {
        sdui::textFace(logFont(-40 - h));
        // Using the kept face after each new size makes it the most recent one when the next size
        // needs room. If it were dropped even once, making it again would raise the count above
        // the number of sizes.
        sdui::textFace(kept);
    }
    EXPECT_EQ(sdui::textFacesMade() - madeBefore, static_cast<size_t>(sizes))
        << "each new size made once and the face in use never made again";
    EXPECT_LE(sdui::cachedTextFaces(), sdui::kMaxCachedFaces);
}

TEST(GdiText, AnEndEllipsisKeepsRoomForItsDots) {
    // Without clipping a wrong cut would show: the dots must end inside the box.
    HFONT font = makeFont(-12);
    const std::string text = "Scanner settings and favourites";
    // The widths run from hardly any room to most of the line, so the cut falls after different
    // numbers of letters.
    for (int boxWidth : {4, 12, 30, 45, 60, 90, 120}) {
        SCOPED_TRACE(boxWidth);
        Surface s(400, 40);
        HGDIOBJ old = SelectObject(s.dc(), font);
        SetBkMode(s.dc(), TRANSPARENT);
        RECT box{5, 5, 5 + boxWidth, 30};
        DrawTextA(s.dc(), text.c_str(), -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
        const RECT ink = s.inkBox();
        EXPECT_LE(ink.right, box.right) << "the dots stay in the box";
        // Twelve pixels is the font's em, so the gap left at the edge may be about one wide
        // character, but not several.
        EXPECT_GE(ink.right, box.right - 12) << "and end near its edge";
        // DT_CALCRECT rewrites the rectangle it is given, so it gets its own and box keeps the
        // limit to compare with.
        RECT measured{5, 5, 5 + boxWidth, 30};
        DrawTextA(s.dc(), text.c_str(), -1, &measured, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
        EXPECT_LE(measured.right, box.right) << "the measured line fits too";
        SelectObject(s.dc(), old);
    }
    DeleteObject(font);
}

} // namespace
