/*
 * Runs whole pages through the VKMMRC entry points and checks the planes that come out: a JPEG
 * background first, then a chain of layers with one colour each. Service opens a context from a
 * configuration text, InputImage wraps a pixel buffer as the input, and PageRun processes a Drawn
 * page and offers its layers. Clean-up relies on scope: the images must be freed before the
 * Service ends, because its destructor fails the test on any residue. The message lists and the
 * byte budget are globals shared by the tests, so each run has to start by resetting what it
 * reads.
 */
#include "compactpdf/src/VKMMRC.h"
#include "compactpdf/src/JPEGC.h"

#include "tests/compactpdf/src/NLayPage.h"
#include "tests/compactpdf/src/NLayTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

using nlaytest::Page;

namespace {

// The callbacks get nothing but the text, so the messages are collected in globals. Service
// empties both lists before it starts the library.
std::vector<std::string> g_errors;
std::vector<std::string> g_infos;
void Errors(const char* t) {
    g_errors.emplace_back(t);
}
void Infos(const char* t) {
    g_infos.emplace_back(t);
}
bool ErrorsContain(const std::string& part) {
    for (const std::string& t : g_errors)
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

// Pool allocator with a byte budget, to run out of memory at a chosen point.
size_t g_bytesLeft = SIZE_MAX;
// A refused request leaves the budget as it was, so a smaller one may still succeed later.
// Released bytes are not credited, which makes the amount used the total handed out over a run.
void* LimitedMalloc(size_t n) {
    if (n > g_bytesLeft)
        return nullptr;
    g_bytesLeft -= n;
    return std::malloc(n);
}
void* LimitedCalloc(size_t n, size_t s) {
    if (n * s > g_bytesLeft)
        return nullptr;
    g_bytesLeft -= n * s;
    return std::calloc(n, s);
}
// Charges the whole new size and not just the growth: taking a block from 100 to 150 bytes costs
// 150. On refusal the old block stays valid.
void* LimitedRealloc(void* p, size_t n) {
    if (n > g_bytesLeft)
        return nullptr;
    g_bytesLeft -= n;
    return std::realloc(p, n);
}

// Read in binary mode so that the text reaches the configuration reader byte for byte. A file that
// cannot be opened gives an empty string.
std::string DefaultConfig() {
    std::ifstream in(std::string(NLAY_RESOURCE_DIR) + "/nlay300.cfg", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the text inside the element nested directly in the named one. For BgdScl and 2, a text
// <BgdScl><X>3</X> becomes <BgdScl><X>2</X>: begin lies after the inner tag's closing bracket and
// end at the next opening one. The name must occur without attributes, and just its first
// occurrence is changed.
std::string WithParameter(std::string text, const std::string& name, const std::string& value) {
    const std::string open = "<" + name + "><";
    const size_t at = text.find(open);
    const size_t begin = text.find('>', at + open.size()) + 1;
    const size_t end = text.find('<', begin);
    return text.replace(begin, end - begin, value);
}

// Owns a library context for one scope. Declare it before the images made from its context, so
// that they are gone when the destructor ends the service.
struct Service {
    SState* ctx = nullptr;
    explicit Service(const std::string& config = DefaultConfig(), bool limited = false, int debugLevel = 0) {
        g_errors.clear();
        g_infos.clear();
        FILE* f = nlaytest::TextFile(config);
        // The limited variant hands in the metered allocators for both groups; otherwise null
        // pointers leave the allocation functions to the library.
        const int r = limited ? VKMMRC_ServiceInit(LimitedMalloc, LimitedCalloc, LimitedRealloc, nullptr,
                                                   LimitedMalloc, LimitedCalloc, LimitedRealloc, nullptr,
                                                   Errors, Infos, debugLevel, f, &ctx)
                              : VKMMRC_ServiceInit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, Errors, Infos, debugLevel, f, &ctx);
        std::fclose(f);
        // The ASSERT macros return from the function and cannot be used in a constructor, so a
        // failed start is recorded and the test goes on.
        EXPECT_EQ(r, 1);
    }
    ~Service() {
        g_errors.clear(); // residues of failed runs are their normal clean-up
        // Ending the service reports blocks that are still allocated, so an image or run buffer
        // left behind shows up as a residue message in the list emptied just before.
        VKMMRC_ServiceEnd(&ctx);
        EXPECT_FALSE(ErrorsContain("residue")) << "allocations of a run outlived it";
    }
};

// The input image as the segmentation command builds it, over the caller's buffer.
VKMImage* InputImage(SState* ctx, std::vector<unsigned char>& pixels, int width, int height, int samples,
                     int photometry = -1) {
    VKMImage* image = nullptr;
    EXPECT_EQ(VKMMRC_CreateImage(ctx, "RST", width, height, 300.0, 300.0, &image), 1);
    // Bytes of a row, rounded up from bits: 200 pixels of 3 samples give (4800 + 7) / 8 = 600. At
    // 8 bits a sample the rounding changes nothing.
    const int lineBytes = (width * samples * 8 + 7) / 8;
    // White as luminance 255 with neutral chroma 128. A grey image uses the first entry alone, so
    // the others are 0.
    const int values3[3] = {255, 128, 128};
    const int values1[3] = {255, 0, 0};
    const int* v = samples == 3 ? values3 : values1;
    // A negative argument picks the photometry that fits the sample count, 23 for three samples
    // and 22 for one. Tests pass a value of their own to provoke the header check.
    if (photometry < 0)
        photometry = samples == 3 ? 23 : 22;
    // The plane points into the caller's vector, which must therefore outlive the image and not be
    // resized. Raw pixels go in with interleave 1 and compression 0. The array v is given twice,
    // as the first and the second values of the plane.
    EXPECT_EQ(VKMMRC_AddPlane(ctx, image, 1, 0, 0, width, height, v, nullptr, photometry, v, nullptr,
                              photometry, pixels.data(), height * lineBytes, samples, 0, 0, 8, lineBytes,
                              width, height, 1, 0, photometry),
              1);
    return image;
}

// Detaching the buffer has to come first, or freeing the image would hand the pool memory it did
// not allocate. This covers the first plane, and the inputs built here have no other. The
// reference lets the caller see its pointer become null.
void FreeInput(SState* ctx, VKMImage*& image) {
    image->planes->data = nullptr; // the caller's buffer
    EXPECT_EQ(VKMMRC_FreeImage(ctx, &image, 1), 1);
    EXPECT_EQ(image, nullptr);
}

TEST(VKMMRCTest, ColourPageGivesBackgroundAndColourLayers) {
    Service service;
    Page page;
    VKMImage* input = InputImage(service.ctx, page.pixels, page.width, page.height, 3);
    VKMImage* output = nullptr;
    ASSERT_EQ(VKMMRC_Process(service.ctx, 0, 2, input, &output), 1);
    ASSERT_NE(output, nullptr);
    EXPECT_STREQ(output->name, "RST");
    EXPECT_EQ(output->width, page.width);
    EXPECT_DOUBLE_EQ(output->xResolution, 300.0);

    // The background is the first plane. Its box spans the page, while format describes the coded
    // raster, which is smaller by the factor BgdScl.
    const VKMPlane* bg = output->planes;
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->kind, 1);
    EXPECT_EQ(bg->left, 0);
    EXPECT_EQ(bg->width, page.width);
    EXPECT_EQ(bg->format->compression, 1);
    EXPECT_EQ(bg->format->interleave, 3);
    EXPECT_EQ(bg->format->samples, 3);
    EXPECT_EQ(bg->format->photometry, 23);
    EXPECT_EQ(bg->format->width, page.width / service.ctx->params.BgdScl);
    ASSERT_GT(bg->length, 4);
    // A JPEG stream opens with FF D8 and closes with FF D9, so these bytes show that length
    // matches the end of the coded data.
    EXPECT_EQ(bg->data[0], 0xFF);
    EXPECT_EQ(bg->data[1], 0xD8);
    EXPECT_EQ(bg->data[bg->length - 1], 0xD9);

    bool sawRed = false, sawBlue = false;
    int layers = 0;
    int lastWeightOrder = 0;
    for (const VKMPlane* p = bg->next; p != nullptr; p = p->next, ++layers) {
        SCOPED_TRACE("layer " + std::to_string(layers));
        EXPECT_EQ(p->kind, 3);
        EXPECT_EQ(p->left % 8, 0);
        EXPECT_EQ(p->top % 8, 0);
        EXPECT_EQ(p->format->compression, 3);
        EXPECT_EQ(p->format->interleave, 3);
        EXPECT_EQ(p->format->photometry, 118);
        EXPECT_EQ(p->format->width, p->width);
        EXPECT_GT(p->length, 0);
        EXPECT_EQ(p->secondValues[0], 255);
        EXPECT_EQ(p->secondPhotometry, 23);
        // With photometry 111 the three values are red, green and blue, so a strong first value
        // with two weak ones marks the red layer.
        if (p->photometry == 111 && p->values[0] > 140 && p->values[1] < 90 && p->values[2] < 90) {
            sawRed = true;
            // The layer box covers the red strokes and not the blue ones.
            EXPECT_LE(p->left, 40);
            EXPECT_LE(p->top, 40);
            // The right edge must reach 40 + 140 + 17 = 197, the end of the red strokes.
            EXPECT_GE(p->left + p->width, 40 + 5 * 28 + 17);
            EXPECT_LT(p->top + p->height, 120);
        }
        if (p->photometry == 111 && p->values[2] > 130 && p->values[0] < 90) {
            sawBlue = true;
            // Box tops are multiples of 8, so the blue layer may begin one step above 120, the
            // line the red layer has to stay over.
            EXPECT_GE(p->top, 112);
        }
        (void)lastWeightOrder;
    }
    EXPECT_TRUE(sawRed);
    EXPECT_TRUE(sawBlue);
    // The count includes the background, which the loop skipped by starting at bg->next.
    EXPECT_EQ(output->count, layers + 1);

    EXPECT_EQ(VKMMRC_FreeImage(service.ctx, &output, 1), 1);
    FreeInput(service.ctx, input);
    EXPECT_EQ(service.ctx->live, 1 + 2); // the context and the two parameter arrays
}

// Both sample counts run in one service, so the second page also shows that a context can be used
// again after a run.
TEST(VKMMRCTest, BlankPageGivesBackgroundOnly) {
    Service service;
    for (int samples : {1, 3}) {
        SCOPED_TRACE(samples);
        const int w = 64, h = 40;
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * samples, 200);
        // Filling with 200 would give the chroma samples a strong tint. Setting them to 128 leaves
        // a plain neutral page.
        if (samples == 3)
            for (size_t i = 0; i < pixels.size(); i += 3)
                pixels[i + 1] = pixels[i + 2] = 128;
        VKMImage* input = InputImage(service.ctx, pixels, w, h, samples);
        VKMImage* output = nullptr;
        ASSERT_EQ(VKMMRC_Process(service.ctx, 0, 2, input, &output), 1);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->count, 1);
        EXPECT_EQ(output->planes->next, nullptr);
        EXPECT_EQ(output->planes->format->samples, samples);
        EXPECT_EQ(output->planes->format->photometry, samples == 3 ? 23 : 22);
        VKMMRC_FreeImage(service.ctx, &output, 1);
        FreeInput(service.ctx, input);
    }
}

