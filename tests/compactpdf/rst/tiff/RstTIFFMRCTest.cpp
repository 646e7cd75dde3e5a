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

#include <functional>
#include <string>

namespace {

using namespace mrctifftest;
using tifftest::StatusLog;
using tifftest::TiffBuilder;

/// The page a reader composes, and the reader node for a look at its layer directories.
struct ReadBack {
    Image page;
    std::vector<Image> layers;                     // every layer image, in the order found
    std::vector<std::vector<uint32_t>> imageLayer; // their ImageLayer values
    std::vector<uint32_t> newSubfileType;
    std::vector<double> yPosition;
};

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
            RstRead* layer = RstReadTIFF::create(&in, h.get(), false);
            EXPECT_NE(layer, nullptr);
            if (layer != nullptr) {
                out.layers.push_back(read_rows(layer));
                layer->release();
            }
        }
    }
    reader->release();
    return out;
}

/// Rows [top, top + rows) of an image.
Image band_of(const Image& im, int top, int rows) {
    Image b = im;
    b.rows.assign(im.rows.begin() + top, im.rows.begin() + std::min(top + rows, im.height));
    b.height = static_cast<int>(b.rows.size());
    return b;
}

/// The page a reader should compose from a mask and two layers of the page's size.
Image composed(const Image& mask, const Image& back, const Image& fore) {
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
    const Case cases[] = {
        {"MMR mask, stripes of 16 rows (the last 8), little-endian", &mmr, 16, 0x4949, 5},
        {"uncompressed mask, one stripe, big-endian", nullptr, 0, 0x4D4D, 1},
        {"T.4 two-dimensional mask, stripes of 24 rows", &mr, 24, 0x4949, 3},
        {"JBIG mask, stripes of 40 rows", &jbig, 40, 0x4D4D, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const RstWriteTIFFMRCOption option(0, 200, 200, c.rowsPerStrip, c.maskCoding, nullptr, nullptr, 1, 1);
        int32_t status = 0;
        const Bytes file = write_mrc(page, option, kBack | kFore, c.byteOrder, &status);
        EXPECT_EQ(status, 1);
        const ReadBack got = read_back(file);
        ASSERT_EQ(got.page.rows, expect.rows);

        // Every stripe of each layer is a layer image of its own, in order, holding that stripe's rows.
        ASSERT_EQ(got.layers.size(), 2 * c.stripes);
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
            const int top = static_cast<int>(k) * rps;
            EXPECT_NEAR(got.yPosition[i], top / 200.0, 1e-6);
            EXPECT_EQ(got.layers[i].rows, band_of(isBack ? back : fore, top, rps).rows);
        }
        EXPECT_EQ(backSeen, c.stripes);
        EXPECT_EQ(foreSeen, c.stripes);
    }
}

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
        const RstWriteTIFFMRCOption option(0, 300, 300, 16, nullptr, nullptr, nullptr, 1, 1);
        const Bytes file = write_mrc(page, option, c.layers, 0x4949);
        ByteArrayInputStorage in(file.data(), static_cast<int32_t>(file.size()));
        std::unique_ptr<RstReadTIFFHeader> primary(
            RstReadTIFF::private_header(&in, 1, RstReadTIFF::kReadFlags));
        ASSERT_NE(primary, nullptr);
        EXPECT_TRUE(primary->is_mrc());
        EXPECT_EQ(primary->new_subfile_type, 18u);
        EXPECT_EQ(primary->image_layer, (std::vector<uint32_t>{2, 1}))
            << "the mask is the one image of its layer";
        EXPECT_EQ(primary->photometric_interpretation, 0u);
        ASSERT_EQ(primary->sub_ifds.size(), c.firstLayers.size());
        for (size_t i = 0; i < c.firstLayers.size(); ++i) {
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

TEST(RstTIFFMRCTest, LossyLayersAtHalfResolution) {
    const Image page = test_page(96, 72);
    const RstMMROption mmr(true, false, false);
    const RstEncodeJPEGOption jpeg(90, static_cast<int>(0x11101110));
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
    const double q = psnr(page, got.page);
    EXPECT_GT(q, 25.0) << q;
}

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
        {"the layer makers of the colour page entry are not in this build",
         [&] {
             MemoryOutputStorage out(8192);
             std::unique_ptr<RstWriteTIFFMultiPageManager> m(
                 RstWriteTIFFMultiPageManager::create(&out, 1, 0));
             const RstWriteTIFFMRCOption o(1, 200, 200, 0, &mmr, nullptr, nullptr, 1, 1);
             RstRead* src = page_source(page);
             RstWrite* w = RstWriteTIFF::create(src, m.get(), &o);
             if (w == nullptr)
                 src->release();
             return create_status(w, out);
         },
         NOT_IMPLEMENTED,
         "RstEncodeAndWriteTIFFMRC::create_option_and_layers() - no layer maker for layer mode."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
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
        const RstWriteTIFFMRCOption o(0, 200, 200, 0, nullptr, c.back, nullptr, c.backDivisor, 1);
        EXPECT_EQ(o.is_mrc(), c.mrc);
        EXPECT_EQ(o.new_subfile_type, c.mrc ? 18u : 0u);
        EXPECT_EQ(log.has(INVALID_PARAM, "RstWriteTIFFMRCOption::RstWriteTIFFMRCOption()"), !c.mrc);
    }
}

} // namespace
