#pragma once

#include <cstdint>

class RstRoot;

/// Square dilation of a bilevel image by n pixels: the OR of the image with its copies shifted by 1..n
/// columns and then rows each way. Pixels beyond the image count as 0.
class RstExpansionFilter1 {
public:
    /// The dilated image or null after a report under "RstExpansionFilter1::create()": -2 for a null
    /// source or n = 0, -3 unless 1 bit, 1 sample, unsigned, raw or run lines (which go to the run-length
    /// filter). Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t n);
};

/// Square erosion of a bilevel image by n pixels: the AND of the shifted copies; parts of the window beyond
/// the image do not count (the image's border is not eroded).
class RstShrinkFilter1 {
public:
    /// As RstExpansionFilter1::create under "RstShrinkFilter1::create()".
    static RstRoot* create(RstRoot* source, uint32_t n);
};
