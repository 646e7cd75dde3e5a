#pragma once

#include "compactpdf/rst/framework/RstReadData.h"

#include <cstdint>

/// Reads uncompressed raster lines from an input storage: line i of the image is stored at i x pitch
/// bytes from the window's start (top-down) or line height - 1 - i (bottom-up). Only the first
/// line_bytes() bytes of a stored line are delivered. Every line is addressed absolutely by its index, so
/// skip, read and reset can be mixed freely.
///
/// A storage that ends early is not an error that stops the pipeline: the read reports the recoverable
/// status 3 and still answers line_bytes() (the line keeps what could be read).
class RstReadRaw : public RstReadData {
public:
    /// A raw reader over storage (not owned; it must outlive the reader) from its current position. The
    /// input buffer holds the largest whole number of stored lines within 8192 bytes (one line bottom-up;
    /// none when a line is longer). Null storage or pitch 0 reports -2 under "RstReadCode::create()".
    static RstReadRaw* create(InputStorage* storage, const RstHeader& header, uint32_t pitch, bool bottomUp,
                              bool bitReverse);

    /// Chain, then back to the first line.
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override;
    /// Back to the first line; a storage that cannot be rewound reports -11.
    void reset() override { my_reset(); }
    int line_bytes() override { return m_lineBytes; }

    uint32_t pitch() const { return m_pitch; }
    /// The input buffer size chosen for a pitch: whole lines within 8192 bytes, one line bottom-up.
    static int32_t buffer_size_for(uint32_t pitch, bool bottomUp);

protected:
    RstReadRaw(InputStorage* storage, const RstHeader& header, uint32_t pitch, bool bottomUp, bool bitReverse,
               int32_t lineBytes);

    /// Fills line with one stored line from input(); answers the byte count read.
    virtual int32_t read_line(uint8_t* line);

    /// remaining = height and input() rewound; reports -11 "RstReadRaw::my_reset() - cannot seek." and
    /// answers false when the rewind fails.
    bool my_reset();

    int32_t m_lineBytes;

private:
    /// Seeks input() to the stored line of the next line to deliver; true when it got there.
    bool seek_next_line();

    uint32_t m_pitch;
    int64_t m_step;
    uint32_t m_remaining = 0;
    bool m_bottomUp;
};
