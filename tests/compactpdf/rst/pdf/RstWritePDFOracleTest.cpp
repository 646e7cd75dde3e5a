// Documents written by the page writers, checked with qpdf, pdfimages and ghostscript.

#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstReadCodeTiles.h"
#include "compactpdf/rst/framework/RstReinterpret.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/mrc/RstMRCCommand.h"
#include "compactpdf/rst/pdf/RstWritePDF.h"
#include "compactpdf/rst/pdf/RstWritePDFMRC.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"
#include "compactpdf/rst/pdf/RstPDFDocumentInfo.h"
#include "tests/compactpdf/rst/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <tuple>

namespace {

using namespace pdftest;
using pipelinetest::raised_status;
using pipelinetest::ReportLog;
using Canvas = RstMRCCanvas;

// The document as a file, after qpdf --check accepted it.
std::string checked_file(OutputStorage& storage, const std::string& name) {
    const std::string path = temp_path(name);
    write_file(path, text_of(storage));
    // The check is an expectation, not an assertion, so the path comes back even when qpdf objects
    // and the caller's later checks still run. qpdf exits with a status other than 0 for warnings
    // as well as for errors, so either fails here.
    const ToolResult check = run_tool("qpdf --check " + path);
    EXPECT_EQ(check.status, 0) << check.output;
    return path;
}

// The rows of pdfimages -list as (width, height, color, bpc, enc, type).
std::multiset<std::tuple<int, int, std::string, int, std::string, std::string>>
image_list(const std::string& path) {
    // A multiset lets a test compare the rows without depending on their order, while two
    // identical images still count as two.
    std::multiset<std::tuple<int, int, std::string, int, std::string, std::string>> rows;
    std::istringstream lines(run_tool("pdfimages -list " + path).output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        int pageNo = 0, num = 0, w = 0, h = 0, comp = 0, bpc = 0;
        std::string type, color, enc;
        // Extraction doubles as the row filter: the title line and the line of dashes do not start
        // with an integer, so they fail here and are dropped. The page, image and component
        // numbers are read only to reach the columns behind them, and whatever follows the
        // encoding is ignored.
        if (f >> pageNo >> num >> type >> w >> h >> color >> comp >> bpc >> enc) {
            rows.emplace(w, h, color, bpc, enc, type);
        }
    }
    return rows;
}

// Compares the first three channels one by one, so both vectors must hold at least three values; a
// grey expectation is therefore written as three equal numbers. The text in where tells the calls
// of one test apart in a failure message.
void expect_near(const std::vector<int>& got, std::vector<int> want, int tolerance, const char* where) {
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(got[c], want[c], tolerance) << where << " channel " << c;
    }
}

Canvas::ConstantColor rgb_color(uint8_t r, uint8_t g, uint8_t b) {
    return Canvas::ConstantColor({r, g, b}, RstColorType::rgb(), 8);
}

// n pixels of one value. The filled part is copied onto what follows it, doubling each time: the test
// code is not optimised in the sanitizer build, and a call per pixel takes seconds on a large page.
std::vector<uint8_t> filled(size_t n, std::vector<uint8_t> pixel) {
    std::vector<uint8_t> out(n * pixel.size());
    // With no pixels, or a pixel of no bytes, there is no first pixel to copy; leaving here also
    // keeps done from starting at 0, which doubling would never raise.
    if (out.empty())
        return out;
    std::memcpy(out.data(), pixel.data(), pixel.size());
    // For 100 pixels of 3 bytes done runs 3, 6, 12 up to 192; the last copy takes min(192, 108) =
    // 108 bytes and ends exactly at 300. Since a copy is never longer than done, source and target
    // do not overlap, as memcpy demands.
    for (size_t done = pixel.size(); done < out.size(); done *= 2)
        std::memcpy(out.data() + done, out.data(), std::min(done, out.size() - done));
    return out;
}

// A 300 x 200 page at 100 dpi: a coded JPEG background of half resolution, a red text layer and a blue one
// (given in YCbCr) through masks, and a dark grey image seen through its mask.
Canvas* sample_canvas() {
    // Rectangles on the canvas are given as left, right, top, bottom with both ends included, so
    // {0, 299, 0, 199} is the whole page. Later objects are painted over earlier ones, which is
    // why the background has to be pushed first.
    Canvas* canvas = Canvas::create(300, 200, rgb_color(255, 255, 255));
    const std::vector<uint8_t> jpeg = cjpeg_bytes(150, 100, 3, filled(150 * 100, {200, 220, 240}));
    canvas->objects.push_back(Canvas::UnmaskedImage::create(
        code_reader(make_header(150, 100, 8, 3, RstColorType::ycbcr(), RstHeader::CODING_JPEG), jpeg),
        {0, 299, 0, 199}));
    // Only columns 0 to 49 of the 100 wide mask are set, so red covers page columns 20 to 69 and
    // leaves 70 to 119 to the background. The render test samples both parts, at x = 45 and x =
    // 95.
    canvas->objects.push_back(
        Canvas::MaskedColor::create(rgb_color(255, 0, 0),
                                    raw_reader(make_header(100, 50, 1, 1, RstColorType::gray_reverse()),
                                               mask_bits(100, 50, 0, 49, 0, 49)),
                                    {20, 119, 30, 79}));
    // The mask covers the left 30 of 60 columns: the dark image shows at page columns 200 to 229,
    // and the background at 230 to 259, although the image's own samples are 30 throughout.
    canvas->objects.push_back(Canvas::MaskedImage::create(
        raw_reader(make_header(60, 40, 8, 1, RstColorType::gray()), std::vector<uint8_t>(60 * 40, 30)),
        raw_reader(make_header(60, 40, 1, 1, RstColorType::gray_reverse()), mask_bits(60, 40, 0, 29, 0, 39)),
        {200, 259, 120, 159}));
    // Pure blue in YCbCr (ITU-R BT.601, full range): Y 29, Cb 255, Cr 107.
    canvas->objects.push_back(Canvas::MaskedColor::create(
        Canvas::ConstantColor({29, 255, 107}, RstColorType::ycbcr(), 8),
        raw_reader(make_header(40, 40, 1, 1, RstColorType::gray_reverse()), mask_bits(40, 40, 0, 39, 0, 39)),
        {150, 189, 20, 59}));
    return canvas;
}

