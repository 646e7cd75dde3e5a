#pragma once

#include "compactpdf/rst/framework/RstCompose.h"

#include <cstdint>
#include <memory>
#include <vector>

/// Mask selection: the background image with the foreground's pixel wherever the mask is set. Sources in
/// order: mask (1 or 8 bits, 1 sample), background, foreground (8 bits, 1, 3 or 4 samples, of one colour
/// type). The output has the background's header.
class RstSelectPlaneMask : public RstCompose {
public:
    /// The selection node or null after a report under "RstSelectPlaneMask::create()" ("RstSelectPlaneMask()"
    /// for the -2 of a list that is not three readers): -3 unless all three have one size, the planes 8 bits
    /// of equal samples and colour type, the mask 1 sample; -50 for a mask of other than 1 or 8 bits or
    /// planes of other than 1, 3 or 4 samples. Takes ownership of the three images.
    static RstRoot* create(const std::vector<RstRoot*>& list);

    void header(RstHeader& out) override;
    /// Allocates the mask and plane lines (-1 "RstSelectPlaneMask::initiate()").
    bool initiate() override;
    int read(uint8_t* line) override;
    /// The mask skips n; background and foreground as many as the mask did; answers the foreground's count.
    int skip(int n) override;
    void reset() override;
    int line_bytes() override { return m_foregroundLineBytes; }

protected:
    RstSelectPlaneMask(const std::vector<RstRead*>& list, int32_t maskBits, int32_t samples);

    int m_foregroundLineBytes;
    int m_maskLineBytes;
    int m_backgroundLineBytes;
    int32_t m_width;
    int32_t m_maskBits;
    int32_t m_samples;
    std::unique_ptr<uint8_t[]> m_mask;
    std::unique_ptr<uint8_t[]> m_plane;
};
