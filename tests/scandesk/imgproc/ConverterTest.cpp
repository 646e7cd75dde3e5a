// The converter base and the scaling conversion: band heights, centring with fill rows and
// columns, the scaler choice, filters and strategies, progress and cancelling, palette choice.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CBMPImage.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/imgproc/CCompositeFilter.h"
#include "scandesk/imgproc/CFunctionFilter.h"
#include "scandesk/imgproc/CMagnifyConv.h"
#include "scandesk/imgproc/CModeConv.h"
#include "tests/scandesk/imgproc/ImgprocTestSupport.h"

namespace {

using namespace imgproc_test;

Picture Uniform(int32_t width, int32_t height, uint8_t value) {
    return Picture{width, height, 1, std::vector<uint8_t>(static_cast<size_t>(width) * height, value)};
}

/// Runs a mode conversion into a memory BMP and answers the result's pixels.
Picture Convert(CModeConv& converter) {
    // Execute hands over the result image, which is freed once its pixels have been read.
    std::unique_ptr<CComImage> result(converter.Execute());
    return ReadPicture(*result);
}

TEST(ConverterTest, RectFitCentresTheContentWithFillRowsAndColumns) {
    // The source size has defaults, so only a case that needs another source spells it out.
    struct Case {
        const char* reason;
        IntRect rect;
        int32_t boxWidth, boxHeight;
        int32_t contentLeft, contentTop, contentWidth, contentHeight;
        int32_t sourceWidth = 400, sourceHeight = 100;
    };
    // The smaller ratio sets the scale: min(100 / 400, 50 / 100) = 0.25 gives 100 x 25. The spare
    // space is halved rounding down, so 75 rows split into 37 and 38, and 15 rows into 7 and 8. In
    // the last case 58 * 2 / 175 is below one and is held at 1 column; (145 - 1) / 2 = 72 and (211
    // - 2) / 2 = 104 place it.
    const Case cases[] = {
        {"400 x 100 into 100 x 50, in 100 x 100: 37 rows above, 38 below",
         {0, 0, 100, 100},
         100,
         50,
         0,
         37,
         100,
         25},
        {"wider result: 10 fill columns each side", {0, 0, 120, 40}, 100, 50, 10, 7, 100, 25},
        {"58 x 175 into 117 x 2 keeps one column (once a division by zero)",
         {0, 0, 145, 211},
         117,
         2,
         72,
         104,
         1,
         2,
         58,
         175},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        auto source = MemoryBmp(Uniform(c.sourceWidth, c.sourceHeight, 200));
        // Not deleted here: after a successful conversion the file belongs with the result. The
        // cancelling test below shows the other outcome.
        CMemoryFile* resultFile = new CMemoryFile();
        CModeConv converter(source.get(), resultFile);
        converter.SetRectFit(c.rect, c.boxWidth, c.boxHeight);
        // The content rectangle starts at the origin and gives the size alone; the centring offset
        // is visible in the pixels.
        EXPECT_EQ(converter.GetContentRect(), IntRect(0, 0, c.contentWidth, c.contentHeight));
        const Picture out = Convert(converter);
        ASSERT_EQ(out.width, c.rect.Width());
        ASSERT_EQ(out.height, c.rect.Height());
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x) {
                const bool content = y >= c.contentTop && y < c.contentTop + c.contentHeight &&
                                     x >= c.contentLeft && x < c.contentLeft + c.contentWidth;
                // The source is uniformly 200, so scaling cannot change its value and any 0 must
                // be a fill pixel. ASSERT stops at the first wrong pixel instead of reporting
                // thousands.
                ASSERT_EQ(out.at(x, y), content ? 200 : 0) << x << "," << y;
            }
    }
}

