#pragma once

#include "compactpdf/rst/bilevel/RstBitsGettableCodeBuffer.h"
#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>

class RstDecodeCCITT1DLine;
class RstRLELine;

/// Common part of the CCITT decoder nodes: they read CCITT code from their source and deliver one
/// run line (coding 15) per read. Damaged lines are delivered as far as they were decoded and reported
/// with a recoverable status; once the end-of-data marker is seen, or the code has run out, the remaining
/// lines are white (the end pair alone), each without decoding or report: a header may announce millions of
/// lines that a few bytes of code cannot hold.
class RstDecodeCCITTBWToRLE : public RstProcess {
public:
    /// The source's header with coding 15 and unsigned samples.
    void header(RstHeader& out) override;
    /// Room one read needs: (width + 1) / 2 runs and the end pair.
    int line_bytes() override { return line_capacity; }
    /// Starts again from the first byte of the source.
    void reset() override;

    int32_t lines_read = 0;
    int32_t height;
    RstBitsGettableCodeBuffer reader;
    int32_t status = 1;   ///< status of the last line (202 once the end marker was seen)
    int32_t position = 0; ///< pixel position that goes with status
    /// The code ran out inside a line (reported as "unexpected EOF" once), or a failed line took no bit.
    bool code_ended = false;
    uint64_t line_start_bits = 0; ///< the reader's position when the current line began
    int32_t line_capacity;

    /// Largest width whose line buffer size fits the node's 32-bit line size.
    static constexpr int32_t kMaxWidth = 268435454;

protected:
    RstDecodeCCITTBWToRLE(RstRead* source, int32_t width, int32_t height);

    /// Starts a read: true when a line is to be decoded into dest. False when the read is answered
    /// already, with *bytes: 0 when every line was delivered, 8 for the white line written to dest once the
    /// end marker was seen or after the code ran out.
    bool begin_line(uint8_t* dest, int* bytes);

    /// Reports status and position of the line just read as a warning naming the pixel and the line,
    /// the text starting with prefix. Nothing is reported for status 1.
    void report_line_error(const char* prefix);

    /// Reads the EOL that starts a line with decoder, unless the previous line's recovery has already read
    /// it (status above 1). False when no EOL comes: line then holds the lost-line marker (8 bytes) and the
    /// failure is reported under prefix.
    bool read_line_eol(RstDecodeCCITT1DLine& decoder, RstRLELine& line, const char* prefix);

    /// After a damaged line: searches the next EOL with decoder and keeps the line's failure as a
    /// recoverable status. False when no EOL is left; both failures are then reported under prefix.
    bool resume_at_eol(RstDecodeCCITT1DLine& decoder, const char* prefix);

    /// What the subclasses add to reset.
    virtual void reset_lines() {}
};
