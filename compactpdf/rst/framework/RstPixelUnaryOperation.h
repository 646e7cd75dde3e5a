#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>

/// Base of the one-input pixel operations that keep the source's header: the line size is the source's,
/// taken at construction; skip and reset go to the source.
class RstPixelUnaryOperation : public RstProcess {
public:
    explicit RstPixelUnaryOperation(RstRead* source);

    /// The source's header, unchanged.
    void header(RstHeader& out) override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return m_lineBytes; }

protected:
    int32_t m_lineBytes;
};
