#pragma once

#include "compactpdf/rst/bilevel/RstDecodeCCITT2D.h"
#include "compactpdf/rst/bilevel/RstDecodeCCITT2DLine.h"
#include "compactpdf/rst/bilevel/RstMMROption.h"

/// Pipeline node that decodes ITU-T T.6 (MMR) code from its source into run lines (coding 15), one line
/// per read. A damaged line is delivered as far as it was decoded, reported as a warning, and the next
/// line starts where the damage left the bit position; after the EOFB the remaining lines are white.
class RstDecodeMMR : public RstDecodeCCITT2D {
public:
    /// The decoder over source, or null after a report under "RstDecodeMMR::create()": -2 for a null
    /// source or one that is not a reader, -3 for a source whose coding is not MMR (3) or whose size is
    /// unusable. option may be null (EOFB expected, no byte alignment); the caller keeps it. Takes
    /// ownership of source.
    static RstRoot* create(RstRoot* source, const RstMMROption* option);

    bool initiate() override;
    /// The next line's runs (8 bytes per run and the end pair); 0 after the last line.
    int read(uint8_t* dest) override;

    RstMMROption option;
    RstDecodeCCITT2DLine line_decoder;

private:
    RstDecodeMMR(RstRead* source, int32_t width, int32_t height, const RstMMROption& option);
};
