// The rotation engine and the rotation converter: angle splitting, rotated bounds, the blend
// table, exact quarter turns, and arbitrary angles against the exact values of a linear ramp.

#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Image/CBMPImage.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/imgproc/CRotateConv.h"
#include "scandesk/imgproc/RotationBlocks_internal.h"
#include "scandesk/imgproc/RotationEngine.h"
#include "tests/scandesk/imgproc/ImgprocTestSupport.h"

namespace {

using namespace imgproc_test;

Picture Rotate(const Picture& src, double radians) {
    auto source = MemoryBmp(src);
    CRotateConv converter(source.get(), new CMemoryFile());
    converter.SetAngleRadians(radians);
    std::unique_ptr<CComImage> result(converter.Execute());
    return ReadPicture(*result);
}

// A linear ramp per channel (a change of less than 1 per sample along either axis), rounded.
double RampValue(double x, double y, int32_t c) {
    switch (c) {
    case 0:
        return 10 + 0.5 * x + 0.4 * y;
    case 1:
        return 240 - 0.4 * x - 0.3 * y;
    default:
        return 30 + 0.2 * x + 0.9 * y;
    }
}

Picture Ramp(int32_t w, int32_t h, int32_t channels) {
    Picture p{w, h, channels, std::vector<uint8_t>(static_cast<size_t>(w) * h * channels)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < channels; ++c)
                p.at(x, y, c) = static_cast<uint8_t>(std::lround(RampValue(x, y, c)));
    return p;
}

TEST(RotationTest, SplitAngleBoundsAndBlendTable) {
    struct Split {
        double angle, residual;
        int quadrant;
    };
    const Split splits[] = {{0, 0, 0},
                            {1.57079632675, 0, 1},
                            {-0.1, -0.1, 0},
                            {3.1415926535, 0, 2},
                            {4.71238898025, 0, 3},
                            {0.8, 0.8 - 1.57079632675, 1},
                            {-0.7, -0.7, 0}};
    for (const Split& s : splits) {
        SCOPED_TRACE(s.angle);
        const SplitAngleResult r = SplitAngle(s.angle);
        EXPECT_EQ(r.quadrant, s.quadrant);
        EXPECT_NEAR(r.residual, s.residual, 1e-9);
    }
    EXPECT_EQ(RotatedBoundsRect(IntRect(0, 0, 100, 50), 0), IntRect(0, 0, 100, 50));
    // A quarter turn of 100 x 50 stands 50 wide and 100 high.
    IntPoint16 corners[4];
    RotatedCornersRounded(IntRect(0, 0, 100, 50), 1.57079632675, corners);
    EXPECT_EQ(corners[0].horizontal, 0);
    EXPECT_EQ(corners[0].vertical, 0);
    EXPECT_EQ(corners[3].horizontal, 50);
    EXPECT_EQ(corners[3].vertical, 100);
    auto source = MemoryBmp(Ramp(300, 200, 1));
    CRotateConv converter(source.get(), nullptr);
    converter.SetAngleDegrees(90);
    EXPECT_EQ(converter.GetResultRect(), IntRect(0, 0, 200, 300));
    converter.SetAngleDegrees(45);
    const int32_t diagonal = static_cast<int32_t>(std::ceil(500 / std::sqrt(2.0) - 1e-6));
    EXPECT_EQ(converter.GetResultRect(), IntRect(0, 0, diagonal, diagonal));
    const std::vector<uint8_t>& t = BlendTable();
    EXPECT_EQ(t[128 * 256 + 255], 128);
    EXPECT_EQ(t[255 * 256 + 255], 254);
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(t[k * 256], 0);
}

TEST(RotationTest, QuarterTurnsMoveWholeSamples) {
    const Picture src = Pattern(300, 200, 3, 7); // two tiles across
    struct Case {
        const char* reason;
        double angle;
        int32_t width, height;
    };
    const Case cases[] = {{"0", 0, 300, 200},
                          {"a quarter turn: the top edge goes to the left", 1.57079632675, 200, 300},
                          {"a half turn", 3.1415926535, 300, 200},
                          {"three quarters", 4.71238898025, 200, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Picture out = Rotate(src, c.angle);
        ASSERT_EQ(out.width, c.width);
        ASSERT_EQ(out.height, c.height);
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x) {
                int32_t sx = x, sy = y;
                if (c.angle > 4) {
                    sx = y, sy = src.height - 1 - x;
                } else if (c.angle > 3) {
                    sx = src.width - 1 - x, sy = src.height - 1 - y;
                } else if (c.angle > 1) {
                    sx = src.width - 1 - y, sy = x;
                }
                for (int32_t ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(out.at(x, y, ch), src.at(sx, sy, ch)) << x << "," << y;
            }
    }
}

TEST(RotationTest, AnyAngleMatchesTheExactRampWithinTheBlendBound) {
    // Three passes, a slope below 1 per sample, and the ramp's own rounding to whole samples.
    const double bound = 3 * (1 + 1.0 / 256) + 0.5;
    const Picture src = Ramp(300, 90, 3);
    for (double angle : {0.1, -0.3, 0.7, -0.785, 2.0, 3.5, 4.0, 5.9}) {
        SCOPED_TRACE(angle);
        const Picture out = Rotate(src, angle);
        const IntRect expected = RotatedBoundsRect(IntRect(0, 0, 300, 90), angle);
        ASSERT_EQ(out.width, expected.Width());
        ASSERT_EQ(out.height, expected.Height());
        RotationEngine engine(IntRect(0, 0, 300, 90), angle);
        const SplitAngleResult split = SplitAngle(angle);
        const LogRect frame{0, 0, 300, 90};
        int32_t checked = 0, white = 0;
        double worst = 0;
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x) {
                // The exact source position of the result sample's centre.
                const LogPoint m = engine.InverseMap(LogPoint{x + 0.5, y + 0.5});
                const LogPoint p = QuadrantMapPoint(m, frame, split.quadrant, true);
                const double sx = p.x - 0.5, sy = p.y - 0.5;
                if (sx < -2 || sy < -2 || sx > 302 || sy > 92) {
                    white += out.at(x, y, 0) == 255 && out.at(x, y, 1) == 255 ? 1 : 0;
                    ++checked;
                    continue;
                }
                if (sx < 2 || sy < 2 || sx > 297 || sy > 87)
                    continue; // blends with the white beyond the edge
                for (int32_t c = 0; c < 3; ++c) {
                    const double exact = RampValue(sx, sy, c);
                    worst = std::max(worst, std::fabs(out.at(x, y, c) - exact));
                }
            }
        EXPECT_LE(worst, bound);
        EXPECT_EQ(white, checked); // uncovered corners are white
    }
}

/// A block of `channels` byte samples per pixel (types 3 and 7) with `capacityColumns` x
/// `capacityRows` of room and the given bounds; sample (x, y, c) = (x * 16 + y * 3 + c * 97) & 0xFF.
std::unique_ptr<CImageData> NumberedBlock(int32_t channels, const ImageBounds& bounds,
                                          int32_t capacityColumns, int32_t capacityRows) {
    auto block = std::make_unique<CImageData>(
        ImageBounds{bounds.imageWidth, bounds.imageHeight, 0, 0, capacityColumns, capacityRows}, 0);
    block->Allocate({PixelTypeOf(channels), capacityColumns * channels, channels, 1, nullptr});
    for (int32_t y = 0; y < capacityRows; ++y)
        for (int32_t x = 0; x < capacityColumns; ++x)
            for (int32_t c = 0; c < channels; ++c)
                block->Row(y)[x * channels + c] = static_cast<uint8_t>((x * 16 + y * 3 + c * 97) & 0xFF);
    block->SetBounds(bounds);
    return block;
}

uint8_t Numbered(int32_t x, int32_t y, int32_t c) {
    return static_cast<uint8_t>((x * 16 + y * 3 + c * 97) & 0xFF);
}

TEST(RotationTest, QuarterAndHalfBlockTurnsFollowTheQuadrantMapping) {
    struct Case {
        const char* reason;
        int32_t w, h, direction;
    };
    const Case cases[] = {{"counter-clockwise, wider than high", 5, 3, 0},
                          {"counter-clockwise, higher than wide: rows move up", 3, 5, 0},
                          {"clockwise, wider than high: columns move left", 5, 3, 1},
                          {"clockwise, higher than wide", 3, 5, 1},
                          {"an odd square keeps its centre", 5, 5, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reason);
        const int32_t n = std::max(k.w, k.h);
        auto block = NumberedBlock(3, {100, 100, 0, 0, k.w, k.h}, n, n);
        RotateBlockQuarter(block.get(), n, k.direction);
        const int quadrant = k.direction == 0 ? 1 : 3;
        const LogRect frame{0, 0, double(k.w), double(k.h)};
        for (int32_t y = 0; y < k.h; ++y)
            for (int32_t x = 0; x < k.w; ++x) {
                // Written out: a counter-clockwise turn takes (x, y) to (y, w - 1 - x), a clockwise
                // one to (h - 1 - y, x); the rectangle mapping of the engine must agree.
                const int32_t tx = k.direction == 0 ? y : k.h - 1 - y;
                const int32_t ty = k.direction == 0 ? k.w - 1 - x : x;
                const LogRect cell =
                    QuadrantMapRect(LogRect{double(x), double(y), x + 1.0, y + 1.0}, frame, quadrant, false);
                ASSERT_EQ(cell.left, tx);
                ASSERT_EQ(cell.top, ty);
                for (int32_t c = 0; c < 3; ++c)
                    ASSERT_EQ(block->Row(ty)[tx * 3 + c], Numbered(x, y, c)) << x << "," << y;
            }
    }
    // A half turn swaps inside w x h only; the rest of the row keeps its samples.
    auto half = NumberedBlock(1, {100, 100, 0, 0, 4, 3}, 6, 3);
    RotateBlockHalf(half.get(), 4, 3);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(half->Row(y)[x], Numbered(3 - x, 2 - y, 0));
        EXPECT_EQ(half->Row(y)[5], Numbered(5, y, 0));
    }
    // A square the buffer cannot hold is refused, not written past the buffer.
    auto small = NumberedBlock(1, {100, 100, 0, 0, 4, 4}, 4, 4);
    EXPECT_THROW(RotateBlockQuarter(small.get(), 6, 0), unsigned long);
    EXPECT_THROW(RotateBlockHalf(small.get(), 5, 4), unsigned long);
}

