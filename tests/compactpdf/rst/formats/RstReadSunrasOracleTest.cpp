// Sun raster files written by netpbm and ImageMagick decode to the pixels netpbm's rasttopnm gives.

#include "compactpdf/rst/formats/RstReadSunras.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"
#include "tests/compactpdf/rst/formats/OracleSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace formatstest;

// Each row goes through two decoders: an outside command writes the Sun raster file, then
// rasttopnm and RstReadSunras decode that same file and the pictures are compared. The commands
// must be installed, since a failed run() stops the test at its assertion.
TEST(RstReadSunrasOracle, MatchesRasttopnm) {
    struct Row {
        const char* why;
        std::string magic;
        int width;
        int height;
        int colours;
        std::string writer; // command with %in and %out
    };
    const Row rows[] = {
        {"1 bit standard, odd line bytes", "P4", 17, 5, 0, "pnmtorast -standard %in > %out"},
        {"1 bit byte-encoded", "P4", 40, 6, 0, "pnmtorast -rle %in > %out"},
        {"8-bit grey through a map, standard", "P5", 7, 4, 5, "pnmtorast -standard %in > %out"},
        {"8-bit grey through a map, byte-encoded", "P5", 31, 9, 3, "pnmtorast -rle %in > %out"},
        {"8-bit colour map, odd width", "P6", 5, 3, 2, "pnmtorast -standard %in > %out"},
        {"24 bit standard, odd width", "P6", 5, 3, 0, "pnmtorast -standard %in > %out"},
        {"24 bit byte-encoded", "P6", 33, 7, 0, "pnmtorast -rle %in > %out"},
        {"ImageMagick 24 bit (RGB order, unpadded length)", "P6", 5, 3, 0, "convert %in SUN:%out"},
        {"ImageMagick 24 bit of a grey image, odd line bytes", "P5", 9, 4, 0, "convert %in SUN:%out"},
    };
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const std::string in = dir.file("in.pnm");
        const std::string out = dir.file("out.ras");
        const std::string back = dir.file("back.pnm");
        write_file(in, make_pnm(row.magic, row.width, row.height, row.colours));
        std::string cmd = row.writer;
        // Each replace swaps the first occurrence of its placeholder, 3 characters for %in and 4
        // for %out. A writer string without one of them would make find() answer npos and
        // replace() throw std::out_of_range.
        cmd.replace(cmd.find("%in"), 3, in);
        cmd.replace(cmd.find("%out"), 4, out);
        ASSERT_TRUE(run(cmd)) << cmd;
        ASSERT_TRUE(run("rasttopnm " + out + " > " + back));
        const Rgb expected = read_pnm(read_file(back));
        // Without this check, two empty pictures would compare equal and the row would pass with
        // nothing decoded.
        ASSERT_GT(expected.width, 0);

        ReportLog log;
        const std::vector<uint8_t> bytes = read_file(out);
        // The storage reads these bytes in place, so the vector has to stay alive until the node
        // is released.
        ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        RstRead* node = RstReadSunras::create(&storage, nullptr);
        ASSERT_NE(node, nullptr);
        const Rgb actual = rgb_of(node);
        node->release();
        EXPECT_EQ(actual.width, expected.width);
        EXPECT_EQ(actual.height, expected.height);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the pixel vectors.
        EXPECT_TRUE(actual.pixels == expected.pixels);
    }
}

} // namespace
