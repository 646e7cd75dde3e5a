/*
 * Creates and runs a stage that pulls scan lines from its upstream and maps each pixel through a
 * multi-dimensional table. The factory validates the arguments, copies the table, chooses the
 * routine for the shape and sample size, and installs the callbacks. Each read then fills the
 * context's line buffer from upstream and writes the interpolated line to the caller's memory. The
 * context owns the upstream once built, and releasing the stage releases both.
 */
#include "compactpdf/rst/colour/MDLUTLinearStage.h"

#include "compactpdf/rst/colour/SampleTraits.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

// Integer MD-LUT interpolation. The cell of a sample is its high bits (x >> shift), the position in the
// cell its low bits (x & mask); the last cell of an axis is one value narrower so that the largest sample
// reaches the last grid point. Corners are visited in order of decreasing fraction (fractions compared by
// cross products, never divided), their whole-number weights add up to the product of the cell widths,
// and each output is one truncating division.

namespace {

// Sums of weight x sample: the weights of 16-bit samples with four inputs reach 2^64.
__extension__ typedef unsigned __int128 WideSum;

// Derives from the stage struct so that the pointer the callbacks receive can be cast back to the
// context. Both line and table are byte buffers that interpolate reads as Sample.
struct MDLUTLinearContext : VantleStage {
    VantleStage* source = nullptr;
    uint16_t pixelType = VANTLE_NONE;
    uint32_t width = 0;
    std::vector<uint8_t> line;
    uint32_t gridPoints = 0;
    uint32_t outputs = 0;
    uint32_t inputs = 0;
    uint32_t bits = 0;
    std::vector<uint8_t> table;
    uint32_t mask = 0;
    uint32_t shift = 0;
};

MDLUTLinearContext* context_of(VantleStage* stage) {
    return static_cast<MDLUTLinearContext*>(stage);
}

int32_t info(VantleStage* stage, void* out) {
    MDLUTLinearContext* c = context_of(stage);
    auto* d = static_cast<VantleImageInfo*>(out);
    const int32_t status = c->source->callback1(c->source, d);
    // Other fields stay as upstream filled them. Bits per pixel go in the high half: three 8-bit
    // outputs give 24 << 16, combined with the colour code.
    d->pixel_type = static_cast<int32_t>(((c->bits * c->outputs) << 16) | c->pixelType);
    c->status = status;
    return status;
}

int32_t release(VantleStage* stage) {
    MDLUTLinearContext* c = context_of(stage);
    // Saved first, because the context holding the pointer is deleted before upstream is released.
    VantleStage* upstream = c->source;
    delete c;
    return upstream == nullptr ? 1 : upstream->callback3(upstream);
}

template <class Sample, unsigned int M, unsigned int N> int32_t interpolate(VantleStage* stage, void* out) {
    MDLUTLinearContext* c = context_of(stage);
    const int32_t status = c->source->callback2(c->source, c->line.data());
    c->status = status;
    if (status <= 0) {
        return status;
    }
    const auto* in = reinterpret_cast<const Sample*>(c->line.data());
    auto* dst = static_cast<Sample*>(out);
    const auto* table = reinterpret_cast<const Sample*>(c->table.data());
    const uint32_t g = c->gridPoints;
    // Strides count samples, with the last input varying fastest: G = 17, M = 3, N = 3 gives 867,
    // 51, 3.
    std::array<uint64_t, M> stride{};
    stride[M - 1] = N;
    for (unsigned int k = M - 1; k > 0; --k) {
        stride[k - 1] = g * stride[k];
    }
    for (uint32_t p = 0; p < c->width; ++p, in += M, dst += N) {
        std::array<uint64_t, M> f{};
        std::array<uint64_t, M> w{};
        uint64_t base = 0;
        uint64_t d = 1;
        for (unsigned int k = 0; k < M; ++k) {
            const uint32_t x = in[k];
            const uint32_t i = x >> c->shift;
            f[k] = x & c->mask;
            // With 8 bits and G = 17, cells are 16 wide except the last: x = 255 has i = 15, f =
            // 15 and w = 15, a full fraction that lands on grid point 16.
            w[k] = i < g - 2 ? c->mask + 1u : c->mask;
            base += i * stride[k];
            d *= w[k];
        }
        // t_a > t_b decided as f_a w_b > f_b w_a; equal fractions keep the lower channel first.
        std::array<unsigned int, M> order{};
        for (unsigned int k = 0; k < M; ++k) {
            order[k] = k;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](unsigned int a, unsigned int b) { return f[a] * w[b] > f[b] * w[a]; });
        std::array<uint64_t, M + 1> weight{};
        std::array<uint64_t, M + 1> corner{};
        // Decreasing fractions keep previous - t from wrapping below zero. Three widths of 16 give
        // d = 4096; positions 8, 4, 0 give t = 2048, 1024, 0 and weights 2048, 1024, 1024, 0,
        // which add up to d.
        uint64_t previous = d;
        corner[0] = base;
        for (unsigned int s = 0; s < M; ++s) {
            const unsigned int k = order[s];
            const uint64_t t = f[k] * (d / w[k]); // f_k x D / w_k, whole
            weight[s] = previous - t;
            previous = t;
            // Each step moves one grid point along one axis, so the path visits M + 1 corners of
            // the cell, not 2^M.
            corner[s + 1] = corner[s] + stride[k];
        }
        weight[M] = previous;
        for (unsigned int o = 0; o < N; ++o) {
            WideSum sum = 0;
            for (unsigned int s = 0; s <= M; ++s) {
                sum += static_cast<WideSum>(weight[s]) * table[corner[s] + o];
            }
            dst[o] = static_cast<Sample>(sum / d);
        }
    }
    return status;
}

