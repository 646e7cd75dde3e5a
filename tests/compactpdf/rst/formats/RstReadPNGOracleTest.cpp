// PNG files written by ImageMagick and netpbm (1, 2, 4, 8 and 16 bits; grey, palette, RGB, with alpha,
// interlaced) decode to the pixels that pngtopnm or ImageMagick give for them.

#include "compactpdf/rst/formats/RstReadPNG.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"
#include "tests/compactpdf/rst/formats/OracleSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pngoracletest {

using namespace formatstest;

// A raw PNM of maxval 65535 (P5 or P6) as RGB of the high bytes (what stripping 16-bit samples to 8 keeps);
// anything else through read_pnm.
Rgb read_pnm_high_bytes(const std::vector<uint8_t>& bytes) {
    const std::string text(bytes.begin(), bytes.end());
    // A raw header reads like "P5\n40 12\n65535\n", so the maxval is searched for together with
    // the newline that ends it.
    const size_t maxval = text.find("65535\n");
    // Pixel bytes can happen to spell "65535\n" too, so a match beyond offset 40 is not taken for
    // the header. An 8-bit file thus goes to read_pnm whatever its samples are.
    if (bytes.size() < 2 || maxval == std::string::npos || maxval > 40)
        return read_pnm(bytes);
    Rgb out;
    const bool colour = bytes[1] == '6';
    // The + 2 steps over the magic, and %d skips the white space before each number.
    if (std::sscanf(text.c_str() + 2, "%d %d", &out.width, &out.height) != 2)
        return Rgb{};
    // The maxval and its newline take 6 bytes and the samples follow at once. In "P5\n40
    // 12\n65535\n" the match is at 9, so the samples start at 15.
    const size_t start = maxval + 6;
    const size_t samples =
        static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * (colour ? 3 : 1);
    // Each sample takes two bytes. A short file gives an empty image instead of a read past the
    // end of the buffer.
    if (bytes.size() < start + 2 * samples)
        return Rgb{};
    for (size_t i = 0; i < samples; ++i) {
        // PNM stores 16-bit samples with the high byte first, so 0x1234 gives 0x12 and the byte
        // after it is skipped.
        const uint8_t v = bytes[start + 2 * i];
        // Grey is written three times, so that grey and colour files compare as the same RGB
        // layout.
        if (colour)
            out.pixels.push_back(v);
        else
            out.pixels.insert(out.pixels.end(), {v, v, v});
    }
    return out;
}

// Puts the two paths into a command template. The template must hold both %in and %out, since
// replace throws std::out_of_range when find returns npos; only the first of each is replaced.
std::string fill(std::string cmd, const std::string& in, const std::string& out) {
    cmd.replace(cmd.find("%in"), 3, in);
    cmd.replace(cmd.find("%out"), 4, out);
    return cmd;
}

