// The TIFF and PDF writers code their JPEG through the JPEG writer of the writer interface: each
// TIFF strip and each PDF image is one whole JPEG stream, at the place its container names, coded
// with the quality its option asks for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Image/CJPEGImage.h"
#include "scandesk/codecs/CImgParam.h"
#include "scandesk/codecs/CImgToJPEG.h"
#include "scandesk/codecs/CImgToPDF.h"
#include "scandesk/codecs/CImgToTIFF2.h"
#include "scandesk/codecs/CPdfOption.h"
#include "scandesk/codecs/jpeg/JpegLib.h"
#include "tests/scandesk/codecs/TiffTestSupport.h"

namespace {

using namespace codec_test;

/// What a JPEG stream's markers say: frame size and the first quantisation table, in natural order.
struct JpegFacts {
    bool whole = false; // starts with SOI and ends with EOI
    int width = 0, height = 0;
    std::vector<uint16_t> luminance;
};

JpegFacts ReadJpegFacts(const Bytes& bytes, size_t at, size_t length) {
    JpegFacts facts;
    if (length < 4 || at + length > bytes.size())
        return facts;
    const uint8_t* p = bytes.data() + at;
    facts.whole = p[0] == 0xFF && p[1] == 0xD8 && p[length - 2] == 0xFF && p[length - 1] == 0xD9;
    // ITU-T T.81 B.2: marker segments up to the first scan.
    for (size_t i = 2; i + 4 <= length && p[i] == 0xFF && p[i + 1] != 0xDA;) {
        const uint8_t marker = p[i + 1];
        const size_t segment = static_cast<size_t>(p[i + 2] << 8 | p[i + 3]);
        const uint8_t* body = p + i + 4;
        if (marker == 0xC0) {
            facts.height = body[1] << 8 | body[2];
            facts.width = body[3] << 8 | body[4];
        } else if (marker == 0xDB && facts.luminance.empty() && (body[0] & 0xF0) == 0) {
            facts.luminance.assign(64, 0);
            for (int k = 0; k < 64; ++k)
                facts.luminance[kJpegZigZag[k]] = body[1 + k];
        }
        i += 2 + segment;
    }
    return facts;
}

std::vector<uint16_t> PresetLuminance(int preset) {
    CJPEGImage image(72 * 65536, 72 * 65536);
    image.SelectQualityPreset(preset);
    std::vector<uint16_t> table(64);
    image.GetQuantTables(table.data(), nullptr);
    return table;
}

TEST(JpegStripsTest, TiffJpegStripsAreWholeJpegImagesAtTheirOwnOffsets) {
    CMemoryFile file;
    file.OpenAlways(3);
    CImgToTIFF2 writer;
    CPdfOption codings(0, 1, 2, 4);
    writer.Attach(&codings, &file);
    CImgParam page(3, 3000, 10, 9000, 150.9); // 9000-byte rows: one row a strip, raised to 8 for JPEG
    writer.BeginPage(&page);
    const Bytes rows(9000u * 10, 0x40);
    writer.Write(static_cast<uint32_t>(rows.size()), rows.data());
    writer.EndPage();
    writer.Close();

    const Bytes bytes = Contents(file);
    const Ifd ifd = ReadIfd(bytes, 8);
    EXPECT_EQ(ifd.entries.at(259).field, 7u);
    EXPECT_EQ(ifd.entries.at(278).field, 8u);
    const auto offsets = Values(bytes, ifd.entries.at(273));
    const auto counts = Values(bytes, ifd.entries.at(279));
    ASSERT_EQ(offsets.size(), 2u);
    ASSERT_EQ(counts.size(), 2u);
    const int heights[] = {8, 2}; // the last strip holds the remaining rows
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("strip " + std::to_string(i + 1));
        const JpegFacts facts = ReadJpegFacts(bytes, offsets[i], counts[i]);
        EXPECT_TRUE(facts.whole) << "the strip's bytes are exactly one JPEG stream";
        EXPECT_EQ(facts.width, 3000);
        EXPECT_EQ(facts.height, heights[i]);
        EXPECT_EQ(facts.luminance, PresetLuminance(2)) << "strips use the standard quality";
    }
}

TEST(JpegStripsTest, PdfDctImageIsAJpegOfThePageAtTheOptionsQuality) {
    CMemoryFile file;
    file.OpenAlways(3);
    CImgToPDF writer;
    CPdfOption codings(0, 1, 2, 4); // quality level 4: the finest preset
    writer.Attach(&codings, &file);
    CImgParam page(2, 100, 80, 100, 72);
    writer.BeginPage(&page);
    const Bytes rows(8000, 1);
    writer.Write(8000, rows.data());
    writer.EndPage();
    writer.Close();
    const Bytes bytes = Contents(file);
    const std::string pdf(bytes.begin(), bytes.end());
    const size_t dict = pdf.find("/Filter /DCTDecode");
    ASSERT_NE(dict, std::string::npos);
    const size_t start = pdf.find("stream\n", dict) + 7;
    const size_t end = pdf.find("\nendstream", start);
    ASSERT_NE(end, std::string::npos);
    const JpegFacts facts = ReadJpegFacts(bytes, start, end - start);
    EXPECT_TRUE(facts.whole);
    EXPECT_EQ(facts.width, 100);
    EXPECT_EQ(facts.height, 80);
    EXPECT_EQ(facts.luminance, PresetLuminance(CImgToJPEG::PresetOfLevel(4)));
}

} // namespace
