// TIFF-FX mixed-raster-content pages: what the writer lays out, what the reader composes, and how the
// reader copes with damaged layer directories.
#include "compactpdf/rst/bilevel/RstEncodeJBIGT85Option.h"
#include "compactpdf/rst/bilevel/RstMMROption.h"
#include "compactpdf/rst/bilevel/RstMROption.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"
#include "compactpdf/rst/tiff/RstReadTIFFMRC.h"
#include "compactpdf/rst/tiff/RstWriteTIFF.h"
#include "tests/compactpdf/rst/tiff/TiffMRCTestSupport.h"
#include "tests/compactpdf/rst/tiff/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

namespace {

using namespace mrctifftest;
using tifftest::StatusLog;
using tifftest::TiffBuilder;

/// The page a reader composes, and the reader node for a look at its layer directories.
struct ReadBack {
    Image page;
    // The lists run in parallel, one entry per layer directory; layers falls a step behind if an
    // image cannot be opened, and read_back then records a test failure.
    std::vector<Image> layers;                     // every layer image, in the order found
    std::vector<std::vector<uint32_t>> imageLayer; // their ImageLayer values
    std::vector<uint32_t> newSubfileType;
    std::vector<double> yPosition;
};

// The header is copied before the rows are read, and rows may come out shorter than height when
// reading stops early; the damage tests count on that difference. The reader stays with the
// caller.
Image read_rows(RstRead* r) {
    Image im;
    const RstHeader h(r);
    im.width = h.width;
    im.height = h.height;
    im.samples = h.samples_per_pixel;
    im.bits = h.bits_per_sample;
    im.rows = rsttest::read_all(r);
    return im;
}

ReadBack read_back(const Bytes& file) {
    ReadBack out;
    // The page reader and the layer readers all work on this storage, so it has to outlive them;
    // they are released before the function returns.
    ByteArrayInputStorage in(file.data(), static_cast<int32_t>(file.size()));
    RstRead* reader = RstReadTIFF::create(&in, nullptr, false);
    EXPECT_NE(reader, nullptr);
    if (reader == nullptr)
        return out;
    auto* node = dynamic_cast<RstReadAndDecodeTIFFMRC*>(reader);
    EXPECT_NE(node, nullptr);
    out.page = read_rows(reader);
    if (node != nullptr) {
        for (const auto& h : node->layer_headers()) {
            out.imageLayer.push_back(h->image_layer);
            out.newSubfileType.push_back(h->new_subfile_type);
            out.yPosition.push_back(h->y_position.value());
            // Passing a directory's own header opens that one layer image rather than the page the
            // file starts with.
            RstRead* layer = RstReadTIFF::create(&in, h.get(), false);
            EXPECT_NE(layer, nullptr);
            if (layer != nullptr) {
                out.layers.push_back(read_rows(layer));
                layer->release();
            }
        }
    }
    // Released after the loop, as node is the same object as reader and gives access to the layer
    // headers.
    reader->release();
    return out;
}

/// Rows [top, top + rows) of an image.
Image band_of(const Image& im, int top, int rows) {
    Image b = im;
    // The last band is cut at the image's end: 72 rows in bands of 16 finish with rows 64 to 71, a
    // band of 8. top must lie within the image.
    b.rows.assign(im.rows.begin() + top, im.rows.begin() + std::min(top + rows, im.height));
    b.height = static_cast<int>(b.rows.size());
    return b;
}

/// The page a reader should compose from a mask and two layers of the page's size.
Image composed(const Image& mask, const Image& back, const Image& fore) {
    // Starts as the background and takes the foreground's three samples where a mask bit is set.
    // All three images must have the same size, since one x and y index them all.
    Image out = back;
    for (int y = 0; y < back.height; ++y)
        for (int x = 0; x < back.width; ++x)
            if (mask.at(x, y) != 0)
                for (int c = 0; c < 3; ++c)
                    out.rows[size_t(y)][size_t(x * 3 + c)] = fore.at(x, y, c);
    return out;
}

Image drained(RstRead* r) {
    return opstest::drain(r);
}

TEST(RstTIFFMRCTest, WrittenPageReadsBackIntoTheSameLayersAndPage) {
    const Image page = test_page(96, 72);
    const Image mask = drained(mask_of(page));
    const Image back = drained(background_of(page));
    const Image fore = drained(foreground_of(page));
    const Image expect = composed(mask, back, fore);
    ASSERT_GT(psnr(page, expect), 30.0); // the layers are a faithful split of this page

    const RstMMROption mmr(true, false, false);
    const RstMROption mr(true, false, false, false, 4);
    const RstEncodeJBIGT85Option jbig(128, 0, 0);
    struct Case {
        const char* why;
        const RstCodingOption* maskCoding;
        uint32_t rowsPerStrip;
        int32_t byteOrder;
        uint32_t stripes;
    };
    // The stripe counts are 72 rows divided by the stripe height and rounded up: 72 / 16 gives 5,
    // 72 / 40 gives 2; 0 rows per strip means the whole page as one.
    const Case cases[] = {
        {"MMR mask, stripes of 16 rows (the last 8), little-endian", &mmr, 16, 0x4949, 5},
        {"uncompressed mask, one stripe, big-endian", nullptr, 0, 0x4D4D, 1},
        {"T.4 two-dimensional mask, stripes of 24 rows", &mr, 24, 0x4949, 3},
        {"JBIG mask, stripes of 40 rows", &jbig, 40, 0x4D4D, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The layers have no coding and divisors of 1, so nothing is lost and the rows below can
        // be compared for equality.
        const RstWriteTIFFMRCOption option(0, 200, 200, c.rowsPerStrip, c.maskCoding, nullptr, nullptr, 1, 1);
        int32_t status = 0;
        const Bytes file = write_mrc(page, option, kBack | kFore, c.byteOrder, &status);
        EXPECT_EQ(status, 1);
        const ReadBack got = read_back(file);
        ASSERT_EQ(got.page.rows, expect.rows);

        // Every stripe of each layer is a layer image of its own, in order, holding that stripe's rows.
        ASSERT_EQ(got.layers.size(), 2 * c.stripes);
        // Counted apart, so the test accepts the two layers in any interleaving while it still
        // fixes the order within each.
        uint32_t backSeen = 0;
        uint32_t foreSeen = 0;
        for (size_t i = 0; i < got.layers.size(); ++i) {
            const std::vector<uint32_t>& layer = got.imageLayer[i];
            ASSERT_EQ(layer.size(), 2u);
            const bool isBack = layer[0] == 1;
            EXPECT_TRUE(isBack || layer[0] == 3);
            const uint32_t k = isBack ? backSeen++ : foreSeen++;
            EXPECT_EQ(layer[1], k + 1) << "image order within its layer";
            // RFC 3949: bit 4 on every MRC child directory, however many stripes the layer has.
            EXPECT_EQ(got.newSubfileType[i], 16u);
            const int rps = c.rowsPerStrip == 0 ? page.height : static_cast<int>(c.rowsPerStrip);
            // The fifth image of a layer in stripes of 16 starts at 4 * 16 = row 64, which is 64 /
            // 200 = 0.32 inch.
            const int top = static_cast<int>(k) * rps;
            EXPECT_NEAR(got.yPosition[i], top / 200.0, 1e-6);
            EXPECT_EQ(got.layers[i].rows, band_of(isBack ? back : fore, top, rps).rows);
        }
        EXPECT_EQ(backSeen, c.stripes);
        EXPECT_EQ(foreSeen, c.stripes);
    }
}

/// The bytes of the one strip of the first directory of a little-endian TIFF (the page's mask).
Bytes first_strip(const Bytes& file) {
    // Reads n bytes as a little-endian number by starting from the highest one: 0x11, 0x01 gives
    // 0x0111 = 273. at() throws if a position lies outside the file.
    auto get = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | file.at(at + static_cast<size_t>(i));
        return v;
    };
    const uint32_t ifd = get(4, 4);
    uint32_t offset = 0;
    uint32_t count = 0;
    // A directory is a two-byte count and then entries of 12 bytes: tag at 0, type at 2, count at
    // 4, value at 8.
    for (uint32_t e = 0; e < get(ifd, 2); ++e) {
        const size_t entry = ifd + 2 + 12 * e;
        // Type 3 (SHORT) fills just the first two bytes of the value field, so reading four would
        // take in the padding.
        const uint32_t value = get(entry + 8, get(entry + 2, 2) == 3 ? 2 : 4);
        // StripOffsets (273) and StripByteCounts (279). The value field holds the number itself
        // because there is one strip; with several four-byte values it would point to a list
        // instead.
        if (get(entry, 2) == 273)
            offset = value;
        else if (get(entry, 2) == 279)
            count = value;
    }
    EXPECT_GT(count, 0u);
    return Bytes(file.begin() + offset, file.begin() + offset + count);
}

// The mask's coder takes the page's resolution as the TIFF writer does: a resolution beyond what a 32-bit
// dpi holds (4e9 dpi) is the default one, so the two-dimensional T.4 mask is coded as at 200 dpi (one
// one-dimensional row in four), where a resolution cast out of range gave the coder a negative one.
TEST(RstTIFFMRCTest, AResolutionBeyondThirtyTwoBitsCodesTheMaskAtTheDefault) {
    const Image page = test_page(64, 48);
    const RstMROption mr(true, false, false, false, 4);
    // Writes the page at the given resolution, checks that it still reads back whole and returns
    // the coded mask.
    auto mask_code = [&](double dpi) {
        // 0 rows per strip makes the mask one strip, which first_strip relies on.
        const RstWriteTIFFMRCOption option(0, dpi, dpi, 0, &mr, nullptr, nullptr, 1, 1);
        int32_t status = 0;
        const Bytes file = write_mrc(page, option, kBack | kFore, 0x4949, &status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(read_back(file).page.rows,
                  composed(drained(mask_of(page)), drained(background_of(page)), drained(foreground_of(page)))
                      .rows);
        return first_strip(file);
    };
    const Bytes atDefault = mask_code(200);
    // Comparing against 100 dpi shows that the code does change with the resolution; without that,
    // equality at 4e9 dpi would prove nothing.
    EXPECT_NE(atDefault, mask_code(100)) << "at 100 dpi one row in two is one-dimensional";
    EXPECT_EQ(mask_code(4e9), atDefault);
}

// Opens the directories one by one, without composing, to check which layers the mask's SubIFDs
// lead to; after that it reads the page to see how absent layers show.
TEST(RstTIFFMRCTest, PrimaryDirectoryNamesTheFirstImageOfEachLayer) {
    const Image page = test_page(48, 40);
    struct Case {
        const char* why;
        int layers;
        std::vector<uint32_t> firstLayers; // ImageLayer[0] of the SubIFDs entries, in order
    };
    const Case cases[] = {
        {"three layers: background first", kBack | kFore, {1, 3}},
        {"mask and foreground only", kFore, {3}},
        {"mask and background only", kBack, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // 40 rows in stripes of 16 make three per layer (16, 16, 8), so the first image of each
        // must have a successor.
        const RstWriteTIFFMRCOption option(0, 300, 300, 16, nullptr, nullptr, nullptr, 1, 1);
        const Bytes file = write_mrc(page, option, c.layers, 0x4949);
        ByteArrayInputStorage in(file.data(), static_cast<int32_t>(file.size()));
        std::unique_ptr<RstReadTIFFHeader> primary(
            RstReadTIFF::private_header(&in, 1, RstReadTIFF::kReadFlags));
        ASSERT_NE(primary, nullptr);
        EXPECT_TRUE(primary->is_mrc());
        // 18 is 16 + 2: the mixed-raster bit together with the bit for a page of a multi-page
        // file.
        EXPECT_EQ(primary->new_subfile_type, 18u);
        EXPECT_EQ(primary->image_layer, (std::vector<uint32_t>{2, 1}))
            << "the mask is the one image of its layer";
        EXPECT_EQ(primary->photometric_interpretation, 0u);
        ASSERT_EQ(primary->sub_ifds.size(), c.firstLayers.size());
        for (size_t i = 0; i < c.firstLayers.size(); ++i) {
            // A SubIFDs entry is a bare directory offset with no file header in front of it, so
            // the byte order has to be passed in.
            RstReadTIFFHeader layer(&in, 0x4949, primary->sub_ifds[i], false, RstReadTIFF::kReadFlags);
            EXPECT_EQ(layer.read_status, 1);
            EXPECT_EQ(layer.image_layer, (std::vector<uint32_t>{c.firstLayers[i], 1}));
            EXPECT_EQ(layer.photometric_interpretation, 10u);
            EXPECT_NE(layer.directory().next_ifd_offset, 0u) << "three stripes chain";
        }
        // A layer that is not written shows as its default: white behind, black in front.
        const ReadBack got = read_back(file);
        const Image mask = drained(mask_of(page));
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) {
                // The first sample of a pixel is its lightness here, so 0 and 255 are enough to
                // tell black from white. Pixels of written layers are not looked at.
                const bool set = mask.at(x, y) != 0;
                if (set && (c.layers & kFore) == 0) {
                    ASSERT_EQ(got.page.at(x, y, 0), 0);
                }
                if (!set && (c.layers & kBack) == 0) {
                    ASSERT_EQ(got.page.at(x, y, 0), 255);
                }
            }
    }
}

TEST(RstTIFFMRCTest, DegenerateColourPagesGoThroughTheLayerMakers) {
    // RGB pages straight to the writer: every layer mode makes its layers and the page reads back whole.
    auto rgb = [](int w, int h, uint8_t v) {
        return opstest::make_image(w, h, 3, [v](int, int, int) { return v; });
    };
    struct Case {
        const char* why;
        Image page;
        uint32_t rowsPerStrip;
    };
    // Pages that leave a layer maker little or nothing to separate; 50 rows in stripes of 16 also
    // end with a stripe of 2.
    const Case cases[] = {
        {"1 x 1", rgb(1, 1, 200), 8},
        {"all white, stripes of 16 rows", rgb(40, 50, 255), 16},
        {"all black, one stripe", rgb(40, 50, 0), 0},
        {"narrower than a block, stripes of 16 rows", rgb(5, 40, 30), 16},
    };
    const RstMMROption mmr(true, false, false);
    // Mode 0 makes both layers, 1 a foreground and 2 a background beside the mask.
    for (int32_t mode : {0, 1, 2})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "layer mode " << mode << ": " << c.why);
            const RstWriteTIFFMRCOption option(mode, 200, 200, c.rowsPerStrip, &mmr, nullptr, nullptr, 1, 1);
            MemoryOutputStorage out(8192);
            RstWriteTIFFMultiPageManager* manager = RstWriteTIFFMultiPageManager::create(&out, 1, 0x4949);
            ASSERT_NE(manager, nullptr);
            RstRead* source = opstest::source_of(c.page, RstColorType::rgb());
            RstWrite* writer = RstWriteTIFF::create(source, manager, &option);
            ASSERT_NE(writer, nullptr);
            // write is called until it returns false; whether the page succeeded is told by
            // status, which has to be asked before the writer is released.
            while (writer->write()) {
            }
            EXPECT_EQ(writer->status(), 1);
            writer->release();
            // The page's writer goes first, then the manager finishes the file, and the storage is
            // read after that.
            EXPECT_EQ(manager->finish(), 1);
            manager->destroy();
            const ReadBack got = read_back(bytes_of(out));
            EXPECT_EQ(got.page.width, c.page.width);
            EXPECT_EQ(got.page.height, c.page.height);
            EXPECT_FALSE(got.layers.empty());
        }
}

