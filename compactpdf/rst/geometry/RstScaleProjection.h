#pragma once

#include "compactpdf/rst/geometry/RstScaleHeight.h"
#include "compactpdf/rst/geometry/RstScaleWidth.h"

#include <cstdint>
#include <memory>
#include <vector>

/// Projection scaling of uncoded 8-bit images: every output sample is the mean of the source area its
/// footprint covers (footprint step s = source size x 4096 / target size). Enlargement blends the at most two
/// source pixels (rows) under a footprint (PPE); reduction by a factor that is not whole sums the covered
/// area with fractional end weights (PPR); a whole factor goes to the integer area reduction. Negative widths
/// mirror.
enum class RstProjectionKind { Enlarge, Reduce };

/// Projection width scaler: RstScaleWidthPPE8/24/32 enlarge, RstScaleWidthPPR8/24/32 reduce.
template <RstProjectionKind Kind> class RstScaleWidthProjection : public RstScaleWidth {
public:
    /// Builds the footprint table; -1 with the family's texts when memory is short.
    bool initiate() override;
    int read(uint8_t* line) override;

protected:
    RstScaleWidthProjection(RstRead* source, int32_t newWidth, int32_t pixelBytes)
        : RstScaleWidth(source, newWidth), m_requestedWidth(newWidth), m_pixelBytes(pixelBytes) {}

    /// Per-depth checks with text: -2 null/0; equal width passes through; -2 for a size of the wrong
    /// direction; -3 unless raw 8-bit of samples samples (and no colour map).
    template <class Node>
    static RstRoot* create_layout(RstRoot* source, int32_t newWidth, int32_t samples, const char* text);

    struct Footprint {
        int32_t offset; ///< byte offset of the first source pixel (PPE) / its pixel index (PPR)
        int32_t first;  ///< weight of the first source pixel in 1/4096
        int32_t last;   ///< PPR: weight of the last source pixel, at pixel index end
        int32_t end;    ///< PPR: index of the last, partly covered source pixel
    };

    /// Reduced colour lines by tap groups (see colour_tap_sums): none when m_tapGroups is 0.
    bool build_taps();

    std::unique_ptr<uint8_t[]> m_line;
    std::vector<Footprint> m_table;
    std::vector<uint32_t> m_tapOffsets;    ///< byte offset of each output pixel's first tap
    std::vector<int16_t> m_tapWeights;     ///< per output pixel and group: four weights, twice
    std::unique_ptr<uint32_t[]> m_tapSums; ///< three sums per output pixel and one spare
    int m_tapGroups = 0;
    int32_t m_requestedWidth;
    int32_t m_pixelBytes;
    int64_t m_step = 0;
};

/// Projection enlargement in width ("RstScaleWidthPPE::create()"; |w| below W is -2).
class RstScaleWidthPPE : public RstScaleWidthProjection<RstProjectionKind::Enlarge> {
public:
    static RstRoot* create(RstRoot* source, int32_t newWidth);

protected:
    using RstScaleWidthProjection<RstProjectionKind::Enlarge>::RstScaleWidthProjection;
};

class RstScaleWidthPPE8 : public RstScaleWidthPPE {
public:
    /// "RstScaleWidthPPE8::create()".
    static RstRoot* create(RstRoot* source, int32_t newWidth);
    RstScaleWidthPPE8(RstRead* source, int32_t newWidth) : RstScaleWidthPPE(source, newWidth, 1) {}
};

class RstScaleWidthPPE24 : public RstScaleWidthPPE {
public:
    /// "RstScaleWidthPPE24::create()".
    static RstRoot* create(RstRoot* source, int32_t newWidth);
    RstScaleWidthPPE24(RstRead* source, int32_t newWidth) : RstScaleWidthPPE(source, newWidth, 3) {}
};

class RstScaleWidthPPE32 : public RstScaleWidthPPE {
public:
    /// "RstScaleWidthPPE32::create()".
    static RstRoot* create(RstRoot* source, int32_t newWidth);
    RstScaleWidthPPE32(RstRead* source, int32_t newWidth) : RstScaleWidthPPE(source, newWidth, 4) {}
};

