#pragma once

#include "compactpdf/rst/jpeg/RstEncodeByPushWriter.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"

/// A pull node whose lines are consecutive pieces of the JPEG stream of its input (no application
/// segment). The first read answers the stream headers (SOI to SOS); later pieces are at most
/// line_bytes() long; consumers use the count read answers.
class RstEncodeJPEG : public RstEncodeByPushWriter {
public:
    /// Input null or quality above 100: -2; input not 8-bit 1 or 3 samples, unsigned, raw, without colour
    /// map: -3; all "RstEncodeJPEG::create()". Without option: quality 75, 4:2:2.
    static RstEncodeJPEG* create(RstRead* input, const RstEncodeJPEGOption* option);

    /// The input's header with coding JPEG.
    void header(RstHeader& out) override;

    /// Bytes of the stream headers.
    int header_bytes() const { return m_headerBytes; }

protected:
    RstPushWrite* create_push_writer() override;
    int output_line_bytes() override;

private:
    RstEncodeJPEG(RstRead* input, const RstEncodeJPEGOption& option);

    int m_headerBytes = 0;
    RstEncodeJPEGOption m_option;
};
