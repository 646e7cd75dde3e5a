/*
 * Checks dilation, erosion and noise reduction against brute-force references, and the ring
 * buffers that supply window rows against bytes written out by hand. Byte and packed-bit images
 * are wrapped as sources and drained directly; the run-length forms are encoded before the
 * operation and decoded after it. What lies beyond the image is treated differently by the
 * operations, which is why there are several references. Picking the wrong one shows up as
 * differences along the border only.
 */
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/ops/RstBilevelMorphology.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"
#include "compactpdf/rst/ops/RstFilter1RLE.h"
#include "compactpdf/rst/ops/RstNoiseReductionFilter3x3.h"
#include "compactpdf/rst/ops/RstRingBuffer.h"
#include "compactpdf/rst/ops/RstWindowMorphology.h"

#include "tests/compactpdf/rst/ops/OpsTestSupport.h"

#include <algorithm>

using namespace opstest;

namespace {

// The one-channel border rule: a null fill repeats the outline, while a pointer to 0 is a real
// fill with black.
uint8_t window_sample(const Image& im, int x, int y, const uint8_t* fill) {
    if (fill != nullptr && (x < 0 || y < 0 || x >= im.width || y >= im.height)) {
        return *fill;
    }
    return im.at(std::clamp(x, 0, im.width - 1), std::clamp(y, 0, im.height - 1));
}

/// Dilation (expand) or erosion (shrink) by brute force over every window.
Image reference_window(const Image& im, const RstFilterWindow& w, const uint8_t* fill, uint8_t target,
                       uint8_t set, bool expand) {
    return make_image(im.width, im.height, 1, [&](int x, int y, int) {
        // For dilation a hit is a sample equal to the target, for erosion one that differs from
        // it.
        bool hit = false;
        for (int r = 0; r < w.height; ++r) {
            for (int j = 0; j < w.width; ++j) {
                const uint8_t v = window_sample(im, x - w.anchor_x + j, y - w.anchor_y + r, fill);
                hit = hit || (expand ? v == target : v != target);
            }
        }
        const uint8_t centre = im.at(x, y);
        // Dilation overwrites any centre that has the target in its window and leaves the others
        // as they are, so set need not equal target.
        if (expand) {
            return hit ? set : centre;
        }
        // Erosion touches only pixels of the target value: with target 255 and set 128, a white
        // pixel next to a black one becomes 128, and a black one stays 0.
        return centre == target && hit ? set : centre;
    });
}

Image reference_noise(const Image& im, int n) {
    return make_image(im.width, im.height, 1, [&](int x, int y, int) -> uint8_t {
        const uint8_t centre = im.at(x, y);
        if (centre == 0) {
            return 0;
        }
        int count = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int xx = x + dx;
                const int yy = y + dy;
                // The bounds are tested before the pixel is read. Neighbours outside the image
                // count as unmarked.
                count += xx >= 0 && yy >= 0 && xx < im.width && yy < im.height && im.at(xx, yy) != 0;
            }
        }
        // The count includes the centre itself, hence n + 1. For n = 8 all nine must be marked, so
        // no pixel on the image's edge survives.
        return count >= n + 1 ? centre : 0;
    });
}

// Gives each pixel the value 255 with roughly the given chance in percent, and 0 otherwise. The
// seed makes the picture repeatable.
Image sparse(int width, int height, uint32_t seed, int percent) {
    std::mt19937 rng(seed);
    return make_image(width, height, 1, [&](int, int, int) {
        return static_cast<uint8_t>(static_cast<int>(rng() % 100) < percent ? 255 : 0);
    });
}

} // namespace

