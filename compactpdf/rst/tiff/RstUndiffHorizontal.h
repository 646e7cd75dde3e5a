#pragma once

#include "compactpdf/rst/framework/RstReadDecorator.h"

/// Undoes horizontal differencing (TIFF Predictor 2, TIFF 6.0 section 14) on each line of its source:
/// 1-bit lines by exclusive-or with the previous bit, 8-bit lines of 1 to 4 samples by adding the same
/// sample of the pixel to the left, modulo 256. Each line starts afresh.
class RstUndiffHorizontal : public RstReadDecorator {
public:
    /// The predictor node over source; null after a report under "RstUndiffHorizontal::create()": -2 no
    /// source, -3 a layout other than 1 bit x 1 sample or 8 bits x 1 to 4 samples.
    static RstUndiffHorizontal* create(RstRead* source);

    int read(uint8_t* line) override;
    /// Lines are read and restored one by one so that skipping and reading agree.
    int skip(int n) override { return RstRead::skip(n); }

private:
    RstUndiffHorizontal(RstRead* source, int width, int bits, int samples)
        : RstReadDecorator(source), m_width(width), m_bits(bits), m_samples(samples) {}

    int m_width;
    int m_bits;
    int m_samples;
};
