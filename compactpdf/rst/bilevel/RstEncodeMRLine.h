#pragma once

#include "compactpdf/rst/bilevel/RstEncodeCCITT1DLineCore.h"
#include "compactpdf/rst/bilevel/RstEncodeCCITT2DLine.h"
#include "compactpdf/rst/bilevel/RstEncodeMMRAndMRLineBase.h"
#include "compactpdf/rst/bilevel/RstMROption.h"

/// Line encoder of ITU-T T.4 two-dimensional coding (MR): each line starts with EOL and its tag bit
/// (1: one-dimensional line follows, 0: two-dimensional), a one-dimensional line is followed by k - 1
/// two-dimensional ones, fill bits end each EOL and tag on a byte boundary under byte_align, and RTC
/// (six EOL+1) follows the last line when end_of_data is set.
class RstEncodeMRLine : public RstEncodeMMRAndMRLineBase {
public:
    RstEncodeMRLine(int32_t width, int32_t height, const RstMROption& option);

    void reset_lines() override;

    int32_t two_d_left = 0; ///< two-dimensional lines still to come before the next one-dimensional one
    RstEncodeCCITT1DLineCoreMR core;
    RstEncodeCCITT2DLine coder;
    RstMROption option;

protected:
    bool code_line(RstCCITTBitBuffer& out, int32_t count) override;
    // Writes the end-of-data marker when enabled and the final partial byte.
    bool put_end(RstCCITTBitBuffer& out) const override;
    const char* encode_text() const override { return "RstEncodeMRLine::encode_line()"; }

    /// (7 × width + 85) / 8 for the largest line, plus 10 bytes so that RTC always fits too.
    int32_t line_capacity() const override { return (7 * width + 85) / 8 + 10; }
};
