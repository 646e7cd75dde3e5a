/*
 * Reduces an image by copying, for each output pixel, the darkest or lightest source pixel of its
 * block. RstScaleLightness::create() sends bilevel pages to the AND or OR scaler; 8-bit pages are
 * enlarged where needed, then split into the picture and a grey copy. RstScaleLightness8xNR reads
 * those two in step, compares the grey values and copies the picture's bytes. Column bounds are
 * computed once in the constructor, while line bounds follow from a running 12-bit position.
 */
#include "compactpdf/rst/geometry/RstScaleLightness.h"

#include "compactpdf/rst/colour/RstApplyColormap.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDivideOneBuffer.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstMirrorX.h"
#include "compactpdf/rst/geometry/RstScaleAND.h"
#include "compactpdf/rst/geometry/RstScaleNN.h"
#include "compactpdf/rst/geometry/RstScaleOR.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

using rstgeometry::fail;

RstRoot* RstScaleLightness::create(RstRoot* reader, int32_t newWidth, int32_t newHeight, int min) {
    constexpr const char* kText = "RstScaleLightness::create()";
    RstCreateGuard guard(reader);
    if (reader == nullptr || newWidth == 0 || newHeight == 0) {
        return fail(INVALID_PARAM, kText);
    }
    const RstHeader h(reader);
    RstRoot* node = nullptr;
    if (h.bits_per_sample == 1) {
        // Grey with 0 as black: the darkest pixel of a block is a 0 bit, which AND keeps.
        const bool zeroIsBlack = h.color_type != nullptr && h.color_type->is_gray();
        // AND is chosen in two of the four cases: darkest with grey, and lightest with a type that
        // is not grey, where 0 is taken as the light value. In the other two the wanted value is a
        // 1 bit, which OR keeps.
        node = (min != 0) == zeroIsBlack ? RstScaleAND::create(reader, newWidth, newHeight)
                                         : RstScaleOR::create(reader, newWidth, newHeight);
    } else if (h.bits_per_sample == 8) {
        // Widened before taking the absolute value, since the lowest 32-bit integer has no
        // positive counterpart in 32 bits.
        const uint32_t targetWidth = static_cast<uint32_t>(std::llabs(static_cast<long long>(newWidth)));
        const uint32_t targetHeight = static_cast<uint32_t>(newHeight);
        // The larger height is used so that nearest neighbour drops no line. A 1000 x 400 page
        // going to 500 x 600 first becomes 1000 x 600, and the lightness node then compares blocks
        // two pixels wide and one line high.
        const uint32_t height = std::max(static_cast<uint32_t>(h.height), targetHeight);
        // Enlarge by nearest neighbour where the target is larger; a mirrored reduction is mirrored first.
        RstRoot* large = nullptr;
        if (static_cast<uint32_t>(h.width) < targetWidth) {
            large = RstScaleNN::create(reader, newWidth, static_cast<int32_t>(height));
        } else {
            RstRoot* upright = newWidth < 0 ? RstMirrorX::create(reader) : reader;
            large = upright == nullptr ? nullptr
                                       : RstScaleNN::create(upright, h.width, static_cast<int32_t>(height));
        }
        if (large == nullptr) {
            return nullptr;
        }
        const RstHeader lh(large);
        // An enlargement in both directions ends here, as no block is left to compare.
        if (static_cast<uint32_t>(lh.width) == targetWidth &&
            static_cast<uint32_t>(lh.height) == targetHeight) {
            return rst_create_end_node(large, guard);
        }
        // The picture and its grey copy both draw on this one chain, so it is split into two
        // readers that the reduction node consumes line by line together.
        RstDivideOneBuffer* divide = RstDivideOneBuffer::create(dynamic_cast<RstRead*>(large));
        if (divide == nullptr) {
            return nullptr;
        }
        RstRoot* picture = divide->create_reader();
        RstRoot* grey = RstTransformColorTo::create(divide->create_reader(), RstColorType::gray());
        if (grey == nullptr) {
            return nullptr;
        }
        // The reduction refuses a lightness source with a colour map, so one left on the grey copy
        // is resolved here. The picture keeps its own, since its pixels are copied and not
        // averaged.
        grey = RstApplyColormap::create(grey);
        if (grey == nullptr) {
            return nullptr;
        }
        // Grey 0 is black, so less-than makes the darker pixel win and greater-than the lighter
        // one.
        node = min != 0 ? RstScaleLightness8xNR<std::less<unsigned char>>::create({picture, grey},
                                                                                  targetWidth, targetHeight)
                        : RstScaleLightness8xNR<std::greater<unsigned char>>::create(
                              {picture, grey}, targetWidth, targetHeight);
    } else {
        return fail(INVALID_DATA, kText);
    }
    if (node == nullptr) {
        return nullptr;
    }
    return rst_create_end_node(node, guard);
}

