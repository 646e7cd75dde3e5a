/*
 * Checks a block of image rows by its exact bytes: how the buffer is sized, kept, borrowed and
 * dropped, and what the pixel operations do to rows, bounds and format. Bounds list the image
 * width and height, then the block's left, top, right and bottom, with right and bottom exclusive.
 * A block has its bounds from construction but needs Allocate or SetBuffer to give it a format and
 * a buffer before pixels can be touched; the Block helper delivers one already filled. Refusals
 * arrive as thrown numeric codes, which ThrownCode hands back for comparison.
 */
#include "scandesk/Image/CImageData.h"

#include <gtest/gtest.h>

#include <vector>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "tests/scandesk/Image/ImageTestSupport.h"

namespace {

TEST(CImageDataTest, NewBuffersHoldTheRowsPlusOneByte) {
    // Ten rows of 100 bytes plus the extra byte make 1001. The row count is bottom minus top, not
    // the image height of 50.
    CImageData block(ImageBounds{100, 50, 0, 0, 100, 10}, 0);
    block.Allocate(Format(3, 100));
    EXPECT_EQ(ComMem_Size(block.GetBuffer()), 1001u);
    EXPECT_EQ(ImageBufferSize(ImageBounds{100, 50, 0, 0, 100, 10}, 100), 1001u);
    void* first = block.GetBuffer();
    // Halving the stride needs only 10 * 50 + 1 = 501 bytes, which the 1001 already held can take,
    // so the pointer must not change.
    block.Allocate(Format(3, 50));
    EXPECT_EQ(block.GetBuffer(), first) << "a buffer that is big enough is kept";
    // The second constructor argument is the minimum buffer size: one row of 4 bytes would need
    // just 5, and 64 is allocated instead.
    CImageData large(ImageBounds{4, 1, 0, 0, 4, 1}, 64);
    large.Allocate(Format(3, 4));
    EXPECT_EQ(ComMem_Size(large.GetBuffer()), 64u) << "the minimum size wins";
}

TEST(CImageDataTest, RowsBeyondThirtyTwoBitsAreOutOfMemory) {
    // 100000 rows of 300000 bytes are 30,000,000,000 bytes, far past 2^32. The size has to be
    // refused instead of wrapping to a small allocation that later row writes would overrun, and
    // the block is left without a buffer.
    CImageData block(ImageBounds{100000, 100000, 0, 0, 100000, 100000}, 0);
    EXPECT_EQ(ThrownCode([&] { block.Allocate(Format(7, 300000, 3, 1)); }), kComErrOutOfMemory);
    EXPECT_EQ(block.GetBuffer(), nullptr);
}

TEST(CImageDataTest, SetBoundsDropsOnlyAnOwnedBufferThatIsTooSmall) {
    CImageData owned(ImageBounds{10, 10, 0, 0, 10, 2}, 0);
    owned.Allocate(Format(3, 10));
    // Two rows took 21 bytes and five rows need 51. The old buffer is dropped without a
    // replacement, so a caller has to allocate again after enlarging the bounds.
    owned.SetBounds(ImageBounds{10, 10, 0, 0, 10, 5});
    EXPECT_EQ(owned.GetBuffer(), nullptr);

    // Exactly two rows of 10 bytes plus one, so the five rows set below do not fit this buffer
    // either. Ownership is then the only difference from the first half of the test.
    void* foreign = ComMem_Alloc(21, 1);
    {
        CImageData borrowed(ImageBounds{10, 10, 0, 0, 10, 2}, 0);
        borrowed.SetBuffer(Format(3, 10), foreign);
        // Must come before SetBounds: an owned buffer of this size would be dropped there. The
        // inner scope also ends the block's life before the test frees the memory itself.
        borrowed.SetOwned(0);
        borrowed.SetBounds(ImageBounds{10, 10, 0, 0, 10, 5});
        EXPECT_EQ(borrowed.GetBuffer(), foreign);
    }
    ComMem_Free(foreign);
}

TEST(CImageDataTest, PixelOperationsRefuseABufferShorterThanItsRows) {
    CImageData block(ImageBounds{10, 10, 0, 0, 10, 4}, 0);
    // Four rows of 10 bytes need 40, but only 20 are supplied. SetBuffer accepts the mismatch, and
    // the refusal comes when Fill is about to touch the rows.
    block.SetBuffer(Format(3, 10), ComMem_Alloc(20, 1));
    EXPECT_EQ(ThrownCode([&] { block.Fill(1); }), kComErrAboveBlock);
    CImageData narrow(ImageBounds{10, 1, 0, 0, 10, 1}, 0);
    // Ten pixels of 3 bytes need a stride of 30. Allocate takes the stride of 12 as given; the
    // operation is what compares it with the width.
    narrow.Allocate(Format(7, 12, 3, 1));
    EXPECT_EQ(ThrownCode([&] { narrow.InvertBits(); }), kComErrPixelType)
        << "12 bytes cannot hold 10 RGB pixels";
}

TEST(CImageDataTest, RotateClockwiseTurnsFirstColumnIntoFirstRow) {
    // 3 x 2 grey image:  1 2 3 / 4 5 6
    auto block = Block(Format(3, 3), 3, 2, {1, 2, 3, 4, 5, 6});
    // Each new row is an old column read from the bottom up: column 0 gives 4, 1, then 5, 2 and 6,
    // 3. Width and height change places for the block and for the image around it.
    block->Rotate90(1);
    ImageBounds b;
    block->GetBounds(&b);
    EXPECT_EQ(b.imageWidth, 2);
    EXPECT_EQ(b.imageHeight, 3);
    EXPECT_EQ(block->Width(), 2);
    EXPECT_EQ(block->Rows(), 3);
    EXPECT_EQ(RowBytes(*block), (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));
    block->Rotate90(0);
    EXPECT_EQ(RowBytes(*block), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6})) << "counter-clockwise undoes it";
    block->Rotate180();
    EXPECT_EQ(RowBytes(*block), (std::vector<uint8_t>{6, 5, 4, 3, 2, 1}));
}

