#pragma once

#include "compactpdf/rst/bilevel/RstBitsGettableCodeBuffer.h"
#include "compactpdf/rst/bilevel/RstCCITTLineResult.h"
#include "compactpdf/rst/bilevel/RstDecodeCCITTTableState.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>

/// Decoder of one-dimensional lines (ITU-T T.4 4.1: alternating white and black run codes, each a sum of
/// make-up codes and one terminating code) and of the EOL framing around them.
class RstDecodeCCITT1DLine {
public:
    /// A decoder of lines of width pixels; ok() is false when a decoding table could not be had.
    explicit RstDecodeCCITT1DLine(int32_t width);
    virtual ~RstDecodeCCITT1DLine() = default;

    bool ok() const { return m_white.ok() && m_black.ok(); }

    /// Decodes one line from the current bit into dest, whose buffer holds (width + 1) / 2 runs and the
    /// end pair; dest.length gets the bytes written. Answers {1, 0} for a complete line; {-4, p} when a
    /// run would end past the line at p; {-201, 0} for an EOL or twelve zero bits where a run code was
    /// expected; {-11, 0} when the code ended; {-4, 0} for any other bad code. The runs before a failure
    /// are kept.
    RstCCITTLineResult decode_line(RstBitsGettableCodeBuffer& in, RstRLELine& dest);

    /// Expects an EOL at the current bit: {1, 0} when it is there or only zero fill bits come before it;
    /// {4, width} after reporting 4 when other bits had to be skipped to reach one; {-11, width} after
    /// reporting -11 when fewer than 12 bits are left; the search's failure status after reporting it.
    RstCCITTLineResult get_eol(RstBitsGettableCodeBuffer& in);

    /// Moves to just after the next EOL, taking the failure of the last line into account (an EOL that
    /// the failing lookup already consumed is not searched again). Answers 1, or -4 / -11 when the code
    /// ends while zero bits / other bits are being skipped.
    virtual int32_t search_eol(RstBitsGettableCodeBuffer& in);

    /// Consumes up to n EOL codes as long as they follow; true when all n were there.
    static bool match_eols(RstBitsGettableCodeBuffer& in, int n);
    /// Consumes n EOL codes each followed by a 1 tag bit (1 to 4 of them), preceded by a lone 1 tag bit
    /// when tagFirst is set, when all of them follow; otherwise consumes nothing and answers false.
    static bool match_eol1s(RstBitsGettableCodeBuffer& in, int n, bool tagFirst);

    /// Takes the failure of a line decoded by another decoder, for the next search.
    void set_failure(uint32_t code, uint32_t length, bool eolRead) {
        last_code = code;
        last_length = length;
        eol_read = eolRead;
    }
    void clear_failure() { set_failure(0, 0, false); }

    int32_t width;
    uint32_t last_code = 0;   ///< window at which the last line failed
    uint32_t last_length = 0; ///< width of that window
    bool eol_read = false;    ///< the failing lookup was an EOL and consumed it

protected:
    /// The search of plain EOLs, without looking at the bit after them.
    int32_t search_plain_eol(RstBitsGettableCodeBuffer& in);

private:
    RstDecodeCCITTTableState m_white;
    RstDecodeCCITTTableState m_black;
};