TEST(RotationTest, FillOutsideRectWhitensAroundTheImageAndCopyBlockRowsFitsTheRows) {
    struct Case {
        const char* reason;
        IntRect rect;
        int result;
        IntRect kept; // image coordinates
    };
    // The block covers columns 2..7 and rows 1..4 of the image.
    const Case cases[] = {{"inside", IntRect(4, 2, 6, 4), 1, IntRect(4, 2, 6, 4)},
                          {"covering", IntRect(0, 0, 50, 50), 1, IntRect(2, 1, 8, 5)},
                          {"over the left edge", IntRect(-5, 0, 3, 10), 1, IntRect(2, 1, 3, 5)},
                          {"apart", IntRect(20, 20, 30, 30), 0, IntRect()},
                          {"touching the right edge", IntRect(8, 1, 10, 5), 0, IntRect()}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reason);
        auto block = NumberedBlock(3, {40, 40, 2, 1, 8, 5}, 6, 4);
        EXPECT_EQ(FillOutsideRect(block.get(), k.rect), k.result);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    const bool kept = k.kept.Contains(IntPoint{x + 2, y + 1});
                    EXPECT_EQ(block->Row(y)[x * 3 + c], kept ? Numbered(x, y, c) : 255) << x << "," << y;
                }
    }
    // Copying rows into a block too small for them gives it room; the bounds follow the source.
    // The source views 5 x 3 pixels of wider rows: only its own pixels are copied.
    auto source = NumberedBlock(3, {40, 40, 3, 7, 8, 10}, 12, 3);
    for (const int32_t room : {1, 9}) {
        SCOPED_TRACE(room);
        auto destination = NumberedBlock(3, {40, 40, 0, 0, room, room}, room, room);
        CopyBlockRows(*source, destination.get());
        ImageBounds b;
        destination->GetBounds(&b);
        EXPECT_EQ(b.left, 3);
        EXPECT_EQ(b.top, 7);
        EXPECT_EQ(b.bottom, 10);
        ImageFormat f;
        destination->GetFormat(&f);
        EXPECT_EQ(f.bytesPerRow, std::max(room, 5) * 3);
        for (int32_t y = 0; y < 3; ++y)
            EXPECT_EQ(std::memcmp(destination->Row(y), source->Row(y), 15), 0);
    }
}

