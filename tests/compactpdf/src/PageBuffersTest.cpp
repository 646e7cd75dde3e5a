// Page buffers kept from page to page of a job: the cache's lending rules, and pages segmented one after
// another over one cache giving the bytes that each page gives in a service of its own.

#include "compactpdf/src/SState.h"
#include "compactpdf/src/VKMMRC.h"

#include "tests/compactpdf/src/NLayPage.h"
#include "tests/compactpdf/src/NLayTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace pagebuffers {
namespace {

constexpr size_t kMB = size_t{1} << 20;

struct Cache {
    SBlockCache* cache = SBlockCache_Create(nullptr, nullptr, nullptr);
    ~Cache() { SBlockCache_Destroy(cache); }
};

TEST(SBlockCacheTest, LendsAGivenBackBlockZeroedToARequestItFits) {
    Cache c;
    auto* a = static_cast<unsigned char*>(SBlockCache_Take(c.cache, 2 * kMB, true));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[2 * kMB - 1], 0);
    std::memset(a, 0x5A, 2 * kMB);
    EXPECT_TRUE(SBlockCache_Give(c.cache, a));
    EXPECT_FALSE(SBlockCache_Give(c.cache, a)) << "a block given back twice";
    EXPECT_EQ(SBlockCache_Count(c.cache, false), 1);

    // A slightly smaller request takes the same block, zeroed over the bytes asked for.
    const size_t smaller = 2 * kMB - 100000;
    auto* b = static_cast<unsigned char*>(SBlockCache_Take(c.cache, smaller, true));
    ASSERT_EQ(b, a);
    for (size_t i = 0; i < smaller; i += 4093)
        ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(b[smaller - 1], 0);
    EXPECT_EQ(SBlockCache_Count(c.cache, true), 1);
    // Without zeroing, the block comes as it was left.
    EXPECT_TRUE(SBlockCache_Give(c.cache, b));
    std::memset(b, 0x33, 16);
    auto* d = static_cast<unsigned char*>(SBlockCache_Take(c.cache, 2 * kMB, false));
    ASSERT_EQ(d, a);
    EXPECT_EQ(d[0], 0x33);
    EXPECT_TRUE(SBlockCache_Give(c.cache, d));
}

TEST(SBlockCacheTest, RequestsThatNoBlockFitsFreeTheUnlentBlocks) {
    Cache c;
    void* big = SBlockCache_Take(c.cache, 8 * kMB, true);
    void* lent = SBlockCache_Take(c.cache, 3 * kMB, false);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(lent, nullptr);
    EXPECT_TRUE(SBlockCache_Give(c.cache, big));
    // Far smaller than the unlent block: a fresh block, and the 8 MB one goes.
    void* small = SBlockCache_Take(c.cache, 2 * kMB, true);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(SBlockCache_Count(c.cache, false), 0);
    EXPECT_EQ(SBlockCache_Count(c.cache, true), 2);
    // Larger than every block: fresh as well; the lent ones stay lent.
    EXPECT_TRUE(SBlockCache_Give(c.cache, small));
    void* larger = SBlockCache_Take(c.cache, 4 * kMB, true);
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(SBlockCache_Count(c.cache, true), 2);
    EXPECT_EQ(SBlockCache_Count(c.cache, false), 0);
    EXPECT_TRUE(SBlockCache_Give(c.cache, lent));
    EXPECT_TRUE(SBlockCache_Give(c.cache, larger));

    // Blocks below 1 MB are not kept (the holder frees them) and leave the kept ones alone.
    EXPECT_EQ(SBlockCache_Count(c.cache, false), 2);
    void* tiny = SBlockCache_Take(c.cache, 1000, true);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(SBlockCache_Count(c.cache, false), 2);
    EXPECT_FALSE(SBlockCache_Give(c.cache, tiny));
    std::free(tiny);
}

