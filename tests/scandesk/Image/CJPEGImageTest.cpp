// The image base's factory and sniffing, and the JPEG image class: headers written and read,
// rows written in blocks of any height and read back in any requests, presets, refusals.

#include <algorithm>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CJPEGImage.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/codecs/jpeg/JpegLib.h"
#include "tests/scandesk/codecs/jpeg/JpegTestSupport.h"

namespace {

using namespace jpeg_test;

constexpr unsigned long kErrJpeg = ComError_Code(-3520);

TEST(CComImageTest, FactorySniffingAndClamp) {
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
    ClampRect16({-40000, 5, 40000, 70000}, &clamped);
    EXPECT_EQ(clamped.left, -32768);
    EXPECT_EQ(clamped.top, 5);
    EXPECT_EQ(clamped.right, 32767);
    EXPECT_EQ(clamped.bottom, 32767);
}

// Puts bytes into the memory file in and reads the JPEG header from it into reader, which does not own the
// file.
void ReadHeaderFrom(const Bytes& bytes, CMemoryFile& in, CJPEGImage& reader) {
    in.OpenAlways(3);
    in.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.SetPosition(0, 1);
    reader.SetFileNotOwned(1);
    reader.ReadHeader(&in);
}

// Writes an image through a CJPEGImage in blocks of `blockRows` rows.
Bytes WriteImage(const Image& img, int blockRows, CJPEGImage& image, int32_t dpi = 300) {
    CMemoryFile file;
    file.OpenAlways(3);
    image.SetFileNotOwned(1);
    const int32_t pixelType = img.components == 1 ? 3 : 7;
    const int32_t resolution[2] = {dpi * 65536, dpi * 65536};
    image.WriteHeader(&file, {0, 0, img.width, img.height}, pixelType, resolution, nullptr);
    const int32_t rowBytes = img.width * img.components;
    for (int top = 0; top < img.height; top += blockRows) {
        const int rows = std::min(blockRows, img.height - top);
        CImageData block({img.width, img.height, 0, top, img.width, top + rows}, 0);
        block.Allocate({pixelType, rowBytes, img.components, 1, nullptr});
        std::memcpy(block.GetBuffer(), img.pixels.data() + static_cast<size_t>(top) * rowBytes,
                    static_cast<size_t>(rows) * rowBytes);
        image.WriteRows(&block);
    }
    image.EndRows();
    const auto* data = static_cast<const uint8_t*>(file.GetData());
    return Bytes(data, data + file.Length());
}

// Reads rows [top, bottom) and columns [left, right) of a JPEG file through a CJPEGImage.
Bytes ReadRegion(CJPEGImage& image, int left, int top, int right, int bottom, int components) {
    CImageData block({0, 0, left, top, right, bottom}, 0);
    image.ReadRows(&block);
    ImageFormat format;
    block.GetFormat(&format);
    Bytes out;
    for (int r = 0; r < bottom - top; ++r) {
        out.insert(out.end(), block.Row(r), block.Row(r) + (right - left) * components);
    }
    return out;
}

TEST(CJPEGImageTest, RowsWrittenInAnyBlocksReadBackInAnyRequests) {
    struct Case {
        const char* reason;
        int components;
        int blockRows;
        int process;
    };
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
        auto expected = [&](int left, int top, int right, int bottom) {
            Bytes out;
            for (int y = top; y < bottom; ++y) {
                const auto* row = decoded.pixels.data() + (static_cast<size_t>(y) * 53 + left) * n;
                out.insert(out.end(), row, row + (right - left) * n);
            }
            return out;
        };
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
    const Case cases[] = {
        {"dots per inch as they are", 1, 300, 150, 300, 150},
        {"118 dots per centimetre", 2, 118, 118, 299, 299},
        {"no unit: 72 dpi", 0, 300, 300, 72, 72},
        {"the largest 16.16 holds", 1, 32767, 32767, 32767, 32767},
        {"52225 dpi does not fit", 1, 52225, 300, 72, 72},
        {"65535 dots per centimetre: 166458 truncated to 16 bits, 35386, does not fit", 2, 65535, 1, 72, 72},
    };
    CJPEGImage writer(72 * 65536, 72 * 65536);
    Bytes file = WriteImage(MakePicture(16, 8, 1, 3), 8, writer);
    const uint8_t jfif[] = {'J', 'F', 'I', 'F', 0};
    const auto at = std::search(file.begin(), file.end(), std::begin(jfif), std::end(jfif));
    ASSERT_NE(at, file.end());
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
        WriteImage(img, 8, image);
        JpegCodec* codec = image.GetCodec();
        EXPECT_EQ(JpegLib_GetSampling(codec, 0)[0], 2);
        EXPECT_EQ(JpegLib_GetSampling(codec, 0)[1], 1);
        EXPECT_EQ(JpegLib_GetQuantTable(codec, 0)[0], 8); // 16 at quality 75
        EXPECT_EQ(JpegLib_GetRestartInterval(codec), 3 * 8);
    }
    {
        CJPEGImage image(72 * 65536, 72 * 65536);
        image.SelectQualityPreset(3);
        WriteImage(img, 8, image);
        const uint16_t* luma = JpegLib_GetQuantTable(image.GetCodec(), 0);
        const uint16_t* chroma = JpegLib_GetQuantTable(image.GetCodec(), 1);
        EXPECT_EQ(Bytes(luma, luma + 8), (Bytes{4, 3, 3, 4, 6, 7, 8, 10}))
            << "preset tables are used unscaled";
        EXPECT_EQ(Bytes(chroma, chroma + 8), (Bytes{4, 5, 8, 15, 20, 20, 17, 17}));
        EXPECT_EQ(image.GetLumaSampling(), 0x0101);
    }
    for (int preset = 0; preset < CJPEGImage::kPresetCount; ++preset) {
        SCOPED_TRACE(preset);
        CJPEGImage image(72 * 65536, 72 * 65536);
        image.SelectQualityPreset(preset);
        uint16_t luma[64], chroma[64];
        image.GetQuantTables(luma, chroma);
        EXPECT_LE(*std::max_element(luma, luma + 64), preset == 0 ? 3 : 51);
        EXPECT_GE(*std::min_element(chroma, chroma + 64), 1);
        EXPECT_EQ(image.GetLumaSampling(), preset < 6 ? 0x0101 : 0x0202);
    }
    for (int32_t pixelType : {1, 5, 8}) {
        SCOPED_TRACE(pixelType);
        CMemoryFile file;
        file.OpenAlways(3);
        CJPEGImage image(72 * 65536, 72 * 65536);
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

} // namespace
