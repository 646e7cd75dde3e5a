#pragma once

#include "compactpdf/rst/bilevel/RstDecodeCCITT1DLineMH.h"
#include "compactpdf/rst/bilevel/RstDecodeCCITTBWToRLE.h"
#include "compactpdf/rst/bilevel/RstMHOption.h"

/// Pipeline node that decodes ITU-T T.4 one-dimensional (MH) code from its source into run lines
/// (coding 15), one line per read. With EOLs a damaged line is delivered as far as it was decoded,
/// reported as a warning, and decoding goes on at the next EOL; after the RTC the remaining lines are
/// white. Without EOLs (TIFF compression 2) every line may start on a byte boundary.
class RstDecodeMH : public RstDecodeCCITTBWToRLE {
public:
    /// The decoder over source, or null after a report under "RstDecodeMH::create()": -2 for a null
    /// source or one that is not a reader, -3 for a source whose coding is not MH (1) or whose size is
    /// unusable. option may be null (EOLs and RTC, no fill bits); the caller keeps it. Takes ownership of
    /// source.
    static RstRoot* create(RstRoot* source, const RstMHOption* option);

    bool initiate() override;
    /// The next line's runs (8 bytes per run and the end pair); 0 after the last line.
    int read(uint8_t* dest) override;

    RstMHOption option;
    RstDecodeCCITT1DLineMH line_decoder;

private:
    RstDecodeMH(RstRead* source, int32_t width, int32_t height, const RstMHOption& option);
};
