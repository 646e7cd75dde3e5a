// J6I camera files: the header bytes, a written file read back, refusals and malformed input.

#include "scandesk/Image/CJ6IImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/CStdFile.h"
#include "scandesk/Common/ComErrors.h"
#include "tests/scandesk/Image/ImageTestSupport.h"

namespace {

using J6IBytes = std::vector<uint8_t>;
// ComError_Code yields the unsigned long that ThrownCode catches. This code marks faults in the
// J6I header, the next one faults in the JPEG behind it.
constexpr unsigned long kErrJ6I = ComError_Code(-3550);
constexpr unsigned long kErrJpegImage = ComError_Code(-3520);

// The six values run from year to second, and the header stores each as two decimal digits in one
// byte: 2026 becomes 0x26 and 37 becomes 0x37, not 0x25.
TEST(J6IHeaderTest, BytesOfA768By480Image) {
    const int32_t when[6] = {2026, 12, 12, 9, 5, 37};
    uint8_t header[74];
    J6I_BuildHeader(header, 768, 480, when);
    // Bytes 56-59 and 60-63 are big-endian numbers: 0x0000004A = 74, the offset of the JPEG, and
    // the total worked out below.
    const uint8_t expected[74] = {
        0x80, 0x3E, 'D',  'S',  'C',  'I',  'M',  0,    1,    0,
        0,    0,    0,    0,    0,    0, // 0-15
        'V',  'I',  'D',  'E',  'O',  '1',  0,    0,    0,    0,
        0,    0,    0,    0,    0,    0, // 16-31
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    1,    0, // 32-47
        0,    1,    0,    0,    0,    0,    0,    0,    0x00, 0x00,
        0x00, 0x4A, 0x00, 0x10, 0xE0, 0x4A,                         // 48-63
        0x81, 0xFF, 0x00, 0x00, 0x26, 0x12, 0x12, 0x09, 0x05, 0x37, // date record
    };
    for (int i = 0; i < 74; ++i)
        EXPECT_EQ(header[i], expected[i]) << "byte " << i;
    // 74 + 768 x 480 x 3 = 1105994 = 0x0010E04A; 240 rows set byte 48.
    J6I_BuildHeader(header, 768, 240, when);
    EXPECT_EQ(header[48], 1);
    // 74 + 552960 = 553034, or 0x0008704A. The number counts three bytes a pixel from the
    // dimensions alone, so it is not the length of the compressed file.
    EXPECT_EQ((header[60] << 24 | header[61] << 16 | header[62] << 8 | header[63]), 74 + 768 * 240 * 3);
}

// Writes a 768 x height picture in bands of 16 rows and returns the file's bytes. The height has
// to be a multiple of 16, because the last band is not clamped to the image. Red rises along the
// row as x / 3, green stays 128 and blue holds the band's top row, so one pixel tells a reader
// roughly which column and band it got.
J6IBytes WriteJ6I(int32_t height, CJ6IImage& image) {
    CMemoryFile file;
    file.OpenAlways(3);
    image.SetFileNotOwned(1);
    const int32_t resolution[2] = {72 * 65536, 72 * 65536};
    image.WriteHeader(&file, {0, 0, 768, height}, 7, resolution, nullptr);
    for (int32_t top = 0; top < height; top += 16) {
        CImageData block({768, height, 0, top, 768, top + 16}, 0);
        block.Allocate(Format(7, 768 * 3, 3, 1));
        auto* p = static_cast<uint8_t*>(block.GetBuffer());
        for (int32_t i = 0; i < 768 * 16; ++i) {
            p[3 * i] = static_cast<uint8_t>(i % 768 / 3);
            p[3 * i + 1] = 128;
            // The cast wraps from row 256 on: the band at 288 gets blue 32. Keeping the colour
            // constant over 16 rows keeps the JPEG loss within the tolerances used by the readers.
            p[3 * i + 2] = static_cast<uint8_t>(top);
        }
        image.WriteRows(&block);
    }
    image.EndRows();
    const auto* data = static_cast<const uint8_t*>(file.GetData());
    return J6IBytes(data, data + file.Length());
}

TEST(CJ6IImageTest, WrittenFileCarriesTheHeaderAndReadsBack) {
    CJ6IImage writer(72 * 65536, 72 * 65536);
    const J6IBytes bytes = WriteJ6I(240, writer);
    ASSERT_GT(bytes.size(), 80u);
    uint8_t header[74];
    const int32_t anyDate[6] = {2000, 1, 1, 0, 0, 0};
    J6I_BuildHeader(header, 768, 240, anyDate);
    // Bytes 68-73 hold the date and time, which WriteHeader is not given, so the comparison stops
    // before them and the date chosen above does not matter.
    EXPECT_EQ(std::memcmp(bytes.data(), header, 68), 0) << "header and the fixed start of the date record";
    EXPECT_EQ(bytes[74], 0xFF);
    EXPECT_EQ(bytes[75], 0xD8) << "the JPEG starts at 74";
    EXPECT_EQ(SniffImageType(bytes.data(), 12), 3);

    CMemoryFile in;
    in.OpenAlways(3);
    in.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CJ6IImage reader(72 * 65536, 72 * 65536);
    reader.SetFileNotOwned(1);
    reader.ReadHeader(&in);
    EXPECT_EQ(reader.GetType(), 3);
    EXPECT_EQ(reader.GetBaseOffset(), 74);
    ImageRect bounds;
    reader.GetBounds(&bounds);
    EXPECT_EQ(bounds.right, 768);
    EXPECT_EQ(bounds.bottom, 240);
    // Row 100 lies in the band written from row 96 to 111, hence the blue of 96 expected below.
    CImageData block({768, 240, 0, 100, 768, 101}, 0);
    reader.ReadRows(&block);
    const J6IBytes row = RowBytes(block);
    for (int32_t x = 0; x < 768; x += 97) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(row[static_cast<size_t>(3 * x)], x / 3, 4);
        EXPECT_NEAR(row[static_cast<size_t>(3 * x + 1)], 128, 4);
        EXPECT_NEAR(row[static_cast<size_t>(3 * x + 2)], 96, 4);
    }
}

