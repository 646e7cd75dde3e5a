#pragma once

#include "compactpdf/rst/geometry/RstAffine.h"

#include <cstdint>

/// Nearest-neighbour affine resampling: each covered output pixel takes the source pixel under its
/// inverse-mapped position. Forms: RstAffineNN1 (1 bit x 1), RstAffineNN8, RstAffineNN24, RstAffineNN32
/// (8 bits x 1, 3, 4) and RstAffineNNAny (8 bits x any other count). Colour maps are kept (indices copied).
class RstAffineNN {
public:
    /// -2 "RstAffineNN::create()" for a null source, matrix or background or a singular matrix; raw 1-bit
    /// single-sample and raw 8-bit sources go to their form (which answers the source for the identity
    /// matrix); anything else -3. Matrix (four values) and background (one byte per sample) are copied.
    /// Takes ownership of source.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);
};

/// The nearest-neighbour gather of one pixel layout (PixelBytes 0: 1-bit; -1: any 8-bit sample count).
template <int PixelBytes> class RstAffineNNForm : public RstAffine {
public:
    int read(uint8_t* line) override;

protected:
    RstAffineNNForm(RstRead* source, const int32_t* matrix, const uint8_t* background)
        : RstAffine(source, matrix, background, "RstAffineNN::initiate()", true) {}

    /// The form factories' checks with text: -2 for null arguments or a singular matrix, the source for the
    /// identity, -3 for another layout.
    template <class Node>
    static RstRoot* create_form(RstRoot* source, const int32_t* matrix, const uint8_t* background,
                                const char* text);
};

/// 1-bit single-sample form; output bits beyond the width are 0.
class RstAffineNN1 : public RstAffineNNForm<0> {
public:
    /// "RstAffineNN1::create()"; see RstAffineNNForm::create_form.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);

private:
    friend class RstAffineNNForm<0>;
    using RstAffineNNForm<0>::RstAffineNNForm;
};

/// 8-bit single-sample form.
class RstAffineNN8 : public RstAffineNNForm<1> {
public:
    /// "RstAffineNN8::create()"; see RstAffineNNForm::create_form.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);

private:
    friend class RstAffineNNForm<1>;
    using RstAffineNNForm<1>::RstAffineNNForm;
};

/// 8-bit three-sample form.
class RstAffineNN24 : public RstAffineNNForm<3> {
public:
    /// "RstAffineNN24::create()"; see RstAffineNNForm::create_form.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);

private:
    friend class RstAffineNNForm<3>;
    using RstAffineNNForm<3>::RstAffineNNForm;
};

/// 8-bit four-sample form.
class RstAffineNN32 : public RstAffineNNForm<4> {
public:
    /// "RstAffineNN32::create()"; see RstAffineNNForm::create_form.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);

private:
    friend class RstAffineNNForm<4>;
    using RstAffineNNForm<4>::RstAffineNNForm;
};

/// 8-bit form of any other sample count.
class RstAffineNNAny : public RstAffineNNForm<-1> {
public:
    /// "RstAffineNNAny::create()"; see RstAffineNNForm::create_form.
    static RstRoot* create(RstRoot* source, const int32_t* matrix, const uint8_t* background);

private:
    friend class RstAffineNNForm<-1>;
    using RstAffineNNForm<-1>::RstAffineNNForm;
};
