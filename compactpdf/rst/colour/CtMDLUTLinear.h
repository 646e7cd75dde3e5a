#pragma once

#include "compactpdf/rst/colour/CtMDLUT.h"

#include <algorithm>
#include <array>
#include <new>

/// The MD-LUT interpolating linearly in double precision: along the one axis for M = 1, and by simplex
/// (tetrahedral) interpolation for M = 3 or 4, walking from the base entry of the cell along the axes in
/// order of decreasing fraction. Each output is rounded half up. An input of max takes the last grid
/// point of its axis; nothing is read beyond the table.
template <class In, class Out, unsigned int M> class CtMDLUTLinear : public CtMDLUT<In, Out> {
    static_assert(M == 1 || M == 3 || M == 4, "one, three or four inputs");

public:
    using Sample = typename CtMDLUT<In, Out>::Sample;

    CtMDLUTLinear(uint32_t outputs, uint32_t gridPoints, const Sample* table)
        : CtMDLUT<In, Out>(M, outputs, gridPoints, table), m_work(outputs) {}

    /// A projection through a table: no inverse.
    InverseResult inverse() const override { return InverseResult{nullptr, 2}; }

    ColorTransformer* clone() const override {
        try {
            return new CtMDLUTLinear(*this); // shares the table, has its own work buffer
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    void transform_samples(const Sample* src, Sample* dst, unsigned int pixels) const override {
        const double max = static_cast<double>(SampleTraits<In>::kMax);
        const uint32_t g = this->m_gridPoints;
        const uint32_t n = this->m_outputChannels;
        const double cell = max / static_cast<double>(g - 1);
        const double r = 1.0 / cell;
        const Sample* table = this->m_table->data();
        double* v = m_work.data();
        for (unsigned int p = 0; p < pixels; ++p, src += M, dst += n) {
            std::array<double, M> fraction{};
            std::array<size_t, M> step{};
            size_t base = 0;
            size_t axisStride = n;
            for (unsigned int c = 0; c < M; ++c, axisStride *= g) {
                const double x = static_cast<double>(src[c]);
                auto i = static_cast<uint32_t>(x * r);
                double f = x * r - static_cast<double>(i);
                if (i >= g - 1) {
                    i = g - 1; // the last grid point: no step beyond it
                    f = 0.0;
                }
                if (x == static_cast<double>(i) * cell || f <= 0.0) {
                    f = 0.0;
                } else {
                    step[c] = axisStride;
                }
                fraction[c] = f;
                base += i * axisStride;
            }
            const Sample* at = table + base;
            for (uint32_t o = 0; o < n; ++o) {
                v[o] = static_cast<double>(at[o]);
            }
            // Axes by decreasing fraction; an equal fraction goes after the one already placed.
            std::array<unsigned int, M> order{};
            for (unsigned int c = 0; c < M; ++c) {
                order[c] = c;
            }
            std::stable_sort(order.begin(), order.end(),
                             [&](unsigned int a, unsigned int b) { return fraction[a] > fraction[b]; });
            for (unsigned int c : order) {
                if (step[c] == 0) {
                    continue;
                }
                const Sample* next = at + step[c];
                for (uint32_t o = 0; o < n; ++o) {
                    v[o] += fraction[c] * (static_cast<double>(next[o]) - static_cast<double>(at[o]));
                }
                at = next;
            }
            for (uint32_t o = 0; o < n; ++o) {
                dst[o] = static_cast<Sample>(v[o] + 0.5);
            }
        }
    }

private:
    CtMDLUTLinear(const CtMDLUTLinear& other) : CtMDLUT<In, Out>(other), m_work(other.m_outputChannels) {}
    mutable std::vector<double> m_work;
};
