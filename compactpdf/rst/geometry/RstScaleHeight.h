#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>

/// Base of the height scalers: produces the new number of lines from the source lines without changing a
/// line's length. Positions are fixed point with 12 fraction bits (1/4096 line). reset resets the source,
/// clears the counters and calls prepare(), which each concrete scaler uses to set its step and start
/// position (and to load its first source lines).
class RstScaleHeight : public RstProcess {
public:
    /// The source's header with the output height.
    void header(RstHeader& out) override;
    /// Resets the source and the counters, then prepare().
    void reset() override;
    /// The source's line bytes at construction.
    int line_bytes() override { return static_cast<int>(m_lineBytes); }

protected:
    RstScaleHeight(RstRead* source, uint32_t newHeight);

    /// Sets step and start position for a fresh pass over the source.
    virtual void prepare() = 0;

    /// (input height x 4096) / output height, in unsigned arithmetic.
    uint32_t default_step() const {
        return static_cast<uint32_t>((static_cast<uint64_t>(m_inputHeight) << 12) / m_outputHeight);
    }

    uint32_t m_consumed = 0;
    uint32_t m_produced = 0;
    uint32_t m_step = 0;
    int64_t m_position = 0;
    uint32_t m_inputHeight;
    uint32_t m_outputHeight;
    uint32_t m_lineBytes;
};