TEST(SBlockCacheTest, ContextTakesItsLargeBlocksFromTheCacheAndGivesThemBack) {
    nlaytest::Messages errors, infos;
    Cache c;
    SState* ctx = nlaytest::NewContext(errors, infos);
    SState_UseBlockCache(ctx, c.cache);
    auto* first = static_cast<unsigned char*>(SState_CallocLrg(ctx, 3 * kMB, 1));
    std::memset(first, 0x77, 3 * kMB);
    SState_FreeLrg(ctx, first);
    EXPECT_EQ(SBlockCache_Count(c.cache, false), 1);
    // The next page's block is the same memory, zero again; a small block bypasses the cache.
    auto* second = static_cast<unsigned char*>(SState_CallocLrg(ctx, 3 * kMB - 4096, 1));
    EXPECT_EQ(second, first);
    for (size_t i = 0; i < 3 * kMB - 4096; i += 997)
        ASSERT_EQ(second[i], 0) << i;
    void* small = SState_CallocLrg(ctx, 4096, 1);
    EXPECT_EQ(SBlockCache_Count(c.cache, true), 1);
    SState_FreeLrg(ctx, small);

    // A failed run's blocks go back to the cache when its context is destroyed.
    SStateRecovery recovery;
    SState* run = SState_CreateException(ctx, &recovery);
    void* residue = SState_CallocLrg(run, 2 * kMB, 1);
    ASSERT_NE(residue, nullptr);
    EXPECT_EQ(SBlockCache_Count(c.cache, true), 2);
    SState_Destroy(run);
    EXPECT_EQ(SBlockCache_Count(c.cache, true), 1);
    SState_FreeLrg(ctx, second);
    EXPECT_EQ(SBlockCache_Count(c.cache, true), 0);
    SState_Destroy(ctx);
}

// Buffers that are written whole before they are read come from the cache as they are (no zeroing of
// a kept block); a zeroed request after them still sees zeros.
TEST(SBlockCacheTest, UnzeroedLargeBlocksComeFromTheCacheAndLeaveZeroedRequestsZero) {
    nlaytest::Messages errors, infos;
    Cache c;
    SState* ctx = nlaytest::NewContext(errors, infos);
    SState_UseBlockCache(ctx, c.cache);
    auto* first = static_cast<unsigned char*>(SState_MallocLrg(ctx, 3 * kMB));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SBlockCache_Count(c.cache, true), 1) << "the block is the cache's";
    std::memset(first, 0x5A, 3 * kMB);
    SState_FreeLrg(ctx, first);
    auto* second = static_cast<unsigned char*>(SState_MallocLrg(ctx, 3 * kMB - 8192));
    EXPECT_EQ(second, first) << "the next page's buffer is the kept block";
    SState_FreeLrg(ctx, second);
    auto* zeroed = static_cast<unsigned char*>(SState_CallocLrg(ctx, 3 * kMB - 4096, 1));
    EXPECT_EQ(zeroed, first);
    for (size_t i = 0; i < 3 * kMB - 4096; i += 997)
        ASSERT_EQ(zeroed[i], 0) << i;
    SState_FreeLrg(ctx, zeroed);
    // Below the cache's size the block is the pool's own.
    void* small = SState_MallocLrg(ctx, 4096);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(SBlockCache_Count(c.cache, true), 0);
    SState_FreeLrg(ctx, small);
    SState_Destroy(ctx);
    EXPECT_TRUE(errors.texts.empty()) << errors.All();
}

// A text-like YCbCr page: strokes of dark, red and blue glyph boxes on noisy paper, sized so that the
// library's label map, enhanced page and link tables are all past the cache's 1 MB.
std::vector<unsigned char> TextPage(int width, int height, int pitch, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<unsigned char> p(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < p.size(); i += 3) {
        p[i] = static_cast<unsigned char>(236 + random() % 9);
        p[i + 1] = 126;
        p[i + 2] = 130;
    }
    const nlaytest::Ycc inks[3] = {nlaytest::FromRgb(20, 20, 24), nlaytest::FromRgb(200, 20, 20),
                                   nlaytest::FromRgb(20, 40, 190)};
    for (int top = 20; top + 36 < height; top += pitch) {
        const nlaytest::Ycc ink = inks[(top / pitch) % 3];
        for (int left = 16; left + 30 < width; left += 22 + static_cast<int>(random() % 8)) {
            const int gw = 10 + static_cast<int>(random() % 8), gh = 18 + static_cast<int>(random() % 12);
            const bool open = random() % 2 == 0;
            for (int y = top; y < top + gh; ++y)
                for (int x = left; x < left + gw; ++x) {
                    if (!(x < left + 3 || x >= left + gw - 3 || y < top + 3 || (!open && y >= top + gh - 3)))
                        continue;
                    unsigned char* px = &p[(static_cast<size_t>(y) * width + x) * 3];
                    px[0] = static_cast<unsigned char>(ink.y);
                    px[1] = static_cast<unsigned char>(ink.cb);
                    px[2] = static_cast<unsigned char>(ink.cr);
                }
        }
    }
    return p;
}

