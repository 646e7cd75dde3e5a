#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>

/// Clamps every sample into [lower, upper]. The node class is chosen by the sample type and the limits are
/// converted to it; limits that span the whole range of the type leave the image unchanged.
class RstLimitValue {
public:
    /// The clamping node, source itself when the converted limits span the whole range of the sample type
    /// (or for a sample format beyond 3), or null after a report under "RstLimitValue::create()": -2 for a
    /// null source or lower > upper (or a NaN limit), -203 for a depth other than 8, 16, 32 (and 64 for
    /// floating point), -3 for 8- or 16-bit floating point. Takes ownership of source.
    static RstRoot* create(RstRoot* source, double lower, double upper);
};

/// The clamp for samples of type T. A sample below lower becomes lower, one above upper becomes upper; a
/// floating-point sample that is not a number becomes lower.
template <class T> class RstLimitValueT : public RstProcess {
public:
    RstLimitValueT(RstRead* source, T lower, T upper, int64_t samplesPerLine);

    void header(RstHeader& out) override;
    int read(uint8_t* line) override;
    void reset() override { source()->reset(); }
    int line_bytes() override { return m_lineBytes; }

private:
    T m_lower;
    T m_upper;
    int64_t m_samplesPerLine;
    int m_lineBytes;
};