TEST(CJ6IImageTest, AClosedDiskFileIsOpenedForTheHeaderAndAgainForTheRows) {
    CJ6IImage writer(72 * 65536, 72 * 65536);
    const J6IBytes bytes = WriteJ6I(480, writer);
    const std::string path = ::testing::TempDir() + "/j6i_closed_file.j6i";
    {
        // The inner scope closes the stream, so the bytes are in the file before the reader opens
        // it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CStdFile file(path.c_str());
    CJ6IImage reader(72 * 65536, 72 * 65536);
    reader.SetFileNotOwned(1);
    reader.ReadHeader(&file);
    EXPECT_EQ(file.IsOpen(), 0) << "a file the header opened is closed again";
    ImageRect bounds;
    reader.GetBounds(&bounds);
    EXPECT_EQ(bounds.bottom, 480);
    // Going from row 300 back to row 20 makes the reader return to an earlier part of a JPEG,
    // which is decoded from the top down. The expected blues are 288 % 256 = 32 and 16.
    for (int32_t top : {300, 20}) {
        SCOPED_TRACE(top);
        CImageData block({768, 480, 0, top, 768, top + 1}, 0);
        reader.ReadRows(&block);
        EXPECT_NEAR(RowBytes(block)[2], (top / 16 * 16) % 256, 4)
            << "blue holds the top of the written block";
        EXPECT_EQ(file.IsOpen(), 0);
    }
    std::remove(path.c_str());
}

TEST(CJ6IImageTest, RefusesImagesTheFormatCannotHold) {
    struct Case {
        const char* why;
        int32_t width, height, pixelType;
    };
    // Each case departs in one respect from 768 x 480 with pixel type 7, which WriteJ6I gets
    // accepted, so the refusal can be put down to that respect.
    const Case cases[] = {
        {"640 wide", 640, 480, 7},
        {"481 rows", 768, 481, 7},
        {"grey", 768, 480, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CMemoryFile file;
        file.OpenAlways(3);
        CJ6IImage image(72 * 65536, 72 * 65536);
        image.SetFileNotOwned(1);
        const int32_t resolution[2] = {72 * 65536, 72 * 65536};
        EXPECT_EQ(ThrownCode([&] {
                      image.WriteHeader(&file, {0, 0, c.width, c.height}, c.pixelType, resolution, nullptr);
                  }),
                  kErrJ6I);
        EXPECT_EQ(file.GetData(), nullptr) << "nothing written";
    }
}

TEST(CJ6IImageTest, MalformedFilesEndWithTheirError) {
    CJ6IImage writer(72 * 65536, 72 * 65536);
    const J6IBytes good = WriteJ6I(240, writer);
    // Works on a copy of the good file and replaces the big-endian JPEG offset, leaving the other
    // bytes intact.
    auto withOffset = [&](uint32_t offset) {
        J6IBytes b = good;
        b[56] = static_cast<uint8_t>(offset >> 24);
        b[57] = static_cast<uint8_t>(offset >> 16);
        b[58] = static_cast<uint8_t>(offset >> 8);
        b[59] = static_cast<uint8_t>(offset);
        return b;
    };
    J6IBytes garbage = good;
    std::memset(garbage.data() + 74, 0x5A, garbage.size() - 74);
    struct Case {
        const char* why;
        J6IBytes bytes;
        unsigned long code;
    };
    // The expected code shows which layer notices the fault. Offsets within the header or at or
    // beyond the end of the file give the J6I code; the 64-byte file still names offset 74. An
    // offset of 75 is inside the file but lands on 0xD8 instead of 0xFF, so the JPEG layer refuses
    // it. 0xFFFFFFFF would be -1 if it were read as signed.
    const Case cases[] = {
        {"empty file", {}, kErrJ6I},
        {"header cut at 40 bytes", J6IBytes(good.begin(), good.begin() + 40), kErrJ6I},
        {"header only", J6IBytes(good.begin(), good.begin() + 64), kErrJ6I},
        {"offset 0 points at the header itself", withOffset(0), kErrJ6I},
        {"offset inside the header", withOffset(63), kErrJ6I},
        {"offset at the end of the file", withOffset(static_cast<uint32_t>(good.size())), kErrJ6I},
        {"huge offset", withOffset(0xFFFFFFFFu), kErrJ6I},
        {"offset past the JPEG start", withOffset(75), kErrJpegImage},
        {"no JPEG at the offset", garbage, kErrJpegImage},
        {"JPEG cut after its first marker", J6IBytes(good.begin(), good.begin() + 80), kErrJpegImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CMemoryFile in;
        in.OpenAlways(3);
        // An empty vector may return a null data pointer, so nothing is written for that case.
        if (!c.bytes.empty())
            in.Write(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        CJ6IImage reader(72 * 65536, 72 * 65536);
        reader.SetFileNotOwned(1);
        EXPECT_EQ(ThrownCode([&] { reader.ReadHeader(&in); }), c.code);
        EXPECT_EQ(reader.GetFile(), nullptr) << "a failed header leaves no file bound";
    }

    // A JPEG cut inside its coded data: the header reads; the rows fail, never run past the data.
    const J6IBytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    CMemoryFile in;
    in.OpenAlways(3);
    in.Write(cut.data(), static_cast<uint32_t>(cut.size()));
    CJ6IImage reader(72 * 65536, 72 * 65536);
    reader.SetFileNotOwned(1);
    reader.ReadHeader(&in);
    // The block asks for the whole image, since the remaining half of the data could be enough for
    // the top rows alone.
    CImageData block({768, 240, 0, 0, 768, 240}, 0);
    EXPECT_NE(ThrownCode([&] { reader.ReadRows(&block); }), 0ul);
}

} // namespace