TEST(RotationTest, ShearLineBlendsNeighboursByTheShiftsFraction) {
    // One line of 8 samples (every other byte of the buffer: the step is 2), shifted in place.
    const uint8_t line[8] = {10, 200, 30, 255, 0, 90, 120, 60};
    const auto part = [](int v, int k) { return static_cast<int>(v * k / 256.0 + 0.5); };
    // The value at x - p, blended from its two neighbours through the table: a left shift weighs
    // the left neighbour by the fraction's top 8 bits, a right shift the right neighbour by those
    // of 1 - fraction (2^32 - 1 - f: 0.25 gives 191, not 192). Neighbours outside the line count
    // as 0; -1 marks a sample that keeps its old value.
    const auto expected = [&](double shift, int32_t length, int32_t x) -> int {
        const int32_t i = static_cast<int32_t>(std::floor(shift));
        const double f = shift - i;
        if (i < 0 ? x >= std::min(length, 8 + i) : x < i)
            return -1;
        const auto at = [&](int32_t j) { return j >= 0 && j < 8 ? int(line[j]) : 0; };
        const int right = at(x - i), left = at(x - i - 1);
        if (f == 0)
            return right;
        if (i < 0) {
            const int k = static_cast<int>(f * 256);
            return right - part(right, k) + part(left, k);
        }
        const int k = static_cast<int>((4294967296.0 - 1 - f * 4294967296.0) / 16777216.0);
        return left - part(left, k) + part(right, k);
    };
    struct Case {
        const char* reason;
        double shift;
        int32_t length;
    };
    const Case cases[] = {{"a whole shift right", 3, 8},
                          {"a whole shift left", -2, 8},
                          {"right by 2.25: the first written sample blends the first with 0", 2.25, 8},
                          {"left by 1.75", -1.75, 8},
                          {"right by 0.5 past the line's end", 0.5, 10},
                          {"left by 0.75 into a shorter length", -0.75, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        uint8_t buffer[20];
        std::memset(buffer, 0xEE, sizeof buffer);
        for (int32_t x = 0; x < 8; ++x)
            buffer[2 * x] = line[x];
        rotation_internal::ShearLine(buffer, 2, c.length, 8, Fixed32::FromDouble(c.shift),
                                     BlendTable().data());
        for (int32_t x = 0; x < c.length; ++x) {
            const int want = expected(c.shift, c.length, x);
            const int old = x < 8 ? line[x] : 0xEE;
            EXPECT_EQ(buffer[2 * x], want < 0 ? old : want) << x;
        }
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(buffer[2 * x + 1], 0xEE) << "between samples " << x;
    }
}

TEST(RotationTest, ShearWithOffsetResultBoxAndPlacement) {
    struct Shear {
        double a, b, x, y;
    };
    const Shear shears[] = {{0.5, 10, 3.5, 3}, {-0.5, 10, 5.5, 3}, {0, 10, 2, 3}};
    for (const Shear& k : shears) {
        LogPoint p{2, 3};
        ShearWithOffset(&p, k.a, k.b);
        EXPECT_DOUBLE_EQ(p.x, k.x);
        EXPECT_DOUBLE_EQ(p.y, k.y);
        LogPoint q{3, 2};
        ShearWithOffsetY(&q, k.a, k.b);
        EXPECT_DOUBLE_EQ(q.y, k.x);
        EXPECT_DOUBLE_EQ(q.x, k.y);
    }

    const double angle = 0.3;
    const double width = 200 * std::cos(angle) + 100 * std::sin(angle);
    const double height = 200 * std::sin(angle) + 100 * std::cos(angle);
    RotationEngine engine(IntRect(0, 0, 200, 100), angle);
    LogPoint origin{-1, -1};
    EXPECT_EQ(engine.ResultBox(&origin),
              IntRect(0, 0, int32_t(std::ceil(width)), int32_t(std::ceil(height))));
    EXPECT_NEAR(origin.x, 0, 1e-9); // Init placed the box at (0, 0)
    EXPECT_NEAR(origin.y, 0, 1e-9);

    struct Placement {
        const char* reason;
        IntRect area;
        bool changes;
    };
    const Placement placements[] = {
        {"a centred area: its box starts at the result's origin", IntRect(50, 25, 150, 75), true},
        {"an area off the centre: a window of its size, centred", IntRect(0, 0, 100, 50), true},
        {"an area larger than the image: nothing changes", IntRect(-50, -50, 250, 150), false}};
    const double aw = 100 * std::cos(angle) + 50 * std::sin(angle);
    const double ah = 100 * std::sin(angle) + 50 * std::cos(angle);
    for (const Placement& k : placements) {
        SCOPED_TRACE(k.reason);
        RotationEngine e(IntRect(0, 0, 200, 100), angle);
        const LogPoint points[4] = {{double(k.area.left), double(k.area.top)},
                                    {double(k.area.right), double(k.area.top)},
                                    {double(k.area.left), double(k.area.bottom)},
                                    {double(k.area.right), double(k.area.bottom)}};
        e.ResultBox();
        e.SetPlacement(points);
        const IntRect expected = k.changes ? IntRect(0, 0, int32_t(std::ceil(aw)), int32_t(std::ceil(ah)))
                                           : IntRect(0, 0, 200, 100);
        EXPECT_EQ(e.GetMappedSourceRect(), expected);
        // The centre of the result shows the centre of the image either way.
        const double cx = k.changes ? aw / 2 : width / 2, cy = k.changes ? ah / 2 : height / 2;
        const LogPoint centre = e.InverseMap(LogPoint{cx, cy});
        EXPECT_NEAR(centre.x, 100, 1e-9);
        EXPECT_NEAR(centre.y, 50, 1e-9);
    }
}

TEST(RotationTest, SmallTilesRotateInTheirWorkBlocks) {
    // The engine driven tile by tile as the converter does, with tiles much smaller than their
    // source blocks, work blocks sized by the engine or far too small (it makes room), and source
    // samples outside the image that are not white (the engine whitens them).
    const double bound = 3 * (1 + 1.0 / 256) + 0.5;
    const Picture src = Ramp(40, 30, 3);
    for (double angle : {0.35, -0.6, 1.9, 3.3, -1.7}) {
        SCOPED_TRACE(angle);
        RotationEngine engine(IntRect(0, 0, 40, 30), angle);
        const IntRect result = RotatedBoundsRect(IntRect(0, 0, 40, 30), angle);
        const SplitAngleResult split = SplitAngle(angle);
        const int32_t t = 16;
        Picture out{result.Width(), result.Height(), 3,
                    std::vector<uint8_t>(static_cast<size_t>(result.Width()) * result.Height() * 3)};
        int32_t tiles = 0;
        for (int32_t ty = 0; ty < result.Height(); ty += t)
            for (int32_t tx = 0; tx < result.Width(); tx += t, ++tiles) {
                const IntRect tile(tx, ty, tx + t, ty + t);
                const IntRect s = engine.SourceRectForTile(tile);
                CImageData source({40, 30, s.left, s.top, s.right, s.bottom}, 0);
                source.Allocate({7, s.Width() * 3, 3, 1, nullptr});
                for (int32_t y = s.top; y < s.bottom; ++y)
                    for (int32_t x = s.left; x < s.right; ++x)
                        for (int32_t c = 0; c < 3; ++c)
                            source.Row(y - s.top)[(x - s.left) * 3 + c] =
                                x >= 0 && y >= 0 && x < 40 && y < 30 ? src.at(x, y, c) : 0x5A;
                const IntRect w = tiles % 2 == 0 ? engine.WorkRectForTile(tile) : IntRect(0, 0, 1, 1);
                CImageData work({result.Width(), result.Height(), 0, 0, w.right, w.bottom}, 0);
                work.Allocate({7, w.right * 3, 3, 1, nullptr});
                work.SetBounds(
                    {result.Width(), result.Height(), tile.left, tile.top, tile.right, tile.bottom});
                engine.RotateBand(&source, &work);
                ImageBounds b;
                work.GetBounds(&b);
                ASSERT_EQ(IntRect(b.left, b.top, b.right, b.bottom), tile);
                for (int32_t y = ty; y < std::min(ty + t, result.Height()); ++y)
                    for (int32_t x = tx; x < std::min(tx + t, result.Width()); ++x)
                        for (int32_t c = 0; c < 3; ++c)
                            out.at(x, y, c) = work.Row(y - ty)[(x - tx) * 3 + c];
            }
        const LogRect frame{0, 0, 40, 30};
        int32_t inside = 0, outside = 0;
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x) {
                const LogPoint p = QuadrantMapPoint(engine.InverseMap(LogPoint{x + 0.5, y + 0.5}), frame,
                                                    split.quadrant, true);
                const double sx = p.x - 0.5, sy = p.y - 0.5;
                if (sx < -2 || sy < -2 || sx > 42 || sy > 32) {
                    for (int32_t c = 0; c < 3; ++c)
                        ASSERT_EQ(out.at(x, y, c), 255) << x << "," << y;
                    ++outside;
                } else if (sx >= 2 && sy >= 2 && sx <= 37 && sy <= 27) {
                    for (int32_t c = 0; c < 3; ++c)
                        ASSERT_LE(std::fabs(out.at(x, y, c) - RampValue(sx, sy, c)), bound) << x << "," << y;
                    ++inside;
                }
            }
        EXPECT_GT(inside, 400);
        EXPECT_GT(outside, 0);
    }
}

