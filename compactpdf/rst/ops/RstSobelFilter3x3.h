#pragma once

#include "compactpdf/rst/ops/RstFilter.h"

#include <cstdint>

class RstRoot;

/// 3 x 3 Sobel gradient magnitude in one direction over a one-channel 8-bit image (outline-copy border);
/// the magnitude is clamped to 255.
class RstSobelFilter3x3 : public RstFilter<1> {
public:
    /// Direction 1 the horizontal-edge form, any other value the vertical-edge form; null after a report
    /// under "RstSobelFilter3x3::create()": -2 for a null source, -3 unless source is raw, 1 or 8 bits,
    /// 1 sample, unsigned, without colour map. A 1-bit source is expanded to 0/255 first. Takes ownership.
    static RstRoot* create(RstRoot* source, int direction);

    bool initiate() override { return ok(); }
    int read(uint8_t* line) override;

protected:
    explicit RstSobelFilter3x3(RstRead* source)
        : RstFilter<1>(source, RstFilterWindow{3, 3, 1, 1}, nullptr) {}
    /// |gradient| of the window whose rows start at top, middle and bottom (left column).
    virtual uint32_t gradient(const uint8_t* top, const uint8_t* middle, const uint8_t* bottom) const = 0;

    template <class T> static RstRoot* create_form(RstRoot* source, const char* text);
};

/// g = T0 + 2 T1 + T2 - B0 - 2 B1 - B2: responds to horizontal edges.
class RstSobelFilter3x3Horizontal : public RstSobelFilter3x3 {
public:
    /// As RstSobelFilter3x3::create, under "RstSobelFilter3x3Horizontal::create()".
    static RstRoot* create(RstRoot* source);
    explicit RstSobelFilter3x3Horizontal(RstRead* source) : RstSobelFilter3x3(source) {}

protected:
    uint32_t gradient(const uint8_t* top, const uint8_t* middle, const uint8_t* bottom) const override;
};

/// g = T0 + 2 M0 + B0 - T2 - 2 M2 - B2: responds to vertical edges.
class RstSobelFilter3x3Vertical : public RstSobelFilter3x3 {
public:
    /// As RstSobelFilter3x3::create, under "RstSobelFilter3x3Vertical::create()".
    static RstRoot* create(RstRoot* source);
    explicit RstSobelFilter3x3Vertical(RstRead* source) : RstSobelFilter3x3(source) {}

protected:
    uint32_t gradient(const uint8_t* top, const uint8_t* middle, const uint8_t* bottom) const override;
};
