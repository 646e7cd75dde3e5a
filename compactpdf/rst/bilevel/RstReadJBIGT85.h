#pragma once

#include "compactpdf/rst/bilevel/JBIGT85DecoderStage.h"
#include "compactpdf/rst/bilevel/RstReadJBIG.h"
#include "compactpdf/rst/bilevel/RstReadJBIGT85Header.h"

/// Reader node of a bilevel JBIG (ITU-T T.85) stream: 1-bit lines, 1 = black (reversed gray).
class RstReadJBIGT85 : public RstReadJBIG {
public:
    /// The header of the stream at the storage's position, or null after a report under
    /// "RstReadJBIGT85::private_header()": -2 for a null or bad storage, -1 for a stream that cannot be
    /// read. The caller owns the header.
    static RstReadJBIGT85Header* private_header(InputStorage* storage);

    /// A reader of the stream in storage (not owned; it must outlive the reader). With a header from
    /// private_header the reader takes its stage; without, the header is read here. Null after a report
    /// under "RstReadJBIGT85::create()": -2 for a null or bad storage, -12 when no header can be read.
    static RstReadJBIGT85* create(InputStorage* storage, RstReadJBIGT85Header* privateHeader);

    ~RstReadJBIGT85() override;

    /// The next line ((width + 7) / 8 bytes); 0 after the last line or when the stream fails (a failure is
    /// reported as the warning REC_INVALID_DATA with "RstReadJBIGT85::read()").
    int read(uint8_t* line) override;
    /// Reads the stream again from the storage's start.
    void reset() override;

private:
    RstReadJBIGT85(InputStorage* storage, RstReadJBIGT85Header& header);

    void free_stage();

    JBIGT85DecoderStage* m_stage;
};
