#pragma once

#include "compactpdf/rst/bilevel/RstEncodeCCITT1DLineCore.h"
#include "compactpdf/rst/bilevel/RstEncodeRLEToCCITTBW.h"
#include "compactpdf/rst/bilevel/RstMHOption.h"

/// Line encoder of ITU-T T.4 one-dimensional coding (MH), framed by an RstMHOption: an EOL before each
/// line when eol is set (with fill bits that end it on a byte boundary under byte_align), byte-aligned
/// lines when byte_align is set without eol (TIFF compression 2), and RTC (six EOLs) after the last line
/// when end_of_data is set.
class RstEncodeMHLine : public RstEncodeRLEToCCITTBW {
public:
    RstEncodeMHLine(int32_t width, int32_t height, const RstMHOption& option);

    RstEncodeCCITT1DLineCoreMH core;
    RstMHOption option;

protected:
    bool code_line(RstCCITTBitBuffer& out, int32_t count) override;
    // Writes the end-of-data marker when enabled and the final partial byte.
    bool put_end(RstCCITTBitBuffer& out) const override;
    const char* encode_text() const override { return "RstEncodeMHLine::encode_line()"; }

    /// (5 × width + 85) / 8 for the largest line, plus 10 bytes so that RTC always fits too.
    int32_t line_capacity() const override { return (5 * width + 85) / 8 + 10; }
};
