#pragma once

#include "compactpdf/rst/bilevel/RstCCITTRunCodes_internal.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>

/// Base of the CCITT line encoders: turns the run lines of a 1-bit image (1 = black), one line per call,
/// into code bytes, carrying the partly filled last byte from one line to the next so that the whole
/// image is one continuous bit string.
///
/// The subclass supplies read_runs (the next run line of the image), the coding of a line (code_line) and
/// the end-of-data marker (put_end). A line that
/// cannot be coded (no line delivered, malformed runs, or code beyond capacity) is reported and ends the
/// image: failed() turns true and every later encode_line answers 0.
class RstEncodeRLEToCCITTBW {
public:
    RstEncodeRLEToCCITTBW(int32_t width, int32_t height);
    virtual ~RstEncodeRLEToCCITTBW();

    RstEncodeRLEToCCITTBW(const RstEncodeRLEToCCITTBW&) = delete;
    RstEncodeRLEToCCITTBW& operator=(const RstEncodeRLEToCCITTBW&) = delete;

    /// Codes the next line into dest (room for capacity bytes) and answers the bytes written: 0 when all
    /// lines are done, when the line's bits all wait in the pending byte, or after a failure.
    virtual int32_t encode_line(uint8_t* dest);

    /// Writes what follows the last line (the end-of-data marker when enabled, then the pending byte),
    /// marks every line done and answers the bytes written.
    virtual int32_t finish(uint8_t* dest);

    /// Counts up to n lines as coded without producing code; answers how many were counted.
    virtual int32_t skip_lines(int32_t n);

    /// Starts the image again from its first line with an empty bit accumulator.
    virtual void reset_lines();

    /// Allocates the run buffer and sets capacity; reports -1 "RstEncodeRLEToCCITTBW::init()" and answers
    /// false when memory runs out.
    virtual bool init();

    /// Reads the next run line of the image into runs (room for run_buffer_bytes() bytes) and answers its
    /// byte count, 0 when none is left.
    virtual int32_t read_runs(void* runs) = 0;

    /// Whether every line has been coded (or skipped).
    bool is_done() const { return lines_coded >= height; }

    /// Whether a line failed to code; the image then ends.
    bool failed() const { return m_failed; }

    /// Bytes of the run buffers: the largest run line of the width, or more when set_run_buffer_bytes
    /// asked for it before init.
    int32_t run_buffer_bytes() const { return m_runBufferBytes; }

    /// Makes the run buffers at least bytes long (a source whose lines may be longer than the largest
    /// maximal-run line of the width). Call before init.
    void set_run_buffer_bytes(int32_t bytes);

    RstRLERun* runs = nullptr; ///< the current line's runs (owned)
    int32_t capacity = 0;      ///< most bytes one encode_line may write
    uint8_t pending_byte = 0;  ///< partly filled last byte, bits from the most significant down
    int32_t pending_bits = 0;  ///< bits used in pending_byte (0 to 7)
    int32_t lines_coded = 0;
    int32_t width;
    int32_t height;

protected:
    /// Reads the next line into runs, merges runs that touch, and answers the number of runs, or -1 after
    /// reporting under text: -11 when no line came, -3 when the runs are not ascending inside the line.
    int32_t fetch_line(const char* text);

    /// Marks the image failed after reporting status with text; answers 0 for encode_line to return.
    int32_t fail(int32_t status, const char* text);

    /// Writes the code of the line just fetched into runs (count runs) to out; false when it does not fit.
    virtual bool code_line(RstCCITTBitBuffer& out, int32_t count) = 0;

    /// Writes the end-of-data marker when enabled and the final partial byte; false when it does not fit.
    virtual bool put_end(RstCCITTBitBuffer& out) const = 0;

    /// Called after each line but the last has been coded.
    virtual void line_coded() {}

    /// The text a line that cannot be coded is reported under.
    virtual const char* encode_text() const = 0;

    /// The capacity for this coding: the largest line plus the end-of-data marker.
    virtual int32_t line_capacity() const = 0;

    static RstRLERun* allocate_runs(int32_t bytes);

    bool m_failed = false;
    int32_t m_runBufferBytes;
};