TEST(RotationTest, PackedPixelsRotateLikeTheirWidenedCopy) {
    // 4-bit and 16-bit sources are rotated pixel by pixel: as the same image first widened to
    // 8-bit grey, 8-bit palette or RGB, exactly for quarter turns and within the blend bound
    // otherwise (16-bit results also lose the widened samples' low 3 bits).
    const double bound = 3 * (1 + 1.0 / 256) + 0.5;
    struct Case {
        const char* reason;
        int32_t type, widened, resultType;
    };
    const Case cases[] = {{"4-bit grey", 2, 3, 3}, {"4-bit palette", 4, 5, 5}, {"16-bit colour", 6, 7, 6}};
    for (const Case& c : cases) {
        for (double degrees : {90.0, 180.0, 270.0, 30.0, -30.0}) {
            SCOPED_TRACE(testing::Message() << c.reason << " by " << degrees);
            const PackedRun r = RunPackedAndWidened<CRotateConv>(
                c.type, c.widened, [&](CRotateConv& rotation) { rotation.SetAngleDegrees(degrees); });
            EXPECT_TRUE(r.ran);
            if (!r.ran)
                continue;
            EXPECT_EQ(r.resultType, c.resultType);
            const Picture &out = r.out, &expected = r.expected;
            ASSERT_EQ(out.width, expected.width);
            ASSERT_EQ(out.height, expected.height);
            const bool quarter = std::fmod(degrees, 90.0) == 0;
            const double tolerance = quarter ? 0 : bound + (c.type == 6 ? 7 : 0);
            EXPECT_LE(WorstDifference(out, expected), tolerance);
        }
    }
}