TEST(VKMMRCTest, SmallestPageIsProcessed) {
    // A background scale of 2 still leaves one pixel of a 2 x 2 page.
    Service service(WithParameter(DefaultConfig(), "BgdScl", "2"));
    // A 2 x 2 checkerboard of dark and light pixels, each with neutral chroma.
    std::vector<unsigned char> pixels = {10, 128, 128, 250, 128, 128, 250, 128, 128, 10, 128, 128};
    VKMImage* input = InputImage(service.ctx, pixels, 2, 2, 3);
    VKMImage* output = nullptr;
    ASSERT_EQ(VKMMRC_Process(service.ctx, 0, 2, input, &output), 1);
    EXPECT_EQ(output->planes->format->width, 1);
    VKMMRC_FreeImage(service.ctx, &output, 1);
    FreeInput(service.ctx, input);
}

// Each row breaks one property of the header. The last three concern the pairing of layout and
// coding: raw data needs interleave 1 with compression 0, while JPEG data goes in with interleave
// 3 and compression 1.
TEST(VKMMRCTest, UnsuitableInputFailsWithTheHeaderMessage) {
    struct Row {
        const char* why;
        int samples;
        int bits;
        int photometry;
        int interleave;
        int compression;
        const char* message;
    } rows[] = {
        {"grey input with colour photometry", 1, 8, 23, 1, 0, "  CheckHeader: bad photometry:23\n"},
        {"colour input with grey photometry", 3, 8, 22, 1, 0, "  CheckHeader: bad photometry:22\n"},
        {"16-bit grey", 1, 16, 22, 1, 0, "  CheckHeader: bits:16 not 8\n"},
        {"two samples", 2, 8, 23, 1, 0, "  CheckHeader: number of colors:2 not valid\n"},
        {"raw data marked as coded", 3, 8, 23, 3, 0, "  CheckHeader: bad interleave:3\n"},
        {"JPEG data not marked as coded", 3, 8, 23, 1, 1, "  CheckHeader: bad interleave:1\n"},
        {"unknown compression", 3, 8, 23, 3, 4, "  CheckHeader: bad compession:4\n"},
    };
    Service service;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        g_errors.clear();
        const int w = 16, h = 16;
        // Sized for the widest case, three samples of two bytes, so 16 x 16 x 6 = 1536 bytes. The
        // buffer is then long enough for each row of the table, and the header is what gets
        // refused.
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3 * 2, 128);
        VKMImage* input = nullptr;
        VKMMRC_CreateImage(service.ctx, "RST", w, h, 300, 300, &input);
        const int v[3] = {255, 128, 128};
        VKMMRC_AddPlane(service.ctx, input, 1, 0, 0, w, h, v, nullptr, r.photometry, v, nullptr, r.photometry,
                        pixels.data(), static_cast<int>(pixels.size()), r.samples, 0, 0, r.bits,
                        w * r.samples * 2, w, h, r.interleave, r.compression, r.photometry);
        // Taken once the input exists, so an equal count after the run means that the failed run
        // released its own blocks.
        const int live = service.ctx->live;
        // Starts as an arbitrary non-null address that is not followed. Finding null afterwards
        // proves that a failing run sets the output itself.
        VKMImage* output = reinterpret_cast<VKMImage*>(&g_errors);
        EXPECT_EQ(VKMMRC_Process(service.ctx, 0, 2, input, &output), 0);
        EXPECT_EQ(output, nullptr);
        EXPECT_TRUE(ErrorsContain(r.message));
        EXPECT_TRUE(ErrorsContain("  ERROR File:.\\src\\MltP.cpp Line:"));
        EXPECT_EQ(service.ctx->live, live);
        FreeInput(service.ctx, input);
    }
}

