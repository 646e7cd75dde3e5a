#include "compactpdf/src/VKMMRC.h"

#include "tests/compactpdf/src/NLayPage.h"
#include "tests/compactpdf/src/NLayTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using nlaytest::Page;

namespace {

std::vector<std::string> g_errors;
std::vector<std::string> g_infos;
void Errors(const char* t) { g_errors.emplace_back(t); }
void Infos(const char* t) { g_infos.emplace_back(t); }
bool ErrorsContain(const std::string& part) {
    for (const std::string& t : g_errors)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

// Pool allocator with a byte budget, to run out of memory at a chosen point.
size_t g_budget = SIZE_MAX;
void* LimitedMalloc(size_t n) {
    if (n > g_budget) return nullptr;
    g_budget -= n;
    return std::malloc(n);
}
void* LimitedCalloc(size_t n, size_t s) {
    if (n * s > g_budget) return nullptr;
    g_budget -= n * s;
    return std::calloc(n, s);
}
void* LimitedRealloc(void* p, size_t n) {
    if (n > g_budget) return nullptr;
    g_budget -= n;
    return std::realloc(p, n);
}

std::string DefaultConfig() {
    std::ifstream in(std::string(NLAY_RESOURCE_DIR) + "/nlay300.cfg", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string WithParameter(std::string text, const std::string& name, const std::string& value) {
    const std::string open = "<" + name + "><";
    const size_t at = text.find(open);
    const size_t begin = text.find('>', at + open.size()) + 1;
    const size_t end = text.find('<', begin);
    return text.replace(begin, end - begin, value);
}

struct Service {
    SState* ctx = nullptr;
    explicit Service(const std::string& config = DefaultConfig(), bool limited = false) {
        g_errors.clear();
        g_infos.clear();
        FILE* f = nlaytest::TextFile(config);
        const int r = limited ? VKMMRC_ServiceInit(LimitedMalloc, LimitedCalloc, LimitedRealloc, nullptr, LimitedMalloc,
                                                   LimitedCalloc, LimitedRealloc, nullptr, Errors, Infos, 0, f, &ctx)
                              : VKMMRC_ServiceInit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, Errors, Infos, 0, f, &ctx);
        std::fclose(f);
        EXPECT_EQ(r, 1);
    }
    ~Service() {
        g_errors.clear();  // residues of failed runs are their normal clean-up
        VKMMRC_ServiceEnd(&ctx);
        EXPECT_FALSE(ErrorsContain("residue")) << "allocations of a run outlived it";
    }
};

// The input image as the segmentation command builds it, over the caller's buffer.
VKMImage* InputImage(SState* ctx, std::vector<unsigned char>& pixels, int width, int height, int samples,
                     int photometry = -1) {
    VKMImage* image = nullptr;
    EXPECT_EQ(VKMMRC_CreateImage(ctx, "RST", width, height, 300.0, 300.0, &image), 1);
    const int lineBytes = (width * samples * 8 + 7) / 8;
    const int values3[3] = {255, 128, 128};
    const int values1[3] = {255, 0, 0};
    const int* v = samples == 3 ? values3 : values1;
    if (photometry < 0) photometry = samples == 3 ? 23 : 22;
    EXPECT_EQ(VKMMRC_AddPlane(ctx, image, 1, 0, 0, width, height, v, nullptr, photometry, v, nullptr, photometry,
                              pixels.data(), height * lineBytes, samples, 0, 0, 8, lineBytes, width, height, 1, 0,
                              photometry),
              1);
    return image;
}

void FreeInput(SState* ctx, VKMImage*& image) {
    image->planes->data = nullptr;  // the caller's buffer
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
        if (p->photometry == 111 && p->values[0] > 140 && p->values[1] < 90 && p->values[2] < 90) {
            sawRed = true;
            // The layer box covers the red strokes and not the blue ones.
            EXPECT_LE(p->left, 40);
            EXPECT_LE(p->top, 40);
            EXPECT_GE(p->left + p->width, 40 + 5 * 28 + 17);
            EXPECT_LT(p->top + p->height, 120);
        }
        if (p->photometry == 111 && p->values[2] > 130 && p->values[0] < 90) {
            sawBlue = true;
            EXPECT_GE(p->top, 112);
        }
        (void)lastWeightOrder;
    }
    EXPECT_TRUE(sawRed);
    EXPECT_TRUE(sawBlue);
    EXPECT_EQ(output->count, layers + 1);

    EXPECT_EQ(VKMMRC_FreeImage(service.ctx, &output, 1), 1);
    FreeInput(service.ctx, input);
    EXPECT_EQ(service.ctx->live, 1 + 2);  // the context and the two parameter arrays
}

TEST(VKMMRCTest, BlankPageGivesBackgroundOnly) {
    Service service;
    for (int samples : {1, 3}) {
        SCOPED_TRACE(samples);
        const int w = 64, h = 40;
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * samples, 200);
        if (samples == 3)
            for (size_t i = 0; i < pixels.size(); i += 3) pixels[i + 1] = pixels[i + 2] = 128;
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
    Service service;
    std::vector<unsigned char> pixels = {10, 128, 128, 250, 128, 128, 250, 128, 128, 10, 128, 128};
    VKMImage* input = InputImage(service.ctx, pixels, 2, 2, 3);
    VKMImage* output = nullptr;
    ASSERT_EQ(VKMMRC_Process(service.ctx, 0, 2, input, &output), 1);
    EXPECT_EQ(output->planes->format->width, 1);
    VKMMRC_FreeImage(service.ctx, &output, 1);
    FreeInput(service.ctx, input);
}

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
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3 * 2, 128);
        VKMImage* input = nullptr;
        VKMMRC_CreateImage(service.ctx, "RST", w, h, 300, 300, &input);
        const int v[3] = {255, 128, 128};
        VKMMRC_AddPlane(service.ctx, input, 1, 0, 0, w, h, v, nullptr, r.photometry, v, nullptr, r.photometry,
                        pixels.data(), static_cast<int>(pixels.size()), r.samples, 0, 0, r.bits, w * r.samples * 2,
                        w, h, r.interleave, r.compression, r.photometry);
        const int live = service.ctx->live;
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
    EXPECT_EQ(input->planes->format->photometry, 23);
    bool noted = false;
    for (const std::string& t : g_infos) noted = noted || t == "  CheckHeader: assuming YCC is actually sYCC\n";
    EXPECT_TRUE(noted);
    VKMMRC_FreeImage(service.ctx, &output, 1);
    FreeInput(service.ctx, input);
}