template <class Better>
RstRoot* RstScaleLightness8xNR<Better>::create(const std::vector<RstRoot*>& sources, uint32_t width,
                                               uint32_t height) {
    constexpr const char* kText = "RstScaleLightness8xNR<T>::create()";
    constexpr const char* kCheckText = "RstScaleLightness8xNR<T>::creat()";
    RstCreateGuard guard(sources);
    if (sources.size() != 2 || width == 0 || height == 0) {
        return fail(INVALID_PARAM, kText);
    }
    auto* image = dynamic_cast<RstRead*>(sources[0]);
    auto* light = dynamic_cast<RstRead*>(sources[1]);
    if (image == nullptr || light == nullptr) {
        return fail(INVALID_PARAM, kText);
    }
    const RstHeader hi(image);
    const RstHeader hl(light);
    // Here the image itself is the answer and has no further use for the lightness source, which
    // is released. This comes before the format checks, so they do not apply to an image already
    // at the target size.
    if (static_cast<uint32_t>(hi.width) == width && static_cast<uint32_t>(hi.height) == height) {
        guard.disarm();
        light->release();
        return image;
    }
    // With the source at least as large as the target, both steps are 4096 or more and a block
    // spans at least one pixel and one line.
    if (static_cast<uint32_t>(hi.width) < width || static_cast<uint32_t>(hi.height) < height) {
        return fail(INVALID_PARAM, kCheckText);
    }
    if (hi.width != hl.width || hi.height != hl.height || hi.coding != RstHeader::CODING_RAW ||
        hl.coding != RstHeader::CODING_RAW || hi.bits_per_sample != 8 || hl.bits_per_sample != 8 ||
        hl.samples_per_pixel != 1 || hl.colormap || hl.color_type != RstColorType::gray() ||
        hi.samples_per_pixel <= 0) {
        return fail(INVALID_DATA, kCheckText);
    }
    return rst_create_end(new (std::nothrow) RstScaleLightness8xNR(image, light, width, height), guard);
}

template <class Better>
RstScaleLightness8xNR<Better>::RstScaleLightness8xNR(RstRead* image, RstRead* light, uint32_t width,
                                                     uint32_t height)
    : m_outputWidth(width), m_outputHeight(height) {
    add_source(image);
    add_source(light);
    const RstHeader hi(image);
    m_samples = static_cast<uint32_t>(hi.samples_per_pixel);
    const uint64_t sourceWidth = static_cast<uint32_t>(hi.width);
    m_step = static_cast<uint32_t>((static_cast<uint64_t>(static_cast<uint32_t>(hi.height)) << 12) / height);
    try {
        // Sized for the larger of what the source reports per line and what its header implies, as
        // read() fills the buffer by the first and picks pixels by the second.
        m_imageLine.resize(static_cast<size_t>(std::max(image->line_bytes(), hi.raw_line_bytes())));
        m_lightLine.resize(static_cast<size_t>(std::max(light->line_bytes(), hi.width)));
        m_best.resize(width);
        m_columns.resize(static_cast<size_t>(width) + 1);
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY,
                                           "RstScaleLightness8xNR<T>::RstScaleLightness8xNR()");
        // m_ready is still false here, so initiate() fails and read() answers 0.
        return;
    }
    const uint64_t stepX = (sourceWidth << 12) / width;
    for (uint32_t i = 0; i <= width; ++i) {
        // Entry i is the first column of block i and entry i + 1 its end. Ten columns reduced to
        // four give a step of 10240 and the bounds 0, 3, 5, 8, 10, so the blocks are 3, 2, 3 and 2
        // columns wide.
        m_columns[i] = static_cast<uint32_t>(std::min<uint64_t>((2048 + i * stepX) >> 12, sourceWidth));
    }
    m_ready = true;
}

template <class Better> void RstScaleLightness8xNR<Better>::header(RstHeader& out) {
    out = RstHeader(image());
    out.width = static_cast<int32_t>(m_outputWidth);
    out.height = static_cast<int32_t>(m_outputHeight);
}

// m_best needs no clearing, because the first line of a block overwrites it.
template <class Better> void RstScaleLightness8xNR<Better>::reset() {
    image()->reset();
    lightness()->reset();
    m_position = 0;
    m_produced = 0;
}

// A short line from either source counts as the end of input.
template <class Better> bool RstScaleLightness8xNR<Better>::read_pair() {
    return image()->read(m_imageLine.data()) == image()->line_bytes() &&
           lightness()->read(m_lightLine.data()) == lightness()->line_bytes();
}

template <class Better> int RstScaleLightness8xNR<Better>::read(uint8_t* line) {
    if (!m_ready || m_produced >= m_outputHeight || !read_pair()) {
        return 0;
    }
    const Better better;
    const size_t p = m_samples;
    const uint8_t* light = m_lightLine.data();
    for (uint32_t i = 0; i < m_outputWidth; ++i) {
        const uint32_t a = m_columns[i];
        // The maximum keeps the range from being empty, so light[a] is a valid start for the
        // search.
        const uint32_t b = std::max(m_columns[i + 1], a + 1);
        uint8_t best = light[a];
        uint32_t pick = a;
        for (uint32_t k = a + 1; k < b; ++k) {
            if (better(light[k], best)) {
                best = light[k];
                pick = k;
            }
        }
        // The winning grey value is kept per output pixel, so later lines of the block are
        // compared with it while the output already holds the matching pixel.
        m_best[i] = best;
        std::memcpy(line + i * p, m_imageLine.data() + pick * p, p);
    }
    const int64_t first = (m_position + 2048) >> 12;
    const int64_t end = (m_position + m_step + 2048) >> 12;
    for (int64_t y = first + 1; y < end; ++y) {
        if (!read_pair()) {
            return 0;
        }
        for (uint32_t i = 0; i < m_outputWidth; ++i) {
            const uint32_t a = m_columns[i];
            const uint32_t b = std::max(m_columns[i + 1], a + 1);
            // A pick of -1 means that nothing on this line beat the earlier ones, and the output
            // pixel stays as it is.
            int64_t pick = -1;
            for (uint32_t k = a; k < b; ++k) {
                if (better(light[k], m_best[i])) {
                    m_best[i] = light[k];
                    pick = k;
                }
            }
            if (pick >= 0) {
                std::memcpy(line + i * p, m_imageLine.data() + static_cast<size_t>(pick) * p, p);
            }
        }
    }
    m_position += m_step;
    ++m_produced;
    return line_bytes();
}

// The member bodies live in this source file, so these two instantiations are what other source
// files can link against.
template class RstScaleLightness8xNR<std::less<unsigned char>>;
template class RstScaleLightness8xNR<std::greater<unsigned char>>;