using ReadFn = int32_t (*)(VantleStage*, void*);

// Turns the run-time channel counts into template arguments; null for other shapes, which the
// factory reports as INVALID_PARAM.
template <class Sample> ReadFn pick(uint32_t m, uint32_t n) {
    if (m == 3 && n == 3)
        return &interpolate<Sample, 3, 3>;
    if (m == 3 && n == 4)
        return &interpolate<Sample, 3, 4>;
    if (m == 4 && n == 3)
        return &interpolate<Sample, 4, 3>;
    if (m == 4 && n == 4)
        return &interpolate<Sample, 4, 4>;
    return nullptr;
}

// Consumes both arguments. The context does not hold the upstream yet, so it is released
// separately here; status is passed by value and so outlives the upstream it may come from.
VantleStage* fail(MDLUTLinearContext* c, VantleStage* upstream, int32_t status) {
    delete c;
    if (upstream != nullptr) {
        upstream->callback3(upstream);
    }
    return rstCreateStatusStage(status);
}

} // namespace

int32_t rstIntPower(int32_t a, int32_t b) {
    uint32_t r = 1;
    for (int32_t i = 0; i < b; ++i) {
        // Multiplied unsigned because signed overflow is undefined; a zero or negative b skips the
        // loop and gives 1.
        r *= static_cast<uint32_t>(a);
    }
    return static_cast<int32_t>(r);
}

VantleStage* rstCreateMDLUTLinear(VantleStage* upstream, const MDLUTLinearStageArgs* args,
                                  uint16_t pixelType) {
    auto* c = new (std::nothrow) MDLUTLinearContext();
    if (c == nullptr) {
        return fail(nullptr, upstream, NOT_ENOUGH_MEMORY);
    }
    if (upstream == nullptr) {
        return fail(c, nullptr, INVALID_PARAM);
    }
    if (upstream->status <= 0) {
        return fail(c, upstream, upstream->status);
    }
    if (args == nullptr || args->outputs == 0 || args->inputs == 0 || args->gridPoints == 0 ||
        args->table == nullptr) {
        return fail(c, upstream, INVALID_PARAM);
    }
    const uint32_t g = args->gridPoints;
    // k is the base-2 logarithm of G - 1: G = 17 stops at k = 4, as 2^5 exceeds 16. G = 2 keeps k
    // = 0, a single cell across the axis.
    uint32_t k = 0;
    if (g > 2) {
        while ((1u << (k + 1)) <= g - 1) {
            ++k;
        }
        if ((1u << k) != g - 1) {
            k = 0;
        }
    }
    VantleImageInfo d{};
    const int32_t status = upstream->callback1(upstream, &d);
    if (status <= 0) {
        return fail(c, upstream, status);
    }
    const uint32_t b = args->bits;
    const uint32_t m = args->inputs;
    const uint32_t n = args->outputs;
    const auto pixelBits = static_cast<uint16_t>((static_cast<uint32_t>(d.pixel_type) >> 16) & 0xFFFF);
    // Colour-mapped 8-bit pixels are refused because they hold palette indices, not channel
    // samples.
    if ((pixelBits == 8 && d.colormap != 0) || pixelBits == 1 || pixelBits != static_cast<uint16_t>(b * m)) {
        return fail(c, upstream, INVALID_ATTRIBUTE);
    }
    if ((b != 8 && b != 16) || k > b || d.width < 0) {
        return fail(c, upstream, INVALID_PARAM);
    }
    const ReadFn read = b == 16 ? pick<uint16_t>(m, n) : pick<uint8_t>(m, n);
    if (read == nullptr) {
        return fail(c, upstream, INVALID_PARAM);
    }
    try {
        c->line.assign(static_cast<size_t>(m) * b * static_cast<uint32_t>(d.width) / 8, 0);
        size_t entries = 1;
        for (uint32_t i = 0; i < m; ++i) {
            entries *= g;
        }
        // The caller's table must hold at least this many bytes: 8 bits, G = 17 and three channels
        // in and out take 4913 x 3 = 14739.
        const size_t bytes = entries * n * (b / 8);
        c->table.assign(static_cast<const uint8_t*>(args->table),
                        static_cast<const uint8_t*>(args->table) + bytes);
    } catch (const std::bad_alloc&) {
        return fail(c, upstream, NOT_ENOUGH_MEMORY);
    }
    // No step from here on can fail, so ownership of upstream moves to the context only now.
    c->source = upstream;
    c->pixelType = pixelType;
    c->width = static_cast<uint32_t>(d.width);
    c->gridPoints = g;
    c->outputs = n;
    c->inputs = m;
    c->bits = b;
    // G fits in 8 bits, so k is at most 7 and the shift at least 1; the mask is therefore never
    // zero, nor is a cell width that interpolate divides by.
    c->shift = b - k;
    c->mask = (1u << c->shift) - 1u;
    c->status = 1;
    c->callback1 = &info;
    c->callback2 = read;
    c->callback3 = &release;
    return c;
}
