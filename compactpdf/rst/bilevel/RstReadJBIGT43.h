#pragma once

#include "compactpdf/rst/bilevel/JBIGT43DecoderStage.h"
#include "compactpdf/rst/bilevel/RstReadJBIG.h"
#include "compactpdf/rst/bilevel/RstReadJBIGT43Header.h"

/// Reader node of a colour JBIG (ITU-T T.43) stream: RGB, CMY or CMYK of 1 bit per sample, L* of 8 bits,
/// ITU Lab of 3 x 8 bits, or 8-bit palette indexes with the palette (ITU Lab) as colour map.
class RstReadJBIGT43 : public RstReadJBIG {
public:
    /// The header of the stream at the storage's position, or null after a report under
    /// "RstReadJBIGT43": -2 for a null or bad storage, -1 for a stream that cannot be read. The caller
    /// owns the header.
    static RstReadJBIGT43Header* private_header(InputStorage* storage);

    /// A reader of the stream in storage (not owned); with a header from private_header the reader takes
    /// its stage. Null after a report under "RstReadJBIGT43::create()": -2 for a null or bad storage or a
    /// header without a stage, -12 when no header can be read.
    static RstReadJBIGT43* create(InputStorage* storage, RstReadJBIGT43Header* privateHeader);

    ~RstReadJBIGT43() override;

    /// The next pixel line; 0 after the last line or when the stream fails (reported as the
    /// warning REC_INVALID_DATA with "RstReadJBIGT43::read()").
    int read(uint8_t* line) override;
    /// Reads the stream again from the storage's start.
    void reset() override;

private:
    RstReadJBIGT43(InputStorage* storage, RstReadJBIGT43Header& header);

    void free_stage();

    JBIGT43DecoderStage* m_stage;
    int32_t m_lines = 0;
};
