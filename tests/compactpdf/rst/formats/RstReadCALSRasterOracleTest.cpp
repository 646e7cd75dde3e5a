// CALS files written by ImageMagick decode to the bits ImageMagick reads back.

#include "compactpdf/rst/formats/RstReadCALSRaster.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"
#include "tests/compactpdf/rst/formats/OracleSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace formatstest;

uint8_t reverse_bits(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
    return r;
}

// A file written by ImageMagick decodes to the bits ImageMagick reads back; the same code stored with
// every byte reversed and the "up" sentence in the notes decodes the same.
TEST(RstReadCALSRasterOracle, MatchesImageMagick) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string in = dir.file("in.pbm");
    const std::string cal = dir.file("out.cal");
    const std::string back = dir.file("back.pbm");
    write_file(in, make_pnm("P4", 61, 23, 0));
    ASSERT_TRUE(run("convert " + in + " CAL:" + cal));
    ASSERT_TRUE(run("convert " + cal + " pbm:" + back));
    const Rgb expected = read_pnm(read_file(back));
    ASSERT_EQ(expected.width, 61);

    const std::vector<uint8_t> stored = read_file(cal);
    ASSERT_GT(stored.size(), 2048u);
    std::vector<uint8_t> upBytes = stored;
    const std::string sentence = "notes: This file is written by up bit ordering in a byte.";
    std::copy(sentence.begin(), sentence.end(), upBytes.begin() + 10 * 128);
    for (size_t i = 2048; i < upBytes.size(); ++i)
        upBytes[i] = reverse_bits(upBytes[i]);
    const std::vector<uint8_t>& up = upBytes;

    for (const std::vector<uint8_t>* file : {&stored, &up}) {
        SCOPED_TRACE(file == &stored ? "as written" : "bits reversed, up sentence");
        ReportLog log;
        ByteArrayInputStorage storage(file->data(), static_cast<int32_t>(file->size()));
        RstRead* node = RstReadCALSRaster::create(&storage, nullptr, 3);
        ASSERT_NE(node, nullptr);
        const Rgb actual = rgb_of(node);
        node->release();
        EXPECT_EQ(actual.height, expected.height);
        EXPECT_TRUE(actual.pixels == expected.pixels);
    }
}

} // namespace