TEST(VKMMRCTest, YccPhotometryIsTakenAsSycc) {
    Service service;
    Page page;
    VKMImage* input = InputImage(service.ctx, page.pixels, page.width, page.height, 3, 15);
    VKMImage* output = nullptr;
    ASSERT_EQ(VKMMRC_Process(service.ctx, 0, 2, input, &output), 1);
    // The conversion is written back into the caller's image: photometry 15 went in and 23 is
    // found after the run.
    EXPECT_EQ(input->planes->format->photometry, 23);
    bool noted = false;
    for (const std::string& t : g_infos)
        noted = noted || t == "  CheckHeader: assuming YCC is actually sYCC\n";
    EXPECT_TRUE(noted);
    VKMMRC_FreeImage(service.ctx, &output, 1);
    FreeInput(service.ctx, input);
}

TEST(VKMMRCTest, ShortPageBufferIsRefused) {
    Service service;
    std::vector<unsigned char> pixels(100, 200);
    VKMImage* input = InputImage(service.ctx, pixels, 64, 64, 3);
    // InputImage declared 64 x 192 = 12288 bytes. The true size is set here, so the run must
    // refuse the page before it reads beyond the vector.
    input->planes->length = 100; // far less than 64 rows of 192 bytes
    VKMImage* output = nullptr;
    EXPECT_EQ(VKMMRC_Process(service.ctx, 0, 2, input, &output), 0);
    EXPECT_TRUE(ErrorsContain("too short"));
    FreeInput(service.ctx, input);
}

