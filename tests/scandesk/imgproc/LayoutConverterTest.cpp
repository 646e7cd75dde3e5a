// The pixel and layout converters: mirror, inversion, crop, quarter turn, colour gain, colour
// transformation, and sharpening and convolution over several bands.

#include <memory>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/imgproc/CColorManager.h"
#include "scandesk/imgproc/CColorTransConv.h"
#include "scandesk/imgproc/CConvolutionConv.h"
#include "scandesk/imgproc/CCropConv.h"
#include "scandesk/imgproc/CFlipConv.h"
#include "scandesk/imgproc/CInverseConv.h"
#include "scandesk/imgproc/CPixelFilterConv.h"
#include "scandesk/imgproc/CRatate90Conv.h"
#include "scandesk/imgproc/CSharpness.h"
#include "scandesk/imgproc/CSharpnessConv.h"
#include "scandesk/imgproc/CSharpnessFilter.h"
#include "tests/scandesk/imgproc/ImgprocTestSupport.h"

namespace {

using namespace imgproc_test;

// Each test builds a small bitmap in memory, sets up one converter on it and runs the conversion
// through this helper, which takes ownership of the image Execute returns and copies it into a
// Picture before freeing it. The expected samples come from one of three places: a coordinate
// formula, the converter's own lookup table, or the same kernel run over the whole picture in one
// call. The source image is only borrowed, so it stays in a local that outlives the converter, and
// settings must be made before the helper is called.
Picture Converted(CImgConv& converter) {
    std::unique_ptr<CComImage> result(converter.Execute());
    return ReadPicture(*result);
}

TEST(LayoutConverterTest, FlipInvertCropAndQuarterTurns) {
    const Picture src = Pattern(30, 150, 3); // three bands of 64 rows
    for (int h : {0, 1})
        for (int v : {0, 1}) {
            SCOPED_TRACE(std::to_string(h) + std::to_string(v));
            auto source = MemoryBmp(src);
            CFlipConv flip(source.get(), new CMemoryFile());
            flip.SetFlip(h, v);
            const Picture out = Converted(flip);
            // With v set, output row 0 must come from source row 149. That row lies in the short
            // last band (64 + 64 + 22 rows), so mirroring each band on its own would fail here.
            for (int32_t y = 0; y < 150; ++y)
                for (int32_t x = 0; x < 30; ++x)
                    ASSERT_EQ(out.at(x, y, 1), src.at(h ? 29 - x : x, v ? 149 - y : y, 1)) << x << "," << y;
        }
    for (int flag : {0, 1}) {
        auto source = MemoryBmp(src);
        CInverseConv inverse(source.get(), new CMemoryFile());
        inverse.SetInvert(flag);
        const Picture out = Converted(inverse);
        for (size_t i = 0; i < src.pixels.size(); ++i)
            ASSERT_EQ(out.pixels[i], flag ? 255 - src.pixels[i] : src.pixels[i]);
    }
    {
        const Picture wide = Pattern(130, 90, 1);
        auto source = MemoryBmp(wide);
        CCropConv crop(source.get(), new CMemoryFile());
        // Right and bottom are exclusive: 110 - 10 gives 100 columns and 70 - 20 gives 50 rows.
        crop.SetCropRect(IntRect(10, 20, 110, 70));
        const Picture out = Converted(crop);
        ASSERT_EQ(out.width, 100);
        ASSERT_EQ(out.height, 50);
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 100; ++x)
                ASSERT_EQ(out.at(x, y), wide.at(x + 10, y + 20));
    }
    const Picture page = Pattern(300, 200, 1);
    for (int direction : {1, 0}) {
        SCOPED_TRACE(direction);
        auto source = MemoryBmp(page);
        CRatate90Conv turn(source.get(), new CMemoryFile());
        turn.SetDirection(direction);
        const Picture out = Converted(turn);
        ASSERT_EQ(out.width, 200);
        ASSERT_EQ(out.height, 300);
        for (int32_t y = 0; y < 300; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                // Clockwise: column c becomes row c, row r column H - 1 - r.
                const int32_t sx = direction == 1 ? y : 299 - y, sy = direction == 1 ? 199 - x : x;
                // For direction 1 the output's top-left sample comes from source (0, 199), the
                // bottom-left corner; for direction 0 it comes from (299, 0), the top-right
                // corner.
                ASSERT_EQ(out.at(x, y), page.at(sx, sy)) << x << "," << y;
            }
    }
}

