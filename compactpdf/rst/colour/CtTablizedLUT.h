#pragma once

#include "compactpdf/rst/colour/CtLUT.h"

#include <memory>
#include <vector>

/// A per-channel transformer evaluated once for every input value and channel: the table holds the
/// outputs of a clone of the prototype, which the table keeps to answer inverse (tablized again).
template <class In, class Out> class CtTablizedLUT : public CtLUT<In, Out> {
public:
    using typename CtColorTransformer<In, Out>::InSample;
    using typename CtColorTransformer<In, Out>::OutSample;

    /// Tablizes prototype (which stays the caller's). Throws std::bad_alloc when memory runs out.
    explicit CtTablizedLUT(const CtColorTransformer<In, Out>& prototype)
        : CtLUT<In, Out>(prototype.input_channels(), nullptr),
          m_source(static_cast<CtColorTransformer<In, Out>*>(prototype.clone())) {
        if (!m_source) {
            throw std::bad_alloc();
        }
        // Input element i is value i mod E; run as E pixels of M channels, element c x E + v of the output
        // is then the transform of v, which for a per-channel curve is channel c's entry for v.
        const uint32_t e = CtLUT<In, Out>::kEntries;
        std::vector<InSample> input(this->m_table.size());
        for (size_t i = 0; i < input.size(); ++i) {
            input[i] = static_cast<InSample>(i % e);
        }
        m_source->transform_samples(input.data(), this->m_table.data(), e);
    }

    CtTablizedLUT(const CtTablizedLUT& other)
        : CtLUT<In, Out>(other),
          m_source(static_cast<CtColorTransformer<In, Out>*>(other.m_source->clone())) {
        if (!m_source) {
            throw std::bad_alloc();
        }
    }

    /// The inverse of the source, tablized: a CtTablizedLUT<Out, In>.
    InverseResult inverse() const override {
        InverseResult r = m_source->inverse();
        if (r.transformer == nullptr) {
            return InverseResult{nullptr, r.status};
        }
        std::unique_ptr<ColorTransformer> inner(r.transformer);
        const auto* typed = dynamic_cast<const CtColorTransformer<Out, In>*>(inner.get());
        if (typed == nullptr) {
            return InverseResult{nullptr, 2};
        }
        try {
            return InverseResult{new CtTablizedLUT<Out, In>(*typed), 0};
        } catch (const std::bad_alloc&) {
            return InverseResult{nullptr, 0};
        }
    }

    ColorTransformer* clone() const override {
        try {
            return new CtTablizedLUT(*this);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    /// The transformer whose outputs the table holds.
    const CtColorTransformer<In, Out>& source() const { return *m_source; }

private:
    std::unique_ptr<CtColorTransformer<In, Out>> m_source;
};