TEST(ConverterTest, RowsPerPassAndFitting) {
    auto source = MemoryBmp(Uniform(8, 8, 1));
    CModeConv converter(source.get(), nullptr);
    struct Case {
        const char* reason;
        int32_t sourceHeight, resultHeight, rows;
    };
    // The expected rows fit halving from 64 while a pass would need more than 128 source rows. At
    // a third, 64 rows need 192 and 32 need 96; at a tenth, 16 rows still need 160 and 8 need 80.
    // Enlarging by four needs just 16 source rows for 64.
    const Case cases[] = {
        {"unscaled", 100, 100, 64},
        {"half: exactly 128 source rows", 200, 100, 64},
        {"a third: halved once", 300, 100, 32},
        {"a tenth: down to 8 and no further", 1000, 100, 8},
        {"enlarged", 100, 400, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(converter.RowsPerPass(nullptr, nullptr, IntRect(0, 0, 10, c.sourceHeight),
                                        IntRect(0, 0, 10, c.resultHeight)),
                  c.rows);
    }
    struct Fit {
        int32_t width, height, fittedWidth, fittedHeight;
        double factor;
    };
    // The factor is the smallest of 80 / width, 60 / height and 1, so 300 x 400 takes 0.15 and
    // becomes 45 x 60, while 40 x 30 is not enlarged. A side that would vanish stays at 1: 1000 x
    // 3 at 0.08 gives a height of 0.24.
    const Fit fits[] = {{800, 600, 80, 60, 0.1},
                        {300, 400, 45, 60, 0.15},
                        {40, 30, 40, 30, 1.0},
                        {1000, 3, 80, 1, 0.08},
                        {3, 1000, 1, 60, 0.06}};
    for (const Fit& f : fits) {
        // Starts away from the origin to show that fitting also moves the rectangle to 0, 0.
        IntRect rect(5, 5, 5 + f.width, 5 + f.height);
        double factor = 0;
        FitRectInBox(&rect, &factor, 80, 60);
        EXPECT_EQ(rect, IntRect(0, 0, f.fittedWidth, f.fittedHeight)) << f.width << " x " << f.height;
        EXPECT_DOUBLE_EQ(factor, f.factor);
    }
    // Without a result file the result is a BMP image.
    EXPECT_EQ(converter.GetResult()->GetType(), 6);
}

TEST(ConverterTest, BilinearGivesWayToAverageAtEightPercent) {
    const Picture src = Pattern(100, 100, 1, 5);
    struct Case {
        const char* reason;
        int32_t size;
        int expectedScaler;
    };
    // Both cases request the bilinear scaler; from 100 pixels, a size of 8 is the 8 percent at
    // which the average scaler takes over.
    const Case cases[] = {{"8 %: the average scaler", 8, CScaleImage::kAverage},
                          {"9 %: the bilinear scaler", 9, CScaleImage::kBilinear}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        auto source = MemoryBmp(src);
        CModeConv converter(source.get(), new CMemoryFile());
        converter.SetRect(IntRect(0, 0, c.size, c.size));
        converter.SetScalingMethod(CScaleImage::kBilinear);
        const Picture out = Convert(converter);
        std::unique_ptr<CScaleImage> scaler(CScaleImage::Create(c.expectedScaler));
        // Runs the expected scaler directly on the same source and demands identical bytes, so a
        // nearly equal result from the other scaler would fail.
        EXPECT_EQ(out.pixels, RunScaler(*scaler, src, c.size, c.size, 8).pixels);
    }
}

struct FilterCall {
    int32_t top, rows, last;
};
// The filter callback is a plain function without a context argument, so it records its calls in a
// global.
std::vector<FilterCall> g_calls;
void RecordBand(CImageData* block, int last, int) {
    ImageBounds b;
    block->GetBounds(&b);
    // bottom is exclusive, so the difference is the number of rows.
    g_calls.push_back({b.top, b.bottom - b.top, last});
}

TEST(ConverterTest, OnlyTheFinalBandIsMarkedLast) {
    auto source = MemoryBmp(Pattern(10, 150, 1));
    CModeConv converter(source.get(), new CMemoryFile());
    // AddFilter returns the slot used. Slots 0 to 4 are filled here, and a return of 5 means that
    // none was free. Stored filters are handed over to the converter, which is why they are
    // created with new.
    EXPECT_EQ(converter.AddFilter(new CFunctionFilter(RecordBand, 0)), 0);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(converter.AddFilter(new CCompositeFilter()), i);
    CCompositeFilter sixth;
    EXPECT_EQ(converter.AddFilter(&sixth), 5); // not stored: the caller keeps it
    // The list is global and would otherwise keep calls from an earlier run of the test.
    g_calls.clear();
    const Picture out = Convert(converter);
    // 150 unscaled rows in bands of 64 start at 0, 64 and 128, which leaves 150 - 128 = 22 rows
    // for the last.
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].top, 0);
    EXPECT_EQ(g_calls[0].rows, 64);
    EXPECT_EQ(g_calls[0].last, 0);
    EXPECT_EQ(g_calls[1].top, 64);
    EXPECT_EQ(g_calls[1].last, 0);
    EXPECT_EQ(g_calls[2].top, 128);
    EXPECT_EQ(g_calls[2].rows, 22);
    EXPECT_EQ(g_calls[2].last, 1);
    EXPECT_EQ(out.pixels, Pattern(10, 150, 1).pixels); // grey bands are not lightened
}