std::string DefaultConfig() {
    std::ifstream in(std::string(NLAY_RESOURCE_DIR) + "/nlay300.cfg", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct PageSpec {
    int width;
    int height;
    int pitch; // of the text lines
    uint32_t seed;
};

// Every plane of the library's answer: its place, colour and bytes.
std::vector<std::string> Planes(const VKMImage* image) {
    std::vector<std::string> out;
    for (const VKMPlane* p = image->planes; p != nullptr; p = p->next) {
        std::ostringstream s;
        s << p->kind << ' ' << p->left << ' ' << p->top << ' ' << p->width << 'x' << p->height << ' '
          << p->values[0] << ',' << p->values[1] << ',' << p->values[2] << ' ' << p->photometry << ' '
          << p->format->width << 'x' << p->format->height << ' ';
        out.push_back(s.str() + std::string(reinterpret_cast<const char*>(p->data), p->length));
    }
    return out;
}

// Segments the pages one after another in one service; with a cache, the page buffer and the library's
// page-sized buffers come from it as the segmentation command takes them.
std::vector<std::vector<std::string>> Segment(const std::vector<PageSpec>& pages, SBlockCache* cache) {
    nlaytest::Messages errors, infos;
    SState* ctx = nullptr;
    FILE* f = nlaytest::TextFile(DefaultConfig());
    EXPECT_EQ(VKMMRC_ServiceInit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, 0, f, &ctx),
              1);
    std::fclose(f);
    if (cache != nullptr)
        SState_UseBlockCache(ctx, cache);
    std::vector<std::vector<std::string>> out;
    for (const PageSpec& spec : pages) {
        const std::vector<unsigned char> pixels = TextPage(spec.width, spec.height, spec.pitch, spec.seed);
        const size_t bytes = pixels.size();
        auto* buffer = static_cast<unsigned char*>(cache != nullptr ? SBlockCache_Take(cache, bytes, false)
                                                                    : std::malloc(bytes));
        std::memcpy(buffer, pixels.data(), bytes);
        VKMImage* input = nullptr;
        EXPECT_EQ(VKMMRC_CreateImage(ctx, "RST", spec.width, spec.height, 300.0, 300.0, &input), 1);
        const int values[3] = {255, 128, 128};
        EXPECT_EQ(VKMMRC_AddPlane(ctx, input, 1, 0, 0, spec.width, spec.height, values, nullptr, 23, values,
                                  nullptr, 23, buffer, static_cast<int>(bytes), 3, 0, 0, 8, spec.width * 3,
                                  spec.width, spec.height, 1, 0, 23),
                  1);
        VKMImage* output = nullptr;
        EXPECT_EQ(VKMMRC_Process(ctx, 0, 2, input, &output), 1);
        out.push_back(output != nullptr ? Planes(output) : std::vector<std::string>{});
        VKMMRC_FreeImage(ctx, &output, 1);
        if (cache == nullptr || !SBlockCache_Give(cache, buffer))
            std::free(buffer);
        input->planes->data = nullptr;
        VKMMRC_FreeImage(ctx, &input, 1);
    }
    VKMMRC_ServiceEnd(&ctx);
    return out;
}

TEST(PageBuffersTest, PagesOfOneJobGiveTheBytesOfPagesSegmentedAlone) {
    // Two sizes within the cache's fit: the second page reuses the first's buffers, dirty, and its text
    // lines fall where the first page's lines ended (labels left in the link tables); then back.
    const std::vector<PageSpec> job = {{600, 2300, 44, 1}, {580, 2100, 53, 2}, {600, 2300, 44, 3}};
    std::vector<std::vector<std::string>> alone;
    for (const PageSpec& spec : job)
        alone.push_back(Segment({spec}, nullptr).front());
    Cache c;
    const std::vector<std::vector<std::string>> together = Segment(job, c.cache);
    ASSERT_EQ(together.size(), job.size());
    for (size_t i = 0; i < job.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        ASSERT_GT(alone[i].size(), 2u) << "the page has layers";
        EXPECT_EQ(together[i], alone[i]);
    }
    // The buffers were kept: the page buffer, label map, enhanced page and link tables.
    EXPECT_EQ(SBlockCache_Count(c.cache, true), 0);
    EXPECT_EQ(SBlockCache_Count(c.cache, false), 4);
}

// Rows handed over on request: each row is served from the caller's pixels and every request is noted,
// or the page ends (a null row) before endsAt.
struct RowServer {
    const std::vector<unsigned char>* pixels;
    int lineBytes;
    int endsAt; // the first row not given
    std::vector<int> asked;
    VKMRowSource source{&RowServer::row, this};
    static const unsigned char* row(void* self, int y) {
        auto* s = static_cast<RowServer*>(self);
        s->asked.push_back(y);
        if (y >= s->endsAt)
            return nullptr;
        return s->pixels->data() + static_cast<size_t>(y) * s->lineBytes;
    }
};

struct RowsResult {
    int status = -1;
    std::vector<std::string> planes;
    int liveAfter = 0;
};

// Segments one page of samples (1 grey, 3 YCbCr, pixel-interleaved) in a service of its own, from one
// buffer or, with a server, from rows on request (interleave as given).
RowsResult SegmentOne(const std::vector<unsigned char>& pixels, int width, int height, int samples,
                      RowServer* server, int interleave = 1) {
    SState* ctx = nullptr;
    FILE* f = nlaytest::TextFile(DefaultConfig());
    EXPECT_EQ(VKMMRC_ServiceInit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, 0, f, &ctx),
              1);
    std::fclose(f);
    const int photometry = samples == 3 ? 23 : 22;
    const int values3[3] = {255, 128, 128}, values1[3] = {255, 0, 0};
    const int* values = samples == 3 ? values3 : values1;
    VKMImage* input = nullptr;
    EXPECT_EQ(VKMMRC_CreateImage(ctx, "RST", width, height, 300.0, 300.0, &input), 1);
    unsigned char* data = server != nullptr ? nullptr : const_cast<unsigned char*>(pixels.data());
    const int length = server != nullptr ? 0 : static_cast<int>(pixels.size());
    EXPECT_EQ(VKMMRC_AddPlane(ctx, input, 1, 0, 0, width, height, values, nullptr, photometry, values,
                              nullptr, photometry, data, length, samples, 0, 0, 8, width * samples, width,
                              height, interleave, 0, photometry),
              1);
    if (server != nullptr)
        input->planes->rows = &server->source;
    const int liveBefore = ctx->live;
    VKMImage* output = nullptr;
    RowsResult result;
    result.status = VKMMRC_Process(ctx, 0, 2, input, &output);
    if (output != nullptr)
        result.planes = Planes(output);
    VKMMRC_FreeImage(ctx, &output, 1);
    result.liveAfter = ctx->live - liveBefore;
    input->planes->data = nullptr;
    VKMMRC_FreeImage(ctx, &input, 1);
    VKMMRC_ServiceEnd(&ctx);
    return result;
}