TEST(RstTIFFMRCTest, LossyLayersAtHalfResolution) {
    const Image page = test_page(96, 72);
    const RstMMROption mmr(true, false, false);
    const RstEncodeJPEGOption jpeg(90, static_cast<int>(0x11101110));
    // 72 rows in stripes of 24 give three images per layer, six in all; divisor 2 turns 96 x 24
    // into 48 x 12.
    const RstWriteTIFFMRCOption option(0, 200, 200, 24, &mmr, &jpeg, &jpeg, 2, 2);
    int32_t status = 0;
    const Bytes file = write_mrc(page, option, kBack | kFore, 0x4949, &status);
    EXPECT_EQ(status, 1);
    const ReadBack got = read_back(file);
    ASSERT_EQ(got.page.height, page.height);
    ASSERT_EQ(got.layers.size(), 6u);
    for (const Image& layer : got.layers) {
        EXPECT_EQ(layer.width, 48);
        EXPECT_EQ(layer.height, 12);
    }
    // JPEG and halving change pixels, so closeness is measured instead of equality.
    const double q = psnr(page, got.page);
    EXPECT_GT(q, 25.0) << q;
}

// 101 rows do not halve evenly: the layer is rounded up to 51 rows, a warning is reported and the
// write still succeeds. The page read back keeps 101 rows, not the 102 that doubling would give.
TEST(RstTIFFMRCTest, OddStripeAtHalfResolutionWarnsAndIsWritten) {
    const Image page = test_page(40, 101);
    StatusLog log;
    const RstWriteTIFFMRCOption option(0, 200, 200, 0, nullptr, nullptr, nullptr, 2, 2);
    int32_t status = 0;
    const Bytes file = write_mrc(page, option, kBack | kFore, 0x4949, &status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(log.has(REC_INVALID_HEIGHT));
    const ReadBack got = read_back(file);
    ASSERT_EQ(got.layers.size(), 2u);
    EXPECT_EQ(got.layers[0].height, 51);
    EXPECT_EQ(got.page.height, 101);
}

TEST(RstTIFFMRCTest, WriterRefusals) {
    const Image page = test_page(32, 32);
    const RstEncodeJPEGOption jpeg(75, static_cast<int>(0x11101110));
    const RstMMROption mmr(true, false, false);
    struct Case {
        const char* why;
        std::function<int32_t()> run; // the writer's creation or its status
        int32_t status;
        const char* text;
    };
    // Runs a writer to its end and returns its status; a creation that gave null counts as 0, so
    // both kinds of refusal come out as a value not above 0.
    auto create_status = [](RstWrite* w, MemoryOutputStorage&) {
        int32_t s = 0;
        if (w != nullptr) {
            while (w->write()) {
            }
            s = w->status();
            w->release();
        }
        return s;
    };
    // In each case a source passed to a create that returns null is still the test's to release,
    // while a writer that was made takes its sources with it.
    const Case cases[] = {
        {"a gray page",
         [&] {
             MemoryOutputStorage out(8192);
             std::unique_ptr<RstWriteTIFFMultiPageManager> m(
                 RstWriteTIFFMultiPageManager::create(&out, 1, 0));
             const Image grey = opstest::make_image(8, 8, 1, [](int, int, int) { return 7; });
             const RstWriteTIFFMRCOption o;
             RstRead* src = opstest::source_of(grey, RstColorType::gray());
             RstWrite* w = RstWriteTIFFMRC::create(src, m.get(), &o);
             if (w == nullptr)
                 src->release();
             return create_status(w, out);
         },
         INVALID_DATA, "RstWriteTIFFMRC::create()."},
        {"unequal resolutions",
         [&] {
             MemoryOutputStorage out(8192);
             std::unique_ptr<RstWriteTIFFMultiPageManager> m(
                 RstWriteTIFFMultiPageManager::create(&out, 1, 0));
             const RstWriteTIFFMRCOption o(0, 200, 300, 0, nullptr, nullptr, nullptr, 1, 1);
             RstRead* mask = mask_of(page);
             RstWrite* w = RstEncodeAndWriteTIFFMRC::create_from_layers(mask, nullptr, nullptr, m.get(), &o);
             if (w == nullptr)
                 mask->release();
             return create_status(w, out);
         },
         INVALID_PARAM, "RstEncodeAndWriteTIFFMRC::create() - X resolution != Y resolution."},
        {"a JPEG mask coding is refused before anything is written",
         [&] {
             MemoryOutputStorage out(8192);
             std::unique_ptr<RstWriteTIFFMultiPageManager> m(
                 RstWriteTIFFMultiPageManager::create(&out, 1, 0));
             const RstWriteTIFFMRCOption o(0, 200, 200, 0, &jpeg, nullptr, nullptr, 1, 1);
             RstRead* mask = mask_of(page);
             RstWrite* w = RstEncodeAndWriteTIFFMRC::create_from_layers(mask, nullptr, nullptr, m.get(), &o);
             if (w == nullptr)
                 mask->release();
             return create_status(w, out);
         },
         RST_FALSE, "RstEncodeAndWriteTIFFMRC::create_encoder() - invalid compression is specified"},
        {"a layer of another size",
         [&] {
             MemoryOutputStorage out(8192);
             std::unique_ptr<RstWriteTIFFMultiPageManager> m(
                 RstWriteTIFFMultiPageManager::create(&out, 1, 0));
             const RstWriteTIFFMRCOption o;
             RstRead* mask = mask_of(page);
             RstRead* small = background_of(test_page(32, 16));
             RstWrite* w = RstEncodeAndWriteTIFFMRC::create_from_layers(mask, small, nullptr, m.get(), &o);
             if (w == nullptr) {
                 mask->release();
                 small->release();
             }
             return create_status(w, out);
         },
         INVALID_DATA, "RstEncodeAndWriteTIFFMRC::create()"},
        {"layers made, then a mask coding the writer cannot store (the made layers go with the page)",
         [&] {
             MemoryOutputStorage out(8192);
             std::unique_ptr<RstWriteTIFFMultiPageManager> m(
                 RstWriteTIFFMultiPageManager::create(&out, 1, 0));
             const RstEncodeJPEGOption jpeg(90, static_cast<int>(0x11101110));
             const RstWriteTIFFMRCOption o(0, 200, 200, 0, &jpeg, nullptr, nullptr, 1, 1);
             RstRead* src = page_source(page);
             // Goes in as a colour page rather than as ready layers, so the layers exist by the
             // time the mask coding is refused.
             RstWrite* w = RstWriteTIFF::create(src, m.get(), &o);
             if (w == nullptr)
                 src->release();
             return create_status(w, out);
         },
         RST_FALSE, "RstEncodeAndWriteTIFFMRC::create_encoder() - invalid compression is specified"},
        {"a layer mode the colour page entry has no layer maker for",
         [&] {
             MemoryOutputStorage out(8192);
             std::unique_ptr<RstWriteTIFFMultiPageManager> m(
                 RstWriteTIFFMultiPageManager::create(&out, 1, 0));
             const RstWriteTIFFMRCOption o(7, 200, 200, 0, &mmr, nullptr, nullptr, 1, 1);
             RstRead* src = page_source(page);
             RstWrite* w = RstWriteTIFF::create(src, m.get(), &o);
             if (w == nullptr)
                 src->release();
             return create_status(w, out);
         },
         INVALID_PARAM, "RstEncodeAndWriteTIFFMRC::create_option_and_layers()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A log per case, set up before run, so that a report from an earlier case cannot satisfy
        // this one.
        StatusLog log;
        const int32_t result = c.run();
        EXPECT_LE(result, 0);
        EXPECT_TRUE(log.has(c.status, c.text))
            << (log.all().empty() ? std::string("no report") : log.all().back().text);
    }
}

TEST(RstTIFFMRCTest, OptionChecks) {
    const RstEncodeJPEGOption jpeg(75, static_cast<int>(0x11101110));
    const RstMMROption mmr(true, false, false);
    struct Case {
        const char* why;
        const RstCodingOption* back;
        uint32_t backDivisor;
        bool mrc;
    };
    const Case cases[] = {
        {"JPEG layers, divisor 8", &jpeg, 8, true},
        {"divisor 3", nullptr, 3, false},
        {"a bilevel coding for a colour layer", &mmr, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StatusLog log;
        // A constructor cannot return a status, so a bad argument leaves an object that reports
        // itself as no MRC option, with new_subfile_type 0 in place of 18.
        const RstWriteTIFFMRCOption o(0, 200, 200, 0, nullptr, c.back, nullptr, c.backDivisor, 1);
        EXPECT_EQ(o.is_mrc(), c.mrc);
        EXPECT_EQ(o.new_subfile_type, c.mrc ? 18u : 0u);
        // The good option must leave no such report, so a needless one also fails.
        EXPECT_EQ(log.has(INVALID_PARAM, "RstWriteTIFFMRCOption::RstWriteTIFFMRCOption()"), !c.mrc);
    }
}

// ---- a page made by hand from the tag lists of RFC 3949 ----

/// The directories of the hand-made page, by builder index.
enum RfcIfd : std::size_t { kMask = 0, kBackA = 1, kBackB = 2, kFore1 = 3, kFore2 = 4 };

using Rgb = std::array<uint8_t, 3>;

// The three samples as stored; on the hand-made page they are ITULAB values, so {255, 128, 96} is
// white and {0, 128, 96} black.
Rgb mrctest_pixel(const Image& im, int x, int y) {
    return {im.at(x, y, 0), im.at(x, y, 1), im.at(x, y, 2)};
}

// Every pixel differs from the others, so a shifted or badly scaled image shows. The largest
// sample is 10 * 7 + 50 * 3 = 220, within a byte.
Rgb back_a(int i, int j) { // 8 x 4 at 100 dpi: page rows 4 to 11
    return {static_cast<uint8_t>(10 * i + 50 * j), static_cast<uint8_t>(100 + i),
            static_cast<uint8_t>(90 + j)};
}
Rgb back_b(int x, int y) { // 16 x 4 at 200 dpi: page rows 12 to 15
    return {200, static_cast<uint8_t>(x), static_cast<uint8_t>(y)};
}
Rgb fore_2(int i, int j) { // 4 x 4 at 200 dpi, placed at column 8, row 8
    return {static_cast<uint8_t>(20 + 5 * i), static_cast<uint8_t>(60 + 5 * j), 220};
}
// Diagonal lines one pixel wide put about a third of each row in front, so both layers are visible
// in every row.
bool rfc_mask(int x, int y) {
    return (x + y) % 3 == 0;
}

/// A 16 x 16 MRC page at 200 dpi: a mask in two strips of 8 rows; two background images chained (the
/// first at half resolution from row 4, the second from row 12); two foreground images chained (the first
/// without data, only a DefaultImageColor over rows 0 to 7, the second a 4 x 4 image at (8, 8) over its
/// own DefaultImageColor). damage may change the directories before the file is built.
Bytes rfc_page(const std::function<void(TiffBuilder&)>& damage = {}) {
    TiffBuilder b;
    // Two bytes a row, highest bit leftmost: pixel (11, 1) is set, since 12 divides by 3, and
    // lands in byte 1 * 2 + 1 = 3 as 0x80 >> 3 = 0x10.
    std::vector<uint8_t> mask(32, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (rfc_mask(x, y))
                mask[size_t(y * 2 + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    auto pixels = [](int w, int h, Rgb (*f)(int, int)) {
        std::vector<uint8_t> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (uint8_t v : f(x, y))
                    out.push_back(v);
        return out;
    };
    // Each call returns the offset the strip tags need; the byte counts given with them later
    // follow from the sizes, such as 8 x 4 x 3 = 96.
    const uint32_t maskAt = b.data(mask);
    const uint32_t backAAt = b.data(pixels(8, 4, back_a));
    const uint32_t backBAt = b.data(pixels(16, 4, back_b));
    const uint32_t fore2At = b.data(pixels(4, 4, fore_2));

    // Adds one layer directory with the tags common to all four: resolution (282, 283),
    // NewSubfileType (254), ImageLayer (34732) and XPosition (286), here 0. YPosition (287)
    // differs, so the callers add it.
    auto layer = [&](uint32_t w, uint32_t h, uint32_t at, uint32_t bytes, uint32_t dpi, uint32_t layerNo,
                     uint32_t order) {
        const std::size_t i = b.page(w, h, 8, 3, 10, at, bytes); // PhotometricInterpretation 10: ITULAB
        b.rational(i, 282, dpi, 1);
        b.rational(i, 283, dpi, 1);
        b.longs(i, 254, {16});
        b.longs(i, 34732, {layerNo, order});
        b.rational(i, 286, 0, 1);
        return i;
    };
    // The order of the page calls has to match RfcIfd, for its values are used as builder indices
    // from here on.
    b.page(16, 16, 1, 1, 0, maskAt, 32);
    b.longs(kMask, 254, {16});
    b.longs(kMask, 34732, {2, 1});
    // Replaces the single strip of 32 bytes by two of 16, each 8 rows of 2 bytes.
    b.longs(kMask, 273, {maskAt, maskAt + 16});
    b.longs(kMask, 278, {8});
    b.longs(kMask, 279, {16, 16});
    b.rational(kMask, 282, 200, 1);
    b.rational(kMask, 283, 200, 1);
    // Two zeros hold the place of the real offsets, so the directory already has its final size
    // when the first build lays it out.
    b.longs(kMask, 330, {0, 0});
    layer(8, 4, backAAt, 96, 100, 1, 1);
    b.rational(kBackA, 287, 1, 50); // 4 / 200 inch
    layer(16, 4, backBAt, 192, 200, 1, 2);
    b.rational(kBackB, 287, 3, 50);
    // Offset and length 0: the image has a size but no strip, and the reader has to fill its 8
    // rows from DefaultImageColor (434).
    layer(16, 8, 0, 0, 200, 3, 1);
    b.rational(kFore1, 287, 0, 1);
    b.shorts(kFore1, 434, {30, 200, 60});
    layer(4, 4, fore2At, 48, 200, 3, 2);
    // Overrides the 0 that layer set: 1 / 25 inch times 200 dpi is column 8.
    b.rational(kFore2, 286, 1, 25); // 8 / 200 inch
    b.rational(kFore2, 287, 1, 25);
    b.shorts(kFore2, 434, {40, 60, 220});
    // The mask ends the main chain, so the file has one page, and the layers are reached through
    // SubIFDs alone.
    b.next(kMask, TiffBuilder::kEnd);
    b.next(kBackA, kBackB);
    b.next(kBackB, TiffBuilder::kEnd);
    b.next(kFore1, kFore2);
    b.next(kFore2, TiffBuilder::kEnd);
    // The damage goes in before the layout is fixed (it may move the directories) and again after the
    // SubIFDs are pointed at them (it may be the SubIFDs it changes).
    if (damage)
        damage(b);
    // This build settles the offsets that offset_of returns. damage runs on both sides of it, so
    // it must bear being applied twice; removing the SubIFDs, for example, is undone by the next
    // line and done again after it.
    b.build();
    b.longs(kMask, 330, {b.offset_of(kBackA), b.offset_of(kFore1)});
    if (damage)
        damage(b);
    return b.build();
}

/// What the hand-made page composes to: row by row, the layer image that covers the row, over its
/// DefaultImageColor, or the layer's default.
Rgb rfc_expected(int x, int y) {
    if (rfc_mask(x, y)) {
        if (y < 8)
            return {30, 200, 60};
        if (y < 12)
            return x >= 8 && x < 12 ? fore_2(x - 8, y - 8) : Rgb{40, 60, 220};
        // No foreground image covers rows 12 to 15, so the layer's default, black, shows.
        return {0, 128, 96};
    }
    if (y < 4)
        return {255, 128, 96};
    // Half resolution, so each sample covers 2 x 2 page pixels: pixel (5, 9) comes from back_a(2,
    // 2), which is {120, 102, 92}.
    if (y < 12)
        return back_a(x / 2, (y - 4) / 2);
    return back_b(x, y - 12);
}

Image read_file(const Bytes& file, RstRead** failed = nullptr) {
    ByteArrayInputStorage in(file.data(), static_cast<int32_t>(file.size()));
    RstRead* reader = RstReadTIFF::create(&in, nullptr, false);
    if (failed != nullptr)
        *failed = reader;
    // A refused file gives an empty image, so the damage tests see it as 0 rows.
    if (reader == nullptr)
        return Image{};
    // Released also when a raised status unwinds the reading.
    const std::unique_ptr<RstRead, void (*)(RstRead*)> held(reader, [](RstRead* r) { r->release(); });
    return read_rows(reader);
}

TEST(RstTIFFMRCTest, HandMadeRfc3949PageIsComposed) {
    const Bytes file = rfc_page();
    ByteArrayInputStorage in(file.data(), static_cast<int32_t>(file.size()));
    RstRead* reader = RstReadTIFF::create(&in, nullptr, false);
    ASSERT_NE(reader, nullptr);
    const Image got = read_rows(reader);
    ASSERT_EQ(got.width, 16);
    ASSERT_EQ(got.samples, 3);
    ASSERT_EQ(got.rows.size(), 16u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(mrctest_pixel(got, x, y), rfc_expected(x, y)) << "pixel " << x << "," << y;
    // Back to the first row: the same page again, layer images reopened from their start.
    reader->reset();
    EXPECT_EQ(read_rows(reader).rows, got.rows);
    reader->release();
}

TEST(RstTIFFMRCTest, DamagedLayerDirectories) {
    const Image valid = read_file(rfc_page());
    ASSERT_EQ(valid.rows.size(), 16u);
    // Looks at pixels outside the mask in rows fromRow up to but not including toRow, and tells
    // whether all of them are the white default.
    auto backgrounds_white = [](const Image& im, int fromRow, int toRow) {
        for (int y = fromRow; y < toRow; ++y)
            for (int x = 0; x < 16; ++x)
                if (!rfc_mask(x, y) && mrctest_pixel(im, x, y) != Rgb{255, 128, 96})
                    return false;
        return true;
    };
    struct Case {
        const char* why;
        std::function<void(TiffBuilder&)> damage;
        // The counts go in steps of the mask's 8-row strips: a fatal fault in the layer image at
        // row 4 leaves 0 rows, one in the image at row 12 leaves 8.
        size_t lines;     // rows delivered before the reader stops
        int32_t status;   // a status that must have been reported (1: none below 1)
        const char* text; // its text, or null
        std::function<bool(const Image&)> check;
    };
    auto same = [&](const Image& im) { return im.rows == valid.rows; };
    // How far a layer is enlarged is the page's resolution over its own: 200 / (1 / 25) = 5000
    // times in one case below, 200 / (1 / 1000) = 200,000 in the other.
    const Case cases[] = {
        {"a chain that loops back to its first image is followed once",
         [](TiffBuilder& b) { b.next(kBackB, kBackA); }, 16, 1, nullptr, same},
        {"an image chained to itself", [](TiffBuilder& b) { b.next(kBackB, kBackB); }, 16, 1, nullptr, same},
        {"SubIFDs naming one image twice",
         [](TiffBuilder& b) {
             // No entry leads to the foreground now; the check looks at the backgrounds alone,
             // which show from row 4 on, through the first image and its chain.
             b.longs(kMask, 330, {b.offset_of(kBackA), b.offset_of(kBackA)});
         },
         16, 1, nullptr,
         [&](const Image& im) { return backgrounds_white(im, 0, 4) && !backgrounds_white(im, 4, 16); }},
        {"a SubIFDs entry past the end of the file: that layer is its default",
         [](TiffBuilder& b) {
             b.longs(kMask, 330, {0x00FFFFF0u, b.offset_of(kFore1)});
         },
         16, 1, nullptr, [&](const Image& im) { return backgrounds_white(im, 0, 16); }},
        {"a layer with YResolution 0 is left out with a warning",
         [](TiffBuilder& b) { b.rational(kBackA, 283, 0, 1); }, 16, REC_INVALID_ATTRIBUTE,
         "RstReadTIFFMRC::is_relevant() - a layer image without a usable position, size or resolution is "
         "left "
         "out.",
         [&](const Image& im) { return backgrounds_white(im, 0, 12) && !backgrounds_white(im, 12, 16); }},
        {"a layer so tall at the page's resolution that no row could hold it",
         [](TiffBuilder& b) { b.longs(kBackA, 257, {0x7FFFFF00u}); }, 16, REC_INVALID_ATTRIBUTE, nullptr,
         [&](const Image& im) { return backgrounds_white(im, 0, 12); }},
        {"a layer enlarged more than 4096 times across (found by fuzzing: a footprint of width 0 divided by) "
         "is refused before it is scaled",
         [](TiffBuilder& b) { b.rational(kBackA, 282, 1, 25); }, 0, INVALID_DATA,
         "RstReadTIFFMRCChild::create()", nullptr},
        {"a front layer enlarged 200,000 times across (found by fuzzing: 800,000 pixels scaled a row on a "
         "page "
         "16 wide, seconds a page) is refused before it is scaled",
         [](TiffBuilder& b) { b.rational(kFore2, 282, 1, 1000); }, 8, INVALID_DATA,
         "RstReadTIFFMRCChild::create()", nullptr},
        {"a layer larger than the file holds ends the page where it is needed",
         [](TiffBuilder& b) { b.longs(kBackB, 257, {100000}); }, 8, INVALID_DATA, nullptr, nullptr},
        {"DefaultImageColor of two values on a three-sample layer",
         [](TiffBuilder& b) {
             b.shorts(kFore1, 434, {30, 200});
         },
         0, INVALID_DATA, "RstReadTIFFMRCChild::create()", nullptr},
        {"a one-sample layer",
         [](TiffBuilder& b) {
             // All three tags change together, so that they agree on an 8-bit gray image and the
             // number of samples is what is wrong with it.
             b.shorts(kBackB, 258, {8});
             b.shorts(kBackB, 277, {1});
             b.shorts(kBackB, 262, {1});
         },
         8, INVALID_DATA, "RstReadTIFFMRCChild::create()", nullptr},
        {"no SubIFDs: the mask over white and black", [](TiffBuilder& b) { b.remove(kMask, 330); }, 16, 1,
         nullptr,
         [](const Image& im) {
             for (int y = 0; y < 16; ++y)
                 for (int x = 0; x < 16; ++x)
                     if (mrctest_pixel(im, x, y) != (rfc_mask(x, y) ? Rgb{0, 128, 96} : Rgb{255, 128, 96}))
                         return false;
             return true;
         }},
        {"a mask of a few coded bytes announcing 50 million pixels a line (found by fuzzing: every line was "
         "composed across the whole width) is refused before anything is composed",
         [](TiffBuilder& b) {
             // Group 4 code of white lines, one bit each; enough of it for the width to pass as a page's.
             const uint32_t white = b.data(std::vector<uint8_t>(2600, 0xFF));
             // The width, 50331648, is what a composed row would have to span. Compression (259) 4
             // is Group 4, and both strips share the same 2600 bytes, 20800 bits.
             b.longs(kMask, 256, {50331648});
             b.shorts(kMask, 259, {4});
             b.longs(kMask, 273, {white, white});
             b.longs(kMask, 279, {2600, 2600});
         },
         0, INVALID_WIDTH, "RstReadTIFFMRC::create()", nullptr},
        {"a huge SubIFDs count in a tiny file",
         [](TiffBuilder& b) { b.field(kMask, 330, 4, 0x40000000u, b.offset_of(kBackA)); }, 0, 0, nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StatusLog log;
        const Image got = read_file(rfc_page(c.damage));
        EXPECT_EQ(got.rows.size(), c.lines);
        if (c.status == 1) {
            // Warnings have a positive status and are allowed here; failures are not.
            for (const auto& r : log.all())
                EXPECT_GT(r.status, 0) << r.text;
        } else if (c.status == 0) {
            // Any failure will do here. The case is the SubIFDs count 0x40000000: times 4 bytes an
            // entry it is 2^32, which is 0 in 32-bit arithmetic.
            EXPECT_TRUE(std::any_of(log.all().begin(), log.all().end(),
                                    [](const StatusLog::Report& r) { return r.status <= 0; }));
        } else if (c.text != nullptr) {
            EXPECT_TRUE(log.has(c.status, c.text));
        } else {
            EXPECT_TRUE(log.has(c.status));
        }
        // An empty std::function throws when called, and the cases that stop early have none.
        if (c.check) {
            EXPECT_TRUE(c.check(got));
        }
    }
}

TEST(RstTIFFMRCTest, DamagedBytesNeverCrashOrHang) {
    // The hand-made page and a written striped page with JPEG layers; every run damages a few bytes and
    // reads the page to its end, with failures recorded and with failures raised.
    const Image page = test_page(32, 24);
    const RstMMROption mmr(true, false, false);
    const RstEncodeJPEGOption jpeg(50, static_cast<int>(0x11101110));
    const std::vector<Bytes> files = {
        rfc_page(), write_mrc(page, RstWriteTIFFMRCOption(0, 200, 200, 8, &mmr, &jpeg, &jpeg, 2, 2),
                              kBack | kFore, 0x4D4D)};
    // A fixed seed makes each run damage the same bytes, so a failure can be repeated from the run
    // number in the trace.
    uint32_t state = 12345;
    auto next = [&state] {
        // The low bits of such a generator repeat after few steps, so the lowest 8 are dropped;
        // the unsigned multiplication may wrap, which is well defined.
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (const Bytes& original : files) {
        for (int run = 0; run < 150; ++run) {
            Bytes damaged = original;
            const int flips = 1 + static_cast<int>(next() % 3);
            // Offsets start at 8 to leave the file header whole, so that the damage falls on
            // directories and data. A new byte may happen to equal the old one.
            for (int k = 0; k < flips; ++k)
                damaged[8 + next() % (damaged.size() - 8)] = static_cast<uint8_t>(next());
            for (bool raise : {false, true}) {
                SCOPED_TRACE("run " + std::to_string(run) + (raise ? ", raised" : ", recorded"));
                StatusLog log(raise);
                try {
                    const Image got = read_file(damaged);
                    EXPECT_LE(got.rows.size(), static_cast<size_t>(got.height));
                    // Bits rounded up to bytes, so 16 pixels of 3 samples of 8 bits are 48 bytes.
                    // The width is made size_t first so that a damaged one cannot overflow int.
                    const size_t lineBytes = (size_t(got.width) * got.samples * got.bits + 7) / 8;
                    for (const auto& row : got.rows)
                        ASSERT_EQ(row.size(), lineBytes);
                } catch (const RstStatus& s) {
                    // Other exception types are not caught here and fail the test.
                    EXPECT_LE(s.status(), 0);
                }
            }
        }
    }
}

} // namespace