int g_cancelAt = 0;
int g_progressCalls = 0;
int CancelAt(int, int, int) {
    // Returning 0 asks the conversion to stop and 1 lets it go on. The counter rises first, so
    // g_cancelAt = 1 stops at the very first call.
    return ++g_progressCalls == g_cancelAt ? 0 : 1;
}

TEST(ConverterTest, CancellingLeavesNoResult) {
    for (int at : {1, 2, 5}) {
        SCOPED_TRACE(at);
        auto source = MemoryBmp(Pattern(20, 300, 1));
        // A failed conversion leaves the result file with the caller.
        auto resultFile = std::make_unique<CMemoryFile>();
        // The file is declared before the converter and therefore outlives it, as the converter
        // holds a bare pointer to it.
        CModeConv converter(source.get(), resultFile.get());
        // Reducing 300 rows to 100 takes several passes, since RowsPerPass gives 32 for this
        // ratio.
        converter.SetRect(IntRect(0, 0, 10, 100));
        converter.SetCallback(CancelAt, 0);
        g_cancelAt = at;
        g_progressCalls = 0;
        EXPECT_EQ(ThrownCode([&] { converter.Execute(); }), 1ul);
        EXPECT_EQ(converter.GetResult(), nullptr);
        // An equal count shows that no progress call follows the one that cancelled.
        EXPECT_EQ(g_progressCalls, at);
    }
}

