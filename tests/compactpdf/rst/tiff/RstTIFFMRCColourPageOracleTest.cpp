// A colour page rendered by Ghostscript goes straight to a TIFF-FX MRC page: the layer makers split it,
// the writer stores the layers, and our reader composes a page close to the one given.
#include "compactpdf/rst/bilevel/RstMMROption.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"
#include "compactpdf/rst/tiff/RstReadTIFFMRC.h"
#include "compactpdf/rst/tiff/RstWriteTIFF.h"
#include "tests/compactpdf/rst/mrc/ColourDocumentSupport.h"
#include "tests/compactpdf/rst/tiff/TiffMRCTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace mrctifftest;

// The resolution the DEZOR segmentation is made for; PSNR is taken at 100 dpi.
constexpr int kDpi = 400;
constexpr int kBox = kDpi / 100;

/// The kBox x kBox box average of an RGB page: the page at 100 dpi.
Image box100(const Image& im) {
    Image out = opstest::make_image(im.width / kBox, im.height / kBox, 3, [](int, int, int) { return 0; });
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < kBox; ++dy)
                    for (int dx = 0; dx < kBox; ++dx)
                        sum += im.at(kBox * x + dx, kBox * y + dy, c);
                out.rows[size_t(y)][size_t(3 * x + c)] =
                    static_cast<uint8_t>((sum + kBox * kBox / 2) / (kBox * kBox));
            }
    return out;
}

struct Written {
    Bytes file;
    int32_t status = 0;
};

Written write_colour_page(const Image& rgb, const RstWriteTIFFMRCOption& option) {
    Written w;
    MemoryOutputStorage out(65536);
    RstWriteTIFFMultiPageManager* manager = RstWriteTIFFMultiPageManager::create(&out, 1, 0x4949);
    EXPECT_NE(manager, nullptr);
    RstRead* source = opstest::source_of(rgb, RstColorType::rgb());
    RstWrite* writer = RstWriteTIFF::create(source, manager, &option);
    EXPECT_NE(writer, nullptr);
    if (writer == nullptr) {
        source->release();
    } else {
        while (writer->write()) {
        }
        w.status = writer->status();
        writer->release();
    }
    EXPECT_EQ(manager->finish(), 1);
    manager->destroy();
    w.file = bytes_of(out);
    return w;
}

/// The page our reader composes, as RGB, and the layers (ImageLayer[0]) it found.
Image read_colour_page(const Bytes& file, std::set<uint32_t>& layers) {
    ByteArrayInputStorage in(file.data(), static_cast<int32_t>(file.size()));
    RstRead* reader = RstReadTIFF::create(&in, nullptr, false);
    EXPECT_NE(reader, nullptr);
    if (reader == nullptr)
        return Image{};
    if (auto* mrc = dynamic_cast<RstReadAndDecodeTIFFMRC*>(reader))
        for (const auto& h : mrc->layer_headers())
            layers.insert(h->image_layer.empty() ? 0 : h->image_layer[0]);
    return opstest::drain(RstTransformColorTo::create(reader, RstColorType::rgb()));
}

TEST(RstTIFFMRCColourPage, LayerMakersWriteAPageThatReadsBackCloseToItAt100dpi) {
    const Image page = colourdoc::render(true, kDpi);
    ASSERT_GT(page.width, 0) << "ghostscript did not render the page";
    const Image reference = box100(page);
    const RstMMROption mmr(true, false, false);
    struct Case {
        const char* why;
        int32_t layerMode;
        uint32_t rowsPerStrip;
        std::set<uint32_t> layers; // ImageLayer 1 background, 3 foreground
        double minPsnr;
    };
    const Case cases[] = {
        // The three-layer mask is the DEZOR mask, which the segmentation widens by one pixel up and left
        // (its 2 x 2 smoothing): every stroke of this hard-edged page gets a one-pixel rim in its own
        // colour, which costs about 23 dB (the unwidened mask gives 49.8 dB here) while the text stays
        // as legible.
        {"three layers (DEZOR mask), stripes of 256 rows", 0, 256, {1, 3}, 25.0},
        {"three layers, the page as one stripe", 0, 0, {1, 3}, 25.0},
        {"mask and foreground", 1, 256, {3}, 30.0},
        {"mask and background", 2, 256, {1}, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const RstWriteTIFFMRCOption option(c.layerMode, kDpi, kDpi, c.rowsPerStrip, &mmr, nullptr, nullptr, 1,
                                           1);
        const Written w = write_colour_page(page, option);
        EXPECT_EQ(w.status, 1);
        std::set<uint32_t> layers;
        const Image got = read_colour_page(w.file, layers);
        ASSERT_EQ(got.width, page.width);
        ASSERT_EQ(got.height, page.height);
        EXPECT_EQ(layers, c.layers);
        EXPECT_GE(psnr(reference, box100(got)), c.minPsnr);
    }
}

} // namespace
