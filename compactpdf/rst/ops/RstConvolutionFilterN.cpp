/*
 * Filters 8-bit interleaved lines with a fixed-point kernel in which 4096 stands for 1. The front
 * factory chooses the template by samples per pixel, and the template's factory checks the layout
 * and builds the node. On read, the ring inherited from the filter base moves on by one line and
 * supplies the window's rows; the weighted sum is then scaled back, rounded and clamped into the
 * caller's line.
 */
#include "compactpdf/rst/ops/RstConvolutionFilterN.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"

#include <cstdlib>
#include <new>

namespace {

constexpr const char* kConvolutionCreateText = "RstConvolutionFilterN::create()";

RstFilterWindow window_of(const RstKernel& k) {
    return RstFilterWindow{k.width, k.height, k.anchor_x, k.anchor_y};
}

// read walks the entries through a bare pointer as height rows of width values, so their number
// must match exactly.
bool has_coefficients(const RstKernel& k) {
    return k.width > 0 && k.height > 0 &&
           k.entries.size() == static_cast<size_t>(k.width) * static_cast<size_t>(k.height);
}

} // namespace

template <int N>
RstRoot* RstConvolutionFilterN<N>::create(RstRoot* source, const RstKernel& kernel, bool absolute) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || !has_coefficients(kernel) || !window_of(kernel).valid()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kConvolutionCreateText);
        return nullptr;
    }
    // This kernel changes nothing: (v * 4096 + 2048) >> 12 is v again, and samples are never
    // negative, so the absolute flag does not matter. It is tested before the layout, so this
    // factory returns the source in any format.
    if (kernel.width == 1 && kernel.height == 1 && kernel.entries[0] == 4096) {
        guard.disarm();
        return source;
    }
    const RstHeader h(source);
    if (h.colormap || h.coding != RstHeader::CODING_RAW || h.bits_per_sample != 8 ||
        h.samples_per_pixel != N || h.width < 1) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kConvolutionCreateText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstConvolutionFilterN<N>(reader, kernel, absolute), guard);
}

// The window is taken from the parameter because the base is initialised before m_kernel exists.
template <int N>
RstConvolutionFilterN<N>::RstConvolutionFilterN(RstRead* source, const RstKernel& kernel, bool absolute)
    : RstFilter<N>(source, window_of(kernel), nullptr), m_absolute(absolute), m_kernel(kernel) {}

template <int N> int RstConvolutionFilterN<N>::read(uint8_t* line) {
    if (this->m_lineCounter >= this->m_height) {
        return 0;
    }
    // Advances exactly once per output line, keeping the ring in step with m_lineCounter.
    if (!this->m_ring->advance()) {
        return 0;
    }
    const int32_t kw = m_kernel.width;
    const int32_t kh = m_kernel.height;
    const int32_t* coefficient = m_kernel.entries.data();
    const size_t samples = static_cast<size_t>(this->m_width) * N;
    for (size_t s = 0; s < samples; ++s) {
        int32_t sum = 0;
        for (int32_t r = 0; r < kh; ++r) {
            // s counts samples, not pixels, and steps of N stay in one channel: with N = 3 and s =
            // 4, a kernel three wide reads offsets 4, 7 and 10.
            const uint8_t* row = this->m_ring->row(r) + s;
            const int32_t* c = coefficient + static_cast<size_t>(r) * static_cast<size_t>(kw);
            for (int32_t j = 0; j < kw; ++j) {
                sum += static_cast<int32_t>(row[static_cast<size_t>(j) * N]) * c[j];
            }
        }
        int32_t value;
        if (m_absolute) {
            // Widened to 64 bits because the magnitude of the smallest int32_t does not fit in 32.
            // A sum of -6144, or -1.5, gives 8192 >> 12 = 2.
            const int64_t magnitude = std::llabs(static_cast<int64_t>(sum));
            // Large sums are settled before rounding, so adding 2048 below cannot overflow. The
            // largest sum left, 1044479, still rounds to 255.
            value = static_cast<int32_t>(std::min<int64_t>((magnitude + 2048) >> 12, 255));
        } else if (sum >= 255 * 4096) {
            value = 255;
        } else {
            value = (sum + 2048) >> 12; // arithmetic shift: floor((sum + 2048) / 4096)
            if (value <= 0) {
                value = 0;
            }
        }
        line[s] = static_cast<uint8_t>(value);
    }
    ++this->m_lineCounter;
    return this->line_bytes();
}

// These channel counts match the cases of the front factory's switch; another count needs an entry
// in both places.
template class RstConvolutionFilterN<1>;
template class RstConvolutionFilterN<3>;
template class RstConvolutionFilterN<4>;

RstRoot* RstConvolutionFilter::create(RstRoot* source, const RstKernel& kernel, bool absolute) {
    constexpr const char* kText = "RstConvolutionFilter::create()";
    RstCreateGuard guard(source);
    if (dynamic_cast<RstRead*>(source) == nullptr || !has_coefficients(kernel)) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    const RstHeader h(source);
    if (h.colormap || h.bits_per_sample != 8) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kText);
        return nullptr;
    }
    // Coding is not tested in the front, so a source that is not raw is reported under the
    // template factory's text.
    RstRoot* node = nullptr;
    switch (h.samples_per_pixel) {
    case 1:
        node = RstConvolutionFilterN<1>::create(source, kernel, absolute);
        break;
    case 3:
        node = RstConvolutionFilterN<3>::create(source, kernel, absolute);
        break;
    case 4:
        node = RstConvolutionFilterN<4>::create(source, kernel, absolute);
        break;
    default:
        RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, kText);
        return nullptr;
    }
    // The result may be a new node or, for the identity kernel, source itself; in both cases the
    // caller now owns it, so the guard must let go.
    if (node != nullptr) {
        guard.disarm();
    }
    return node;
}