/// Projection reduction in width ("RstScaleWidthPPR::create()"; |w| above W is -2).
class RstScaleWidthPPR : public RstScaleWidthProjection<RstProjectionKind::Reduce> {
public:
    static RstRoot* create(RstRoot* source, int32_t newWidth);

protected:
    using RstScaleWidthProjection<RstProjectionKind::Reduce>::RstScaleWidthProjection;
};

class RstScaleWidthPPR8 : public RstScaleWidthPPR {
public:
    /// "RstScaleWidthPPR8::create()".
    static RstRoot* create(RstRoot* source, int32_t newWidth);
    RstScaleWidthPPR8(RstRead* source, int32_t newWidth) : RstScaleWidthPPR(source, newWidth, 1) {}
};

class RstScaleWidthPPR24 : public RstScaleWidthPPR {
public:
    /// "RstScaleWidthPPR24::create()".
    static RstRoot* create(RstRoot* source, int32_t newWidth);
    RstScaleWidthPPR24(RstRead* source, int32_t newWidth) : RstScaleWidthPPR(source, newWidth, 3) {}
};

class RstScaleWidthPPR32 : public RstScaleWidthPPR {
public:
    /// "RstScaleWidthPPR32::create()".
    static RstRoot* create(RstRoot* source, int32_t newWidth);
    RstScaleWidthPPR32(RstRead* source, int32_t newWidth) : RstScaleWidthPPR(source, newWidth, 4) {}
};

/// The width front: -2 "RstScaleWidthPP::create()" for null/0; |w| >= W enlarges, a mirrored or non-whole
/// reduction goes to PPR, a whole factor to RstScaleWidthIAR. Takes ownership of source.
class RstScaleWidthPP {
public:
    static RstRoot* create(RstRoot* source, int32_t newWidth);
};

/// Projection height scaler over uncoded 8-bit rows without colour map (any samples).
template <RstProjectionKind Kind> class RstScaleHeightProjection : public RstScaleHeight {
public:
    bool initiate() override { return m_row != nullptr && m_sum != nullptr && m_sum32 != nullptr; }
    /// Row buffers: a reduced row takes up to this many source rows in one pass.
    static constexpr int kRowSlots = 5;
    int read(uint8_t* line) override;

protected:
    /// Allocates the row buffer and accumulator; -1 "RstScaleHeightPP::RstScaleHeightPP()" when that fails.
    RstScaleHeightProjection(RstRead* source, uint32_t newHeight);
    void prepare() override;
    /// Brings source row index into the row buffer (skipping rows before it); false on a short read.
    bool bring_row(int64_t index);

    template <class Node> static RstRoot* create_node(RstRoot* source, uint32_t newHeight, const char* text);

    std::unique_ptr<uint8_t[]> m_row; ///< kRowSlots rows
    uint8_t* m_current = nullptr;     ///< the slot holding the last row read
    std::unique_ptr<int64_t[]> m_sum;
    std::unique_ptr<uint32_t[]> m_sum32; ///< the sums of spans below 2^21
};

/// Projection enlargement in height ("RstScaleHeightPPE::create()").
class RstScaleHeightPPE : public RstScaleHeightProjection<RstProjectionKind::Enlarge> {
public:
    static RstRoot* create(RstRoot* source, uint32_t newHeight);
    RstScaleHeightPPE(RstRead* source, uint32_t newHeight) : RstScaleHeightProjection(source, newHeight) {
        prepare();
    }
};

/// Projection reduction in height ("RstScaleHeightPPR::create()").
class RstScaleHeightPPR : public RstScaleHeightProjection<RstProjectionKind::Reduce> {
public:
    static RstRoot* create(RstRoot* source, uint32_t newHeight);
    RstScaleHeightPPR(RstRead* source, uint32_t newHeight) : RstScaleHeightProjection(source, newHeight) {
        prepare();
    }
};

/// The height front: -2 "RstScaleHeightPP::create()" for null/0; a larger height enlarges, a smaller one
/// that does not divide H reduces, a divisor goes to RstScaleHeightIAR, an equal one passes through.
class RstScaleHeightPP {
public:
    static RstRoot* create(RstRoot* source, uint32_t newHeight);
};
