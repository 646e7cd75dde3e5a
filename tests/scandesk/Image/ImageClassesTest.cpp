// The images of memory blocks and of child images: the in-memory image, the unified image (one
// grey child a channel), the placed image (children at offsets), the factory and the opening
// functions, and the optimal palette of an image.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/CUnifiedFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CImgDataImage.h"
#include "scandesk/Image/CJ6IImage.h"
#include "scandesk/Image/CJPEGImage.h"
#include "scandesk/Image/CPlacedImage.h"
#include "scandesk/Image/CUnifiedImage.h"
#include "scandesk/Image/ImageMemoryFiles.h"
#include "scandesk/Image/ImageOpen.h"
#include "scandesk/Image/OptimalPalette.h"
#include "scandesk/Image/Palette.h"
#include "tests/scandesk/Image/ImageTestSupport.h"

namespace {

using ClassBytes = std::vector<uint8_t>;

TEST(ImageFactoryTest, MakesTheMemoryAndChildImagesAndRefusesTheRest) {
    for (int type : {11, 12, 13}) {
        SCOPED_TRACE(type);
        std::unique_ptr<CComImage> image(CComImage::Create(type));
        EXPECT_EQ(image->GetType(), type);
        int32_t resolution[2];
        image->GetResolution(resolution);
        // Resolutions are 16.16 fixed point, so 72 x 65536 stands for 72. It is the value a new
        // image starts with before any header is read.
        EXPECT_EQ(resolution[0], 72 * 65536);
        EXPECT_EQ(resolution[1], 72 * 65536);
    }
    for (int type : {3, 4, 10, 0}) {
        SCOPED_TRACE(type);
        // The delete is there only for the case where Create fails to throw: the image is then
        // freed and the test reports the missing error.
        EXPECT_EQ(ThrownCode([&] { delete CComImage::Create(type); }), ComError_Code(-3499))
            << "J6I images are made by their readers, not by the factory";
    }
}

TEST(ImageSizeTest, EstimatedFileSizesFollowTheImageType) {
    struct Case {
        const char* why;
        int32_t pixelType;
        ImageRect rect;
        int imageType;
        RectClamp clamp;
        uint32_t size;
    } cases[] = {
        {"TIFF: rows x row bytes", 7, {0, 0, 10, 3}, 1, RectClamp::kNone, 3 * 30 + 2048},
        {"JPEG: half of that", 7, {0, 0, 10, 3}, 2, RectClamp::kNone, 3 * 30 / 2 + 2048},
        {"type 10 as JPEG", 3, {0, 0, 7, 5}, 10, RectClamp::kNone, 7 * 5 / 2 + 2048},
        {"J6I: 576 rows whatever the rectangle says", 7, {0, 0, 10, 3}, 3, RectClamp::kNone, 576 * 30 + 2048},
        {"BMP: rows padded to four bytes", 1, {0, 0, 10, 3}, 6, RectClamp::kNone, 3 * 4 + 2048},
        {"BMP padding of RGB rows", 7, {0, 0, 5, 2}, 6, RectClamp::kNone, 2 * 16 + 2048},
        {"an upside-down rectangle has no rows", 3, {0, 9, 4, 1}, 1, RectClamp::kNone, 2048},
        {"unclamped: 40000 columns", 3, {0, 0, 40000, 1}, 1, RectClamp::kNone, 40000 + 2048},
        {"clamped to 32767 columns", 3, {0, 0, 40000, 1}, 1, RectClamp::kTo16Bits, 32767 + 2048},
        {"clamped from -40000", 1, {-40000, 0, 0, 2}, 6, RectClamp::kTo16Bits, 2 * 4096 + 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(EstimateImageFileSize(c.pixelType, c.rect, c.imageType, c.clamp), c.size);
        // Takes the rectangle first and the pixel type third, unlike the estimate above. The two
        // types are both plain integers, so swapping them would compile without complaint.
        std::unique_ptr<CMemoryFile> file(
            CreateEstimatedMemoryFile(c.rect, c.imageType, c.pixelType, c.clamp));
        EXPECT_EQ(file->SizeByName(), c.size);
    }
    EXPECT_EQ(ThrownCode([] { EstimateImageFileSize(9, {0, 0, 1, 1}, 1); }), ComError_Code(-3500));
    EXPECT_EQ(ThrownCode([] {
                  // Four bytes a pixel make 60000 x 60000 x 4 = 14.4 billion bytes, well over the
                  // 4.29 billion that 32 bits hold. At one byte a pixel the same rectangle would
                  // still fit.
                  EstimateImageFileSize(8, {0, 0, 60000, 60000}, 1);
              }),
              ComError_Code(8))
        << "a size beyond 32 bits is refused, not wrapped";
}

TEST(ImageSizeTest, ExtentAndSixteenBitBounds) {
    CImgDataImage wide(72 * 65536, 72 * 65536);
    // release() gives the block to the image, so the test must not free it.
    wide.AttachBlock(Block(Format(3, 40000), 40000, 2, ClassBytes(80000, 0)).release(), 1);
    ImageRect r;
    GetImageExtent(&wide, &r);
    EXPECT_EQ((std::array<int32_t, 4>{r.left, r.top, r.right, r.bottom}),
              (std::array<int32_t, 4>{0, 0, 40000, 2}));
    // The clamp is asked for by argument here, while GetBounds16 applies it by itself; both must
    // cut 40000 columns to 32767 and leave the two rows alone.
    GetImageExtent(&wide, &r, RectClamp::kTo16Bits);
    EXPECT_EQ(r.right, 32767);
    wide.GetBounds16(&r);
    EXPECT_EQ((std::array<int32_t, 4>{r.left, r.top, r.right, r.bottom}),
              (std::array<int32_t, 4>{0, 0, 32767, 2}));

    CJ6IImage j6i(72 * 65536, 72 * 65536);
    GetImageExtent(&j6i, &r);
    EXPECT_EQ(r.bottom - r.top, 576) << "a J6I image has 576 rows";
    // Filled with other values first, so that the zeros prove the call writes an empty rectangle
    // for a null image and does not merely leave the old one.
    r = {1, 2, 3, 4};
    GetImageExtent(nullptr, &r, RectClamp::kTo16Bits);
    EXPECT_EQ((std::array<int32_t, 4>{r.left, r.top, r.right, r.bottom}),
              (std::array<int32_t, 4>{0, 0, 0, 0}));
}

TEST(ImageDescriptionTest, CopyGivesTheLengthAndCopiesOnlyWhatFits) {
    CImgDataImage image(72 * 65536, 72 * 65536);
    char buffer[8];
    // The filler shows exactly which bytes the copy touches.
    std::memset(buffer, '#', sizeof buffer);
    // Starts at 99 so that a call which forgot to write the length could not pass as 0.
    uint16_t length = 99;
    image.CopyDescription(buffer, sizeof buffer, &length);
    EXPECT_EQ(length, 0) << "no description";
    image.SetDescription("scan 1", 6);
    image.CopyDescription(buffer, sizeof buffer, &length);
    EXPECT_EQ(length, 6);
    // Six characters are copied and no terminator follows: the seventh byte is still the filler. A
    // caller has to go by the length.
    EXPECT_EQ(std::string(buffer, 7), "scan 1#");
    image.SetDescription("a longer text", 13);
    std::memset(buffer, '#', sizeof buffer);
    // Thirteen characters do not fit in eight bytes, and the text is then left out altogether, not
    // cut short. Callers must compare the returned length with their buffer before using its
    // contents.
    image.CopyDescription(buffer, sizeof buffer, &length);
    EXPECT_EQ(length, 13) << "the length a buffer needs";
    EXPECT_EQ(std::string(buffer, 8), "########") << "nothing is written past the buffer";
}

TEST(ImageFileTest, DeleteFileRemovesTheFileAndKeepsTheObject) {
    CImgDataImage image(72 * 65536, 72 * 65536);
    EXPECT_EQ(image.DeleteFile(), 0) << "nothing to do without a file";
    auto* file = new CMemoryFile();
    file->OpenAlways(3);
    file->Write("abcd", 4);
    // The image is given a file allocated with new, and the test does not delete it. The pointer
    // is used again after DeleteFile, so that call may empty the file but must not destroy the
    // object.
    image.SetFile(file);
    EXPECT_EQ(image.DeleteFile(), 0);
    EXPECT_EQ(image.GetFile(), file);
    EXPECT_EQ(file->SizeByName(), 0u) << "a memory file's delete empties it";
}

// An in-memory image over a block of the given rows.
std::unique_ptr<CImgDataImage> MemoryImage(const ImageFormat& format, int32_t width, int32_t rows,
                                           const ClassBytes& bytes) {
    auto image = std::make_unique<CImgDataImage>(72 * 65536, 72 * 65536);
    image->AttachBlock(Block(format, width, rows, bytes).release(), 1);
    return image;
}

ClassBytes ReadImagePart(CComImage& image, const ImageBounds& bounds) {
    // The block gets bounds but no buffer: ReadRows allocates the rows in the image's own pixel
    // format. The bounds are image width, image height, left, top, right, bottom, with right and
    // bottom exclusive.
    CImageData block(bounds, 0);
    image.ReadRows(&block);
    return RowBytes(block);
}

TEST(CImgDataImageTest, ReadsTheRequestedPartOfItsBlock) {
    ClassBytes grey(6 * 3);
    // Values start at 10, so a 0 in a result can only come from outside the image.
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>(10 + i);
    auto image = MemoryImage(Format(3, 6), 6, 3, grey);
    ImageRect bounds;
    image->GetBounds(&bounds);
    EXPECT_EQ(bounds.right, 6);
    EXPECT_EQ(bounds.bottom, 3);
    EXPECT_NE(image->GetFile(), nullptr) << "the image has a memory file of its own";
    EXPECT_EQ(image->GetFile()->IsOpen(), 1);
    // Columns 2 to 4 of rows 1 and 2. Row 1 starts at 10 + 6 = 16, so it gives 18, 19, 20; row 2
    // starts at 22 and gives 24, 25, 26.
    EXPECT_EQ(ReadImagePart(*image, {6, 3, 2, 1, 5, 3}), (ClassBytes{18, 19, 20, 24, 25, 26}));
    // Two columns left of the image and one row below it are asked for as well. Only columns 0 and
    // 1 of row 2 exist, and they must land at offset 2 of the first output row.
    EXPECT_EQ(ReadImagePart(*image, {6, 3, -2, 2, 2, 4}), (ClassBytes{0, 0, 22, 23, 0, 0, 0, 0}))
        << "parts outside the image stay zero";
}

TEST(CImgDataImageTest, BilevelRowsAreShiftedToTheRequestAndStoredBlackAsOne) {
    // Stored 1 = black: 10110011 01010101.
    auto image = MemoryImage(Format(1, 2), 16, 1, {0xB3, 0x55});
    // Columns 3 to 10: 1 0011 010 -> inverted 0110 0101.
    EXPECT_EQ(ReadImagePart(*image, {16, 1, 3, 0, 11, 1}), (ClassBytes{0x65}))
        << "a request at column 3 shifts by 3 bits";
    // At column 0 nothing is shifted and only the inversion remains: 0xB3 becomes 0x4C and 0x55
    // becomes 0xAA.
    EXPECT_EQ(ReadImagePart(*image, {16, 1, 0, 0, 16, 1}), (ClassBytes{0x4C, 0xAA}));

    // Writing 5 white pixels (1 bits) at column 3 clears those stored bits and keeps the rest.
    CImageData block({16, 1, 3, 0, 8, 1}, 0);
    block.Allocate(Format(1, 1));
    static_cast<uint8_t*>(block.GetBuffer())[0] = 0xF8; // 11111
    image->WriteRows(&block);
    const auto* stored = static_cast<const uint8_t*>(image->GetBlock()->GetBuffer());
    // The stored byte is 101 10011. Its first three bits lie left of the request and must survive;
    // the five white pixels are stored as 0, giving 101 00000.
    EXPECT_EQ(stored[0], 0xA0) << "10100000: bits 3-7 cleared";
    EXPECT_EQ(stored[1], 0x55);
    // The rows are stored inverted and shifted, yet the caller may go on using its block, so both
    // its bytes and its bounds have to come back as they were.
    EXPECT_EQ(static_cast<const uint8_t*>(block.GetBuffer())[0], 0xF8) << "the caller's rows are unchanged";
    ImageBounds after;
    block.GetBounds(&after);
    EXPECT_EQ(after.imageWidth, 16);
    EXPECT_EQ(after.imageHeight, 1);
}

TEST(CImgDataImageTest, WritesRgbAndFourBitRowsAtTheBlockPosition) {
    auto rgb = MemoryImage(Format(7, 9, 3, 1), 3, 2, ClassBytes(18, 0));
    // The block covers columns 1 and 2 of row 1. Its first byte belongs at 1 x 9 + 1 x 3 = 12,
    // which is why twelve zeros come first in the expected rows.
    CImageData block({3, 2, 1, 1, 3, 2}, 0);
    block.Allocate(Format(7, 6, 3, 1));
    std::memcpy(block.GetBuffer(), "\x01\x02\x03\x04\x05\x06", 6);
    rgb->WriteRows(&block);
    EXPECT_EQ(ReadImagePart(*rgb, {3, 2, 0, 0, 3, 2}),
              (ClassBytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));

    // 4-bit pixels: pixel 2k in the low nibble. Reading from column 1 moves each pixel one nibble.
    auto nibbles = MemoryImage(Format(2, 2), 4, 1, {0x21, 0x43});
    // The stored pixels are 1, 2, 3, 4. From column 1 on they are 2, 3, 4: 2 goes low and 3 high
    // in the first byte, and 4 stands alone in the low half of the second with 0 above it.
    EXPECT_EQ(ReadImagePart(*nibbles, {4, 1, 1, 0, 4, 1}), (ClassBytes{0x32, 0x04}));
}

// Member files of a unified file: memory files, each holding a lossless grey JPEG of the values.
CComFile* GreyJpegMember(int32_t width, int32_t height, const ClassBytes& values) {
    auto* file = new CMemoryFile();
    file->OpenAlways(3);
    CJPEGImage writer(72 * 65536, 72 * 65536);
    // The writer is destroyed when the function returns, while the file has to live on for the
    // caller.
    writer.SetFileNotOwned(1);
    writer.SetProcess(2);
    const int32_t resolution[2] = {72 * 65536, 72 * 65536};
    writer.WriteHeader(file, {0, 0, width, height}, 3, resolution, nullptr);
    CImageData block({width, height, 0, 0, width, height}, 0);
    block.Allocate(Format(3, width));
    std::memcpy(block.GetBuffer(), values.data(), values.size());
    writer.WriteRows(&block);
    // EndRows comes after the last rows and before the rewind, so that the JPEG is finished before
    // anyone reads it.
    writer.EndRows();
    file->SetPosition(0, 1);
    return file;
}

// Gives each seed its own start and step: seed 3 begins 21, 24, 27 and seed 5 begins 35, 40, 45.
// Channels that were swapped or shifted would therefore not match.
ClassBytes ChannelPattern(int32_t count, int seed) {
    ClassBytes p(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        p[static_cast<size_t>(i)] = static_cast<uint8_t>((i * seed + seed * 7) % 251);
    return p;
}

TEST(CUnifiedImageTest, ThreeGreyChildrenReadBackAsInterleavedRgb) {
    const int32_t w = 100, h = 50;
    const ClassBytes channel[3] = {ChannelPattern(w * h, 3), ChannelPattern(w * h, 5),
                                   ChannelPattern(w * h, 11)};
    // The list of members ends with a null pointer, so the array needs one slot more than there
    // are channels.
    CComFile* members[4] = {GreyJpegMember(w, h, channel[0]), GreyJpegMember(w, h, channel[1]),
                            GreyJpegMember(w, h, channel[2]), nullptr};
    CUnifiedImage image(72 * 65536, 72 * 65536);
    image.ReadHeader(new CUnifiedFile(members));
    ASSERT_EQ(image.ChildCount(), 3);
    ImageRect bounds;
    image.GetBounds(&bounds);
    EXPECT_EQ(bounds.right, w);
    EXPECT_EQ(bounds.bottom, h);
    // Sets the format of the whole from its children, here three grey ones read as RGB. It comes
    // after ReadHeader, which creates the children, and before the rows are read.
    image.UpdateFromChildren(7);
    ImageFormat format;
    image.GetFormat(&format);
    EXPECT_EQ(format.pixelType, 7);
    EXPECT_EQ(format.bytesPerRow, 3 * w);
    const ClassBytes rgb = ReadImagePart(image, {w, h, 0, 0, w, h});
    ASSERT_EQ(rgb.size(), static_cast<size_t>(3 * w * h));
    for (int32_t i = 0; i < w * h; ++i) {
        // Exact equality is possible only because the members were written losslessly. Pixel i
        // takes its three bytes from position i of the three channels, in member order.
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(rgb[static_cast<size_t>(3 * i + c)], channel[c][static_cast<size_t>(i)])
                << i << "," << c;
    }
    int visited = 0;
    // The callback returns 1 to go on and 0 to stop. The first call counts to 1 and goes on, the
    // second counts to 2 and stops, so the third child is not visited. The lambda captures nothing
    // and reaches the counter through the user pointer.
    image.ForEachChild(
        [](CComImage*, void* user) {
            ++*static_cast<int*>(user);
            return *static_cast<int*>(user) < 2 ? 1 : 0;
        },
        &visited);
    EXPECT_EQ(visited, 2) << "the walk stops at the first 0";
    // Three grey children cannot be presented as a palette image, so that pixel type is refused.
    EXPECT_EQ(ThrownCode([&] { image.UpdateFromChildren(5); }), kComErrPixelType);
}

TEST(CUnifiedImageTest, WritesOneGreyChildPerChannel) {
    const int32_t w = 16, h = 16;
    CComFile* members[4] = {new CMemoryFile(), new CMemoryFile(), new CMemoryFile(), nullptr};
    for (int i = 0; i < 3; ++i)
        members[i]->OpenAlways(3);
    CUnifiedImage image(72 * 65536, 72 * 65536);
    // The type is chosen before WriteHeader, after which the three children exist.
    image.SetChildType(CComImage::kTypeJpeg);
    const int32_t resolution[2] = {150 * 65536, 150 * 65536};
    image.WriteHeader(new CUnifiedFile(members), {0, 0, w, h}, 7, resolution, Palette_CreateGrayRamp());
    ASSERT_EQ(image.ChildCount(), 3);
    CImageData block({w, h, 0, 0, w, h}, 0);
    block.Allocate(Format(7, 3 * w, 3, 1));
    auto* p = static_cast<uint8_t*>(block.GetBuffer());
    for (int32_t i = 0; i < w * h; ++i) {
        p[3 * i] = 200;
        p[3 * i + 1] = 100;
        p[3 * i + 2] = 30;
    }
    // One interleaved block is written once, and the image has to split it so that each child
    // receives a single channel. EndRows must follow before the members can be read back.
    image.WriteRows(&block);
    image.EndRows();
    const uint8_t expected[3] = {200, 100, 30};
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        members[c]->SetPosition(0, 1);
        CJPEGImage reader(72 * 65536, 72 * 65536);
        // The reader only borrows the member, which was handed to the unified file; freeing it
        // here as well would destroy it twice.
        reader.SetFileNotOwned(1);
        reader.ReadHeader(members[c]);
        ImageFormat format;
        reader.GetFormat(&format);
        EXPECT_EQ(format.pixelType, 3) << "children are grey images";
        const ClassBytes grey = ReadImagePart(reader, {w, h, 0, 0, w, h});
        for (uint8_t v : grey)
            ASSERT_NEAR(v, expected[c], 2);
    }
}

TEST(CUnifiedImageTest, AnotherFileLeavesTheImageEmpty) {
    // The file lives on the stack and is not a unified file. The image must neither take it over
    // nor keep a pointer to it, which the two checks below confirm.
    CMemoryFile plain;
    CUnifiedImage image(72 * 65536, 72 * 65536);
    image.ReadHeader(&plain);
    EXPECT_EQ(image.ChildCount(), 0);
    EXPECT_EQ(image.GetFile(), nullptr);
}

TEST(CPlacedImageTest, ChildrenAreReadAtTheirPlacements) {
    const int32_t w = 8, h = 4;
    // The values 10 and 200 tell the children apart, and both differ from the 255 of places that
    // no child covers.
    CComFile* members[3] = {GreyJpegMember(w, h, ClassBytes(w * h, 10)),
                            GreyJpegMember(w, h, ClassBytes(w * h, 200)), nullptr};
    CPlacedImage image(72 * 65536, 72 * 65536);
    image.ReadHeader(new CUnifiedFile(members));
    ASSERT_EQ(image.ChildCount(), 2);
    // Children are numbered from 1 here, so 2 is the second and last one. A number past the end
    // reads as 0 and does not throw.
    EXPECT_EQ(image.GetPlacement(2), 0);
    EXPECT_EQ(image.GetPlacement(3), 0) << "beyond the list";
    // 5 goes to 0x0005 and -2, kept to 16 bits, to 0xFFFE. The low half must be masked, or the
    // sign bits of a negative dy would overwrite dx.
    image.SetPlacement(2, CPlacedImage::MakePlacement(5, -2));
    EXPECT_EQ(image.GetPlacement(2), static_cast<int32_t>(0x0005FFFE))
        << "dx in the high half, dy in the low";
    // Called after the placement is set, since the bounds are those of the placed children:
    // columns 0 to 8 and rows 0 to 4 joined with columns 5 to 13 and rows -2 to 2.
    image.UpdateFromChildren(3);
    ImageRect bounds;
    image.GetBounds(&bounds);
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, -2);
    EXPECT_EQ(bounds.right, 13);
    EXPECT_EQ(bounds.bottom, 4);

    const ClassBytes picture = ReadImagePart(image, {13, 6, 0, -2, 13, 4});
    for (int32_t y = -2; y < 4; ++y) {
        for (int32_t x = 0; x < 13; ++x) {
            // The second child is tested first because it lies on top: at x = 6, y = 1 both cover
            // the pixel and 200 wins. At x = 0, y = -2 neither does, and the result is 255.
            const bool second = x >= 5 && y < 2;
            const bool first = x < 8 && y >= 0;
            const int expected = second ? 200 : first ? 10 : 255;
            // Row -2 is the first in the buffer, hence the y + 2.
            EXPECT_EQ(picture[static_cast<size_t>((y + 2) * 13 + x)], expected) << x << "," << y;
        }
    }
}

TEST(OptimalPaletteTest, AnImageOfThreeColoursGetsExactlyThoseAndProgressCanCancel) {
    const std::array<std::array<uint8_t, 3>, 3> colors = {{{250, 10, 10}, {10, 250, 10}, {20, 20, 240}}};
    ClassBytes rgb;
    // Colours change in runs of seven pixels, which do not line up with the rows of 40, so each
    // colour turns up at many different columns.
    for (int i = 0; i < 40 * 40; ++i)
        rgb.insert(rgb.end(), colors[static_cast<size_t>((i / 7) % 3)].begin(),
                   colors[static_cast<size_t>((i / 7) % 3)].end());
    auto image = MemoryImage(Format(7, 120, 3, 1), 40, 40, rgb);
    std::vector<std::pair<int32_t, int32_t>> reports;
    // Returning 1 lets the computation continue. The calls are recorded through the user pointer,
    // as the callback is given no other state.
    auto record = [](int32_t done, int32_t total, void* user) {
        static_cast<std::vector<std::pair<int32_t, int32_t>>*>(user)->push_back({done, total});
        return 1;
    };
    PaletteRecord* palette = ComputeOptimalPalette(image.get(), record, &reports);
    // The count is asserted first, so that the loop below reads only entries that exist.
    ASSERT_EQ(Palette_Count(palette), 3);
    // Collected in a set because the order of the entries is not part of what is tested. A
    // repeated colour would make the set too small and fail the comparison.
    std::set<std::array<uint8_t, 3>> got;
    for (int i = 0; i < 3; ++i) {
        const uint8_t* e = Palette_Entry(palette, i);
        got.insert({e[0], e[1], e[2]});
    }
    ComMem_Free(palette);
    const std::set<std::array<uint8_t, 3>> expected(colors.begin(), colors.end());
    EXPECT_EQ(got, expected);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), std::make_pair(0, 80));
    // The total is 2 x 40 = 80, so the last report stands at half of it. A caller showing progress
    // must not wait for done to reach total.
    EXPECT_EQ(reports.back(), std::make_pair(40, 80)) << "rows done against twice the width";

    // Four-sample pixels carry their colour from the second sample on; grey pixels count as grey.
    const ClassBytes four = {0, 250, 10, 10, 0, 250, 10, 10, 0, 20, 20, 240, 0, 20, 20, 240};
    auto fourImage = MemoryImage(Format(8, 16, 4, 1), 4, 1, four);
    PaletteRecord* fromFour = ComputeOptimalPalette(fourImage.get(), nullptr, nullptr);
    ASSERT_EQ(Palette_Count(fromFour), 2);
    std::set<std::array<uint8_t, 3>> gotFour;
    for (int i = 0; i < 2; ++i) {
        const uint8_t* e = Palette_Entry(fromFour, i);
        gotFour.insert({e[0], e[1], e[2]});
    }
    ComMem_Free(fromFour);
    EXPECT_EQ(gotFour, (std::set<std::array<uint8_t, 3>>{{250, 10, 10}, {20, 20, 240}}));
    // A grey value v counts as the colour (v, v, v), and the repeated 7 yields a single entry.
    auto greyImage = MemoryImage(Format(3, 3), 3, 1, {7, 7, 200});
    PaletteRecord* fromGrey = ComputeOptimalPalette(greyImage.get(), nullptr, nullptr);
    ASSERT_EQ(Palette_Count(fromGrey), 2);
    std::set<std::array<uint8_t, 3>> gotGrey;
    for (int i = 0; i < 2; ++i) {
        const uint8_t* e = Palette_Entry(fromGrey, i);
        gotGrey.insert({e[0], e[1], e[2]});
    }
    ComMem_Free(fromGrey);
    EXPECT_EQ(gotGrey, (std::set<std::array<uint8_t, 3>>{{7, 7, 7}, {200, 200, 200}}));

    // Returning 0 asks for a stop, which reaches the caller as an exception and not as a null or
    // partial palette.
    auto cancel = [](int32_t, int32_t, void*) { return 0; };
    EXPECT_EQ(ThrownCode([&] { ComputeOptimalPalette(image.get(), cancel, nullptr); }), kComErrCancelled);
}