TEST(RotationTest, TilesCopyIntoTheBandPixelByPixel) {
    // A 16-bit tile's pixels are two bytes each: copying them leaves the band's next pixel alone.
    // 8-bit grey and RGB tiles land at their column too.
    struct Case {
        int32_t type, bytesPerPixel;
    };
    for (const Case c : {Case{6, 2}, Case{3, 1}, Case{7, 3}}) {
        SCOPED_TRACE(c.type);
        const int32_t rowBytes = 5 * c.bytesPerPixel;
        CImageData band({5, 1, 0, 0, 5, 1}, 0);
        band.Allocate({c.type, rowBytes, c.bytesPerPixel, 1, nullptr});
        std::memset(band.Row(0), 0xAB, static_cast<size_t>(rowBytes));
        CImageData tile({5, 1, 1, 0, 3, 1}, 0);
        tile.Allocate({c.type, 2 * c.bytesPerPixel, c.bytesPerPixel, 1, nullptr});
        for (int32_t i = 0; i < 2 * c.bytesPerPixel; ++i)
            tile.Row(0)[i] = static_cast<uint8_t>(i + 1);
        CopyTileIntoBand(tile, &band);
        for (int32_t i = 0; i < rowBytes; ++i) {
            const int32_t t = i - c.bytesPerPixel; // byte of the tile at band byte i
            const uint8_t expected = t >= 0 && t < 2 * c.bytesPerPixel ? static_cast<uint8_t>(t + 1) : 0xAB;
            EXPECT_EQ(band.Row(0)[i], expected) << i;
        }
    }
}

} // namespace