TEST(RstWindowMorphology, DilationAndErosionMatchBruteForce) {
    static const uint8_t kZero = 0;
    static const uint8_t kWhite = 255;
    struct Case {
        const char* why;
        int width, height;
        RstFilterWindow window;
        const uint8_t* fill;
        uint8_t target, set;
    };
    // The 5x3 window with anchor 3, 0 covers columns x - 3 to x + 1 and rows y to y + 2, so a
    // mixed-up or mirrored anchor gives a different picture. The 7-wide window spans the whole
    // 3-pixel row from every position.
    const Case cases[] = {
        {"3x3 centred, fill 0", 23, 9, {3, 3, 1, 1}, &kZero, 255, 255},
        {"3x3 centred, outline copy", 23, 9, {3, 3, 1, 1}, nullptr, 255, 128},
        {"5x3 off-centre anchor", 17, 8, {5, 3, 3, 0}, &kWhite, 0, 0},
        {"window wider than the image", 3, 6, {7, 2, 3, 1}, &kZero, 255, 255},
        {"one-pixel-wide image", 1, 5, {3, 3, 1, 1}, nullptr, 255, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Image im = sparse(c.width, c.height, static_cast<uint32_t>(c.width), 30);
        for (const bool expand : {true, false}) {
            SCOPED_TRACE(expand ? "expansion" : "shrink");
            // Each direction gets a new source over the same image, because draining the first
            // node reads its source to the end.
            RstRoot* node = expand
                                ? RstExpansionFilter::create(source_of(im), c.window, c.fill, c.target, c.set)
                                : RstShrinkFilter::create(source_of(im), c.window, c.fill, c.target, c.set);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(drain(node).rows, reference_window(im, c.window, c.fill, c.target, c.set, expand).rows);
        }
    }
}

TEST(RstWindowMorphology, WorkedShapesAndRefusals) {
    // One black pixel in white, expanded by target 0: a 3 x 3 black block.
    const Image dot = make_image(5, 5, 1, [](int x, int y, int) { return x == 2 && y == 2 ? 0 : 255; });
    const Image block = drain(RstExpansionFilter::create(source_of(dot), {3, 3, 1, 1}, nullptr, 0, 0));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(block.at(x, y), std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1 ? 0 : 255);
        }
    }
    // A white 5 x 5 square in black shrinks to its inner 3 x 3.
    const Image square =
        make_image(7, 7, 1, [](int x, int y, int) { return x >= 1 && x <= 5 && y >= 1 && y <= 5 ? 255 : 0; });
    // Column 1 of the square has the black column 0 in its window and is cleared; column 2 sees
    // only columns 1 to 3 and stays.
    const Image inner = drain(RstShrinkFilter::create(source_of(square), {3, 3, 1, 1}, nullptr, 255, 0));
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(inner.at(x, y), x >= 2 && x <= 4 && y >= 2 && y <= 4 ? 255 : 0);
        }
    }
    // A window only one pixel wide is refused with -2, and a three-channel image below with -3.
    const auto narrow = refusal([&](Inputs& in) {
        return RstExpansionFilter::create(in(source_of(dot)), {1, 3, 0, 1}, nullptr, 0, 0);
    });
    EXPECT_EQ(narrow.first, -2);
    EXPECT_EQ(narrow.second, "RstExpansionFilter::create()");
    const auto rgb = refusal([&](Inputs& in) {
        return RstShrinkFilter::create(in(source_of(random_image(3, 3, 3, 1))), {3, 3, 1, 1}, nullptr, 0, 0);
    });
    EXPECT_EQ(rgb.first, -3);
}

TEST(RstNoiseReductionFilter3x3, KeepsPixelsWithEnoughMarkedNeighbours) {
    // Runs from the weakest threshold to the strictest, 8, where every neighbour must be marked.
    for (const int n : {1, 2, 4, 8}) {
        SCOPED_TRACE(n);
        const Image im = sparse(19, 11, 5u, 40);
        EXPECT_EQ(drain(RstNoiseReductionFilter3x3::create(source_of(im), static_cast<uint32_t>(n))).rows,
                  reference_noise(im, n).rows);
    }
    // A lone pixel vanishes; two diagonal neighbours both stay; bilevel input comes out as 0/255.
    const Image lone = make_bits(8, 3, [](int x, int y) { return x == 3 && y == 1; });
    // The lone pixel counts only itself, 1, and needs 2.
    const Image cleaned = drain(RstNoiseReductionFilter3x3::create(source_of(lone), 1));
    EXPECT_EQ(cleaned.bits, 8);
    EXPECT_EQ(cleaned.rows, std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(8, 0)));
    // The two pixels touch only at a corner; each counts itself and the other, which reaches the 2
    // needed for n = 1.
    const Image pair = make_bits(8, 3, [](int x, int y) { return (x == 3 && y == 1) || (x == 4 && y == 2); });
    const Image kept = drain(RstNoiseReductionFilter3x3::create(source_of(pair), 1));
    EXPECT_EQ(kept.at(3, 1), 255);
    EXPECT_EQ(kept.at(4, 2), 255);

    auto* source = source_of(lone);
    // There are only eight neighbours, so 9 is out of range and create returns the source itself,
    // which is then released once. A threshold of 0 is refused instead.
    EXPECT_EQ(RstNoiseReductionFilter3x3::create(source, 9), source);
    source->release();
    EXPECT_EQ(
        refusal([&](Inputs& in) { return RstNoiseReductionFilter3x3::create(in(source_of(lone)), 0); }).first,
        -2);
}