TEST(LayoutConverterTest, GainTablesAndColourTransformation) {
    auto source = MemoryBmp(Pattern(20, 10, 3));
    // No destination is needed because this converter is never executed; only its table is read.
    CPixelFilterConv identity(source.get(), nullptr);
    identity.SetFilter(1, 0, nullptr);
    // The table interleaves the channels, so level i of channel c sits at 3 * i + c.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(identity.GetTable()[3 * i + c], i);
    CPixelFilterConv warm(source.get(), new CMemoryFile());
    // The area covers columns 0 to 9 and rows 0 to 4, a quarter of the picture, so the pixel check
    // below sees both filtered and untouched samples.
    const IntRect area(0, 0, 10, 5);
    warm.SetFilter(2, 16, &area);
    // This pointer stays in use after the refused SetFilter call and after the conversion; the
    // palette check still expects 236 through it.
    const uint8_t* t = warm.GetTable();
    EXPECT_EQ(t[3 * 255], 255);
    EXPECT_EQ(t[3 * 255 + 1], 255);
    EXPECT_EQ(t[3 * 255 + 2], 255);
    // Level 200 maps to a different value in each channel, so swapped channels would show.
    EXPECT_EQ(t[3 * 200], 205);
    EXPECT_EQ(t[3 * 200 + 1], 236);
    EXPECT_EQ(t[3 * 200 + 2], 245);
    EXPECT_EQ(ThrownCode([&] { warm.SetFilter(4, 0, nullptr); }), ComError_Code(-1));
    const Picture src = Pattern(20, 10, 3);
    const Picture out = Converted(warm);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const bool inside = x < 10 && y < 5;
                ASSERT_EQ(out.at(x, y, c), inside ? t[3 * src.at(x, y, c) + c] : src.at(x, y, c));
            }
    double gains[51];
    // The marker shows that a refused mode returns 1 without touching the first entry, while an
    // accepted one returns 0 and fills the array.
    gains[0] = -7;
    EXPECT_EQ(GetGainTable(4, gains), 1);
    EXPECT_EQ(gains[0], -7);
    EXPECT_EQ(GetGainTable(2, gains), 0);
    EXPECT_DOUBLE_EQ(gains[48], 1.02521813);
    PaletteRecord* palette = Palette_CreateGrayRamp();
    MapPaletteColors(palette, t);
    // Entry 200 of the grey ramp must receive the table's value for level 200 in channel 1, the
    // 236 checked above.
    EXPECT_EQ(Palette_Entry(palette, 200)[1], 236);
    ComMem_Free(palette);

    // The system's colour manager has no types: it is refused and the image is converted plainly.
    auto grey = MemoryBmp(Pattern(12, 70, 1));
    CColorTransConv colour(grey.get(), new CMemoryFile());
    CColorManager manager;
    EXPECT_EQ(ThrownCode([&] { colour.SetColorManager(&manager); }), ComError_Code(-1));
    EXPECT_EQ(Converted(colour).pixels, Pattern(12, 70, 1).pixels);
}

/// The kernel applied to the whole picture in one band (first and last at once).
template <typename Kernel> Picture WholeImage(Kernel& kernel, const Picture& src) {
    // Copying the source gives the result its size and leaves the source value in any sample a
    // kernel does not write.
    Picture out = src;
    // Channels are interleaved, so each kernel starts at offset c, steps by the channel count and
    // uses a row stride of width * channels.
    for (int32_t c = 0; c < src.channels; ++c)
        kernel[c]->Apply(src.pixels.data() + c, out.pixels.data() + c, src.width, src.height, src.channels,
                         src.width * src.channels, 1);
    return out;
}

