// The image base's factory and sniffing, and the JPEG image class: headers written and read,
// rows written in blocks of any height and read back in any requests, presets, refusals.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CJPEGImage.h"
#include "scandesk/Image/Palette.h"
#include "tests/scandesk/Image/MemoryDcTest.h"
#include "scandesk/codecs/jpeg/JpegLib.h"
#include "tests/scandesk/Image/JpegImageTestSupport.h"
#include "tests/scandesk/codecs/jpeg/JpegTestSupport.h"

namespace {

using namespace jpeg_test;
using namespace jpeg_image_test;

constexpr unsigned long kErrJpeg = ComError_Code(-3520);

TEST(CComImageTest, FactorySniffingAndClamp) {
    // Type 4 is a value that sniffing can return, as the four zero bytes below show, but the
    // factory still refuses to create it. A sniffed type therefore cannot be passed to Create
    // without being ready for a throw.
    EXPECT_THROW(CComImage::Create(4), unsigned long);
    EXPECT_THROW(CComImage::Create(10), unsigned long);
    std::unique_ptr<CComImage> jpeg(CComImage::Create(CComImage::kTypeJpeg));
    EXPECT_EQ(jpeg->GetType(), 2);
    int32_t resolution[2];
    jpeg->GetResolution(resolution);
    EXPECT_EQ(resolution[0], 72 * 65536);

    struct Case {
        const char* reason;
        Bytes bytes;
        int type;
    };
    // Types are recognised from the first bytes alone, and -1 means unknown. The two-byte and
    // one-byte inputs check that a short buffer gets an answer too.
    const Case cases[] = {
        {"little-endian TIFF", {0x49, 0x49, 0x2A, 0x00}, 1},
        {"four zero bytes", {0, 0, 0, 0}, 4},
        {"BMP", {0x42, 0x4D, 0x36}, 6},
        {"JPEG", {0xFF, 0xD8, 0xFF}, 2},
        {"J6I", {0x80, 0x3E, 'D', 'S', 'C', 'I', 'M'}, 3},
        {"GIF", {0x47, 0x49, 0x46, 0x38}, -1},
        {"MI is no byte order", {0x4D, 0x49}, -1},
        {"one byte", {0xFF}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(SniffImageType(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.type);
    }
    ImageRect clamped;
    // Each edge is clamped by itself to the signed 16-bit range, so 5 passes unchanged while its
    // neighbours move to -32768 or 32767.
    ClampRect16({-40000, 5, 40000, 70000}, &clamped);
    EXPECT_EQ(clamped.left, -32768);
    EXPECT_EQ(clamped.top, 5);
    EXPECT_EQ(clamped.right, 32767);
    EXPECT_EQ(clamped.bottom, 32767);
}

TEST(CJPEGImageTest, RowsWrittenInAnyBlocksReadBackInAnyRequests) {
    struct Case {
        const char* reason;
        int components;
        int blockRows;
        int process;
    };
    // The picture is 53 x 41, a multiple of 8 in neither direction, so the lossy cases end in a
    // partial band: 41 = 5 * 8 + 1. Blocks of 5 and 7 rows do not line up with bands of 8, so the
    // writer has to carry rows over from one block to the next.
    const Case cases[] = {
        {"colour, blocks of 8 rows", 3, 8, 1},
        {"colour, blocks of 5 rows (bands complete across blocks)", 3, 5, 1},
        {"grey, one block", 1, 100, 1},
        {"colour lossless, blocks of 7 rows", 3, 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Image img = MakePicture(53, 41, c.components, 2);
        CJPEGImage writer(72 * 65536, 72 * 65536);
        // The process is chosen before the header is written: 1 is the lossy coding, 2 the
        // lossless one, which must give back the exact pixels.
        writer.SetProcess(c.process);
        const Bytes file = WriteImage(img, c.blockRows, writer);
        int32_t error = 0;
        const Image decoded = Decode(file, &error);
        ASSERT_EQ(decoded.pixels.size(), img.pixels.size()) << error;
        if (c.process == 2) {
            EXPECT_EQ(decoded.pixels, img.pixels);
        } else {
            EXPECT_GT(Psnr(img, decoded), 30.0);
        }
        EXPECT_EQ(writer.GetCodedSize(), static_cast<int32_t>(file.size()));

        // The file is declared before the reader and so outlives it. The reader goes back to it
        // for rows long after the header was read.
        CMemoryFile in;
        CJPEGImage reader(72 * 65536, 72 * 65536);
        ReadHeaderFrom(file, in, reader);
        ImageRect bounds;
        reader.GetBounds(&bounds);
        EXPECT_EQ(bounds.right, 53);
        EXPECT_EQ(bounds.bottom, 41);
        int32_t resolution[2];
        reader.GetResolution(resolution);
        // JFIF carries the density; a lossless (DOZUD) file has none and reads as 72 dpi.
        EXPECT_EQ(resolution[0], (c.process == 1 ? 300 : 72) * 65536);
        ImageFormat format;
        reader.GetFormat(&format);
        EXPECT_EQ(format.pixelType, c.components == 1 ? 3 : 7);
        if (c.components == 1) {
            EXPECT_TRUE(Palette_IsGrayRamp(format.palette)) << "grey images get the grey ramp";
        }

        // A region in the middle, then rows above it (decoding starts again), then the bottom.
        const int n = c.components;
        // Cuts the expected region out of the full decode, not out of the source picture, so the
        // lossy cases can be compared byte for byte as well. A row is 53 * n bytes, and right and
        // bottom are exclusive.
        auto expected = [&](int left, int top, int right, int bottom) {
            Bytes out;
            for (int y = top; y < bottom; ++y) {
                const auto* row = decoded.pixels.data() + (static_cast<size_t>(y) * 53 + left) * n;
                out.insert(out.end(), row, row + (right - left) * n);
            }
            return out;
        };
        // The order of requests is the point: rows 17 to 25 leave the decoder past row 2, so the
        // second request forces a restart, and the third skips forward over rows 5 to 29.
        EXPECT_EQ(ReadRegion(reader, 10, 17, 30, 26, n), expected(10, 17, 30, 26));
        EXPECT_EQ(ReadRegion(reader, 0, 2, 53, 5, n), expected(0, 2, 53, 5));
        EXPECT_EQ(ReadRegion(reader, 0, 30, 53, 41, n), expected(0, 30, 53, 41));
        reader.EndRows();
        EXPECT_EQ(ReadRegion(reader, 0, 0, 53, 3, n), expected(0, 0, 53, 3))
            << "after EndRows decoding starts again";
    }
}

// The JFIF density as the resolution in 16.16 dots per inch; one that 16.16 cannot hold reads as 72 dpi
// (a fuzzed J6I's 52225 dpi overflowed the multiplication).
TEST(CJPEGImageTest, DensityBecomesTheResolution) {
    struct Case {
        const char* reason;
        uint8_t unit;
        uint16_t x, y;
        int32_t dpiX, dpiY;
    };
    // Centimetres are converted by 2.54 and truncated: 118 * 2.54 = 299.72 gives 299. If one
    // direction does not fit, both fall back to 72, as with 52225 by 300, where 300 alone would
    // have been fine. The limit is 32767, because 32768 * 65536 overflows a signed 32-bit value.
    const Case cases[] = {
        {"dots per inch as they are", 1, 300, 150, 300, 150},
        {"118 dots per centimetre", 2, 118, 118, 299, 299},
        {"no unit: 72 dpi", 0, 300, 300, 72, 72},
        {"the largest 16.16 holds", 1, 32767, 32767, 32767, 32767},
        {"52225 dpi does not fit", 1, 52225, 300, 72, 72},
        {"65535 dots per centimetre: 166458 truncated to 16 bits, 35386, does not fit", 2, 65535, 1, 72, 72},
    };
    // One file is written and only its density bytes are patched for each case, so nothing else
    // differs between the cases.
    CJPEGImage writer(72 * 65536, 72 * 65536);
    Bytes file = WriteImage(MakePicture(16, 8, 1, 3), 8, writer);
    const uint8_t jfif[] = {'J', 'F', 'I', 'F', 0};
    const auto at = std::search(file.begin(), file.end(), std::begin(jfif), std::end(jfif));
    ASSERT_NE(at, file.end());
    // The identifier takes 5 bytes with its zero and the version 2, which puts the unit byte 7
    // further on. The two densities follow it, high byte first.
    const size_t unit = static_cast<size_t>(at - file.begin()) + 7; // after the identifier and version
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        file[unit] = c.unit;
        file[unit + 1] = static_cast<uint8_t>(c.x >> 8);
        file[unit + 2] = static_cast<uint8_t>(c.x);
        file[unit + 3] = static_cast<uint8_t>(c.y >> 8);
        file[unit + 4] = static_cast<uint8_t>(c.y);
        CMemoryFile in;
        CJPEGImage reader(72 * 65536, 72 * 65536);
        ReadHeaderFrom(file, in, reader);
        int32_t resolution[2];
        reader.GetResolution(resolution);
        EXPECT_EQ(resolution[0], c.dpiX * 65536);
        EXPECT_EQ(resolution[1], c.dpiY * 65536);
    }
}

TEST(CJPEGImageTest, DefaultsPresetsAndRefusals) {
    const Image img = MakePicture(40, 16, 3, 6);
    {
        // Quality 75, 2 x 1 luminance sampling, Annex K tables scaled by 75, restarts every 8 MCU rows.
        CJPEGImage image(72 * 65536, 72 * 65536);
        // The codec's tables are looked at only after a file has been written, once the defaults
        // have reached it.
        WriteImage(img, 8, image);
        JpegCodec* codec = image.GetCodec();
        EXPECT_EQ(JpegLib_GetSampling(codec, 0)[0], 2);
        EXPECT_EQ(JpegLib_GetSampling(codec, 0)[1], 1);
        // Quality 75 halves the standard table, so its first entry 16 becomes 8.
        EXPECT_EQ(JpegLib_GetQuantTable(codec, 0)[0], 8); // 16 at quality 75
        // With 2 x 1 sampling an MCU is 16 pixels wide, so 40 pixels take 3 MCUs per row; eight
        // such rows give 24.
        EXPECT_EQ(JpegLib_GetRestartInterval(codec), 3 * 8);
    }
    {
        CJPEGImage image(72 * 65536, 72 * 65536);
        image.SelectQualityPreset(3);
        WriteImage(img, 8, image);
        const uint16_t* luma = JpegLib_GetQuantTable(image.GetCodec(), 0);
        const uint16_t* chroma = JpegLib_GetQuantTable(image.GetCodec(), 1);
        // Narrowing the 16-bit entries to bytes loses nothing, as preset entries stay within 1 to
        // 51.
        EXPECT_EQ(Bytes(luma, luma + 8), (Bytes{4, 3, 3, 4, 6, 7, 8, 10}))
            << "preset tables are used unscaled";
        EXPECT_EQ(Bytes(chroma, chroma + 8), (Bytes{4, 5, 8, 15, 20, 20, 17, 17}));
        EXPECT_EQ(image.GetLumaSampling(), 0x0101);
    }
    struct PresetCase {
        int preset;
        std::vector<uint16_t> lumaStart, chromaStart;
        uint16_t largest; // of both tables; 0: only the 1..51 range is fixed
    };
    // An empty start list means that no particular values are fixed for that table; the comparison
    // is then between two empty vectors and passes. For these presets the range check and the
    // sampling still apply.
    const PresetCase presets[] = {
        {0, std::vector<uint16_t>(12, 1), {}, 3},
        {1, {}, {}, 0},
        {2, {}, {}, 0},
        {3, {4, 3, 3, 4, 6, 7, 8, 10}, {4, 5, 8, 15, 20, 20, 17, 17}, 0},
        {6, {}, {}, 0},
        {10, {20, 17, 26, 41, 51, 39, 34, 17}, {21, 26, 33, 34, 20, 20, 17, 17}, 0},
    };
    for (const PresetCase& c : presets) {
        SCOPED_TRACE(c.preset);
        CJPEGImage image(72 * 65536, 72 * 65536);
        image.SelectQualityPreset(c.preset);
        uint16_t luma[64], chroma[64];
        // The tables can be read straight after choosing a preset, without a file or a header.
        image.GetQuantTables(luma, chroma);
        EXPECT_EQ(std::vector<uint16_t>(luma, luma + c.lumaStart.size()), c.lumaStart);
        EXPECT_EQ(std::vector<uint16_t>(chroma, chroma + c.chromaStart.size()), c.chromaStart);
        const uint16_t largest =
            std::max(*std::max_element(luma, luma + 64), *std::max_element(chroma, chroma + 64));
        const uint16_t smallest =
            std::min(*std::min_element(luma, luma + 64), *std::min_element(chroma, chroma + 64));
        if (c.largest != 0) {
            EXPECT_EQ(largest, c.largest);
        }
        EXPECT_LE(largest, 51);
        EXPECT_GE(smallest, 1);
        // Luminance sampling changes between the presets: 0 to 3 give 0x0101, while 6 and 10 give
        // 0x0202. Chrominance stays at 0x0101 throughout.
        EXPECT_EQ(image.GetLumaSampling(), c.preset < 6 ? 0x0101 : 0x0202);
        EXPECT_EQ(image.GetChromaSampling(), 0x0101);
    }
    // Bilevel, 8-bit palette and four-sample pixels are refused when the header is written, before
    // a single row has been passed in.
    for (int32_t pixelType : {1, 5, 8}) {
        SCOPED_TRACE(pixelType);
        CMemoryFile file;
        file.OpenAlways(3);
        CJPEGImage image(72 * 65536, 72 * 65536);
        // The file is a local object of the test, so the image is told that it does not own it.
        image.SetFileNotOwned(1);
        const int32_t resolution[2] = {72 * 65536, 72 * 65536};
        try {
            image.WriteHeader(&file, {0, 0, 8, 8}, pixelType, resolution, nullptr);
            ADD_FAILURE() << "no refusal";
        } catch (unsigned long code) {
            EXPECT_EQ(code, kErrJpeg);
        }
    }
    {
        CMemoryFile file;
        file.OpenAlways(3);
        file.Write("GIF89a....", 10);
        // Writing left the position after the ten bytes. Without going back, ReadHeader would fail
        // for lack of data and not because of the wrong signature.
        file.SetPosition(0, 1);
        CJPEGImage image(72 * 65536, 72 * 65536);
        image.SetFileNotOwned(1);
        try {
            image.ReadHeader(&file);
            ADD_FAILURE() << "no refusal";
        } catch (unsigned long code) {
            EXPECT_EQ(code, kErrJpeg);
        }
    }
}

// With the row cache, rows up to six bands above the next row to decode come from the cache: the
// file is not read again, so a file whose header has since been spoilt does not matter.
TEST(CJPEGImageTest, RowCacheServesRowsAboveTheBandWithoutReadingTheFile) {
    const Image img = MakePicture(40, 120, 1, 5); // grey: bands of 8 rows, 15 of them
    CJPEGImage writer(72 * 65536, 72 * 65536);
    const Bytes file = WriteImage(img, 8, writer);
    // The rows as a reader without cache decodes them in one pass.
    Bytes all;
    {
        CMemoryFile in;
        CJPEGImage reader(72 * 65536, 72 * 65536);
        ReadHeaderFrom(file, in, reader);
        all = ReadRegion(reader, 0, 0, 40, 120, 1);
    }
    // Rows of the reference decode; one grey byte per pixel makes a row 40 bytes.
    auto rows = [&](int top, int bottom) { return Bytes(all.begin() + top * 40, all.begin() + bottom * 40); };
    struct Case {
        const char* why;
        int cache;
        int firstTop, firstBottom; // read first
        int top, bottom;           // then this, with the file's SOI spoilt
        bool served;               // the rows come back; otherwise the header is read again and refused
    };
    // The distance is counted from the next row to decode, in bands of 8. After 48 rows, row 0 is
    // 48 / 8 = 6 bands back and still cached; after 56 rows it is 7 back and gone. Without the
    // cache only the last band decoded is held: after 40 rows that is rows 32 to 39, so row 33 is
    // served and row 30 needs a restart.
    const Case cases[] = {
        {"two rows above the next row", 1, 0, 40, 38, 40, true},
        {"above the band held, within six bands", 1, 0, 40, 9, 30, true},
        {"exactly six bands back", 1, 0, 48, 0, 8, true},
        {"seven bands back is beyond the cache", 1, 0, 56, 0, 8, false},
        {"without the cache a row above the band restarts", 0, 0, 40, 30, 40, false},
        {"without the cache the band held still serves", 0, 0, 40, 33, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CMemoryFile in;
        CJPEGImage reader(72 * 65536, 72 * 65536);
        // Switched on before the header is read, so that the cache is in place when the first band
        // is decoded.
        reader.SetRowCache(c.cache);
        ReadHeaderFrom(file, in, reader);
        EXPECT_EQ(ReadRegion(reader, 0, c.firstTop, 40, c.firstBottom, 1), rows(c.firstTop, c.firstBottom));
        // Spoiling the file's own memory makes any restart visible: reading the header again would
        // throw, so rows that come back must have been held in memory.
        static_cast<uint8_t*>(in.GetData())[1] = 0x00; // FF D8 -> FF 00: no JPEG any more
        if (c.served) {
            EXPECT_EQ(ReadRegion(reader, 0, c.top, 40, c.bottom, 1), rows(c.top, c.bottom));
        } else {
            EXPECT_THROW(ReadRegion(reader, 0, c.top, 40, c.bottom, 1), unsigned long);
        }
    }
    // A cache that is switched off is freed: the rows above the band come from the file again.
    CMemoryFile in;
    CJPEGImage reader(72 * 65536, 72 * 65536);
    reader.SetRowCache(1);
    ReadHeaderFrom(file, in, reader);
    ReadRegion(reader, 0, 0, 40, 40, 1);
    // Row 8 is 4 bands back and would have been in the cache. The file is intact this time, so the
    // restart succeeds and gives the same rows.
    reader.SetRowCache(0);
    EXPECT_EQ(ReadRegion(reader, 0, 8, 40, 16, 1), rows(8, 16)) << "decoded again from the header";
}

// The fixture supplies the device context that the test draws into and reads pixels from.
class CJPEGImageDrawTest : public MemoryDcTest {};

TEST_F(CJPEGImageDrawTest, RewindAfterEndRowsOrADrawReadsTheHeaderAgain) {
    const Image img = MakePicture(32, 16, 1, 8);
    CJPEGImage writer(72 * 65536, 72 * 65536);
    const Bytes file = WriteImage(img, 8, writer);
    CMemoryFile in;
    CJPEGImage reader(72 * 65536, 72 * 65536);
    ReadHeaderFrom(file, in, reader);
    // Rewind returns 1 when it had to start again from the header and 0 when there was nothing to
    // do. Having read part of the rows is not a reason: it still returns 0 after the first 8 of
    // 16.
    EXPECT_EQ(reader.Rewind(), 0) << "nothing pending after the header";
    const Bytes top = ReadRegion(reader, 0, 0, 32, 8, 1);
    EXPECT_EQ(reader.Rewind(), 0);
    reader.EndRows();
    EXPECT_EQ(reader.Rewind(), 1);
    EXPECT_EQ(reader.Rewind(), 0) << "the restart is done once";

    // Reads on to the last row, so that the draw starts with the decoder away from the top and has
    // to restart by itself.
    ReadRegion(reader, 0, 8, 32, 16, 1);
    // The area has the image's own size, 32 x 16, so pixels are shown one to one and a single one
    // can be compared exactly with its decoded byte.
    const RECT area{0, 0, 32, 16};
    reader.Draw(dc, &area, nullptr);
    EXPECT_EQ(reader.Rewind(), 1) << "a draw leaves the decoder at the end";
    EXPECT_EQ(ReadRegion(reader, 0, 0, 32, 8, 1), top);
    // The draw showed the image's pixels.
    const COLORREF pixel = GetPixel(dc, 5, 3);
    // Pixel (5, 3) is byte 3 * 32 + 5 = 101 of the region. The image is grey, so the red part
    // alone gives its level.
    EXPECT_EQ(GetRValue(pixel), top[3 * 32 + 5]);
}

TEST(CJPEGImageTest, JfifFieldsGiveTheApp0Thumbnail) {
    CJPEGImage writer(72 * 65536, 72 * 65536);
    Bytes file = WriteImage(MakePicture(16, 8, 1, 2), 8, writer);
    // Starts at 99 to show that the call itself sets the size to 0. Outputs the caller does not
    // want may be null.
    uint32_t size = 99;
    EXPECT_EQ(writer.GetJfifFields(&size, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(size, 0u) << "no thumbnail written";
    // A 1 x 1 RGB thumbnail in the JFIF segment: length 16 + 3, thumbnail size 1 x 1, then its pixel.
    ASSERT_EQ(file[4] << 8 | file[5], 16);
    // The segment length counts the three pixel bytes added below, 16 + 3 = 19. If it stayed at
    // 16, they would lie outside the segment and be taken for the next marker.
    file[5] = 19;
    // Bytes 18 and 19 are the thumbnail's width and height: start marker 2, segment marker 2,
    // length 2, identifier 5, version 2, unit 1 and densities 4 come before them. The pixels
    // follow from byte 20.
    file[18] = 1;
    file[19] = 1;
    const uint8_t rgb[3] = {0x12, 0x34, 0x56};
    file.insert(file.begin() + 20, rgb, rgb + 3);
    CMemoryFile in;
    CJPEGImage reader(72 * 65536, 72 * 65536);
    ReadHeaderFrom(file, in, reader);
    uint8_t coding = 0, width = 0, height = 0;
    // The coding is reported as RGB although the file names none: a thumbnail within the JFIF
    // segment itself is plain RGB, 3 * width * height bytes.
    const uint8_t* data = reader.GetJfifFields(&size, &coding, &width, &height, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(coding, kJpegThumbRgb);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(Bytes(data, data + 3), Bytes(rgb, rgb + 3));
}

} // namespace