TEST(CImageDataTest, RotateMovesTheRectangleInsideTheImage) {
    CImageData block(ImageBounds{10, 6, 2, 1, 5, 3}, 0); // 3 x 2 block at (2, 1) of a 10 x 6 image
    block.Allocate(Format(3, 3));
    block.Rotate90(1);
    ImageBounds b;
    block.GetBounds(&b);
    // Clockwise, the distance from the image's bottom edge becomes the distance from its left
    // edge: left = 6 - 3 = 3 and right = 6 - 1 = 5. The old left and right, 2 and 5, become top
    // and bottom unchanged.
    EXPECT_EQ(b.left, 6 - 3);
    EXPECT_EQ(b.top, 2);
    EXPECT_EQ(b.right, 6 - 1);
    EXPECT_EQ(b.bottom, 5);
    CImageData other(ImageBounds{10, 6, 2, 1, 5, 3}, 0);
    other.Allocate(Format(3, 3));
    other.Rotate90(0);
    other.GetBounds(&b);
    // Counter-clockwise works the other way round: the old top and bottom become left and right,
    // while top = 10 - 5 = 5 and bottom = 10 - 2 = 8 are measured from the image's old width.
    EXPECT_EQ(b.left, 1);
    EXPECT_EQ(b.top, 10 - 5);
    EXPECT_EQ(b.right, 3);
    EXPECT_EQ(b.bottom, 10 - 2);
}

