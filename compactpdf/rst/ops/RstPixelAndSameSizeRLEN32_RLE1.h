#pragma once

#include "compactpdf/rst/framework/RstCompose.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Label masking on run lines: a 32-bit label image in value runs (coding 16) cut to the set pixels of a
/// bilevel run-length mask (coding 15) of the same size. Every non-empty intersection of a label run
/// (v, s, e) with a mask run is written as (v, larger start, smaller end), in one merge pass per line.
/// The output has the labels' header, so it stays a coding-16 32-bit image.
///
/// Both lines are checked before use: runs must ascend inside [0, width) with end >= start (mask runs
/// also separated by a clear pixel); a malformed line reports -3 and ends the image.
class RstPixelAndSameSizeRLEN32_RLE1 : public RstCompose {
public:
    /// list = {labels, mask}. -2 unless the list holds two images; -3 unless both have the same width
    /// and height, 1 sample and sample format 0, the labels 32 bits with coding 16 and the mask 1 bit
    /// with coding 15. Text "RstPixelAndSameSizeRLEN32_RLE1::create()".
    static RstRoot* create(const std::vector<RstRoot*>& list);

    void header(RstHeader& out) override;
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override;
    /// The labels' line bytes, raised to a full line of single-pixel runs so no cut run is dropped.
    int line_bytes() override;

private:
    RstPixelAndSameSizeRLEN32_RLE1(RstRead* labels, RstRead* mask);

    RstRead* labels() const;
    RstRead* mask() const;

    int32_t m_width = 0;
    int m_labelBytes = 0;
    int m_maskBytes = 0;
    int m_lineBytes = 0;
    std::unique_ptr<uint8_t[]> m_labelLine;
    std::unique_ptr<uint8_t[]> m_maskLine;
};
