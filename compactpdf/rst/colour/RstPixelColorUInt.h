#pragma once

#include "compactpdf/rst/framework/RstHeader.h"

#include <cstdint>
#include <vector>

class RstColorType;
class RstRead;

/// One colour value of a colour type (8 bits per channel, or 1 bit for a one-channel type), converted to
/// other colour types by running it as a one-pixel raster through the conversion dispatcher. The last
/// conversion pipeline is kept and reused (after a reset) for the same target.
class RstPixelColorUInt {
public:
    /// Null or unknown type, or fewer value bytes than the type's channels: -2; bits other than 8 or 1, or
    /// 1 bit for a type of several channels: -50; both under "RstPixelColorUInt::RstPixelColorUInt()". After
    /// a report the value cannot be converted.
    RstPixelColorUInt(const RstColorType* colorType, int bits, const std::vector<uint8_t>& value);
    ~RstPixelColorUInt();
    RstPixelColorUInt(const RstPixelColorUInt&) = delete;
    RstPixelColorUInt& operator=(const RstPixelColorUInt&) = delete;

    /// The value in target (one byte per channel of target; 1-bit values count as 0 and 255). A null or
    /// unknown target reports -2 under "RstPixelColorUInt::transform_to()"; that and a conversion that
    /// cannot be made leave the result as it was.
    const std::vector<uint8_t>& transform_to(const RstColorType* target);

private:
    void drop_pipeline();

    const RstColorType* m_lastType;
    std::vector<uint8_t> m_result;
    RstRead* m_pipeline = nullptr;
    std::vector<uint8_t> m_value;
    RstHeader m_header;
    bool m_valid = false;
};