TEST(ConverterTest, PaletteChoice) {
    auto source = MemoryBmp(Uniform(4, 4, 9));
    CModeConv converter(source.get(), nullptr);
    // Palettes come from the ComMem allocator, so the deleter must use ComMem_Free and not delete.
    std::unique_ptr<PaletteRecord, void (*)(PaletteRecord*)> grey(Palette_CreateGrayRamp(),
                                                                  [](PaletteRecord* p) { ComMem_Free(p); });
    // s is the source's pixel type, r the result's and p the source's palette. The chosen palette
    // belongs to the caller, so it is freed at the end of each check.
    const auto check = [&](int s, int r, const PaletteRecord* p, const char* expected) {
        SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(r));
        PaletteRecord* chosen = converter.ChoosePalette(s, r, p);
        if (std::string(expected) == "none") {
            EXPECT_EQ(chosen, nullptr);
        } else if (std::string(expected) == "grey") {
            EXPECT_EQ(Palette_IsGrayRamp(chosen), 1);
        } else if (std::string(expected) == "default") {
            EXPECT_EQ(Palette_IsDefault(chosen), 1);
        } else {
            // Equal contents at a different address: were it the same record, freeing it below
            // would leave grey with a dangling pointer.
            EXPECT_EQ(Palette_IsEqual(chosen, p), 1);
            EXPECT_NE(chosen, p);
        }
        ComMem_Free(chosen);
    };
    check(7, 3, nullptr, "grey");    // grey results always get the ramp
    check(1, 5, nullptr, "grey");    // bilevel to palette
    check(3, 5, grey.get(), "copy"); // grey source with its palette
    check(3, 1, grey.get(), "none"); // bilevel results take no palette
    check(3, 3, grey.get(), "grey");
    // Applies to the checks that follow, so their order matters. In this mode the default palette
    // is chosen even though the source brings its own.
    converter.SetPaletteMode(0);
    check(5, 5, grey.get(), "default");
    check(7, 5, nullptr, "default");
    // An RGB result without a palette gets a palette strategy in the first free slot.
    check(3, 7, nullptr, "none");
    // Slot 1 is the next free one, which proves that the previous check stored a strategy in slot
    // 0.
    EXPECT_EQ(converter.AddStrategy(nullptr), 1); // slot 0 holds it
}

TEST(ConverterTest, PackedPixelsScaleLikeTheirWidenedCopy) {
    // 4-bit and 16-bit sources are scaled pixel by pixel, by every scaler, reducing and
    // enlarging: as the same image first widened to 8-bit grey, 8-bit palette or RGB (16-bit
    // results lose the widened samples' low 3 bits).
    struct Case {
        const char* reason;
        int32_t type, widened, resultType;
    };
    // Each row names the packed type, the type it is widened to and the type expected of the
    // result. The 16-bit source yields a 16-bit result, not the widened type 7.
    const Case cases[] = {{"4-bit grey", 2, 3, 3}, {"4-bit palette", 4, 5, 5}, {"16-bit colour", 6, 7, 6}};
    const IntRect sizes[] = {{0, 0, 20, 9}, {0, 0, 61, 40}, {0, 0, 2, 1}};
    for (const Case& c : cases)
        for (int method : {1, 2, 3})
            for (const IntRect& size : sizes) {
                SCOPED_TRACE(testing::Message() << c.reason << ", method " << method << ", " << size.Width()
                                                << " x " << size.Height());
                // The one setup function configures the scaling for both the packed source and its
                // widened copy, so any difference comes from the pixel format.
                const PackedRun r =
                    RunPackedAndWidened<CModeConv>(c.type, c.widened, [&](CModeConv& scaling) {
                        scaling.SetRect(size);
                        scaling.SetScalingMethod(method);
                    });
                EXPECT_TRUE(r.ran);
                // Moves on to the next combination, so one that cannot run does not hide the
                // others.
                if (!r.ran)
                    continue;
                EXPECT_EQ(r.resultType, c.resultType);
                const Picture &out = r.out, &expected = r.expected;
                ASSERT_EQ(out.width, size.Width());
                ASSERT_EQ(out.height, size.Height());
                // Losing three bits turns 255 into 248, a difference of 7 at most; the 8-bit
                // results have to match exactly.
                EXPECT_LE(WorstDifference(out, expected), c.type == 6 ? 7 : 0);
            }
    // The magnifying converter shares the conversion; into RGB the results agree exactly.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reason << " magnified into RGB");
        const PackedRun r = RunPackedAndWidened<CMagnifyConv>(c.type, c.widened, [](CMagnifyConv& magnify) {
            magnify.SetRect({0, 0, 50, 30});
            // With type 7 as the result no samples are packed again, so the 16-bit source needs no
            // tolerance here.
            magnify.SetResultMode(7);
        });
        ASSERT_TRUE(r.ran);
        EXPECT_EQ(r.resultType, 7);
        EXPECT_EQ(r.out.pixels, r.expected.pixels);
    }
}

} // namespace
