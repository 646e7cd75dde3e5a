#pragma once

#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>

/// Reduction of 8-bit colour pixels to 8-bit indices of a colour map: the header has one sample per pixel
/// and carries the output colour map; everything else is the source's.
class RstReduceColor8xNTo8C : public RstProcess {
public:
    void header(RstHeader& out) override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return static_cast<int>(m_width); }

protected:
    /// Links source and allocates the input line (-1 under
    /// "RstReduceColor8xNTo8C::RstReduceColor8xNTo8C()" when it cannot).
    explicit RstReduceColor8xNTo8C(RstRead* source);

    std::unique_ptr<uint8_t[]> m_input;
    int m_inputBytes = 0;
    uint32_t m_width = 0;
    RstCountedHandle<RstColormap> m_outputColormap;
};
