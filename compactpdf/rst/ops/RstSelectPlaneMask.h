#pragma once

#include "compactpdf/rst/framework/RstCompose.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

/// Mask selection: the background image with the foreground's pixel wherever the mask is set. Sources in
/// order: mask (1 or 8 bits, 1 sample), background, foreground (8 bits, 1, 3 or 4 samples, of one colour
/// type). The output has the background's header.
///
/// Classes: RstSelectPlaneMask1 and RstSelectPlaneMask8 by mask depth, and under them the nodes by plane
/// samples, RstSelectPlane8Mask1 … RstSelectPlane32Mask8. Each factory checks what its level decides and
/// hands the images down.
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
    /// The mask skips n; background and foreground as many as the mask did; answers the foreground's count.
    int skip(int n) override;
    void reset() override;
    int line_bytes() override { return m_foregroundLineBytes; }

protected:
    RstSelectPlaneMask(const std::vector<RstRead*>& list, int32_t maskBits, int32_t samples);
    /// Reads one line of each source, the background straight into line; false for a short read.
    bool pull(uint8_t* line);
    /// The readers of list when it passes the checks of a factory: three readers (else -2 nullText), one
    /// size, planes of 8 bits and equal samples and colour type, a 1-sample mask, all raw, and a mask of
    /// maskBits and planes of samples where these are not 0 (else -3 text). Empty after the report.
    static std::vector<RstRead*> checked(const std::vector<RstRoot*>& list, int32_t maskBits, int32_t samples,
                                         const char* nullText, const char* text);
    /// The factory of a mask depth: checks list with that depth (-2 nullText, -3 text), then makes the node
    /// of the planes' sample count (-50 text for another count).
    template <int MaskBits>
    static RstRoot* create_of_depth(const std::vector<RstRoot*>& list, const char* nullText,
                                    const char* text);

    int m_foregroundLineBytes;
    int m_maskLineBytes;
    int m_backgroundLineBytes;
    int32_t m_width;
    int32_t m_maskBits;
    int32_t m_samples;
    std::unique_ptr<uint8_t[]> m_mask;
    std::unique_ptr<uint8_t[]> m_plane;
};

/// Selection by an 8-bit mask (a non-zero byte is set).
class RstSelectPlaneMask8 : public RstSelectPlaneMask {
public:
    /// -2 "RstSelectPlaneMask8()" for a list that is not three readers; -3 "RstSelectPlaneMask8::create()"
    /// as the front's test with an 8-bit mask; -50 with the same text for planes of other than 1, 3 or 4
    /// samples. Takes ownership of the three images.
    static RstRoot* create(const std::vector<RstRoot*>& list);

protected:
    using RstSelectPlaneMask::RstSelectPlaneMask;
};

/// Selection by a 1-bit mask (bits most significant first).
class RstSelectPlaneMask1 : public RstSelectPlaneMask {
public:
    /// As RstSelectPlaneMask8, under "RstSelectPlaneMask1()" and "RstSelectPlaneMask1::create()".
    static RstRoot* create(const std::vector<RstRoot*>& list);

protected:
    using RstSelectPlaneMask::RstSelectPlaneMask;
};

/// The node of a mask depth and a plane sample count. Its factory repeats its level's checks with its own
/// mask depth and samples, under its own text ("RstSelectPlane8Mask8::create()" …).
template <int MaskBits, int Samples>
class RstSelectPlaneNode final
    : public std::conditional_t<MaskBits == 1, RstSelectPlaneMask1, RstSelectPlaneMask8> {
public:
    static RstRoot* create(const std::vector<RstRoot*>& list);
    int read(uint8_t* line) override;

private:
    using Level = std::conditional_t<MaskBits == 1, RstSelectPlaneMask1, RstSelectPlaneMask8>;
    RstSelectPlaneNode(const std::vector<RstRead*>& list) : Level(list, MaskBits, Samples) {}
};
using RstSelectPlane8Mask8 = RstSelectPlaneNode<8, 1>;
using RstSelectPlane24Mask8 = RstSelectPlaneNode<8, 3>;
using RstSelectPlane32Mask8 = RstSelectPlaneNode<8, 4>;
using RstSelectPlane8Mask1 = RstSelectPlaneNode<1, 1>;
using RstSelectPlane24Mask1 = RstSelectPlaneNode<1, 3>;
using RstSelectPlane32Mask1 = RstSelectPlaneNode<1, 4>;
