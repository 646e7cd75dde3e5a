#pragma once

#include "compactpdf/rst/bilevel/RstEncodeCCITT2DLine.h"
#include "compactpdf/rst/bilevel/RstEncodeMMRAndMRLineBase.h"
#include "compactpdf/rst/bilevel/RstMMROption.h"

/// Line encoder of ITU-T T.6 (MMR): every line coded two-dimensionally against the previous one, no
/// EOLs and no fill bits (byte_align is not acted on), EOFB after the last line when end_of_data is set.
class RstEncodeMMRLine : public RstEncodeMMRAndMRLineBase {
public:
    RstEncodeMMRLine(int32_t width, int32_t height, const RstMMROption& option);

    RstEncodeCCITT2DLine coder;
    RstMMROption option;

protected:
    bool code_line(RstCCITTBitBuffer& out, int32_t count) override;
    // Writes the end-of-data marker when enabled and the final partial byte.
    bool put_end(RstCCITTBitBuffer& out) const override;
    const char* encode_text() const override { return "RstEncodeMMRLine::encode_line()"; }

    /// (7 × width + 85) / 8 for the largest line, plus 3 bytes so that EOFB always fits too.
    int32_t line_capacity() const override { return (7 * width + 85) / 8 + 3; }
};