TEST(RstRingBuffer, BorderRulesFillWindowRowsAsSpecified) {
    // A 3-channel one-row image with constant fill (10, 20, 30): the row above is all fill, the image row
    // is framed by one fill pixel on each side.
    const Image im =
        make_image(2, 1, 3, [](int x, int, int c) { return static_cast<uint8_t>(100 + 10 * x + c); });
    // The test keeps this source, reads it through two buffers in turn and releases it itself at
    // the end.
    rsttest::FakeLineSource* source = source_of(im);
    const uint8_t fill[3] = {10, 20, 30};
    RstRingBufferConstantFill constant(source, {3, 3, 1, 1}, fill);
    ASSERT_TRUE(constant.ok());
    // One advance makes the window ready for image row 0; with anchor row 1, row(0) is the row
    // above it and row(1) the image row.
    ASSERT_TRUE(constant.advance());
    // A window row holds the image's 2 pixels plus one border pixel on each side, 4 pixels of 3
    // bytes, hence 12.
    const std::vector<uint8_t> top(constant.row(0), constant.row(0) + 12);
    const std::vector<uint8_t> middle(constant.row(1), constant.row(1) + 12);
    EXPECT_EQ(top, (std::vector<uint8_t>{10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30}));
    EXPECT_EQ(middle, (std::vector<uint8_t>{10, 20, 30, 100, 101, 102, 110, 111, 112, 10, 20, 30}));
    // The first buffer has already read the only row, so the source must be rewound before the
    // second one starts.
    source->reset();
    RstRingBufferOutlineCopy copy(source, {3, 3, 1, 1});
    ASSERT_TRUE(copy.advance());
    // With a single image row, the rows above and below are copies of it, so all three window rows
    // are equal. The side borders repeat whole pixels, not single bytes.
    for (int r = 0; r < 3; ++r) {
        const std::vector<uint8_t> row(copy.row(r), copy.row(r) + 12);
        EXPECT_EQ(row, (std::vector<uint8_t>{100, 101, 102, 100, 101, 102, 110, 111, 112, 110, 111, 112}))
            << r;
    }
    source->release();
}

namespace {

/// Dilation (any set pixel in the square inside the image) or erosion (all pixels of the square that lie
/// inside the image set) by brute force.
Image reference_square(const Image& im, int n, bool dilate) {
    // Pixels outside are skipped, so they neither add to a dilation nor spoil an erosion. At a
    // corner with n = 1 only four of the nine positions are looked at.
    return make_bits(im.width, im.height, [&](int x, int y) {
        bool any = false;
        bool all = true;
        for (int dy = -n; dy <= n; ++dy) {
            for (int dx = -n; dx <= n; ++dx) {
                const int xx = x + dx;
                const int yy = y + dy;
                if (xx < 0 || yy < 0 || xx >= im.width || yy >= im.height) {
                    continue;
                }
                any = any || im.at(xx, yy);
                all = all && im.at(xx, yy);
            }
        }
        return dilate ? any : all;
    });
}

} // namespace

TEST(RstBilevelMorphology, SquareDilationAndErosionMatchBruteForce) {
    // The generator is shared by all rounds, so every pair of n and width gets other pictures.
    std::mt19937 rng(9u);
    for (const int n : {1, 2}) {
        // Width 13 ends inside a packed byte and 24 on a byte boundary, which covers both ways a
        // row can end.
        for (const int width : {13, 24}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " width " << width);
            // The erosion input has about three bits in four set and the dilation input one in
            // nine, as the first operation removes bits and the second adds them.
            const Image im = make_bits(width, 9, [&](int, int) { return static_cast<int>(rng() % 4 != 0); });
            const Image sparseBits =
                make_bits(width, 9, [&](int, int) { return static_cast<int>(rng() % 9 == 0); });
            EXPECT_EQ(
                drain(RstExpansionFilter1::create(source_of(sparseBits), static_cast<uint32_t>(n))).rows,
                reference_square(sparseBits, n, true).rows);
            EXPECT_EQ(drain(RstShrinkFilter1::create(source_of(im), static_cast<uint32_t>(n))).rows,
                      reference_square(im, n, false).rows);
        }
    }
    // A full image stays full under erosion: the border is not eroded on packed bits.
    const Image full = make_bits(10, 5, [](int, int) { return 1; });
    const Image eroded = drain(RstShrinkFilter1::create(source_of(full), 1));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(eroded.at(x, y), 1);
        }
    }
    // A distance of 0 is refused with -2.
    EXPECT_EQ(refusal([](Inputs& in) {
                  return RstExpansionFilter1::create(
                      in(source_of(make_bits(8, 2, [](int, int) { return 0; }))), 0);
              }).first,
              -2);
}

