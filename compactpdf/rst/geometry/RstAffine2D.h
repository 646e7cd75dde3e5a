#pragma once

#include "compactpdf/rst/geometry/RstAffine.h"

#include <cstdint>

/// Two-dimension (3 x 3 quadratic) affine resampling of raw 8-bit sources without colour map: each covered
/// output pixel is the quadratic through the 3 x 3 source pixels around the one nearest to its
/// inverse-mapped position, first along the rows, then down the column, clamped to 0..255. Forms:
/// RstAffine2D8 (1 sample) and RstAffine2DC (any other count, per channel).
class RstAffine2D {
public:
    /// The source itself for the identity matrix; -2 "RstAffine2D::create()" for null arguments or a
    /// singular matrix; -3 unless raw 8-bit without colour map; else the form. Takes ownership of source.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);
};

/// The quadratic gather.
class RstAffine2DForm : public RstAffine {
public:
    int read(uint8_t* line) override;

protected:
    RstAffine2DForm(RstRead* source, const int32_t* matrix, const uint8_t* background)
        : RstAffine(source, matrix, background, "RstAffine2D::initiate()", true) {}
};

/// Single-sample quadratic form.
class RstAffine2D8 : public RstAffine2DForm {
public:
    /// "RstAffine2D8::create()": -2 null arguments or singular matrix, identity answers the source, -3 other
    /// layouts.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);
    RstAffine2D8(RstRead* source, const int32_t* matrix, const uint8_t* background)
        : RstAffine2DForm(source, matrix, background) {}
};

/// Multi-sample quadratic form.
class RstAffine2DC : public RstAffine2DForm {
public:
    /// "RstAffine2DC::create()": as RstAffine2D8 for more than one sample.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);
    RstAffine2DC(RstRead* source, const int32_t* matrix, const uint8_t* background)
        : RstAffine2DForm(source, matrix, background) {}
};