TEST(PageRowsTest, RowsOnRequestGiveTheBytesOfThePageInOneBuffer) {
    struct Case {
        const char* reason;
        PageSpec spec;
        int samples;
    };
    const Case cases[] = {
        {"a colour page of odd sizes", {601, 877, 47, 11}, 3},
        {"a narrow colour page", {97, 403, 41, 12}, 3},
        {"a grey page of odd sizes", {517, 733, 39, 13}, 1},
        {"a page one row taller than a ring of rows", {203, 17, 9, 14}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<unsigned char> pixels = TextPage(c.spec.width, c.spec.height, c.spec.pitch, c.spec.seed);
        if (c.samples == 1) {
            std::vector<unsigned char> luminance(pixels.size() / 3);
            for (size_t i = 0; i < luminance.size(); ++i)
                luminance[i] = pixels[i * 3];
            pixels.swap(luminance);
        }
        const RowsResult whole = SegmentOne(pixels, c.spec.width, c.spec.height, c.samples, nullptr);
        RowServer server{&pixels, c.spec.width * c.samples, c.spec.height, {}};
        const RowsResult rows = SegmentOne(pixels, c.spec.width, c.spec.height, c.samples, &server);
        ASSERT_EQ(whole.status, 1);
        EXPECT_EQ(rows.status, 1);
        EXPECT_GE(whole.planes.size(), 1u);
        EXPECT_EQ(rows.planes, whole.planes);
        // Every row once, in order.
        ASSERT_EQ(server.asked.size(), static_cast<size_t>(c.spec.height));
        for (int y = 0; y < c.spec.height; ++y)
            ASSERT_EQ(server.asked[static_cast<size_t>(y)], y);
    }
}

TEST(PageRowsTest, AMissingRowOrAPlaneThatCannotGiveRowsFailsTheRun) {
    const PageSpec spec{301, 211, 37, 21};
    const std::vector<unsigned char> pixels = TextPage(spec.width, spec.height, spec.pitch, spec.seed);
    struct Case {
        const char* reason;
        int endsAt;
        int interleave;
        size_t asked; // rows asked for before the run ended
    };
    const Case cases[] = {
        {"no first row", 0, 1, 1},
        {"the page ends in its middle", 120, 1, 121},
        {"the last row is missing", spec.height - 1, 1, static_cast<size_t>(spec.height)},
        {"a planar plane has no rows of whole pixels", spec.height, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        RowServer server{&pixels, spec.width * 3, c.endsAt, {}};
        const RowsResult r = SegmentOne(pixels, spec.width, spec.height, 3, &server, c.interleave);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.planes.empty());
        EXPECT_EQ(server.asked.size(), c.asked) << "the run stops at the missing row";
        EXPECT_EQ(r.liveAfter, 0) << "the failed run's blocks are reclaimed";
    }
}

} // namespace
} // namespace pagebuffers