TEST(VKMMRCTest, BadParametersFailTheRun) {
    struct Row {
        const char* why;
        const char* name;
        const char* value;
    } rows[] = {
        {"JPEG quality 0 would divide by zero", "JPQuality", "0"},
        {"background scale 0 would divide by zero", "BgdScl", "0"},
        {"chroma subsampling the MCU coder cannot take", "BgdCss", "3"},
        {"MCU row larger than the background ring", "BgdScl", "9"},
        {"bin size beyond the page arithmetic", "ClusterBinSizeLg", "40"},
        {"contrast threshold that overflows the contrast test", "SegLumHiConThr", "2147483000"},
    };
    Page page;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // The configuration is read when the service starts, so each changed parameter needs a
        // service of its own. It is declared before the input and therefore ends after FreeInput.
        Service service(WithParameter(DefaultConfig(), r.name, r.value));
        VKMImage* input = InputImage(service.ctx, page.pixels, page.width, page.height, 3);
        VKMImage* output = nullptr;
        const int live = service.ctx->live;
        EXPECT_EQ(VKMMRC_Process(service.ctx, 0, 2, input, &output), 0);
        EXPECT_EQ(output, nullptr);
        EXPECT_TRUE(ErrorsContain(std::string("  MltP_Process: bad parameter ") + r.name));
        EXPECT_EQ(service.ctx->live, live);
        FreeInput(service.ctx, input);
    }
    // Arrays shorter than the 256 entries the stages index.
    std::string shortTable = DefaultConfig();
    // This tag carries an attribute, which WithParameter does not match, so the declared size is
    // edited in the text directly.
    const size_t at = shortTable.find("<T2BTECTab CfgSiz=\"256\"");
    shortTable.replace(at, std::string("<T2BTECTab CfgSiz=\"256\"").size(), "<T2BTECTab CfgSiz=\"16\"");
    Service service(shortTable);
    VKMImage* input = InputImage(service.ctx, page.pixels, page.width, page.height, 3);
    VKMImage* output = nullptr;
    EXPECT_EQ(VKMMRC_Process(service.ctx, 0, 2, input, &output), 0);
    EXPECT_TRUE(ErrorsContain("  MltP_Process: bad parameter T2BTECTab: 16"));
    FreeInput(service.ctx, input);
}

TEST(VKMMRCTest, RunningOutOfMemoryReturnsZeroAndFreesTheRun) {
    Page page;
    // First measure what a whole run allocates, then fail at fractions of it: in the
    // set-up, the pass, the clustering and the coding.
    size_t used = 0;
    // The negative entry is the measuring run and must stay first, because used is 0 until it has
    // finished. With 1,000,000 bytes used, the entry 0.3 would allow 300,000.
    for (double fraction : {-1.0, 0.001, 0.3, 0.6, 0.9, 0.999}) {
        SCOPED_TRACE(fraction);
        // Lifted before the service starts, so that the set-up and the input image are not cut
        // short by the limit of the previous round.
        g_bytesLeft = SIZE_MAX;
        Service service(DefaultConfig(), true);
        VKMImage* input = InputImage(service.ctx, page.pixels, page.width, page.height, 3);
        const int live = service.ctx->live;
        // From here on the limit applies to VKMMRC_Process alone. Each fraction is below 1, so a
        // run that needs the measured total must be refused somewhere.
        g_bytesLeft = fraction < 0 ? SIZE_MAX : static_cast<size_t>(static_cast<double>(used) * fraction);
        const size_t before = g_bytesLeft;
        VKMImage* output = nullptr;
        const int r = VKMMRC_Process(service.ctx, 0, 2, input, &output);
        if (fraction < 0) {
            ASSERT_EQ(r, 1);
            // The budget just falls, so the difference is the sum of the requests granted during
            // the run, including blocks already released again.
            used = before - g_bytesLeft;
            VKMMRC_FreeImage(service.ctx, &output, 1);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(output, nullptr);
            EXPECT_TRUE(ErrorsContain("  ERROR: Allocation of"));
            // A run that failed for lack of memory has to give back what it had obtained up to
            // that point.
            EXPECT_EQ(service.ctx->live, live);
        }
        g_bytesLeft = SIZE_MAX;
        FreeInput(service.ctx, input);
    }
}

// A page of paper colour with shapes drawn by `ink` (null: paper), one or three samples.
struct Drawn {
    int width, height, samples;
    std::vector<unsigned char> pixels;
    template <class Ink>
    Drawn(int w, int h, int n, Ink ink)
        : width(w), height(h), samples(n), pixels(static_cast<size_t>(w) * h * n) {
        // The function ink is called once for each pixel and returns the paper colour itself where
        // nothing is drawn.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                nlaytest::Ycc c = ink(x, y);
                // Samples lie side by side in row order: in a page 200 wide with 3 samples, x 5
                // and y 2 start at (400 + 5) x 3 = 1215.
                unsigned char* p = &pixels[(static_cast<size_t>(y) * w + x) * n];
                p[0] = static_cast<unsigned char>(c.y);
                // A grey page keeps the luminance and drops the chroma that ink returned.
                if (n == 3) {
                    p[1] = static_cast<unsigned char>(c.cb);
                    p[2] = static_cast<unsigned char>(c.cr);
                }
            }
    }
};