// Each row goes round by two ways from one generated PNM: the writer makes a PNG, the reader
// command turns that into the expected pixels, and RstReadPNG decodes the same bytes. The results
// must match exactly, with no tolerance.
TEST(RstReadPNGOracle, MatchesTheToolsDecoders) {
    struct Row {
        const char* why;
        std::string magic;
        int width;
        int height;
        int colours;
        std::string writer; // %in (PNM) to %out (PNG)
        std::string reader; // %in (PNG) to %out (PNM)
        int depth;          // the file's IHDR: bit depth, colour type, interlace
        int colourType;
        int interlace;
    };
    const std::string pnm = "pngtopnm %in > %out";
    // 2- and 4-bit grey come out with maxval 3 and 15; scaled to 255 they are exact (x 85, x 17).
    const std::string pnm255 = "pngtopnm %in | pamdepth 255 > %out";
    // Transparent pixels are composited on white, as the reader does.
    const std::string onWhite = "convert %in -background white -flatten -alpha off ppm:%out";
    // Colour type 0 is plain grey. Naming it keeps ImageMagick from picking a palette for an image
    // of few colours.
    const std::string grey = " -colorspace gray -define png:color-type=0";
    // The last three numbers of a row are checked against the file produced. A tool that chooses
    // another encoding therefore fails the row instead of leaving that layout untested.
    const Row rows[] = {
        {"netpbm, 1-bit grey", "P4", 37, 11, 0, "pnmtopng %in > %out", pnm, 1, 0, 0},
        {"ImageMagick, 2-bit grey", "P5", 29, 7, 4, "convert %in" + grey + " -define png:bit-depth=2 %out",
         pnm255, 2, 0, 0},
        {"ImageMagick, 4-bit grey", "P5", 31, 9, 16, "convert %in" + grey + " -define png:bit-depth=4 %out",
         pnm255, 4, 0, 0},
        {"ImageMagick, 8-bit grey", "P5", 64, 33, 0, "convert %in" + grey + " -define png:bit-depth=8 %out",
         pnm, 8, 0, 0},
        {"netpbm, 16-bit grey", "P5", 40, 12, 0, "pamdepth 65535 %in | pnmtopng -force > %out", pnm, 16, 0,
         0},
        {"ImageMagick, 1-bit palette", "P6", 21, 5, 2,
         "convert %in -colors 2 -type Palette -define png:bit-depth=1 PNG8:%out", pnm, 1, 3, 0},
        {"ImageMagick, 2-bit palette", "P6", 23, 9, 2,
         "convert %in -colors 4 -type Palette -define png:bit-depth=2 PNG8:%out", pnm, 2, 3, 0},
        {"netpbm, 4-bit palette", "P6", 33, 10, 2, "pnmtopng %in > %out", pnm, 4, 3, 0},
        {"netpbm, 8-bit palette", "P6", 40, 20, 6, "pnmtopng %in > %out", pnm, 8, 3, 0},
        {"ImageMagick, 8-bit RGB", "P6", 53, 17, 0, "convert %in PNG24:%out", pnm, 8, 2, 0},
        {"ImageMagick, 16-bit RGB", "P6", 19, 13, 0, "convert %in -depth 16 PNG48:%out", pnm, 16, 2, 0},
        {"ImageMagick, RGB with alpha", "P6", 40, 20, 3, "convert %in -transparent black PNG32:%out", onWhite,
         8, 6, 0},
        {"ImageMagick, 16-bit RGB with alpha", "P6", 17, 9, 3,
         "convert %in -transparent black -depth 16 PNG64:%out", onWhite, 16, 6, 0},
        {"ImageMagick, grey with alpha", "P5", 25, 8, 3,
         "convert %in -transparent black -define png:color-type=4 %out", onWhite, 8, 4, 0},
        {"netpbm, palette with a transparent colour", "P6", 30, 12, 3,
         "pnmtopng -transparent=black %in > %out", onWhite, 8, 3, 0},
        {"ImageMagick, interlaced RGB", "P6", 45, 27, 0, "convert %in -interlace PNG PNG24:%out", pnm, 8, 2,
         1},
        {"netpbm, interlaced grey", "P5", 13, 11, 0, "pnmtopng -interlace %in > %out", pnm, 8, 0, 1},
        {"netpbm, interlaced 1-bit", "P4", 9, 3, 0, "pnmtopng -interlace %in > %out", pnm, 1, 0, 1},
    };
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // Every row uses the same three file names. The ASSERTs on the commands end the test at
        // the first failure, so a file left by an earlier row is not compared by mistake.
        const std::string in = dir.file("in.pnm");
        const std::string out = dir.file("out.png");
        const std::string back = dir.file("back.pnm");
        write_file(in, make_pnm(row.magic, row.width, row.height, row.colours));
        const std::string write = fill(row.writer, in, out);
        ASSERT_TRUE(run(write)) << write;
        const std::vector<uint8_t> bytes = read_file(out);
        // The IHDR data starts at 16, after the signature (8), the chunk length (4) and its type
        // (4). Width and height fill 16 to 23, then come bit depth at 24, colour type at 25 and
        // interlace at 28.
        ASSERT_GT(bytes.size(), 29u);
        EXPECT_EQ(bytes[24], row.depth) << "the writer chose another bit depth";
        EXPECT_EQ(bytes[25], row.colourType) << "the writer chose another colour type";
        EXPECT_EQ(bytes[28], row.interlace);
        // The PNG that was the writer's %out is now the reader's %in.
        const std::string read = fill(row.reader, out, back);
        ASSERT_TRUE(run(read)) << read;
        const Rgb expected = read_pnm_high_bytes(read_file(back));
        // An expected image that could not be parsed must stop here, or two empty images could
        // compare equal.
        ASSERT_GT(expected.width, 0);

        ReportLog log;
        ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        RstRootPtr node;
        Rgb actual;
        // Both creation and the reading of the rows run inside the lambda, so a status raised by
        // either one lands in raised; 1 stands for a normal end.
        const int32_t raised = raised_status([&] {
            node.reset(RstReadPNG::create(&storage, nullptr));
            actual = rgb_of(static_cast<RstRead*>(node.get()));
        });
        ASSERT_EQ(raised, 1) << (log.all().empty() ? "" : log.all().back().text);
        EXPECT_EQ(actual.width, expected.width);
        EXPECT_EQ(actual.height, expected.height);
        EXPECT_TRUE(actual == expected) << "pixels differ from " << read;
    }
}

// An interlaced image spreads its rows over several passes, so a cut file leaves gaps all over the
// picture. The failure comes from create() itself, and no reader is handed out that could deliver
// part of the image.
TEST(RstReadPNGOracle, DamagedInterlacedImageEndsThePage) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string in = dir.file("in.pnm");
    const std::string out = dir.file("out.png");
    write_file(in, make_pnm("P6", 64, 48, 0));
    ASSERT_TRUE(run("convert " + in + " -interlace PNG PNG24:" + out));
    std::vector<uint8_t> bytes = read_file(out);
    // With more than 2000 bytes, the two thirds that are kept hold at least 1334, so the signature
    // and the IHDR survive and the file is still recognised as an interlaced PNG.
    ASSERT_GT(bytes.size(), 2000u);
    bytes.resize(bytes.size() * 2 / 3);

    ReportLog log;
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstRootPtr node;
    // Only create() is called here, with no read, which shows that the status is raised during
    // construction.
    const int32_t raised = raised_status([&] { node.reset(RstReadPNG::create(&storage, nullptr)); });
    EXPECT_EQ(raised, INVALID_CODE);
    EXPECT_FALSE(node);
    EXPECT_TRUE(log.has(INVALID_CODE,
                        "RstReadPNGInterlaced::RstReadPNGInterlaced() - maybe decode-error or IO-error."));
}

} // namespace pngoracletest