namespace {

/// Erosion where pixels beyond the image count as 0 (the run-length form's rule).
Image reference_erosion_zero_border(const Image& im, int n) {
    // A position outside fails the test just like a clear bit, so a full image loses a ring n
    // pixels wide. The bounds come first in the condition, which keeps im.at inside the image.
    return make_bits(im.width, im.height, [&](int x, int y) {
        for (int dy = -n; dy <= n; ++dy) {
            for (int dx = -n; dx <= n; ++dx) {
                const int xx = x + dx;
                const int yy = y + dy;
                if (xx < 0 || yy < 0 || xx >= im.width || yy >= im.height || !im.at(xx, yy)) {
                    return 0;
                }
            }
        }
        return 1;
    });
}

// Turns a bit image into a run-length node. The optional colour type is passed on to the source,
// since the erosion behaves differently for the grey type.
RstRoot* as_runs(const Image& im, const RstColorType* type = nullptr) {
    return RstEncodeRLE::create(source_of(im, type));
}

// Decodes the runs back to pixels, so that results are compared by picture and not by how the runs
// are split.
Image unpacked(RstRoot* node) {
    return drain(RstDecodeRLE::create(node));
}

} // namespace

TEST(RstBilevelMorphology, RunLengthFormsMatchBruteForceWithAZeroBorder) {
    std::mt19937 rng(21u);
    for (const int n : {1, 2}) {
        SCOPED_TRACE(n);
        const Image sparse = make_bits(30, 11, [&](int, int) { return static_cast<int>(rng() % 8 == 0); });
        const Image dense = make_bits(30, 11, [&](int, int) { return static_cast<int>(rng() % 5 != 0); });
        // The same create function that took packed bits above is given run-length input here.
        const Image dilated =
            unpacked(RstExpansionFilter1::create(as_runs(sparse), static_cast<uint32_t>(n)));
        const Image eroded = unpacked(RstShrinkFilter1::create(as_runs(dense), static_cast<uint32_t>(n)));
        for (int y = 0; y < 11; ++y) {
            for (int x = 0; x < 30; ++x) {
                // Dilation can share the reference that skips outside pixels, because zeros beyond
                // the border add nothing to it. Only the erosion needs a reference of its own.
                ASSERT_EQ(dilated.at(x, y), reference_square(sparse, n, true).at(x, y)) << x << "," << y;
                ASSERT_EQ(eroded.at(x, y), reference_erosion_zero_border(dense, n).at(x, y)) << x << "," << y;
            }
        }
    }
    // A full image loses its outer ring, unless it is of the grey type (1 white), where the erosion works
    // on the other colour and the image stays full.
    const Image full = make_bits(12, 6, [](int, int) { return 1; });
    // At (0, 0) the window reaches outside and the pixel is cleared; at (5, 3) it lies wholly
    // inside the 12 x 6 image.
    const Image ring = unpacked(RstShrinkFilter1RLE::create(as_runs(full), 1));
    EXPECT_EQ(ring.at(0, 0), 0);
    EXPECT_EQ(ring.at(5, 3), 1);
    const Image kept = unpacked(RstShrinkFilter1RLE::create(as_runs(full, RstColorType::gray()), 1));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(kept.at(x, y), 1) << x << "," << y;
        }
    }
    // Skipping every remaining row skips all but the last, which the next read delivers.
    RstRoot* node = RstExpansionFilter1RLE::create(as_runs(full), 1);
    auto* reader = dynamic_cast<RstRead*>(node);
    // Of six rows, 100 is cut to 5. The read after that delivers row 5, and the one after it
    // returns 0 at the end of the image.
    EXPECT_EQ(reader->skip(100), 5);
    // The buffer size is asked of the reader, as the length of a run-length line does not follow
    // from the width in pixels.
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    EXPECT_GT(reader->read(line.data()), 0);
    EXPECT_EQ(reader->read(line.data()), 0);
    node->release();
}