// Processes a page on construction and frees both images at the end of its scope. The service and
// the page are held by reference or pointer, so both must be declared before it.
struct PageRun {
    Service& service;
    VKMImage* input = nullptr;
    VKMImage* output = nullptr;
    PageRun(Service& s, Drawn& page, int white = 255) : service(s) {
        input = InputImage(s.ctx, page.pixels, page.width, page.height, page.samples);
        // Changes the white level before the run starts. The default 255 equals what InputImage
        // has set, so it has no effect.
        input->planes->secondValues[0] = white;
        EXPECT_EQ(VKMMRC_Process(s.ctx, 0, 2, input, &output), 1);
    }
    ~PageRun() {
        VKMMRC_FreeImage(service.ctx, &output, 1);
        FreeInput(service.ctx, input);
    }
    // Leaves out the first plane, the background. A failed run has no output and gives an empty
    // list. The pointers are valid as long as the PageRun lives.
    std::vector<const VKMPlane*> Layers() const {
        std::vector<const VKMPlane*> out;
        for (const VKMPlane* p = output != nullptr ? output->planes->next : nullptr; p != nullptr;
             p = p->next)
            out.push_back(p);
        return out;
    }
};

const nlaytest::Ycc kPaper = nlaytest::FromRgb(240, 240, 240);

// Black glyph rows: 3-pixel strokes in cells of 20 x 24.
bool InGlyph(int x, int y, int left, int top, int count) {
    if (y < top || y >= top + 24 || x < left || x >= left + count * 20)
        return false;
    // Position inside the cell. The shape is a stem 3 pixels wide with bars 14 wide in rows 0 to 2
    // and 11 to 13, which leaves 6 empty columns before the next stem. For a row starting at 20,
    // 20, the pixel 33, 20 is ink and 34, 20 is paper.
    const int cx = (x - left) % 20, cy = y - top;
    return cx < 3 || (cx < 14 && (cy < 3 || (cy >= 11 && cy < 14)));
}

TEST(VKMMRCTest, NeutralTextGivesGreyLayersAndColourTextColourLayers) {
    Service service;
    const nlaytest::Ycc black = nlaytest::FromRgb(30, 30, 30), green = nlaytest::FromRgb(20, 150, 40);
    // Two rows of the same letters, far enough apart to differ in colour and place: black in rows
    // 20 to 43, green in rows 70 to 93.
    Drawn page(200, 120, 3, [&](int x, int y) {
        if (InGlyph(x, y, 20, 20, 8))
            return black;
        if (InGlyph(x, y, 20, 70, 8))
            return green;
        return kPaper;
    });
    PageRun run(service, page);
    int grey = 0, coloured = 0;
    for (const VKMPlane* p : run.Layers()) {
        // A neutral colour comes out as a grey layer with photometry 22 and one value, the other
        // two being 0. Colour layers carry red, green and blue.
        if (p->photometry == 22) {
            ++grey;
            EXPECT_LT(p->values[0], 80);
            EXPECT_EQ(p->values[1], 0);
            EXPECT_EQ(p->values[2], 0);
        } else {
            ++coloured;
            EXPECT_EQ(p->photometry, 111);
            EXPECT_GT(p->values[1], p->values[0] + 40); // green dominates
            EXPECT_GT(p->values[1], p->values[2] + 40);
        }
    }
    EXPECT_EQ(grey, 1);
    EXPECT_EQ(coloured, 1);
}

TEST(VKMMRCTest, GreyPageGivesGreyBackgroundAndLayers) {
    Service service;
    // The chroma zeros are placeholders, since a page of one sample stores just the luminance.
    Drawn page(200, 60, 1, [&](int x, int y) {
        return InGlyph(x, y, 20, 20, 8) ? nlaytest::Ycc{25, 0, 0} : nlaytest::Ycc{235, 0, 0};
    });
    PageRun run(service, page);
    ASSERT_NE(run.output, nullptr);
    EXPECT_EQ(run.output->planes->format->samples, 1);
    EXPECT_EQ(run.output->planes->format->photometry, 22);
    // Must stop the test on failure, because the lines below index the first layer.
    ASSERT_EQ(run.Layers().size(), 1u);
    EXPECT_EQ(run.Layers()[0]->photometry, 22);
    EXPECT_LT(run.Layers()[0]->values[0], 60);
}

TEST(VKMMRCTest, BlobsLargerThanMaxDimensionStayInTheBackground) {
    // The rule must come out as one blob: contrast and neighbourhood as this test was drawn for.
    std::string config = WithParameter(DefaultConfig(), "MaxDimension", "40");
    config = WithParameter(config, "SegLumHiConThr", "64");
    config = WithParameter(config, "SegLumLoConThr", "32");
    config = WithParameter(config, "NbrDistFac", "0.5");
    Service service(config);
    const nlaytest::Ycc black = nlaytest::FromRgb(30, 30, 30);
    Drawn page(240, 120, 3, [&](int x, int y) {
        if (InGlyph(x, y, 20, 20, 8))
            return black;
        // The rule is 180 pixels long, over the limit of 40, while a glyph measures 14 x 24 and
        // stays under it.
        if (y >= 80 && y < 84 && x >= 20 && x < 200)
            return black; // a rule 180 pixels long
        return kPaper;
    });
    PageRun run(service, page);
    ASSERT_EQ(run.Layers().size(), 1u);
    const VKMPlane* p = run.Layers()[0];
    // The rule begins at row 80 and the glyphs end before row 44, so a layer that reached 80 would
    // have taken in the rule.
    EXPECT_LT(p->top + p->height, 80); // the glyphs only
}