// Writes a whole canvas page in the order the writer needs: create, write until nothing is left,
// release, all before the caller destroys the manager. A canvas page is complete after one
// successful write. The assertion on a null writer leaves only this helper, so the calling test
// goes on after it.
void write_mrc_page(RstWritePDFManager* manager, Canvas* canvas, const RstWritePDFMRCOption& option) {
    RstWritePDFMRC* writer = RstWritePDFMRC::create(canvas, manager, nullptr, &option);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->write());
    EXPECT_GT(writer->written_bytes(), 0);
    EXPECT_FALSE(writer->write()) << "a second write writes nothing";
    writer->release();
}

TEST(RstWritePDFOracleTest, MrcPageRendersItsLayersInPlace) {
    ReportLog log;
    MemoryOutputStorage storage(65536);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
    RstWritePDFMRCOption option(100, false, 0);
    // A reduction of 1 keeps the raw grey image at 60 x 40; the default of 2 would halve it and
    // the list of images expected below would no longer match.
    option.jpeg.reduction = 1;
    write_mrc_page(manager, sample_canvas(), option);
    manager->destroy();

    const std::string text = text_of(storage);
    // The numbers follow from what each object takes: the background has 8 and its length 9, the
    // red stencil only 10, the masked image 11 with length 12 and mask 13, and so the blue stencil
    // gets 14. A change in how many objects a kind of image writes moves the numbers after it.
    EXPECT_NE(text.find("/XObject <</Im0 8 0 R\n/Im1 10 0 R\n/Im2 11 0 R\n/Im3 14 0 R\n>>"),
              std::string::npos)
        << "the first object takes the page's pair, a stencil one number, the masked image three";
    // At 100 dpi a pixel is 0.72 point, so the 100 x 50 rectangle becomes 72.00 x 36.00 and its
    // left edge, 20 pixels, 14.40. PDF counts upwards from the bottom: the last row is 79 of a
    // page of 200, leaving 120 pixels below, which is 86.40.
    EXPECT_NE(text.find("\n1.000 0.000 0.000 rg\nq 72.00 0 0 36.00 14.40 86.40 cm /Im1 Do Q"),
              std::string::npos);
    EXPECT_NE(text.find("/Mask 13 0 R"), std::string::npos);
    EXPECT_NE(text.find("\n13 0 obj\n<</Subtype/Image/ImageMask true/Width 60/Height 40/Length "),
              std::string::npos)
        << "the mask follows the image's length object";

    const std::string path = checked_file(storage, "mrc.pdf");
    const auto images = image_list(path);
    // The background keeps its coded 150 x 100 size, half the page's resolution. Stencils and
    // masks have no colour space of their own, which pdfimages shows as a dash.
    const decltype(images) expected = {
        {150, 100, "rgb", 8, "jpeg", "image"}, {100, 50, "-", 1, "ccitt", "stencil"},
        {60, 40, "gray", 8, "jpeg", "image"},  {60, 40, "-", 1, "ccitt", "mask"},
        {40, 40, "-", 1, "ccitt", "stencil"},
    };
    EXPECT_EQ(images, expected);

    const Raster page = render(path, 100);
    // Rendering at the page's own 100 dpi gives one output pixel for one canvas pixel, so the
    // coordinates below are those of the canvas. The size is asserted first because they would
    // mean nothing on a page of another size.
    ASSERT_EQ(page.width, 300);
    ASSERT_EQ(page.height, 200);
    expect_near(page.box(10, 10), {200, 220, 240}, 6, "background");
    expect_near(page.box(45, 55), {255, 0, 0}, 6, "red layer");
    expect_near(page.box(95, 55), {200, 220, 240}, 6, "outside the red mask inside its rectangle");
    expect_near(page.box(215, 140), {30, 30, 30}, 6, "masked image");
    expect_near(page.box(245, 140), {200, 220, 240}, 6, "outside the image's mask");
    // The tolerance is twice that of the other samples, since the constant colour is rounded once
    // in YCbCr and again on its way to RGB.
    expect_near(page.box(170, 40), {0, 0, 255}, 12, "YCbCr colour converted to RGB");
}

