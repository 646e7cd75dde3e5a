// GIF files written by ImageMagick and netpbm (interlaced and not, with and without a transparent colour)
// decode to the pixels the writing tool's own decoder gives.

#include "compactpdf/rst/formats/RstReadGIF.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"
#include "tests/compactpdf/rst/formats/OracleSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace giforacletest {

using namespace formatstest;

// The expected pixels come from the tool that wrote the file, not from the picture made at the
// start. Colours changed while writing therefore do not count as reader errors.
TEST(RstReadGIFOracle, MatchesTheWritersDecoder) {
    struct Row {
        const char* why;
        std::string magic;
        int width;
        int height;
        // Levels per channel in the P6 rows, so 6 gives 6 * 6 * 6 = 216 colours; 0 in the P4 and
        // P5 rows.
        int colours;
        std::string writer; // command with %in and %out
        std::string reader; // command with %in and %out, writing PNM
    };
    // Turning alpha off keeps the stored colour of transparent pixels. The comparison is on RGB
    // alone, so both sides need a colour there.
    const std::string im = "convert %in -alpha off ppm:%out";
    const std::string pbm = "giftopnm %in > %out";
    const Row rows[] = {
        {"ImageMagick, 216 colours, table clears", "P6", 173, 61, 6, "convert %in GIF:%out", im},
        {"ImageMagick, interlaced, 13 rows", "P6", 31, 13, 6, "convert %in -interlace GIF GIF:%out", im},
        {"ImageMagick, transparent black", "P6", 40, 20, 3, "convert %in -transparent black GIF:%out", im},
        {"ImageMagick, interlaced and transparent", "P6", 45, 27, 2,
         "convert %in -interlace GIF -transparent black GIF:%out", im},
        {"ImageMagick, two colours", "P4", 37, 11, 0, "convert %in GIF:%out", im},
        {"ImageMagick, 256 greys", "P5", 64, 50, 0, "convert %in GIF:%out", im},
        {"netpbm, 216 colours", "P6", 173, 61, 6, "pamtogif %in > %out", pbm},
        {"netpbm, interlaced", "P6", 29, 19, 6, "pamtogif -interlace %in > %out", pbm},
        {"netpbm, transparent black", "P6", 40, 20, 3, "pamtogif -transparent=#000000 %in > %out", pbm},
        {"netpbm, interlaced and transparent, 1 bit", "P4", 33, 9, 0,
         "pamtogif -interlace -transparent=#ffffff %in > %out", pbm},
        {"netpbm, 256 greys", "P5", 64, 50, 0, "pamtogif %in > %out", pbm},
    };
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The three names are the same in each row, so a row overwrites the files of the one
        // before. Each command must therefore succeed before its output is read.
        const std::string in = dir.file("in.pnm");
        const std::string out = dir.file("out.gif");
        const std::string back = dir.file("back.pnm");
        write_file(in, make_pnm(row.magic, row.width, row.height, row.colours));
        const std::string write = fill_command(row.writer, in, out);
        ASSERT_TRUE(run(write)) << write;
        const std::string read = fill_command(row.reader, out, back);
        ASSERT_TRUE(run(read)) << read;
        const Rgb expected = read_pnm(read_file(back));
        // Without this check an unreadable reference could compare equal to an empty decode.
        ASSERT_GT(expected.width, 0);

        ReportLog log;
        const std::vector<uint8_t> bytes = read_file(out);
        int32_t raised = 1;
        // The lambda leaves the choice of reader to this file, while decode_to_rgb() supplies the
        // storage and stores a raised status in raised.
        const Rgb actual = decode_to_rgb(
            bytes, [](InputStorage* storage) { return RstReadGIF::create(storage, nullptr); }, &raised);
        // The last report is added to the failure message; the test for an empty log is needed
        // because back() on an empty container is undefined.
        ASSERT_EQ(raised, 1) << (log.all().empty() ? "" : log.all().back().text);
        EXPECT_EQ(actual.width, expected.width);
        EXPECT_EQ(actual.height, expected.height);
        EXPECT_TRUE(actual == expected) << "pixels differ from " << read;
    }
}

} // namespace giforacletest
