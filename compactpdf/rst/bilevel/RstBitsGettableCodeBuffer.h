#pragma once

#include "compactpdf/rst/framework/RstCodeBuffer.h"
#include "compactpdf/rst/framework/RstRead.h"

#include <cstdint>
#include <memory>

/// Bit input over the code a source node delivers: bytes are taken most significant bit first into a
/// 64-bit accumulator, refilled from the source a chunk at a time. The unread bits are the top `bits` bits
/// of the accumulator and the bits below them are 0, so the next n bits are always acc >> (64 - n) and
/// consuming is a shift: a table decoder's lookup then hangs on one shift and one load per code.
class RstBitsGettableCodeBuffer {
public:
    /// Reads code from source (not owned). valid() is false when the chunk buffer could not be had (the
    /// code buffer has reported -1 "RstCodeBuffer::RstCodeBuffer()").
    explicit RstBitsGettableCodeBuffer(RstRead* source);

    bool valid() const { return m_code && m_code->valid(); }

    /// The next n bits (1 to 56) without consuming them. *available gets the bits actually there (at most
    /// n); when fewer than n remain they are returned left-aligned in the n-bit value, and 0 available
    /// means the code has ended.
    uint64_t peek(int n, int* available) {
        if (m_bits < n) {
            fill();
        }
        *available = m_bits < n ? m_bits : n;
        return m_acc >> (64 - n);
    }

    /// The unread bits, for a decoding loop that keeps them in registers: taken with window(), given back
    /// with set_window() before any other use of the buffer.
    struct Window {
        uint64_t acc;
        int bits;
    };
    Window window() const { return {m_acc, m_bits}; }
    void set_window(const Window& w) {
        m_acc = w.acc;
        m_bits = w.bits;
    }
    /// Appends whole bytes to w as a peek does when bits are short.
    void refill(Window& w) {
        set_window(w);
        fill();
        w = window();
    }
    /// Drops n bits (0 to 56) that a peek has shown to be there.
    void consume(int n) {
        m_acc <<= n;
        m_bits -= n;
    }

    /// The next bit, or -1 at the end of the code.
    int get_bit() {
        if (m_bits == 0) {
            fill();
            if (m_bits == 0) {
                return -1;
            }
        }
        const int bit = static_cast<int>(m_acc >> 63);
        m_acc <<= 1;
        --m_bits;
        return bit;
    }

    /// Drops the unread bits of the current byte; nothing when a byte boundary is next.
    void align() { consume(m_bits % 8); }

    /// Bits consumed since the start (or the last reset), valid whenever no window is taken out.
    uint64_t bits_read() const { return m_bytesTaken * 8 - static_cast<uint64_t>(m_bits); }

    /// True when the code ends within the next 56 bits and every bit up to its end is 0: what is left is
    /// the fill of the last byte, not code.
    bool only_zero_bits_left() {
        int available = 0;
        const uint64_t rest = peek(56, &available);
        return available < 56 && rest == 0;
    }

    /// Forgets every buffered bit and byte, so that reading starts again with the source's next chunk.
    void reset();

private:
    /// Appends whole bytes until the accumulator holds at least 57 bits or the code ends.
    void fill();

    RstRead* m_source;
    std::unique_ptr<RstCodeBuffer> m_code;
    uint64_t m_acc = 0;
    int m_bits = 0;
    uint8_t m_stage[256];
    int m_stageLength = 0;
    int m_stagePosition = 0;
    uint64_t m_bytesTaken = 0; ///< bytes moved into the accumulator
};
