#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

/// Inverts the L channel of 8-bit Lab (L' = 255 - L), leaving a and b; the header keeps the input's Lab
/// colour type.
class RstConvertLabToiLab : public RstProcess {
public:
    /// Null input: -2; input other than 8-bit three-channel unsigned raw Lab (either Lab type) without
    /// colour map: -3; both under "RstConvertLabToiLab::create()".
    static RstRoot* create(RstRoot* input);

    void header(RstHeader& out) override;
    int read(uint8_t* line) override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return m_lineBytes; }

private:
    RstConvertLabToiLab(RstRead* source, int lineBytes) : RstProcess(source), m_lineBytes(lineBytes) {}
    int m_lineBytes;
};