TEST(CImageDataTest, RotateBilevelAndPlanarRgb) {
    // 2 x 2 bilevel: row 0 = 10, row 1 = 01 (bits in the high end of each byte)
    auto bits = Block(Format(1, 1), 2, 2, {0x80, 0x40});
    bits->Rotate90(1);
    // Clockwise: new row 0 = old column 0 bottom-up = (0, 1); new row 1 = old column 1 = (1, 0)
    EXPECT_EQ(RowBytes(*bits), (std::vector<uint8_t>{0x40, 0x80}));

    // Planar-interleaved RGB: samples 2 bytes apart, pixels 1 byte apart (row: R0 R1 G0 G1 B0 B1).
    auto rgb = Block(Format(7, 6, 1, 2), 2, 1, {10, 11, 20, 21, 30, 31});
    // Rotation also changes the layout: the result is pixel-interleaved whatever the source was,
    // here one pixel of 3 bytes in each of two rows. Callers must fetch the format again
    // afterwards, since the old steps no longer apply.
    rgb->Rotate90(1);
    ImageFormat f;
    rgb->GetFormat(&f);
    EXPECT_EQ(f.bytesPerPixel, 3);
    EXPECT_EQ(f.sampleOffset, 1);
    EXPECT_EQ(f.bytesPerRow, 3);
    EXPECT_EQ(RowBytes(*rgb), (std::vector<uint8_t>{10, 20, 30, 11, 21, 31}));
    // Type 9 is refused by its type alone; even a single pixel, which rotation would leave as it
    // is, throws.
    auto cmyk = Block(Format(9, 4, 4, 1), 1, 1, {1, 2, 3, 4});
    EXPECT_EQ(ThrownCode([&] { cmyk->Rotate90(1); }), kComErrPixelType);
}

TEST(CImageDataTest, MirrorEachPixelType) {
    struct Case {
        const char* why;
        ImageFormat format;
        int32_t width;
        std::vector<uint8_t> row;
        std::vector<uint8_t> mirrored;
    };
    // In the 4-bit case the low nibble is the left pixel: 0x21 0x03 holds 1, 2, 3 and becomes 3,
    // 2, 1, stored as 0x23 0x01. In the bilevel case 10 pixels leave 6 padding bits, so the two
    // set pixels end in the top bits of the second byte, not at its low end.
    const Case cases[] = {
        {"bilevel reverses the row's width in bits", Format(1, 2), 10, {0xC0, 0x00}, {0x00, 0xC0}},
        {"4-bit swaps nibbles across the row", Format(2, 2), 3, {0x21, 0x03}, {0x23, 0x01}},
        {"8-bit", Format(5, 3), 3, {1, 2, 3}, {3, 2, 1}},
        {"16-bit values keep their bytes",
         Format(6, 4),
         2,
         {0x01, 0x02, 0x03, 0x04},
         {0x03, 0x04, 0x01, 0x02}},
        {"RGB pixels keep sample order", Format(7, 6, 3, 1), 2, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
        {"four-sample pixels", Format(8, 8, 4, 1), 2, {0, 1, 2, 3, 0, 4, 5, 6}, {0, 4, 5, 6, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto block = Block(c.format, c.width, 1, c.row);
        block->Mirror(1, 0);
        EXPECT_EQ(RowBytes(*block), c.mirrored);
    }
    auto rows = Block(Format(3, 2), 2, 3, {1, 2, 3, 4, 5, 6});
    // The second flag reverses the order of the rows and leaves each row's bytes alone; with three
    // rows the middle one stays in place.
    rows->Mirror(0, 1);
    EXPECT_EQ(RowBytes(*rows), (std::vector<uint8_t>{5, 6, 3, 4, 1, 2}));
    auto cmyk = Block(Format(9, 4, 4, 1), 1, 1, {1, 2, 3, 4});
    EXPECT_EQ(ThrownCode([&] { cmyk->Mirror(1, 0); }), kComErrPixelType);
}

TEST(CImageDataTest, ColourOperationsOnRgbAndFourSampleBlocks) {
    auto rgb = Block(Format(7, 9, 3, 1), 3, 1, {0, 0, 0, 255, 255, 255, 100, 0, 200});
    // A sample v becomes v / 2 + 128, so 100, 0, 200 turns into 178, 128, 228. White stays 255 by
    // that formula, but pure black is an exception: it stays 0 where the formula would give 128.
    rgb->Lighten();
    EXPECT_EQ(RowBytes(*rgb), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 178, 128, 228}));
    rgb->SwapSampleOrder();
    EXPECT_EQ(RowBytes(*rgb), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 228, 128, 178}));
    auto four = Block(Format(8, 4, 4, 1), 1, 1, {9, 1, 2, 3});
    // The whole pixel is reversed, so the first sample moves to the end and does not keep its
    // place in front of the colours.
    four->SwapSampleOrder();
    EXPECT_EQ(RowBytes(*four), (std::vector<uint8_t>{3, 2, 1, 9}));
    auto grey = Block(Format(3, 2), 2, 1, {5, 6});
    grey->Lighten();
    grey->SwapSampleOrder();
    EXPECT_EQ(RowBytes(*grey), (std::vector<uint8_t>{5, 6})) << "only types 7 and 8 take part";
}

