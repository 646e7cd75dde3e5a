#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>

/// Widens 4-bit samples to 8-bit samples of the same value (0...15), for palette images whose colour map
/// stays as it is.
class RstConvertBits4To8NoRangeConversion : public RstProcess {
public:
    /// Null input: -2; input other than 4-bit unsigned raw samples: -3; both under
    /// "RstConvertBits4To8NoRangeConversion::create()". A colour map is allowed.
    static RstRoot* create(RstRoot* input);

    /// The source's header with 8 bits per sample.
    void header(RstHeader& out) override;
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return static_cast<int>(m_samples); }

private:
    using RstProcess::RstProcess;
    std::unique_ptr<uint8_t[]> m_line;
    int m_sourceBytes = 0;
    uint32_t m_samples = 0;
};
