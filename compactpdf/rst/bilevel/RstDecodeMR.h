#pragma once

#include "compactpdf/rst/bilevel/RstDecodeCCITT1DLineMR.h"
#include "compactpdf/rst/bilevel/RstDecodeCCITT2D.h"
#include "compactpdf/rst/bilevel/RstDecodeCCITT2DLine.h"
#include "compactpdf/rst/bilevel/RstMROption.h"

/// Pipeline node that decodes ITU-T T.4 two-dimensional (MR) code from its source into run lines
/// (coding 15), one line per read; the tag bit after each EOL chooses one- or two-dimensional coding. A
/// damaged line is delivered as far as it was decoded, reported as a warning, and decoding goes on at
/// the next EOL with a 1 tag; after the RTC the remaining lines are white.
class RstDecodeMR : public RstDecodeCCITT2D {
public:
    /// The decoder over source, or null after a report under "RstDecodeMR::create()": -2 for a null
    /// source or one that is not a reader, -3 for a source whose coding is not MR (2) or whose size is
    /// unusable. option may be null (RTC expected, no fill bits); the caller keeps it. Takes ownership of
    /// source.
    static RstRoot* create(RstRoot* source, const RstMROption* option);

    bool initiate() override;
    /// The next line's runs (8 bytes per run and the end pair); 0 after the last line.
    int read(uint8_t* dest) override;

    RstMROption option;
    RstDecodeCCITT1DLineMR line_decoder_1d;
    RstDecodeCCITT2DLine line_decoder_2d;

private:
    RstDecodeMR(RstRead* source, int32_t width, int32_t height, const RstMROption& option);
};