TEST(VKMMRCTest, SpecksJoinClustersButClustersOfSpecksAreDropped) {
    // The limit of 12 lies above the 9 pixels of a speck, so each speck counts as too small.
    Service service(WithParameter(DefaultConfig(), "MinArea", "12"));
    const nlaytest::Ycc black = nlaytest::FromRgb(30, 30, 30);
    // 3 x 3 specks: box area 9 is below the smallest area. Below the letters they lie
    // within the letters' neighbourhood.
    auto speck = [](int x, int y, int left, int top) {
        return x >= left && x < left + 3 && y >= top && y < top + 3;
    };
    struct Row {
        const char* why;
        bool letters;
        size_t layers;
    } rows[] = {
        {"specks alone make a cluster of marked blobs, which is dropped", false, 0},
        {"specks among letters of their colour are painted with them", true, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Drawn page(200, 80, 3, [&](int x, int y) {
            // Four specks at columns 30, 42, 54 and 66 in rows 50 to 52, six rows below the end of
            // the letters.
            for (int i = 0; i < 4; ++i)
                if (speck(x, y, 30 + i * 12, 50))
                    return black;
            if (r.letters && InGlyph(x, y, 20, 20, 8))
                return black;
            return kPaper;
        });
        PageRun run(service, page);
        ASSERT_EQ(run.Layers().size(), r.layers);
        if (r.layers == 1) {
            const VKMPlane* p = run.Layers()[0];
            // The letters end before row 44, so a bottom edge of 52 or more can only come from the
            // specks.
            EXPECT_GE(p->top + p->height, 52); // the layer reaches down to the specks
        }
    }
}

TEST(VKMMRCTest, CountersOfRingsAreNotPainted) {
    Service service;
    const nlaytest::Ycc black = nlaytest::FromRgb(20, 20, 20);
    // Rings 12 x 12 with 3-pixel walls: their light counters are enclosed light blobs.
    Drawn page(240, 80, 3, [&](int x, int y) {
        if (y < 20 || y >= 32 || x < 20 || x >= 220)
            return kPaper;
        // Ten rings in cells of 20. The walls take columns and rows 0 to 2 and 9 to 11, which
        // encloses a light square of 6 x 6.
        const int cx = (x - 20) % 20, cy = y - 20;
        if (cx >= 12)
            return kPaper;
        const bool wall = cx < 3 || cx >= 9 || cy < 3 || cy >= 9;
        return wall ? black : kPaper;
    });
    PageRun run(service, page);
    // Without a layer the loop would check nothing and the test would pass by accident.
    ASSERT_GE(run.Layers().size(), 1u);
    for (const VKMPlane* p : run.Layers()) {
        SCOPED_TRACE(p->values[0]);
        EXPECT_LT(p->values[0], 100) << "a light layer paints the counters";
    }
}

TEST(VKMMRCTest, WhiteLevelMapsBackgroundAndLayerColours) {
    Service service;
    const nlaytest::Ycc ink = {100, 128, 128};
    // The paper has luminance 200, the same as the white level given below, and a slight tint. The
    // ink has neutral chroma and therefore yields a grey layer.
    Drawn page(160, 64, 3, [&](int x, int y) {
        return InGlyph(x, y, 20, 20, 6) ? ink : nlaytest::Ycc{200, 140, 120};
    });
    PageRun run(service, page, 200);
    ASSERT_EQ(run.Layers().size(), 1u);
    // Layer luminance 100 maps to 255 x 100 / 200 = 128 (rounded half away from zero).
    EXPECT_EQ(run.Layers()[0]->values[0], 128);
    EXPECT_EQ(run.Layers()[0]->photometry, 22);
    EXPECT_GT(run.output->planes->length, 0);
}

TEST(VKMMRCTest, BackgroundGeometryFollowsScaleAndSubsampling) {
    struct Row {
        const char* why;
        const char* scale;
        const char* css;
        int sampling; // of component 1 in the frame header
    } rows[] = {
        {"full size, 4:4:4", "1", "1", 0x11},
        {"full size, 2x2 luminance", "1", "2", 0x22},
        {"half size, 2x2 luminance", "2", "2", 0x22},
        {"quarter size, 4:4:4", "4", "1", 0x11},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Service service(WithParameter(WithParameter(DefaultConfig(), "BgdScl", r.scale), "BgdCss", r.css));
        Drawn page(101, 75, 3, [&](int x, int y) {
            return InGlyph(x, y, 10, 10, 4) ? nlaytest::FromRgb(0, 0, 0) : kPaper;
        });
        PageRun run(service, page);
        ASSERT_NE(run.output, nullptr);
        const VKMPlane* bg = run.output->planes;
        // Integer division drops the remainder: at scale 4 the page of 101 x 75 gives a raster of
        // 25 x 18, while the plane still spans 101 pixels.
        const int s = std::atoi(r.scale);
        EXPECT_EQ(bg->format->width, 101 / s);
        EXPECT_EQ(bg->format->height, 75 / s);
        EXPECT_EQ(bg->width, 101);
        const unsigned char* d = bg->data;
        size_t sof = 0;
        // Searches for FF C0, the marker of the baseline frame header, which holds the size and
        // the sampling factors.
        while (sof + 12 < static_cast<size_t>(bg->length) && !(d[sof] == 0xFF && d[sof + 1] == 0xC0))
            ++sof;
        ASSERT_LT(sof + 12, static_cast<size_t>(bg->length));
        // Height and width are stored with the high byte first, beginning 5 and 7 bytes after the
        // start of the marker.
        EXPECT_EQ(d[sof + 5] << 8 | d[sof + 6], 75 / s);
        EXPECT_EQ(d[sof + 7] << 8 | d[sof + 8], 101 / s);
        // The high four bits are the horizontal factor and the low four the vertical one, so 0x22
        // means 2 x 2 luminance. The second component stays at 0x11 in each case.
        EXPECT_EQ(d[sof + 11], r.sampling);
        EXPECT_EQ(d[sof + 14], 0x11);
    }
}

// A page narrower or lower than the background scale keeps a background of at least one sample a side,
// placed over the whole page.
TEST(VKMMRCTest, PagesSmallerThanTheScaleKeepABackground) {
    const struct {
        int width, height;
        const char* scale;
        const char* css;
    } rows[] = {
        {3, 40, "4", "2"},
        {40, 3, "4", "2"},
        {5, 40, "8", "1"},
        {2, 2, "8", "1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height) + ", scale " + r.scale);
        Service service(WithParameter(WithParameter(DefaultConfig(), "BgdScl", r.scale), "BgdCss", r.css));
        Drawn page(r.width, r.height, 3, [&](int, int) { return kPaper; });
        PageRun run(service, page);
        ASSERT_NE(run.output, nullptr);
        const VKMPlane* bg = run.output->planes;
        const int s = std::atoi(r.scale);
        // At scale 4, a width of 3 divides to 0 and is raised to 1, while a height of 40 gives 10.
        EXPECT_EQ(bg->format->width, std::max(1, r.width / s));
        EXPECT_EQ(bg->format->height, std::max(1, r.height / s));
        EXPECT_EQ(bg->width, r.width);
        EXPECT_EQ(bg->height, r.height);
        EXPECT_GT(bg->length, 0);
    }
}

// Runs with the working directory in a fresh temporary folder.
struct InTempDir {
    std::string path;
    char previous[4096];
    InTempDir() {
        // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/nlay_log_XXXXXX";
        path = mkdtemp(pattern);
        EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
        // The run names its files relative to the working directory, so changing it keeps them out
        // of the source tree and apart from other tests.
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    // Goes back first, so that the process does not stand in the folder being removed.
    ~InTempDir() {
        EXPECT_EQ(chdir(previous), 0);
        std::system(("rm -rf '" + path + "'").c_str());
    }
    // Skips names with a leading dot, among them the entries for the folder and its parent.
    // Sorting is needed because readdir gives no fixed order and the result is compared with a
    // fixed list.
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.')
                    out.emplace_back(e->d_name);
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(VKMMRCTest, DebugLevelDecidesTheRunLog) {
    struct Row {
        const char* why;
        int level;
        const char* name;
        // The names are in byte order, as Files returns them: a dot sorts before an underscore and
        // capitals before small letters. That puts the log first, where files[0] picks it up.
        std::vector<std::string> files;
    } rows[] = {
        {"level 0 writes nothing", 0, "RST", {}},
        {"level 1 writes the log", 1, "RST", {"RST_nlay.log"}},
        {"an image without a name has no log", 1, nullptr, {}},
        {"level 2 adds raster and text dumps",
         2,
         "RST",
         {"RST_nlay.log",     "RST_nlay_Max.int", "RST_nlay_Min.int", "RST_nlay_Src.int", "RST_nlay_Tec.int",
          "RST_nlay_bgd.int", "RST_nlay_bid.int", "RST_nlay_enh.int", "RST_nlay_ida.txt", "RST_nlay_idb.txt",
          "RST_nlay_idc.txt", "RST_nlay_idx.txt", "RST_nlay_max.int", "RST_nlay_min.int", "RST_nlay_mka.int",
          "RST_nlay_mkc.int", "RST_nlay_mkd.int", "RST_nlay_pln.txt", "RST_nlay_tec.int", "RST_nlay_una.int",
          "RST_nlay_unc.int", "RST_nlay_und.int"}},
    };
    Page page;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        InTempDir dir;
        g_errors.clear();
        FILE* f = nlaytest::TextFile(DefaultConfig());
        SState* ctx = nullptr;
        ASSERT_EQ(VKMMRC_ServiceInit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     Errors, Infos, r.level, f, &ctx),
                  1);
        std::fclose(f);
        VKMImage* input = InputImage(ctx, page.pixels, page.width, page.height, 3);
        // The name given by InputImage is replaced through the same context, so freeing the image
        // still releases a block of its own pool. For the row without a name, SState_StrDup
        // returns null.
        SState_Free(ctx, input->name);
        input->name = SState_StrDup(ctx, r.name);
        VKMImage* output = nullptr;
        ASSERT_EQ(VKMMRC_Process(ctx, 0, 2, input, &output), 1);
        EXPECT_EQ(dir.Files(), r.files);
        if (!r.files.empty()) {
            std::ifstream in(dir.path + "/" + r.files[0]);
            std::stringstream text;
            text << in.rdbuf();
            const std::string log = text.str();
            for (const char* line :
                 {"secs  Begin MltP_SegmentBlobs\n", "secs  LumFilter\n", "MarkedGraphics:  ", "Inners ",
                  "  FGPlanes:   2\n", "Planes:\n", "VKMImage RST         \n",
                  "secs  MltP_CompressBinaryNLayerPlanes\n", "secs  Lib\n"}) {
                SCOPED_TRACE(line);
                EXPECT_NE(log.find(line), std::string::npos) << log;
            }
            // The closing summary and the cluster listings belong to level 2 only.
            EXPECT_EQ(log.find("VKM Image:     RST\n") != std::string::npos, r.level == 2);
            EXPECT_EQ(log.find("MltP_SortClusters Sort\n  Cnt:     2\n") != std::string::npos, r.level == 2);
            EXPECT_EQ(log.find("  MltP_BuildClusters\n    blbs:  ") != std::string::npos, r.level == 2);
            EXPECT_EQ(log.find("  nLayers:       3\n") != std::string::npos, r.level == 2);
        }
        VKMMRC_FreeImage(ctx, &output, 1);
        FreeInput(ctx, input);
        VKMMRC_ServiceEnd(&ctx);
    }
}

// Counts directory entries, so the total includes the two dot entries and the descriptor of the
// listing itself. These are the same in each call, and just the difference between two calls means
// something.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr)
            ++n;
        closedir(d);
    }
    return n;
}

