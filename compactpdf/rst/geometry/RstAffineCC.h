#pragma once

#include "compactpdf/rst/geometry/RstAffine.h"

#include <cstdint>

/// Cubic convolution (4 x 4, kernel parameter -1) affine resampling of raw 8-bit sources without colour
/// map: each covered output pixel weighs the 4 x 4 source pixels around its inverse-mapped position, rows
/// first, clamped to 0..255. Forms: RstAffineCC8 (1 sample) and RstAffineCCC (any other count).
class RstAffineCC {
public:
    /// -2 "RstAffineCC::create()" for null arguments or a singular matrix; -3 unless raw 8-bit without colour
    /// map; else the form (which answers the source for the identity matrix). Takes ownership of source.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);
};

/// The cubic convolution gather.
class RstAffineCCForm : public RstAffine {
public:
    int read(uint8_t* line) override;

protected:
    RstAffineCCForm(RstRead* source, const int32_t* matrix, const uint8_t* background)
        : RstAffine(source, matrix, background, "RstAffineCC::initiate()", true) {}
};

/// Single-sample cubic convolution form.
class RstAffineCC8 : public RstAffineCCForm {
public:
    /// "RstAffineCC8::create()": -2 null arguments or singular matrix, identity answers the source, -3 other
    /// layouts.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);
    RstAffineCC8(RstRead* source, const int32_t* matrix, const uint8_t* background)
        : RstAffineCCForm(source, matrix, background) {}
};

/// Multi-sample cubic convolution form.
class RstAffineCCC : public RstAffineCCForm {
public:
    /// "RstAffineCCC::create()": as RstAffineCC8 for more than one sample.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);
    RstAffineCCC(RstRead* source, const int32_t* matrix, const uint8_t* background)
        : RstAffineCCForm(source, matrix, background) {}
};
