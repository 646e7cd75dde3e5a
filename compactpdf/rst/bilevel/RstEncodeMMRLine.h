#pragma once

#include "compactpdf/rst/bilevel/RstEncodeCCITT2DLine.h"
#include "compactpdf/rst/bilevel/RstEncodeMMRAndMRLineBase.h"
#include "compactpdf/rst/bilevel/RstMMROption.h"

/// Line encoder of ITU-T T.6 (MMR): every line coded two-dimensionally against the previous one, no
/// EOLs and no fill bits (byte_align is not acted on), EOFB after the last line when end_of_data is set.
class RstEncodeMMRLine : public RstEncodeMMRAndMRLineBase {
public:
    RstEncodeMMRLine(int32_t width, int32_t height, const RstMMROption& option);

    int32_t encode_line(uint8_t* dest) override;
    int32_t finish(uint8_t* dest) override;

    RstEncodeCCITT2DLine coder;
    RstMMROption option;

protected:
    /// (7 × width + 85) / 8 for the largest line, plus 3 bytes so that EOFB always fits too.
    int32_t line_capacity() const override { return (7 * width + 85) / 8 + 3; }

private:
    bool put_end(RstCCITTBitBuffer& out) const;
};
