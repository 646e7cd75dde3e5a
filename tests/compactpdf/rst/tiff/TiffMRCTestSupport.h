#pragma once
// Pages, masks and layers for the TIFF-FX MRC writer and reader tests.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstSelectChannel.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/mrc/RstMakeBack.h"
#include "compactpdf/rst/mrc/RstMakeFore.h"
#include "compactpdf/rst/framework/RstPixelNot.h"
#include "compactpdf/rst/ops/RstToneReduction.h"
#include "compactpdf/rst/tiff/RstWriteTIFFMRC.h"
#include "compactpdf/rst/tiff/RstWriteTIFFMultiPageManager.h"

#include "tests/compactpdf/rst/ops/OpsTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace mrctifftest {

using opstest::Image;
using Bytes = std::vector<uint8_t>;

/// An ITU Lab page: light paper, dark blue strokes of a few widths, a red heading bar and a smooth
/// photograph in the lower right.
inline Image test_page(int width, int height) {
    return opstest::make_image(width, height, 3, [=](int x, int y, int c) {
        static const uint8_t paper[3] = {236, 128, 100};
        static const uint8_t ink[3] = {40, 150, 60};
        static const uint8_t heading[3] = {90, 200, 150};
        if (x >= width / 2 && y >= height / 2) {
            const int v[3] = {140 + (x * 3 + y * 2) % 96, 110 + x % 40, 80 + y % 50};
            return static_cast<uint8_t>(v[c]);
        }
        if (y >= 2 && y < 6 && x >= 4 && x < width / 2)
            return heading[c];
        const bool stroke = (y > 8 && (x % 11 == 3 || x % 11 == 4 || (x % 17 == 9 && x % 2 == 0))) ||
                            (y % 13 == 10 && x % 23 < 12);
        return stroke ? ink[c] : paper[c];
    });
}

inline RstRead* page_source(const Image& page) {
    return opstest::source_of(page, RstLABColorType::itu_instance());
}

/// The text mask of a page through the library's binarisers: set where L is 128 or less.
inline RstRead* mask_of(const Image& page) {
    RstRoot* l = RstSelectChannel::create(page_source(page), 0, RstColorType::gray());
    RstRoot* light = RstConvertBits8To1Threshold::create(l, 128);
    return dynamic_cast<RstRead*>(RstPixelNot::create(light));
}

inline RstRead* background_of(const Image& page) {
    return dynamic_cast<RstRead*>(RstMakeBack::create(page_source(page), mask_of(page), 1));
}

inline RstRead* foreground_of(const Image& page) {
    return dynamic_cast<RstRead*>(RstMakeFore::create(page_source(page), mask_of(page), 4));
}

inline Bytes bytes_of(MemoryOutputStorage& out) {
    std::unique_ptr<InputStorage> in = out.to_input_storage();
    Bytes all(static_cast<std::size_t>(in->size()));
    if (!all.empty())
        in->read(all.data(), static_cast<int32_t>(all.size()));
    return all;
}

enum Layers : int { kBack = 1, kFore = 2 };

/// Writes one MRC page of the given layers; answers the file's bytes and the writer's status.
inline Bytes write_mrc(const Image& page, const RstWriteTIFFMRCOption& option, int layers, int32_t byteOrder,
                       int32_t* status = nullptr) {
    MemoryOutputStorage out(8192);
    RstWriteTIFFMultiPageManager* manager = RstWriteTIFFMultiPageManager::create(&out, 1, byteOrder);
    EXPECT_NE(manager, nullptr);
    RstWrite* writer = RstEncodeAndWriteTIFFMRC::create_from_layers(
        mask_of(page), (layers & kBack) != 0 ? background_of(page) : nullptr,
        (layers & kFore) != 0 ? foreground_of(page) : nullptr, manager, &option);
    int32_t s = 0;
    if (writer != nullptr) {
        while (writer->write()) {
        }
        s = writer->status();
        writer->release();
    }
    EXPECT_EQ(manager->finish(), 1);
    manager->destroy();
    if (status != nullptr)
        *status = s;
    return bytes_of(out);
}

/// PSNR in dB of b against a over all samples; 99 for identical images.
inline double psnr(const Image& a, const Image& b) {
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < a.height; ++y)
        for (size_t i = 0; i < a.rows[static_cast<size_t>(y)].size(); ++i) {
            const double d = double(a.rows[static_cast<size_t>(y)][i]) - b.rows[static_cast<size_t>(y)][i];
            sum += d * d;
            ++n;
        }
    if (sum == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

} // namespace mrctifftest