TEST(RstWritePDFOracleTest, CanvasesWhoseNumberingTheReservedPairDoesNotFit) {
    // The kinds differ in how many object numbers the first canvas object needs, against the two
    // already reserved when the page object is written.
    enum class First { MaskedImage, MaskedColor, Nothing };
    struct Case {
        const char* reason;
        First first;
    };
    const Case cases[] = {
        {"a masked image first needs three numbers", First::MaskedImage},
        {"a stencil first needs one: the pair's second number is handed on", First::MaskedColor},
        {"an empty canvas leaves the reserved pair without images", First::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ReportLog log;
        MemoryOutputStorage storage(16384);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
        Canvas* canvas = Canvas::create(60, 40, rgb_color(255, 255, 255));
        // This image fills the page, but its mask stops at column 29. The right half stays white,
        // so the stencil at columns 40 to 49 is drawn beside the dark part and not over it.
        if (c.first == First::MaskedImage) {
            canvas->objects.push_back(Canvas::MaskedImage::create(
                raw_reader(make_header(60, 40, 8, 1, RstColorType::gray()),
                           std::vector<uint8_t>(60 * 40, 30)),
                raw_reader(make_header(60, 40, 1, 1, RstColorType::gray_reverse()),
                           mask_bits(60, 40, 0, 29, 0, 39)),
                {0, 59, 0, 39}));
        }
        // Both cases with images share these two objects, which come after the masked image if
        // there is one. The stencil is thus the first object in one case and the second in the
        // other.
        if (c.first != First::Nothing) {
            canvas->objects.push_back(Canvas::MaskedColor::create(
                rgb_color(0, 255, 0),
                raw_reader(make_header(10, 10, 1, 1, RstColorType::gray_reverse()),
                           mask_bits(10, 10, 0, 9, 0, 9)),
                {40, 49, 5, 14}));
            // And an image after it, so that the numbers after the first object are used.
            canvas->objects.push_back(Canvas::UnmaskedImage::create(
                raw_reader(make_header(10, 10, 8, 3, RstColorType::rgb()), filled(100, {0, 0, 200})),
                {5, 14, 25, 34}));
        }
        RstWritePDFMRCOption option(100, false, 0);
        write_mrc_page(manager, canvas, option);
        manager->destroy();
        // qpdf checks that the one cross-reference subsection matches the numbers written.
        const std::string path = checked_file(storage, "numbering.pdf");
        // checked_file looks at the exit status alone, so the output is fetched again to search it
        // for warnings, which is how qpdf announces a cross-reference table it had to repair.
        const ToolResult check = run_tool("qpdf --check " + path);
        EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
        // An empty canvas has no colours to sample; for it the structural checks above are the
        // whole test.
        if (c.first != First::Nothing) {
            const Raster page = render(path, 100);
            ASSERT_EQ(page.width, 60);
            if (c.first == First::MaskedImage) {
                expect_near(page.box(10, 20), {30, 30, 30}, 6, "masked image");
            }
            expect_near(page.box(45, 10), {0, 255, 0}, 6, "the stencil");
            // The blue image lies at columns 5 to 14 and rows 25 to 34, over the dark image in the
            // first case. Finding blue at (10, 30) shows that the later object was both numbered
            // and painted correctly.
            expect_near(page.box(10, 30), {0, 0, 200}, 12, "the image after it");
        }
    }
}

// Each case spoils one argument and leaves the others valid, so that the status -2 can be put down
// to the reason given.
TEST(RstWritePDFOracleTest, MrcWriterRefusals) {
    struct Case {
        const char* reason;
        int width, height;
        unsigned rotation;
        int reduction;
        bool withManager;
    };
    const Case cases[] = {
        {"a rotation of 45 degrees", 100, 100, 45, 2, true},
        {"a reduction of 0", 100, 100, 0, 0, true},
        {"no manager", 100, 100, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ReportLog log;
        MemoryOutputStorage storage(1024);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
        RstWritePDFMRCOption option(200, false, 0);
        option.rotation = c.rotation;
        option.jpeg.reduction = c.reduction;
        Canvas* canvas = Canvas::create(c.width, c.height, rgb_color(255, 255, 255));
        EXPECT_EQ(raised_status([&] {
                      // The manager exists in the third case too, but is held back from the call,
                      // so the output can be inspected in the same way for the three cases.
                      RstWritePDFMRC::create(canvas, c.withManager ? manager : nullptr, nullptr, &option);
                  }),
                  -2);
        EXPECT_TRUE(log.has(-2, "RstWritePDFMRC::create"));
        manager->destroy();
        // Neither the refused call nor the closing of the manager may have written an object: a
        // refusal has to come before the page object goes out, as bytes sent to the storage are
        // not taken back.
        EXPECT_EQ(text_of(storage).find("obj"), std::string::npos);
    }
}

TEST(RstWritePDFOracleTest, OneImagePagesRenderWithTheirColours) {
    struct Case {
        const char* reason;
        RstHeader header;
        std::vector<uint8_t> pixels; // 16 x 16, left half one value, right half another
        // As the filter texts of the cases show, 0 writes the samples uncoded, 1 gives CCITT
        // coding with /K 0, 3 gives CCITT coding with /K -1, and 4 gives JPEG.
        int compression;
        const char* filter;
        std::vector<int> left, right;
    };
    auto halves = [](int bits, uint8_t left, uint8_t right, int samples) {
        std::vector<uint8_t> out;
        for (int y = 0; y < 16; ++y) {
            // A bilevel row of 16 pixels is two bytes, one for each half, so left and right are
            // bit patterns here. With 8 bits they are sample values, repeated for each sample of a
            // pixel.
            if (bits == 1) {
                out.push_back(left);
                out.push_back(right);
            } else {
                for (int x = 0; x < 16; ++x) {
                    for (int s = 0; s < samples; ++s) {
                        out.push_back(x < 8 ? left : right);
                    }
                }
            }
        }
        return out;
    };
    // The three bilevel cases use the same bytes, 0x00 then 0xFF, and differ in colour type: as
    // grey the left half must come out black, as reversed grey it must come out white, whichever
    // way the data is coded.
    const std::vector<Case> cases = {
        {"grey bilevel (0 black) reversed before MMR",
         make_header(16, 16, 1, 1, RstColorType::gray()),
         halves(1, 0x00, 0xFF, 1),
         3,
         "/K -1 ",
         {0, 0, 0},
         {255, 255, 255}},
        {"reversed-grey bilevel coded without reversal",
         make_header(16, 16, 1, 1, RstColorType::gray_reverse()),
         halves(1, 0x00, 0xFF, 1),
         1,
         "/K 0\n",
         {255, 255, 255},
         {0, 0, 0}},
        {"reversed-grey bilevel written raw as grey",
         make_header(16, 16, 1, 1, RstColorType::gray_reverse()),
         halves(1, 0x00, 0xFF, 1),
         0,
         "/ColorSpace /DeviceGray",
         {255, 255, 255},
         {0, 0, 0}},
        {"RGB coded JPEG",
         make_header(16, 16, 8, 3, RstColorType::rgb()),
         halves(8, 0, 255, 3),
         4,
         "/DCTDecode\n/ColorSpace /DeviceRGB",
         {0, 0, 0},
         {255, 255, 255}},
        {"grey written raw",
         make_header(16, 16, 8, 1, RstColorType::gray()),
         halves(8, 40, 200, 1),
         0,
         "/ColorSpace /DeviceGray",
         {40, 40, 40},
         {200, 200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ReportLog log;
        MemoryOutputStorage storage(8192);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
        const RstWritePDFOption option(c.compression, 72, false, 90, 0, 0);
        RstWritePDF* writer = RstWritePDF::create(raw_reader(c.header, c.pixels), manager, &option);
        ASSERT_NE(writer, nullptr);
        // write does its work in portions and returns false once the image is finished. The loop
        // has to run to the end before the writer is released.
        while (writer->write()) {
        }
        writer->release();
        manager->destroy();
        EXPECT_NE(text_of(storage).find(c.filter), std::string::npos);
        // The page was written at 72 dpi and is rendered at 72, so the 16 pixels stay 16 and the
        // samples at x = 3 and x = 12 lie well inside their halves, away from the edge at x = 8.
        const Raster page = render(checked_file(storage, "image.pdf"), 72);
        ASSERT_EQ(page.width, 16);
        expect_near(page.box(3, 8), c.left, 8, "left half");
        expect_near(page.box(12, 8), c.right, 8, "right half");
    }
}

TEST(RstWritePDFOracleTest, CodedJpegInputIsCopiedByteForByte) {
    const std::vector<uint8_t> jpeg = cjpeg_bytes(16, 16, 1, std::vector<uint8_t>(256, 90));
    const RstHeader header = make_header(16, 16, 8, 1, RstColorType::gray(), RstHeader::CODING_JPEG);
    // Declared outside the loop, because the tile reader made in the second case fetches its bytes
    // from this storage until its writer is done.
    ByteArrayInputStorage tileStorage(jpeg.data(), static_cast<int32_t>(jpeg.size()));
    const uint32_t size = static_cast<uint32_t>(jpeg.size());
    const struct {
        const char* why;
        // A function instead of a reader, so that each case builds its input only when it is about
        // to hand it to a writer.
        std::function<RstRead*()> source;
    } cases[] = {
        {"the code in one piece", [&]() -> RstRead* { return code_reader(header, jpeg); }},
        {"the code in two tiles",
         [&]() -> RstRead* {
             // A tile is an offset and a length. The second length is the remainder and not size /
             // 2 again, so an odd size loses nothing: 401 bytes would give {0, 200} and {200,
             // 201}.
             return RstReadCodeTiles::create(&tileStorage, header,
                                             {{0, size / 2}, {size / 2, size - size / 2}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ReportLog log;
        MemoryOutputStorage storage(8192);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
        const RstWritePDFOption option(4, 72, false, 75, 0, 0);
        RstWritePDF* writer = RstWritePDF::create(c.source(), manager, &option);
        ASSERT_NE(writer, nullptr);
        while (writer->write()) {
        }
        writer->release();
        manager->destroy();
        const std::string text = text_of(storage);
        // The whole code must stand between the two keywords. Decoding and coding it anew, or
        // putting anything between the two tiles, would break the match.
        EXPECT_NE(text.find("stream\n" + std::string(jpeg.begin(), jpeg.end()) + "\nendstream"),
                  std::string::npos);
        checked_file(storage, "jpeg.pdf");
    }
}

TEST(RstWritePDFOracleTest, UncodedBytesInTilesAreWrittenAsTheyCome) {
    // A 16 x 16 grey page whose bytes come in two pieces that do not end on a row: the writer takes them as
    // code, not as rows.
    std::vector<uint8_t> pixels(256);
    // Each value from 0 to 255 occurs once, so a byte that is lost, repeated or moved shows up in
    // the comparison below.
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i);
    }
    ByteArrayInputStorage tileStorage(pixels.data(), static_cast<int32_t>(pixels.size()));
    ReportLog log;
    MemoryOutputStorage storage(8192);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
    const RstWritePDFOption option(0, 72, false, 75, 0, 0);
    // The first piece of 100 bytes ends 4 bytes into the seventh row of 16, and the second brings
    // the other 156. A writer that asked for whole rows could not take them in this form.
    RstWritePDF* writer = RstWritePDF::create(
        RstReadCodeTiles::create(&tileStorage, make_header(16, 16, 8, 1, RstColorType::gray()),
                                 {{0, 100}, {100, 156}}),
        manager, &option);
    ASSERT_NE(writer, nullptr);
    while (writer->write()) {
    }
    writer->release();
    manager->destroy();
    const std::string text = text_of(storage);
    // The strings are built from iterator ranges because the data starts with a zero byte; built
    // from a plain character pointer, the text would end there.
    EXPECT_NE(text.find("stream\n" + std::string(pixels.begin(), pixels.end()) + "\nendstream"),
              std::string::npos);
    checked_file(storage, "tiles.pdf");
}

TEST(RstWritePDFOracleTest, FailedImageDataLeavesTheDocumentUnfinished) {
    struct Case {
        const char* reason;
        int side;
    };
    // The limit below leaves room for 100 more bytes. The larger page has 65536 bytes of samples
    // and meets the limit while lines are still being written; the smaller has 4096, which wait in
    // the writer's buffer until the end.
    const Case cases[] = {
        {"the storage refuses bytes while lines are written", 256},
        {"the storage refuses the writer's last buffer when it goes", 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ReportLog log;
        pipelinetest::RecordingOutput storage;
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
        const RstHeader h = make_header(c.side, c.side, 8, 1, RstColorType::gray());
        RstWritePDF* writer = RstWritePDF::create(
            raw_reader(h, std::vector<uint8_t>(static_cast<size_t>(c.side * c.side), 1)), manager, nullptr);
        ASSERT_NE(writer, nullptr);
        // Set only after create, which may already have written to the storage: measured from the
        // current position, the limit falls within the image data and not within the page's
        // objects.
        storage.limit = storage.tell() + 100; // the image data runs out of room
        // The returned status is not compared, since the failure surfaces inside the loop in one
        // case and only at release in the other. The log is searched for it at the end instead.
        raised_status([&] {
            while (writer->write()) {
            }
        });
        // The release comes before the question to the manager because it sends out the last
        // buffer; in the smaller case the image is not known to be abandoned until then.
        writer->release();
        EXPECT_TRUE(manager->image_abandoned());
        // Taken between release and destroy, so that the comparison covers just what destroy adds,
        // which has to be nothing. Closing a complete document would write the cross-reference
        // table and trailer here.
        const int32_t size = storage.tell();
        manager->destroy();
        EXPECT_EQ(storage.tell(), size) << "no trailer after an abandoned image";
        EXPECT_TRUE(std::any_of(log.all().begin(), log.all().end(), [](const pipelinetest::Report& r) {
            return r.status == -11;
        })) << "the short write was reported";
    }
}

// A segmentation stand-in: the whole page as one unmasked image, with a red square over it.
class PageAsImageCommand : public RstMRCCommand {
public:
    // The page reader passes into the canvas as the source of its first object, so its size is
    // read before that. The red square is pushed second and therefore lies on top, at columns and
    // rows 4 to 11. The count and the resolution are kept for the tests to inspect.
    RstMRCCanvas* make(RstRead* page, double resolution) override {
        ++calls;
        seenResolution = resolution;
        RstHeader h(page);
        Canvas* canvas = Canvas::create(h.width, h.height, rgb_color(255, 255, 255));
        canvas->objects.push_back(Canvas::UnmaskedImage::create(page, {0, h.width - 1, 0, h.height - 1}));
        canvas->objects.push_back(Canvas::MaskedColor::create(
            rgb_color(255, 0, 0),
            raw_reader(make_header(8, 8, 1, 1, RstColorType::gray_reverse()), mask_bits(8, 8, 0, 7, 0, 7)),
            {4, 11, 4, 11}));
        return canvas;
    }
    int calls = 0;
    double seenResolution = 0;
};

TEST(RstWritePDFOracleTest, MrcWriterSegmentsItsInputPage) {
    ReportLog log;
    MemoryOutputStorage storage(16384);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            pixels.push_back(x < 32 ? 60 : 220);
        }
    }
    // The command belongs to the test, not to the writer: it lives on the stack, and its counters
    // are read after the call.
    PageAsImageCommand command;
    RstWritePDFMRCOption option(72, false, 90);
    option.jpeg.reduction = 1;
    option.jpeg.quality = 95;
    RstRoot* node = RstWritePDF::create_mrc(
        raw_reader(make_header(64, 48, 8, 1, RstColorType::gray()), pixels), manager, &command, &option);
    // create_mrc returns the common base type, and the cast shows which writer was chosen. A null
    // result stays null through the cast, so the assertion covers both outcomes.
    auto* writer = dynamic_cast<RstWritePDFMRC*>(node);
    ASSERT_NE(writer, nullptr);
    // Checked before the first write: segmentation takes place while the writer is created, and
    // the resolution handed to it is the one in the option.
    EXPECT_EQ(command.calls, 1);
    EXPECT_EQ(command.seenResolution, 72.0);
    while (writer->write()) {
    }
    writer->release();
    manager->destroy();
    const std::string text = text_of(storage);
    // The turn is an entry in the page object; the reader applies it when showing the page. That
    // is why 64 x 48 pixels come out as 48 x 64 below.
    EXPECT_NE(text.find("/Rotate 90\n"), std::string::npos);
    EXPECT_EQ(text.find("/Thumb"), std::string::npos);
    const Raster page = render(checked_file(storage, "segmented.pdf"), 72);
    ASSERT_EQ(page.width, 48) << "turned by 90 degrees";
    ASSERT_EQ(page.height, 64);
    // Turned clockwise: the page's left half is now at the top, its top-left red square at the top right.
    expect_near(page.box(20, 20), {60, 60, 60}, 8, "left half of the page");
    expect_near(page.box(20, 50), {220, 220, 220}, 8, "right half of the page");
    // Turned clockwise, pixel (x, y) of the 48 high page moves to (47 - y, x). The square at 4 to
    // 11 both ways thus lands at columns 36 to 43 and rows 4 to 11, with (40, 8) in its middle.
    expect_near(page.box(40, 8), {255, 0, 0}, 8, "red square");
}

TEST(RstWritePDFOracleTest, MrcWriterRefusesBeforeSegmenting) {
    struct Case {
        const char* reason;
        RstHeader header;
        unsigned rotation;
    };
    const Case cases[] = {
        {"a rotation of 45 degrees", make_header(64, 48, 8, 1, RstColorType::gray()), 45},
        {"a bilevel page", make_header(64, 48, 1, 1, RstColorType::gray()), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ReportLog log;
        MemoryOutputStorage storage(1024);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
        PageAsImageCommand command;
        RstWritePDFMRCOption option(72, false, c.rotation);
        // Declared before the source that reports to it, so that it still exists when the source
        // is destroyed and says so.
        pipelinetest::SourceCounts counts;
        auto* source = new pipelinetest::ScriptedSource(counts, c.header.height, c.header.raw_line_bytes());
        // The scripted source only supplies lines; this wrapper gives them the size and colour
        // type of the case, which is what the writer judges.
        RstRead* input = RstReinterpret::create(source, c.header);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(raised_status([&] { RstWritePDFMRC::create(input, manager, &command, &option); }), -2);
        // A count of 0 shows that the rotation and the kind of page are examined before the
        // command runs, so a refused page costs no segmentation.
        EXPECT_EQ(command.calls, 0);
        // The refused page is the writer's to free: the caller let go of it at the call.
        EXPECT_TRUE(counts.destroyed);
        manager->destroy();
    }
}

// A page one pixel wide or high, narrower or lower than the reduction, is segmented and written like any
// other: its reduced image keeps a pixel a side and is drawn over the whole page box.
TEST(RstWritePDFOracleTest, MrcWriterWritesPagesNarrowerThanTheReduction) {
    struct Row {
        int width, height;
        std::tuple<int, int, std::string, int, std::string, std::string> image;
    };
    // With the reduction of 2 a side is halved and rounded down, but not below 1: 40 gives 20, 3
    // gives 1, and 1 would give 0 and is held at 1.
    const Row rows[] = {
        {1, 40, {1, 20, "gray", 8, "jpeg", "image"}},
        {40, 1, {20, 1, "gray", 8, "jpeg", "image"}},
        {3, 1, {1, 1, "gray", 8, "jpeg", "image"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        ReportLog log;
        MemoryOutputStorage storage(16384);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
        // The page alone as an unmasked image, without the test command's square.
        class WholePage : public RstMRCCommand {
        public:
            // Keeps the page as the sole object, so that one image is listed and the samples below
            // depend on nothing else. The command is made anew for each row, and its count starts
            // from 0 again.
            RstMRCCanvas* make(RstRead* page, double) override {
                ++calls;
                RstHeader h(page);
                Canvas* canvas = Canvas::create(h.width, h.height, rgb_color(255, 255, 255));
                canvas->objects.push_back(
                    Canvas::UnmaskedImage::create(page, {0, h.width - 1, 0, h.height - 1}));
                return canvas;
            }
            int calls = 0;
        } command;
        // At 10 dpi a pixel is 7.2 points wide, so even a page of one pixel has a page box of some
        // size. Rendering at 10 dpi brings back one output pixel for one page pixel.
        RstWritePDFMRCOption option(10, false, 0);
        // The expected image sizes are worked out for this default; if it changes, the test stops
        // here and does not report sizes that look unrelated.
        ASSERT_EQ(option.jpeg.reduction, 2);
        const std::vector<uint8_t> pixels(static_cast<size_t>(row.width) * row.height, 60);
        RstRoot* node = RstWritePDF::create_mrc(
            raw_reader(make_header(row.width, row.height, 8, 1, RstColorType::gray()), pixels), manager,
            &command, &option);
        auto* writer = dynamic_cast<RstWritePDFMRC*>(node);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(command.calls, 1);
        while (writer->write()) {
        }
        writer->release();
        manager->destroy();
        const std::string path = checked_file(storage, "narrow.pdf");
        const auto images = image_list(path);
        // Asserted, not merely expected, because the next line reads the first element, and an
        // empty list has none.
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(*images.begin(), row.image);
        const Raster page = render(path, 10);
        ASSERT_EQ(page.width, row.width) << "the page box is the page";
        ASSERT_EQ(page.height, row.height);
        ASSERT_EQ(page.rgb.size(), static_cast<size_t>(row.width) * row.height * 3);
        // The samples are checked singly because a gap would be one pixel wide. For the 3 x 1
        // page, a 1 x 1 image drawn at twice its size would cover two columns and leave the third
        // white, 255 instead of 60.
        for (size_t i = 0; i < page.rgb.size(); ++i) {
            EXPECT_NEAR(page.rgb[i], 60, 8) << "sample " << i << ": the image covers the whole page";
        }
    }
}

// Drives the manager without a page writer, in the order such a writer has to follow: geometry,
// page object, thumbnail, page contents, then the image between begin and end.
TEST(RstWritePDFOracleTest, ManagerWritesACodedThumbnailBeforeThePage) {
    ReportLog log;
    MemoryOutputStorage storage(16384);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
    const std::vector<uint8_t> thumb = cjpeg_bytes(21, 16, 1, std::vector<uint8_t>(21 * 16, 100));
    RstRead* thumbnail =
        code_reader(make_header(21, 16, 8, 1, RstColorType::gray(), RstHeader::CODING_JPEG), thumb);
    const RstHeader h = make_header(84, 64, 8, 1, RstColorType::gray());
    RstWritePDFPageOption option(72, true, 0);
    manager->set_page_geometry(option);
    // The page object names the thumbnail by number before the thumbnail itself is written, which
    // is why the reader is passed here and again to add_thumbnail. The next call must therefore be
    // the one that writes it, or object 8 would be something else.
    manager->write_page_object(h, thumbnail, 72, 0);
    manager->add_thumbnail(thumbnail);
    manager->write_page_contents(h);
    manager->begin_image(h);
    const std::vector<uint8_t> pixels(84 * 64, 100);
    // Between begin_image and end_image the samples go straight to the storage, past the manager:
    // 84 x 64 = 5376 bytes of uncoded grey.
    storage.write(pixels.data(), static_cast<int32_t>(pixels.size()));
    manager->end_image();
    EXPECT_EQ(manager->last_number, 11) << "thumbnail 8 and 9, image 10 and 11";
    manager->destroy();
    const std::string text = text_of(storage);
    EXPECT_NE(text.find("/Thumb 8 0 R\n>>"), std::string::npos);
    EXPECT_NE(
        text.find("8 0 obj\n<<\n/Width 21 /Height 16 /BitsPerComponent 8 /Length 9 0 R\n/Filter /DCTDecode\n"
                  "/ColorSpace /DeviceGray\n>>\nstream\n"),
        std::string::npos)
        << "a thumbnail has no /Type line";
    EXPECT_NE(text.find("/XObject <</Imb 10 0 R"), std::string::npos);
    EXPECT_NE(text.find("/PageMode /UseThumbs\n"), std::string::npos);
    // The table counts entry 0 as well, so a last object number of 11 gives 12 entries.
    EXPECT_NE(text.find("xref\n0 12\n"), std::string::npos);
    checked_file(storage, "thumb.pdf");
}

// Raw objects of a canvas are reduced by the option's reduction and coded so that readers show them as
// they went in: colour converted for a DCT image, grey bilevel (0 black) reversed for the CCITT coder.
TEST(RstWritePDFOracleTest, RawCanvasObjectsAreReducedAndKeepTheirColours) {
    struct Row {
        const char* what;
        RstHeader header;
        std::vector<uint8_t> pixels;
        std::tuple<int, int, std::string, int, std::string, std::string> image;
        std::vector<int> leftRgb;  // rendered colour in the left quarter
        std::vector<int> rightRgb; // and in the right quarter
    };
    // A bilevel row of 64 pixels is 8 bytes. It starts out as 0, black, and the loop sets bytes 4
    // to 7 of each row, which are pixels 32 to 63.
    std::vector<uint8_t> halfBlack(64 / 8 * 32, 0x00);
    for (size_t row = 0; row < 32; ++row) {
        for (size_t byte = 4; byte < 8; ++byte)
            halfBlack[row * 8 + byte] = 0xFF; // right half 1 = white
    }
    const Row rows[] = {
        {"pure red RGB",
         make_header(64, 32, 8, 3, RstColorType::rgb()),
         filled(64 * 32, {255, 0, 0}),
         {32, 16, "rgb", 8, "jpeg", "image"},
         {255, 0, 0},
         {255, 0, 0}},
        {"grey bilevel, 0 black",
         make_header(64, 32, 1, 1, RstColorType::gray()),
         halfBlack,
         {32, 16, "gray", 1, "ccitt", "image"},
         {0, 0, 0},
         {255, 255, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ReportLog log;
        MemoryOutputStorage storage(65536);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
        RstWritePDFMRCOption option(64, false, 0);
        ASSERT_EQ(option.jpeg.reduction, 2);
        Canvas* canvas = Canvas::create(64, 32, rgb_color(255, 255, 255));
        canvas->objects.push_back(
            Canvas::UnmaskedImage::create(raw_reader(row.header, row.pixels), {0, 63, 0, 31}));
        write_mrc_page(manager, canvas, option);
        manager->destroy();
        const std::string path = checked_file(storage, "raw.pdf");
        const auto images = image_list(path);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(*images.begin(), row.image);
        const Raster page = render(path, 64);
        ASSERT_EQ(page.width, 64);
        // The reduced image of 32 x 16 is drawn over the full 64 x 32 page, so the sample points
        // are still canvas coordinates, both far from the colour edge at x = 32.
        expect_near(page.box(8, 16), row.leftRgb, 12, "left, ghostscript");
        expect_near(page.box(55, 16), row.rightRgb, 12, "right, ghostscript");
        const std::string ppm = temp_path("mupdf.ppm");
        // A second renderer looks at the same page, since the meaning of a CCITT image's bits
        // depends on how a reader combines its filter entries with the colour space. At 64 dpi one
        // output pixel is again one page pixel.
        ASSERT_EQ(run_tool("mutool draw -q -r 64 -o " + ppm + " " + path + " 1").status, 0);
        const std::string bytes = read_file(ppm);
        // mutool writes "P6\n64 32\n255\n" before the pixels.
        const size_t header = bytes.find("255\n") + 4;
        ASSERT_GE(bytes.size(), header + 64 * 32 * 3);
        // Row 16 and column 8 at 3 bytes a pixel: (16 * 64 + 8) * 3 = 3096 bytes after the header.
        const size_t left = header + (16 * 64 + 8) * 3;
        const size_t right = header + (16 * 64 + 55) * 3;
        for (size_t c = 0; c < 3; ++c) {
            // The cast matters where char is signed: a white sample of 255 would otherwise be
            // compared as -1.
            EXPECT_NEAR(static_cast<uint8_t>(bytes[left + c]), row.leftRgb[c], 12)
                << "left, mupdf channel " << c;
            EXPECT_NEAR(static_cast<uint8_t>(bytes[right + c]), row.rightRgb[c], 12)
                << "right, mupdf channel " << c;
        }
    }
}

// An object smaller than the reduction keeps one pixel in each direction instead of vanishing.
TEST(RstWritePDFOracleTest, ObjectsSmallerThanTheReductionKeepOnePixel) {
    ReportLog log;
    MemoryOutputStorage storage(65536);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
    RstWritePDFMRCOption option(100, false, 0);
    // Both objects below have sides of 2 and 3 pixels, which a plain division by 4 would turn into
    // 0.
    option.jpeg.reduction = 4;
    Canvas* canvas = Canvas::create(40, 40, rgb_color(255, 255, 255));
    canvas->objects.push_back(Canvas::UnmaskedImage::create(
        raw_reader(make_header(2, 3, 8, 1, RstColorType::gray()), std::vector<uint8_t>(6, 40)),
        {10, 11, 10, 12}));
    // A row of 3 bilevel pixels takes a whole byte, with the pixels in its top bits: 0xE0 is
    // 11100000, so the three are set in both rows.
    canvas->objects.push_back(Canvas::UnmaskedImage::create(
        raw_reader(make_header(3, 2, 1, 1, RstColorType::gray_reverse()), std::vector<uint8_t>(2, 0xE0)),
        {20, 22, 20, 21}));
    write_mrc_page(manager, canvas, option);
    manager->destroy();
    const auto images = image_list(checked_file(storage, "small.pdf"));
    // Without a mask role the bilevel object is listed as a grey image and not as a stencil,
    // though it is CCITT coded like one.
    const decltype(images) expected = {{1, 1, "gray", 8, "jpeg", "image"},
                                       {1, 1, "gray", 1, "ccitt", "image"}};
    EXPECT_EQ(images, expected);
}

// The thumbnail's long side is 105 pixels; the short side keeps the aspect ratio but at least 1 pixel.
TEST(RstWritePDFOracleTest, ThumbnailSizes) {
    struct Row {
        int width, height;
        unsigned rotation;
        int thumbWidth, thumbHeight;
    };
    // The short side is scaled with the long one: 1700 * 105 / 2200 is 81.1, giving 81, and 100 *
    // 105 / 21000 is 0.5, giving 1. A quarter turn swaps the two sides of the result.
    const Row rows[] = {
        {2200, 1700, 0, 105, 81},  // reduced by 16, then interpolated
        {1700, 2200, 0, 81, 105},  // reduced by 20
        {1700, 2200, 90, 105, 81}, // turned with the page
        {21000, 100, 0, 105, 1},   // wider than 105:1
        {100, 21000, 0, 1, 105},   // taller than 105:1
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        ReportLog log;
        // The largest pages here have 2200 x 1700 pixels of 3 bytes, over 11 million bytes, which
        // is where the doubling copy in filled pays off.
        RstRead* page = raw_reader(make_header(row.width, row.height, 8, 3, RstColorType::rgb()),
                                   filled(static_cast<size_t>(row.width) * row.height, {10, 200, 30}));
        RstRoot* thumb = RstWritePDF::make_thumbnail(page, row.rotation);
        ASSERT_NE(thumb, nullptr);
        const RstHeader h(thumb);
        EXPECT_EQ(h.width, row.thumbWidth);
        EXPECT_EQ(h.height, row.thumbHeight);
        // The thumbnail is already JPEG code when it is returned, so its header gives the size of
        // the coded picture and the manager can write it without coding.
        EXPECT_EQ(h.coding, RstHeader::CODING_JPEG);
        thumb->release();
    }
}

// Information strings are UTF-16 text: a code unit whose high byte is CR or LF must not be taken for a
// line end by a reader (which turns an unescaped CR into LF).
TEST(RstWritePDFOracleTest, InformationStringsReadBackUnchanged) {
    ReportLog log;
    MemoryOutputStorage storage(65536);
    RstPDFDocumentInfo info;
    // Written as UTF-16 with the high byte first, U+0D0A is the byte pair 0D 0A. Read as one line
    // end it would shrink to a single 0A, and each code unit after it would be put together from
    // the wrong halves. Parentheses and the backslash are special in PDF strings for reasons of
    // their own.
    info.title = "\u0D0A\u0A0D(x)\\ \u0D0D"; // U+0D0A, U+0A0D, parentheses, backslash, U+0D0D
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
    Canvas* canvas = Canvas::create(64, 32, rgb_color(255, 255, 255));
    canvas->objects.push_back(Canvas::UnmaskedImage::create(
        raw_reader(make_header(64, 32, 8, 1, RstColorType::gray()), std::vector<uint8_t>(64 * 32, 128)),
        {0, 63, 0, 31}));
    write_mrc_page(manager, canvas, RstWritePDFMRCOption(64, false, 0));
    manager->destroy();
    const std::string path = checked_file(storage, "info.pdf");
    // UTF-8 output allows a direct comparison with the title, and none of the title's characters
    // contains a line feed byte in UTF-8, so the value still ends at the first line end.
    const std::string out = run_tool("pdfinfo -enc UTF-8 " + path).output;
    // pdfinfo pads the key to a column: the value is what follows the blanks after "Title:".
    const size_t key = out.find("Title:");
    ASSERT_NE(key, std::string::npos) << out;
    // The 6 is the length of "Title:". Skipping blanks would also swallow any at the start of the
    // title, so the title used here has its blank further in.
    const size_t value = out.find_first_not_of(' ', key + 6);
    EXPECT_EQ(out.substr(value, out.find('\n', value) - value), info.title) << out;
}

} // namespace