TEST(CImageDataTest, MapColorsInsideTheRectangleOnly) {
    std::vector<uint8_t> table(768);
    for (int i = 0; i < 256; ++i) {
        // The table is interleaved, three bytes for each of the 256 levels, and each colour sample
        // is looked up in its own column.
        table[3 * i] = static_cast<uint8_t>(255 - i); // red inverted
        table[3 * i + 1] = static_cast<uint8_t>(i);   // green kept
        table[3 * i + 2] = 7;                         // blue forced
    }
    CImageData block(ImageBounds{10, 10, 4, 2, 6, 3}, 0); // two pixels at x 4 and 5, row 2
    block.Allocate(Format(8, 8, 4, 1));
    const uint8_t pixels[8] = {0, 10, 20, 30, 0, 10, 20, 30};
    std::memcpy(block.GetBuffer(), pixels, 8);
    // The rectangle is in image coordinates. The block covers x 4 and 5, so only its second pixel
    // lies inside: 10, 20, 30 become 245, 20, 7, and the leading fourth sample is not mapped.
    const int32_t rect[4] = {5, 0, 10, 10};
    block.MapColors(rect, table.data());
    EXPECT_EQ(RowBytes(block), (std::vector<uint8_t>{0, 10, 20, 30, 0, 245, 20, 7}));
    // A null table must be tolerated; the test asks only that the call returns without throwing.
    block.MapColors(rect, nullptr);
}

TEST(CImageDataTest, FillInvertAndOffset) {
    // Two pixels in a stride of 3 leave one padding byte per row, which shows whether Fill and
    // InvertBits work on the stride or on the width.
    auto block = Block(Format(3, 3), 2, 2, {0, 0, 0, 0, 0, 0});
    block->Fill(0x0F);
    block->InvertBits();
    EXPECT_EQ(RowBytes(*block), std::vector<uint8_t>(6, 0xF0)) << "the whole stride takes part";
    block->Offset(-3, 4);
    ImageBounds b;
    block->GetBounds(&b);
    EXPECT_EQ(b.left, -3);
    EXPECT_EQ(b.right, -1);
    EXPECT_EQ(b.top, 4);
    EXPECT_EQ(b.bottom, 6);
}

