// The JPEG image class against libjpeg: the JFIF files it writes, also after application segments
// were inserted or rewritten, decode with djpeg.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CJPEGImage.h"
#include "tests/scandesk/Image/JpegImageTestSupport.h"
#include "tests/scandesk/codecs/jpeg/JpegTestSupport.h"

namespace {

using namespace jpeg_test;
using namespace jpeg_image_test;

constexpr unsigned long kErrJpeg = ComError_Code(-3520);

// The JFIF file written is read by libjpeg; application segments inserted or rewritten afterwards
// keep it readable and grow the coded size by their bytes.
TEST(CJPEGImageOracleTest, WrittenFileAndItsAppSegmentsReadWithDjpeg) {
    const Image img = MakePicture(64, 48, 3, 12);
    CMemoryFile file;
    file.OpenAlways(3);
    // Resolutions are 16.16 fixed point, so 72 * 65536 means 72 dots per inch.
    CJPEGImage image(72 * 65536, 72 * 65536);
    const Bytes plain = WriteImageInto(file, img, 8, image);
    // Runs the external decoder on a temporary copy. Anything on its error output fails the test,
    // even with exit code 0, so warnings about a damaged stream count too. A failed run yields an
    // empty image, which the size check below turns into a stop.
    auto djpeg = [](const Bytes& bytes, const std::string& name) {
        const std::string path = TempPath(name + ".jpg"), decoded = TempPath(name + ".ppm");
        WriteFile(path, bytes);
        std::string errors;
        const int rc = RunCommand("djpeg -outfile " + decoded + " " + path, &errors);
        EXPECT_EQ(rc, 0) << errors;
        EXPECT_EQ(errors, "");
        Image back = rc == 0 ? ReadPnm(decoded) : Image{};
        std::remove(path.c_str());
        std::remove(decoded.c_str());
        return back;
    };
    const Image back = djpeg(plain, "plain");
    ASSERT_EQ(back.pixels.size(), img.pixels.size());
    // The coding is lossy, so the first comparison with the source allows a difference. Later
    // decodes are compared exactly with this one, because moving the coded data must not change a
    // pixel.
    EXPECT_GT(Psnr(img, back), 30.0);

    const std::string payload = "scan 0001";
    const int32_t before = image.GetCodedSize();
    const int32_t added = image.InsertAppSegment(payload.data(), static_cast<uint16_t>(payload.size()), 0xE2);
    // The 4 extra bytes are the two marker bytes and the two-byte length.
    EXPECT_EQ(added, static_cast<int32_t>(payload.size()) + 4);
    EXPECT_EQ(image.GetCodedSize(), before + added);
    const auto* data = static_cast<const uint8_t*>(file.GetData());
    Bytes inserted(data, data + file.Length());
    ASSERT_EQ(inserted.size(), plain.size() + static_cast<size_t>(added));
    // SOI, the 18-byte JFIF APP0 segment, then the new APP2 segment.
    const size_t at = 2 + 2 + (plain[4] << 8 | plain[5]);
    // The length field counts itself but not the marker: 9 bytes of payload are stored as 11.
    EXPECT_EQ(Bytes(inserted.begin() + at, inserted.begin() + at + 4),
              (Bytes{0xFF, 0xE2, 0x00, static_cast<uint8_t>(payload.size() + 2)}));
    EXPECT_EQ(std::string(inserted.begin() + at + 4, inserted.begin() + at + 4 + payload.size()), payload);
    EXPECT_EQ(djpeg(inserted, "inserted").pixels, back.pixels) << "the image data moved on unchanged";

    // The segment read back from the file is rewritten in place, longer.
    CMemoryFile again;
    CJPEGImage reader(72 * 65536, 72 * 65536);
    ReadHeaderFrom(inserted, again, reader);
    const std::string longer = "scan 0001 page 0002";
    // The payload grows from 9 to 19 bytes. Marker and length field keep their size, so the file
    // grows by just 10.
    const int32_t delta = reader.RewriteAppSegment(longer.data(), static_cast<uint16_t>(longer.size()), 0xE2);
    EXPECT_EQ(delta, static_cast<int32_t>(longer.size() - payload.size()));
    EXPECT_EQ(reader.GetCodedSize(), static_cast<int32_t>(inserted.size()) + delta);
    // The earlier pointer led into the first file's memory; this one has to come from the file
    // that was rewritten.
    data = static_cast<const uint8_t*>(again.GetData());
    ASSERT_EQ(again.Length(), inserted.size() + static_cast<size_t>(delta));
    const Bytes rewritten(data, data + again.Length());
    EXPECT_EQ(std::string(rewritten.begin() + at + 4, rewritten.begin() + at + 4 + longer.size()), longer);
    Bytes expected = inserted;
    // Builds the expected file by hand: the 2 length bytes and 9 payload bytes go, the marker FF
    // E2 stays, and the new length 21 and payload take their place. Comparing whole files then
    // also proves that the bytes after the segment were moved, not overwritten.
    expected.erase(expected.begin() + at + 2, expected.begin() + at + 4 + payload.size());
    const Bytes head{0x00, static_cast<uint8_t>(longer.size() + 2)};
    expected.insert(expected.begin() + at + 2, head.begin(), head.end());
    expected.insert(expected.begin() + at + 4, longer.begin(), longer.end());
    EXPECT_EQ(rewritten, expected) << "only the segment changed";
    EXPECT_EQ(djpeg(rewritten, "rewritten").pixels, back.pixels);
    try {
        // Rewriting needs an existing segment with the same marker; it does not fall back to
        // inserting one. The error is a thrown integer, so it is caught by that type.
        reader.RewriteAppSegment("x", 1, 0xE5);
        ADD_FAILURE() << "an APP5 segment that is not there was rewritten";
    } catch (unsigned long code) {
        EXPECT_EQ(code, kErrJpeg);
    }
}

} // namespace