TEST(ImageOpenTest, SniffsAndOpensAJpegMemberWithAPalette) {
    // A lossless RGB JPEG of two colours opened with a palette: exactly those two.
    CMemoryFile* file = new CMemoryFile();
    file->OpenAlways(3);
    {
        CJPEGImage writer(72 * 65536, 72 * 65536);
        // The writer goes away at the end of this inner scope, but the file is opened again below.
        writer.SetFileNotOwned(1);
        writer.SetProcess(2);
        const int32_t resolution[2] = {72 * 65536, 72 * 65536};
        writer.WriteHeader(file, {0, 0, 8, 8}, 7, resolution, nullptr);
        CImageData block({8, 8, 0, 0, 8, 8}, 0);
        block.Allocate(Format(7, 24, 3, 1));
        auto* p = static_cast<uint8_t*>(block.GetBuffer());
        for (int i = 0; i < 64; ++i) {
            // The first 32 pixels, which are the upper four rows, are (255, 128, 0), and the lower
            // four are (0, 128, 255).
            p[3 * i] = i < 32 ? 255 : 0;
            p[3 * i + 1] = 128;
            p[3 * i + 2] = i < 32 ? 0 : 255;
        }
        writer.WriteRows(&block);
        writer.EndRows();
    }
    // The offset is passed in and the test does not rewind first, although the writer has just
    // moved through the file. A JPEG is known by its opening bytes FF D8, so starting two bytes
    // later finds no known type.
    EXPECT_EQ(SniffImageFile(file, 0), 2);
    EXPECT_EQ(SniffImageFile(file, 2), -1) << "the bytes at the offset";
    // The 1 asks for a palette, which then comes with the image's format. Lossless coding matters
    // here: rounding would add colours beside the two written.
    std::unique_ptr<CComImage> image(OpenImageFile(file, 1));
    EXPECT_EQ(image->GetType(), 2);
    ImageFormat format;
    image->GetFormat(&format);
    ASSERT_EQ(Palette_Count(format.palette), 2);
    std::set<std::array<uint8_t, 3>> got;
    for (int i = 0; i < 2; ++i) {
        const uint8_t* e = Palette_Entry(format.palette, i);
        got.insert({e[0], e[1], e[2]});
    }
    EXPECT_EQ(got, (std::set<std::array<uint8_t, 3>>{{255, 128, 0}, {0, 128, 255}}));
}

} // namespace