TEST(CImageDataTest, ResizeWidthCentresTheOldPixels) {
    auto grow = Block(Format(3, 3), 3, 1, {1, 2, 3});
    // The arguments are the new width, the new stride and the fill byte. (6 - 3) / 2 = 1 pixel
    // goes on the left and the odd one on the right; the two bytes past the new width are filled
    // as well.
    grow->ResizeWidth(6, 8, 0xAA);
    EXPECT_EQ(RowBytes(*grow), (std::vector<uint8_t>{0xAA, 1, 2, 3, 0xAA, 0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(grow->Width(), 6);
    auto shrink = Block(Format(7, 15, 3, 1), 5, 1, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5});
    shrink->ResizeWidth(2, 6, 0);
    EXPECT_EQ(RowBytes(*shrink), (std::vector<uint8_t>{2, 2, 2, 3, 3, 3}))
        << "the first (5 - 2) / 2 pixels drop";
    auto bits = Block(Format(1, 1), 4, 1, {0xF0});
    // (8 - 4) / 2 = 2 pixels of margin shift 0xF0 right by two bits, giving 0x3C.
    bits->ResizeWidth(8, 1, 0x00);
    EXPECT_EQ(RowBytes(*bits), (std::vector<uint8_t>{0x3C})) << "bilevel pixels move by bits";
    // Twenty bilevel pixels need 3 bytes, more than the stride of 1 passed in.
    EXPECT_EQ(ThrownCode([&] { bits->ResizeWidth(20, 1, 0); }), kComErrPixelType) << "stride too small";
}

TEST(CImageDataTest, ChannelCopiesInAndOut) {
    auto rgb = Block(Format(7, 6, 3, 1), 2, 1, {1, 2, 3, 4, 5, 6});
    auto grey = Block(Format(3, 2), 2, 1, {90, 91});
    // The channel number is the sample's place in the pixel: 1 replaces bytes 1 and 4 and leaves
    // their neighbours alone.
    rgb->CopyChannelIn(*grey, 1);
    EXPECT_EQ(RowBytes(*rgb), (std::vector<uint8_t>{1, 90, 3, 4, 91, 6}));
    rgb->CopyChannelOut(*grey, 2);
    EXPECT_EQ(RowBytes(*grey), (std::vector<uint8_t>{3, 6}));
    auto wrongSize = Block(Format(3, 3), 3, 1, {7, 7, 7});
    // A size mismatch is no error here: the call returns quietly, so a caller cannot tell from an
    // exception that nothing was copied.
    rgb->CopyChannelIn(*wrongSize, 0);
    EXPECT_EQ(RowBytes(*rgb)[0], 1) << "a grey block of another size is ignored";
}

TEST(CImageDataTest, EdgeRunsCountWhiteMargins) {
    // 4 x 4 grey: two white rows on top, one white column at the right, black pixel at (0, 3).
    auto grey = Block(Format(3, 4), 4, 4,
                      {255, 255, 255, 255, 255, 255, 255, 255, 255, 7, 255, 255, 0, 255, 255, 255});
    struct Case {
        const char* why;
        int32_t side;
        int32_t expected;
    };
    // Sides are numbered 1 top, 2 left, 3 bottom, 4 right. The top run ends at row 2 because of
    // its 7; the right run counts columns 3 and 2 and ends at column 1, which holds the same 7.
    const Case cases[] = {
        {"top rows", 1, 2},
        {"bottom stops at once", 3, 0},
        {"left stops at the black pixel", 2, 0},
        {"right column is white", 4, 2},
        {"unknown side", 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(grey->EdgeRun(c.side), c.expected);
    }
    // Bilevel 10 pixels wide: the padding bits past the width do not count.
    auto bits = Block(Format(1, 2), 10, 3, {0xFF, 0xC0, 0xFF, 0x80, 0x00, 0x00});
    // 0xFF 0x80 has pixel 9 clear, while 0xFF 0xC0 sets all ten pixels and counts as white
    // although its padding bits are zero.
    EXPECT_EQ(bits->EdgeRun(1), 1) << "row 1 has a black pixel in its last byte";
    EXPECT_EQ(bits->EdgeRun(3), 0);
    auto white = Block(Format(3, 2), 2, 2, {255, 255, 255, 255});
    EXPECT_EQ(white->EdgeRun(1), 2) << "an all-white block runs its whole height";
    struct SampleCase {
        const char* why;
        ImageFormat format;
        std::vector<uint8_t> rows; // 1 pixel wide, 2 rows
        int32_t topRun;
    };
    // In each case the first row is white and the second is not, so a run of 1 proves both halves
    // of the test for that type.
    const SampleCase sampleCases[] = {
        {"RGB row with a non-white sample stops", Format(7, 3, 3, 1), {255, 255, 255, 255, 254, 255}, 1},
        {"four samples: the first sample carries no colour",
         Format(8, 4, 4, 1),
         {0, 255, 255, 255, 0, 255, 255, 9},
         1},
        {"CMYK: the fourth sample counts", Format(9, 4, 4, 1), {255, 255, 255, 255, 255, 255, 255, 0}, 1},
    };
    for (const SampleCase& c : sampleCases) {
        SCOPED_TRACE(c.why);
        auto block = Block(c.format, 1, 2, c.rows);
        EXPECT_EQ(block->EdgeRun(1), c.topRun);
    }
    // The pixels are all zero, yet the left side answers 2, the number of columns, and not the 3
    // rows.
    auto palette = Block(Format(5, 2), 2, 3, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(palette->EdgeRun(2), 2) << "types without a white test answer the whole count";
}

} // namespace
