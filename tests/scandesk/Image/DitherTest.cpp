/*
 * Checks the dithers that turn blocks of pixels into packed one-bit rows or palette indices, first
 * on their own and then through a block's ConvertTo. One of two factories, for bilevel or palette
 * output, makes a dither from a kind number. Prepare comes before the first rows, then ToBilevel
 * or ToPalette rewrites the block's own buffer and format. The ordered and colour tests pin
 * thresholds at given positions, while the error-diffusion tests feed one image in bands to a
 * single dither, which carries errors between them. Expected bits are worked out by hand or
 * compared with a second route to the same result.
 */
#include "scandesk/Image/CDither.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CColorDither.h"
#include "scandesk/Image/CErrorDiffusionDither.h"
#include "scandesk/Image/COrderedDither.h"
#include "scandesk/Image/InverseMap.h"
#include "scandesk/Image/Palette.h"
#include "tests/scandesk/Image/ImageTestSupport.h"

namespace {

enum class DitherMade { Ordered, ErrorDiffusion, Color, System, Null };

// Finds the class by dynamic_cast. Null is tested first, because a failed cast also gives null and
// a missing dither would otherwise end up as System.
DitherMade KindOf(const CDither* d) {
    if (d == nullptr)
        return DitherMade::Null;
    if (dynamic_cast<const COrderedDither*>(d) != nullptr)
        return DitherMade::Ordered;
    if (dynamic_cast<const CErrorDiffusionDither*>(d) != nullptr)
        return DitherMade::ErrorDiffusion;
    if (dynamic_cast<const CColorDither*>(d) != nullptr)
        return DitherMade::Color;
    // System is what remains: a dither that exists but is none of the three classes above. A new
    // dither class would be reported as System until it gets a cast of its own here.
    return DitherMade::System;
}

TEST(DitherFactoryTest, KindsMakeTheirClasses) {
    struct Case {
        const char* why;
        int32_t kind;
        DitherMade bilevel, palette;
    };
    // The same kind can give different classes for the two targets: 1 and 9 are ordered for
    // bilevel output but colour dithers for palette output. Numbers in the gaps, such as 150, give
    // a null pointer rather than an exception.
    const Case cases[] = {
        {"matrix kinds", 1, DitherMade::Ordered, DitherMade::Color},
        {"kind 9", 9, DitherMade::Ordered, DitherMade::Color},
        {"Floyd-Steinberg", 100, DitherMade::ErrorDiffusion, DitherMade::ErrorDiffusion},
        {"Stucki", 102, DitherMade::ErrorDiffusion, DitherMade::ErrorDiffusion},
        {"colour dither", 200, DitherMade::Color, DitherMade::Color},
        {"system", 300, DitherMade::System, DitherMade::System},
        {"between the error-diffusion kinds and 200", 150, DitherMade::Null, DitherMade::Null},
        {"above the system kind", 400, DitherMade::Null, DitherMade::Null},
        {"zero", 0, DitherMade::Null, DitherMade::Null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both factories return raw pointers that the caller owns; unique_ptr also copes with the
        // null results in the table.
        std::unique_ptr<CDither> b(CreateBilevelDither(c.kind)), p(CreatePaletteDither(c.kind));
        EXPECT_EQ(KindOf(b.get()), c.bilevel);
        EXPECT_EQ(KindOf(p.get()), c.palette);
    }
    // Kind 7 still makes an ordered dither, so the result is not null, but its matrix width is 0.
    // The ASSERT stops the test before a failed cast could be dereferenced.
    std::unique_ptr<CDither> seven(CreateBilevelDither(7));
    auto* ordered = dynamic_cast<COrderedDither*>(seven.get());
    ASSERT_NE(ordered, nullptr);
    EXPECT_EQ(ordered->MatrixWidth(), 0) << "kind 7 has no matrix";
}

TEST(OrderedDitherTest, PreparedMatricesAreScaledToBytes) {
    struct Case {
        const char* why;
        int32_t kind;
        int32_t side;
        std::vector<std::array<int32_t, 3>> probes; // row, column, value after Prepare
    };
    // Worked values: for kind 5, 7 x 256 / 17 = 105.4 gives 105 and 16 x 256 / 17 = 240.9 gives
    // 241. For kind 9, 63 x 4 = 252 is the largest. For kind 8 the exchanged halves show in pairs
    // of probes: (0,0) and (8,8) both hold 124, (3,4) and (11,12) both hold 0.
    const Case cases[] = {
        {"kind 5 is v x 256 / 17 rounded", 5, 4, {{0, 0, 15}, {0, 1, 105}, {0, 3, 241}, {3, 3, 60}}},
        {"kind 9 is v x 4", 9, 8, {{0, 0, 96}, {1, 1, 0}, {5, 1, 252}, {7, 7, 116}}},
        {"kind 8 is v x 4; rows 8-15 exchange the halves of rows 0-7",
         8,
         16,
         {{0, 0, 124}, {3, 4, 0}, {8, 8, 124}, {8, 0, 136}, {11, 12, 0}, {15, 15, 128}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        COrderedDither d(2, c.kind);
        // The probes are the scaled values, so Prepare has to run before MatrixValue is read.
        d.Prepare();
        EXPECT_EQ(d.MatrixWidth(), c.side);
        EXPECT_EQ(d.MatrixHeight(), c.side);
        for (const auto& p : c.probes)
            EXPECT_EQ(d.MatrixValue(p[0], p[1]), p[2]) << "at " << p[0] << "," << p[1];
    }
    COrderedDither one(2, 1);
    one.Prepare();
    // The sixteen values are the multiples of 16 from 0 to 240, each used once, so a flat grey
    // turns white in proportion to its value.
    const int32_t expected[4][4] = {
        {0, 128, 32, 160}, {192, 64, 224, 96}, {48, 176, 16, 144}, {240, 112, 208, 80}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(one.MatrixValue(r, c), expected[r][c]) << r << "," << c;
    }
}

TEST(OrderedDitherTest, Grey200UnderKind1ClearsThreePositionsOfSixteen) {
    // 4 x 4 of grey 200: 0 exactly where the scaled matrix is above 200 (224, 240, 208).
    auto block = Block(Format(3, 4), 4, 4, std::vector<uint8_t>(16, 200));
    std::unique_ptr<CDither> d(CreateBilevelDither(1));
    d->Prepare();
    // The second argument is the byte length of an output row: four pixels need one byte. The call
    // replaces the grey rows in the block, so the format and the buffer are fetched again
    // afterwards.
    d->ToBilevel(block.get(), 1);
    ImageFormat f;
    block->GetFormat(&f);
    EXPECT_EQ(f.pixelType, 1);
    EXPECT_EQ(f.bytesPerRow, 1);
    const auto* rows = static_cast<const uint8_t*>(block->GetBuffer());
    // Pixels are packed from the high bit down and white is 1. Four pixels fill the upper half of
    // the byte, and the unused low bits are 0.
    EXPECT_EQ(rows[0], 0xF0); // 1111
    EXPECT_EQ(rows[1], 0xD0); // 1101: 224 in column 2
    EXPECT_EQ(rows[2], 0xF0); // 1111
    EXPECT_EQ(rows[3], 0x50); // 0101: 240 and 208
}

TEST(OrderedDitherTest, MatrixIsTiledFromTheImageOrigin) {
    // A band starting at row 1, column 2 takes matrix row 1 and starts in matrix column 2.
    auto block = std::make_unique<CImageData>(ImageBounds{8, 8, 2, 1, 6, 2}, 0);
    block->Allocate(Format(3, 4));
    std::memset(block->GetBuffer(), 200, 4);
    std::unique_ptr<CDither> d(CreateBilevelDither(1));
    d->Prepare();
    d->ToBilevel(block.get(), 1);
    // Matrix row 1 from column 2: 224 96 192 64 -> 0 1 1 1.
    EXPECT_EQ(static_cast<const uint8_t*>(block->GetBuffer())[0], 0x70);
}

TEST(ErrorDiffusionDitherTest, FloydSteinbergRowOf128Alternates) {
    // 128 > 127.5 gives white with error -127; the neighbour gets -(7 x 127 / 16) = -55 -> 73,
    // black; and so on: 10101010.
    auto block = Block(Format(3, 8), 8, 1, std::vector<uint8_t>(8, 128));
    // Continuing the trace: the black pixel leaves an error of about +73 and passes on 7/16 of it,
    // about 32. The third pixel then reaches about 160 and is white again.
    std::unique_ptr<CDither> d(CreateBilevelDither(100));
    d->Prepare();
    d->ToBilevel(block.get(), 1);
    EXPECT_EQ(static_cast<const uint8_t*>(block->GetBuffer())[0], 0xAA);
}

// The reduced rows of a grey image dithered in bands of the given heights.
std::vector<uint8_t> DitherInBands(int32_t kind, const std::vector<uint8_t>& grey, int32_t width,
                                   std::initializer_list<int32_t> bands) {
    // One dither serves all the bands, because it holds the errors that the last rows of one band
    // pass to the next. A new dither for each band would start without them and change the result
    // at each seam.
    std::unique_ptr<CDither> d(CreateBilevelDither(kind));
    d->Prepare();
    const int32_t height = static_cast<int32_t>(grey.size()) / width;
    // Rounded up to whole bytes: 13 pixels take (13 + 7) / 8 = 2 bytes.
    const int32_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> out;
    int32_t top = 0;
    for (int32_t rows : bands) {
        // Each band states its true position in the full image. The heights must add up to no more
        // than the image height, or the copy below would read past the end of the grey values.
        CImageData block(ImageBounds{width, height, 0, top, width, top + rows}, 0);
        block.Allocate(Format(3, width));
        std::memcpy(block.GetBuffer(), grey.data() + static_cast<size_t>(top) * width,
                    static_cast<size_t>(rows) * width);
        d->ToBilevel(&block, rowBytes);
        // The buffer is fetched again because it now holds packed rows of rowBytes bytes, not the
        // grey rows copied in above.
        const auto* p = static_cast<const uint8_t*>(block.GetBuffer());
        out.insert(out.end(), p, p + static_cast<size_t>(rows) * rowBytes);
        top += rows;
    }
    return out;
}

TEST(ErrorDiffusionDitherTest, ErrorsCarryAcrossBandsOfAnyHeight) {
    // A width that is not a multiple of 8 makes the last byte of a row partly filled, so the
    // comparison also covers the padding bits.
    const int32_t width = 13, height = 6;
    std::vector<uint8_t> grey(static_cast<size_t>(width * height));
    // As 37 is odd and there are only 78 pixels, no grey value repeats, so a lost or misplaced
    // error has a good chance of showing in the bits.
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>((i * 37 + 11) % 256);
    for (int32_t kind : {100, 101, 102}) {
        SCOPED_TRACE(kind);
        // The image dithered in one piece is the reference. Bands of one row are the hardest case,
        // since the errors of each row then have to outlive the call that made them.
        const std::vector<uint8_t> whole = DitherInBands(kind, grey, width, {6});
        EXPECT_EQ(DitherInBands(kind, grey, width, {1, 1, 1, 1, 1, 1}), whole) << "one-row bands";
        EXPECT_EQ(DitherInBands(kind, grey, width, {2, 4}), whole);
        EXPECT_EQ(DitherInBands(kind, grey, width, {5, 1}), whole);
    }
    // A flat mid grey comes out about half white.
    const std::vector<uint8_t> flat(64 * 8, 128);
    const std::vector<uint8_t> bits = DitherInBands(101, flat, 64, {8});
    int white = 0;
    for (uint8_t b : bits)
        white += __builtin_popcount(b);
    // 64 x 8 = 512 pixels, of which half is 256. The tolerance of 16 leaves room for the edges,
    // and the width of 64 leaves no padding bits to disturb the count.
    EXPECT_NEAR(white, 256, 16);
}

TEST(ErrorDiffusionDitherTest, ToPaletteSpreadsTheChannelErrors) {
    // Grey 128 against a black-and-white palette: about half of each kind, never another index.
    PaletteRecord* bw = Palette_Create(2);
    // Only entry 1 is set, to white. Entry 0 stays as Palette_Create left it, and the test counts
    // on that being black.
    std::memset(Palette_Entry(bw, 1), 255, 3);
    uint8_t* map = InverseMap_Build(bw);
    auto block = Block(Format(7, 3 * 32, 3, 1), 32, 4, std::vector<uint8_t>(3 * 32 * 4, 128));
    std::unique_ptr<CDither> d(CreatePaletteDither(100));
    d->Prepare();
    d->ToPalette(block.get(), 32, map, bw);
    ImageFormat f;
    block->GetFormat(&f);
    EXPECT_EQ(f.pixelType, 5);
    // The format holds the caller's palette pointer itself, so the palette must stay alive while
    // the block's format is in use. The test frees map and palette itself.
    EXPECT_EQ(f.palette, bw);
    const auto* p = static_cast<const uint8_t*>(block->GetBuffer());
    int ones = 0;
    for (int i = 0; i < 128; ++i) {
        ASSERT_LE(p[i], 1);
        ones += p[i];
    }
    // 32 x 4 = 128 pixels, so half is 64.
    EXPECT_NEAR(ones, 64, 6);
    EXPECT_EQ(p[0], 1) << "128 lies nearer white; its error -127 darkens the next pixel";
    EXPECT_EQ(p[1], 0);
    ComMem_Free(map);
    ComMem_Free(bw);
}

TEST(ColorDitherTest, ExtremesQuantiseToTheEndLevels) {
    CColorDither d(16, 0);
    d.Prepare();
    // Goes through all 256 matrix positions, because black, white and a sample exactly on a level
    // must come out the same whatever the threshold. With 16 levels the step is 255 / 15 = 17, so
    // 17 is level 1.
    for (int32_t r = 0; r < 16; ++r) {
        for (int32_t c = 0; c < 16; ++c) {
            const int32_t t = d.Threshold(r, c);
            EXPECT_EQ(d.Quantize(255, t), 15);
            EXPECT_EQ(d.Quantize(0, t), 0);
            EXPECT_EQ(d.Quantize(17, t), 1) << "a sample on a level stays there";
        }
    }
    // 16 levels: step 17; the matrix is M[U][V] + M[P][Q] / 16 rounded, so 0..16.
    EXPECT_EQ(d.Threshold(0, 0), 0);
    EXPECT_EQ(d.Threshold(0, 1), 14);
    EXPECT_EQ(d.Threshold(10, 10), 16) << "15 + 15/16 + 0.5";
}

TEST(ColorDitherTest, TwoLevelsGiveBitsAndSixteenAddressTheInverseMap) {
    // Bilevel kind 200 takes the first byte of each pixel.
    auto grey = Block(Format(3, 3), 3, 1, {0, 255, 0});
    std::unique_ptr<CDither> two(CreateBilevelDither(200));
    two->Prepare();
    two->ToBilevel(grey.get(), 1);
    EXPECT_EQ(static_cast<const uint8_t*>(grey->GetBuffer())[0], 0x40);

    // Palette kind 1 on RGB: level indices address the 4096-cell map.
    PaletteRecord* palette = Palette_Create(3);
    // Copied with an explicit length, since the zero bytes in the literal would end a string copy
    // early.
    std::memcpy(Palette_Entry(palette, 1), "\xff\x00\x00", 3);
    std::memcpy(Palette_Entry(palette, 2), "\xff\xff\xff", 3);
    uint8_t* map = InverseMap_Build(palette);
    auto rgb = Block(Format(7, 9, 3, 1), 3, 1, {255, 0, 0, 255, 255, 255, 0, 0, 0});
    // Full and empty samples become level 15 or 0 at any threshold, so each pixel lands in a
    // corner cell of the 16 x 16 x 16 map, where the palette holds that exact colour. Red gives
    // index 1, white 2 and black 0.
    std::unique_ptr<CDither> sixteen(CreatePaletteDither(1));
    sixteen->Prepare();
    sixteen->ToPalette(rgb.get(), 3, map, palette);
    const auto* p = static_cast<const uint8_t*>(rgb->GetBuffer());
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 0);
    ComMem_Free(map);
    ComMem_Free(palette);
}

// ConvertTo through the block's dither.
std::vector<uint8_t> Converted(const ImageFormat& source, int32_t width, int32_t rows,
                               const std::vector<uint8_t>& bytes, const ImageFormat& target, int32_t kind) {
    auto block = Block(source, width, rows, bytes);
    // The block is converted in place, so its format is checked against the target before its rows
    // are returned. The palette is compared by pointer.
    block->ConvertTo(target, kind);
    ImageFormat f;
    block->GetFormat(&f);
    EXPECT_EQ(f.pixelType, target.pixelType);
    EXPECT_EQ(f.bytesPerRow, target.bytesPerRow);
    EXPECT_EQ(f.palette, target.palette);
    return RowBytes(*block);
}

TEST(DitheredConvertTest, BilevelTargetsGoThroughTheDitherOfTheKind) {
    const int32_t w = 6, h = 3;
    std::vector<uint8_t> rgb, grey, words;
    for (int32_t i = 0; i < w * h; ++i) {
        // Masked to the top five bits, because the 16-bit words below keep only those. Without the
        // mask the two sources would hold different colours and could dither differently.
        const auto r = static_cast<uint8_t>((i * 53) & 0xF8), g = static_cast<uint8_t>((i * 97 + 40) & 0xF8),
                   b = static_cast<uint8_t>((i * 29 + 90) & 0xF8);
        rgb.insert(rgb.end(), {r, g, b});
        // The weights add up to 65536 and 32768 rounds to nearest, so white stays 255. For i = 0
        // the colour is (0, 40, 88), giving 2229016 >> 16 = 34.
        grey.push_back(static_cast<uint8_t>((19595u * r + 38470u * g + 7471u * b + 32768u) >> 16));
        const auto v = static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        // Low byte first: the colour (0, 40, 88) becomes 5 << 5 | 11 = 0x00AB and is stored as AB
        // 00.
        words.insert(words.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    }
    const ImageFormat bits = Format(1, 1);
    const std::vector<uint8_t> fromGrey = Converted(Format(3, w), w, h, grey, bits, 1);
    EXPECT_EQ(Converted(Format(7, 3 * w, 3, 1), w, h, rgb, bits, 1), fromGrey)
        << "RGB is dithered through its luminance";
    EXPECT_EQ(Converted(Format(6, 2 * w), w, h, words, bits, 1), fromGrey)
        << "16-bit pixels are made RGB before the dither reads them";
    // Kind -1 converts without a dither. Were the two results equal, the comparisons above would
    // also hold if no dither ran at all.
    EXPECT_NE(Converted(Format(3, w), w, h, grey, bits, -1), fromGrey) << "this pattern differs undithered";
    // Kind 300 does make a dither and 150 makes none, yet both must end in the same threshold
    // conversion as -1.
    for (int32_t kind : {300, 150}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(Converted(Format(3, w), w, h, grey, bits, kind),
                  Converted(Format(3, w), w, h, grey, bits, -1))
            << "the system dither and kinds without a dither convert by threshold";
    }
    // CMYK: the same as the block's own RGB form dithered.
    const std::vector<uint8_t> cmyk = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 10, 200, 30, 0};
    // Takes the RGB step separately, so that the direct CMYK conversion can be compared with a
    // dither of those very RGB rows.
    auto rgbForm = Block(Format(9, 16, 4, 1), 4, 1, cmyk);
    rgbForm->ConvertFromCmyk(Format(7, 12, 3, 1));
    EXPECT_EQ(Converted(Format(9, 16, 4, 1), 4, 1, cmyk, bits, 100),
              Converted(Format(7, 12, 3, 1), 4, 1, RowBytes(*rgbForm), bits, 100));
}

TEST(DitheredConvertTest, PaletteTargetKeepsItsPaletteAndNeedsOne) {
    PaletteRecord* bw = Palette_Create(2);
    std::memset(Palette_Entry(bw, 1), 255, 3);
    const std::vector<uint8_t> rgb(3 * 8, 128);
    const std::vector<uint8_t> indices =
        Converted(Format(7, 24, 3, 1), 8, 1, rgb, Format(5, 8, 1, 1, bw), 100);
    EXPECT_EQ(indices, (std::vector<uint8_t>{1, 0, 1, 0, 1, 0, 1, 0}));
    // A fresh block is needed because the first conversion worked on a block of its own. Format(5,
    // 8) names the palette pixel type but passes no palette, which has to throw rather than
    // produce indices without colours.
    auto block = Block(Format(7, 24, 3, 1), 8, 1, rgb);
    EXPECT_EQ(ThrownCode([&] { block->ConvertTo(Format(5, 8), 100); }), kComErrPixelType)
        << "a palette target without a palette";
    ComMem_Free(bw);
}

} // namespace