TEST(VKMMRCTest, FailedRunClosesItsDebugFiles) {
    InTempDir dir;
    Service service(DefaultConfig(), false, 2);
    // A grey JPEG-coded page cut short: the pass fails while its dumps are open.
    const int w = 64, h = 64;
    JPEGCSetup setup;
    setup.width = w;
    setup.height = h;
    JPEGCCoder* coder = JPEGC_CreateEncoder(service.ctx, setup);
    JPEGC_WriteHeader(coder);
    // One row of blocks, 64 x 8 = 512 samples, which is coded again for each of the 8 block rows
    // of the page.
    std::vector<unsigned char> rows(static_cast<size_t>(w) * 8);
    // The values change from pixel to pixel, 0, 37, 74 and so on, so that the blocks are not flat
    // and the coded data has some length to cut.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<unsigned char>((i * 37) % 251);
    unsigned char* bufs[1] = {rows.data()};
    for (int mr = 0; mr < h / 8; ++mr)
        JPEGC_EncodeMCURow(coder, w, mr, bufs);
    ByteBuf* coded = JPEGC_Finish(coder);
    // Copies the first half before the coded buffer is released. The header is intact, and the
    // data runs out while the rows are being decoded.
    std::vector<unsigned char> jpeg(coded->data, coded->data + coded->used / 2);
    ByteBuf_Free(coded);
    VKMImage* input = nullptr;
    VKMMRC_CreateImage(service.ctx, "RST", w, h, 300, 300, &input);
    const int v[3] = {255, 0, 0};
    // Interleave 3 and compression 1 mark the data as JPEG. A row length of 0 is passed because
    // coded data has no fixed row size.
    VKMMRC_AddPlane(service.ctx, input, 1, 0, 0, w, h, v, nullptr, 22, v, nullptr, 22, jpeg.data(),
                    static_cast<int>(jpeg.size()), 1, 0, 0, 8, 0, w, h, 3, 1, 22);
    VKMImage* output = nullptr;
    const int before = OpenDescriptors();
    EXPECT_EQ(VKMMRC_Process(service.ctx, 0, 2, input, &output), 0);
    EXPECT_TRUE(ErrorsContain("JPIOC_GetOneByte() returns -1\n"));
    // Shows that the run did open its dumps before it failed; otherwise an unchanged descriptor
    // count would prove nothing.
    EXPECT_FALSE(dir.Files().empty());
    EXPECT_EQ(OpenDescriptors(), before) << "a debug file of the failed run stayed open";
    FreeInput(service.ctx, input);
}

// Freeing a null image counts as success, whether the pointer or the image it refers to is null.
// Processing without an image or without a plane returns 0 and reports no error text, which sets
// it apart from a failed header check.
TEST(VKMMRCTest, EntryPointsToleratesMissingArguments) {
    Service service;
    VKMImage* none = nullptr;
    EXPECT_EQ(VKMMRC_FreeImage(service.ctx, &none, 1), 1);
    EXPECT_EQ(VKMMRC_FreeImage(service.ctx, nullptr, 1), 1);
    VKMImage* output = nullptr;
    EXPECT_EQ(VKMMRC_Process(service.ctx, 0, 2, nullptr, &output), 0);
    VKMImage* empty = nullptr;
    VKMMRC_CreateImage(service.ctx, nullptr, 4, 4, 300, 300, &empty);
    EXPECT_EQ(empty->name, nullptr);
    EXPECT_EQ(VKMMRC_Process(service.ctx, 0, 2, empty, &output), 0); // no plane
    EXPECT_TRUE(g_errors.empty());
    VKMMRC_FreeImage(service.ctx, &empty, 1);
}

} // namespace
