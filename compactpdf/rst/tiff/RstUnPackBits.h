#pragma once

#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/tiff/RstCodeByteSource.h"

#include <cstdint>

/// Decodes PackBits code (TIFF compression 32773, TIFF 6.0 section 9) into raw lines. The code of a strip is
/// read as one stream, as libtiff reads it: a run that passes the end of a row goes on into the next row.
/// A run that passes the end of the last row is cut there, its rest dropped, and reports 4 (damaged data).
/// Code that ends before a control byte or a repeated byte reports 4 on that read and every later one; a
/// literal run cut short is completed with 0xFF bytes.
class RstUnPackBits : public RstProcess {
public:
    /// The decoder over a code reader whose header has coding 10; null after a report under
    /// "RstUnPackBits::create()" (-2 no source, -3 another coding).
    static RstUnPackBits* create(RstRead* source);

    /// The source's header with coding 0.
    void header(RstHeader& out) override;
    bool initiate() override;
    int read(uint8_t* line) override;
    void reset() override;

private:
    explicit RstUnPackBits(RstRead* source) : RstProcess(source) {}

    RstCodeByteSource m_code;
    uint8_t m_run[128] = {};
    int m_runPos = 0;
    int m_runLength = 0;
    uint32_t m_rowsLeft = 0;
    int32_t m_status = 1;
    bool m_overrunReported = false;
};