TEST(LayoutConverterTest, SharpeningAndConvolutionAcrossBands) {
    const Picture src = Pattern(20, 150, 3); // bands of 64 rows: the kernels carry rows across them
    {
        auto source = MemoryBmp(src);
        CSharpnessConv sharpen(source.get(), new CMemoryFile());
        sharpen.SetSharpness(40, 2.0, 1.0, 3);
        // Each channel has its own kernel object because a kernel keeps rows between calls;
        // sharing one would mix the channels. The raw array only borrows them for WholeImage.
        std::unique_ptr<CSharpness> kernels[3];
        CSharpness* raw[3];
        for (int c = 0; c < 3; ++c) {
            kernels[c] = std::make_unique<CSharpness>(40, 2, 2.0);
            raw[c] = kernels[c].get();
        }
        EXPECT_EQ(Converted(sharpen).pixels, WholeImage(raw, src).pixels);
    }
    for (KernelSize size : {KernelSize{3, 3}, KernelSize{5, 1}, KernelSize{1, 3}}) {
        SCOPED_TRACE(size.rows * 10 + size.columns);
        std::vector<double> values(static_cast<size_t>(size.rows) * size.columns);
        // The weights are deliberately uneven and some are negative: in the 3 x 3 kernel, index 1
        // gives 0.3 * -0.5 + 1/9, about -0.04, while the five-weight kernel gets 0.3, 0.05, 0.3,
        // 0.15 and 0.5.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = (i % 3 == 1 ? 0.3 : 0.1) * (i % 2 == 0 ? 1 : -0.5) + 1.0 / values.size();
        auto source = MemoryBmp(src);
        CConvolutionConv convolve(source.get(), new CMemoryFile());
        convolve.SetKernel(values.data(), size, 3);
        std::unique_ptr<CConvolution> kernels[3];
        CConvolution* raw[3];
        for (int c = 0; c < 3; ++c) {
            kernels[c] = std::make_unique<CConvolution>(values.data(), size);
            raw[c] = kernels[c].get();
        }
        EXPECT_EQ(Converted(convolve).pixels, WholeImage(raw, src).pixels);
    }
}

TEST(LayoutConverterTest, SharpnessFilterKeepsEveryBandInPlace) {
    // Bands of 64 rows through a copying conversion: each band is sharpened where it is, seeing the
    // previous band's rows above it; only the rows within the radius of a band's bottom, whose next
    // rows are not read yet, differ from sharpening the whole image at once.
    const Picture src = Pattern(16, 150, 3);
    auto source = MemoryBmp(src);
    CModeConv converter(source.get(), new CMemoryFile());
    // The filter has to be attached before the conversion runs; 0 means it was accepted.
    EXPECT_EQ(converter.AddFilter(new CSharpnessFilter(40, 2.0, 1.0)), 0);
    const Picture out = Converted(converter);
    ASSERT_EQ(out.height, 150);
    std::unique_ptr<CSharpness> kernels[3];
    CSharpness* raw[3];
    for (int c = 0; c < 3; ++c) {
        kernels[c] = std::make_unique<CSharpness>(40, 2.0, 1.0);
        raw[c] = kernels[c].get();
    }
    const Picture whole = WholeImage(raw, src);
    int32_t differing = 0;
    for (int32_t y = 0; y < 150; ++y) {
        // These are the last two rows of the bands ending at 64 and 128. The third band ends with
        // the image at row 150, where the whole-image run has no further rows either, so its
        // bottom must match exactly.
        const bool nearBandBottom = (y >= 62 && y < 64) || (y >= 126 && y < 128);
        // A row is 16 pixels of 3 samples, 48 bytes, with no padding.
        const auto row = static_cast<std::ptrdiff_t>(y) * 48;
        const bool same =
            std::equal(out.pixels.begin() + row, out.pixels.begin() + row + 48, whole.pixels.begin() + row);
        if (!nearBandBottom) {
            EXPECT_TRUE(same) << "row " << y;
        } else if (!same) {
            // A row near a seam may still match after rounding, so differences are counted rather
            // than demanded of each of the four rows.
            ++differing;
        }
    }
    EXPECT_GT(differing, 0); // the seam is real, and confined to those rows
}

} // namespace
