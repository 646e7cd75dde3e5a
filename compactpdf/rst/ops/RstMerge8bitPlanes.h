#pragma once

#include "compactpdf/rst/framework/RstCompose.h"

#include <cstdint>
#include <memory>
#include <vector>

class RstColorType;

/// Interleaves N single-channel 8-bit planes of one size into one image of N samples per pixel: output
/// byte x N + j is byte x of plane j. The header is the first plane's with N samples and the given colour
/// type.
class RstMerge8bitPlanes : public RstCompose {
public:
    /// The merged image, the plane itself for a list of one, or null after a report under
    /// "RstMerge8bitPlanes::create()": -2 for an empty list or a null colour type, -1 for a null plane,
    /// -3 unless every plane is raw, 8 bits, 1 sample, without colour map, of the first plane's size. Takes
    /// ownership of the planes.
    static RstRoot* create(const std::vector<RstRoot*>& planes, const RstColorType* colorType);

    void header(RstHeader& out) override;
    /// Allocates the plane buffer (-1 "RstMerge8bitPlanes::initiate()").
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override;
    int line_bytes() override { return m_lineBytes; }

private:
    RstMerge8bitPlanes(const std::vector<RstRead*>& planes, const RstColorType* colorType, int32_t width);

    int m_lineBytes;
    int32_t m_width;
    int32_t m_planes;
    const RstColorType* m_colorType;
    std::unique_ptr<uint8_t[]> m_buffer;
    std::vector<int> m_planeLineBytes;
};
