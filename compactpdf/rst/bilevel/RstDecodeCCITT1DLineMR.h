#pragma once

#include "compactpdf/rst/bilevel/RstDecodeCCITT1DLine.h"

/// The one-dimensional line decoder of MR code. Its search stops only at an EOL whose tag bit is 1, so
/// that the line after it can be decoded without a reference line.
class RstDecodeCCITT1DLineMR : public RstDecodeCCITT1DLine {
public:
    explicit RstDecodeCCITT1DLineMR(int32_t lineWidth) : RstDecodeCCITT1DLine(lineWidth) {}

    /// Searches EOLs until one is followed by a 1 tag bit, which is left unread. Answers 1, or the
    /// plain search's failure, or -11 when the code ends before the tag bit.
    int32_t search_eol(RstBitsGettableCodeBuffer& in) override;
};