TEST(VKMMRCTest, ShortPageBufferIsRefused) {
    Service service;
    std::vector<unsigned char> pixels(100, 200);
    VKMImage* input = InputImage(service.ctx, pixels, 64, 64, 3);
    input->planes->length = 100;  // far less than 64 rows of 192 bytes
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
    };
    Page page;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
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
    for (double fraction : {-1.0, 0.001, 0.3, 0.6, 0.9, 0.999}) {
        SCOPED_TRACE(fraction);
        g_budget = SIZE_MAX;
        Service service(DefaultConfig(), true);
        VKMImage* input = InputImage(service.ctx, page.pixels, page.width, page.height, 3);
        const int live = service.ctx->live;
        g_budget = fraction < 0 ? SIZE_MAX : static_cast<size_t>(static_cast<double>(used) * fraction);
        const size_t before = g_budget;
        VKMImage* output = nullptr;
        const int r = VKMMRC_Process(service.ctx, 0, 2, input, &output);
        if (fraction < 0) {
            ASSERT_EQ(r, 1);
            used = before - g_budget;
            VKMMRC_FreeImage(service.ctx, &output, 1);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(output, nullptr);
            EXPECT_TRUE(ErrorsContain("  ERROR: Allocation of"));
            EXPECT_EQ(service.ctx->live, live);
        }
        g_budget = SIZE_MAX;
        FreeInput(service.ctx, input);
    }
}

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
    EXPECT_EQ(VKMMRC_Process(service.ctx, 0, 2, empty, &output), 0);  // no plane
    EXPECT_TRUE(g_errors.empty());
    VKMMRC_FreeImage(service.ctx, &empty, 1);
}

}  // namespace
