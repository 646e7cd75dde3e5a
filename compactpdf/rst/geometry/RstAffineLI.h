#pragma once

#include "compactpdf/rst/geometry/RstAffine.h"

#include <cstdint>

/// Linear (2 x 2) affine resampling of raw 8-bit sources without colour map: each covered output pixel
/// mixes the four source pixels around its inverse-mapped position by its fractions; beyond the page the
/// edge pixels repeat. Forms: RstAffineLI8 (1 sample, rows mixed after columns) and RstAffineLIC (any other
/// sample count, one weighted sum per channel).
class RstAffineLI {
public:
    /// -2 "RstAffineLI::create()" for a null source, matrix or background or a singular matrix; -3 for a
    /// source that is not raw 8-bit without colour map; else the form by sample count (which answers the
    /// source for the identity matrix). Takes ownership of source.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);
};

/// The linear gather (OneSample: the single-sample arithmetic).
template <bool OneSample> class RstAffineLIForm : public RstAffine {
public:
    int read(uint8_t* line) override;

private:
    /// One output line of P-sample pixels (P = 0: the node's own sample count).
    template <size_t P> int read_samples(uint8_t* line);

public:
protected:
    RstAffineLIForm(RstRead* source, const int32_t* matrix, const uint8_t* background)
        : RstAffine(source, matrix, background, "RstAffineLI::initiate()", true) {}

    template <class Node>
    static RstRoot* create_form(RstRoot* source, const int32_t* matrix, const uint8_t* background,
                                const char* text);
};

/// Single-sample linear form.
class RstAffineLI8 : public RstAffineLIForm<true> {
public:
    /// "RstAffineLI8::create()": -2 null arguments or singular matrix, identity answers the source, -3 other
    /// layouts or a colour map.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);

private:
    friend class RstAffineLIForm<true>;
    using RstAffineLIForm<true>::RstAffineLIForm;
};

/// Multi-sample linear form.
class RstAffineLIC : public RstAffineLIForm<false> {
public:
    /// "RstAffineLIC::create()": as RstAffineLI8 for 8-bit sources of more than one sample.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);

private:
    friend class RstAffineLIForm<false>;
    using RstAffineLIForm<false>::RstAffineLIForm;
};
