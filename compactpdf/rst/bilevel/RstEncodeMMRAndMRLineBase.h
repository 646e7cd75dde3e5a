#pragma once

#include "compactpdf/rst/bilevel/RstEncodeRLEToCCITTBW.h"

/// Base of the two-dimensional line encoders: adds the reference line (the previous line's runs; all
/// white at the start of the image).
class RstEncodeMMRAndMRLineBase : public RstEncodeRLEToCCITTBW {
public:
    RstEncodeMMRAndMRLineBase(int32_t width, int32_t height) : RstEncodeRLEToCCITTBW(width, height) {}
    ~RstEncodeMMRAndMRLineBase() override;

    /// As the base init, and the reference buffer, set to the empty (all-white) line; reports -1
    /// "RstEncodeCCITT2D::init()" when that buffer cannot be allocated.
    bool init() override;

    /// As the base reset_lines, and the reference line becomes all white again.
    void reset_lines() override;

    RstRLERun* reference_runs = nullptr; ///< the previous line's runs (owned)

protected:
    /// Makes the line just coded the reference line.
    void line_coded() override { exchange_lines(); }

    /// Makes the line just coded the reference line.
    void exchange_lines() {
        RstRLERun* t = runs;
        runs = reference_runs;
        reference_runs = t;
        reference_count = current_count;
    }

    int32_t current_count = 0;   ///< runs of the line being coded
    int32_t reference_count = 0; ///< runs of the reference line
};
