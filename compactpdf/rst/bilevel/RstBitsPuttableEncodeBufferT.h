#pragma once

#include <cstdint>

/// An output window that takes codes bit by bit, most significant bit first, as CCITT code is written.
///
/// Bits gather in a 64-bit accumulator and leave it four bytes at a time while the window has room, so a
/// code costs a shift and an or. The partly filled last byte of one call is carried to the next through
/// pending_byte()/pending_bits() (bits filled from the most significant bit down, free bits zero).
template <class Buffer> class RstBitsPuttableEncodeBufferT : public Buffer {
public:
    /// Opens the window on dest with capacity bytes, taking over the carried partial byte.
    RstBitsPuttableEncodeBufferT(uint8_t* dest, int32_t capacity, uint8_t pendingByte, int pendingBits)
        : Buffer(dest, capacity), m_bits(static_cast<uint64_t>(pendingByte) >> (8 - pendingBits)),
          m_count(pendingBits) {}

    /// Writes the low length bits of code (length 0 to 25). False when a byte did not fit; the bits that
    /// did not fit are lost.
    bool put_bits(uint32_t code, int length) {
        m_bits = (m_bits << length) | code;
        m_count += length;
        if (m_count < 32) {
            return true;
        }
        if (this->written + 4 <= this->capacity) {
            const uint32_t word = static_cast<uint32_t>(m_bits >> (m_count - 32));
            uint8_t* out = this->dest + this->written;
            out[0] = static_cast<uint8_t>(word >> 24);
            out[1] = static_cast<uint8_t>(word >> 16);
            out[2] = static_cast<uint8_t>(word >> 8);
            out[3] = static_cast<uint8_t>(word);
            this->written += 4;
            m_count -= 32;
            return true;
        }
        return flush_bytes();
    }

    /// Passes every whole byte of the accumulator to put_byte, leaving fewer than 8 bits. False when a
    /// byte did not fit (that byte is lost).
    bool flush_bytes() {
        bool ok = true;
        while (m_count >= 8) {
            m_count -= 8;
            if (this->put_byte(static_cast<uint8_t>(m_bits >> m_count)) < 0) {
                ok = false;
            }
        }
        return ok;
    }

    /// Flushes the whole bytes, then stores the partial byte (free bits zero) when bits are pending.
    bool flush_all() {
        bool ok = flush_bytes();
        if (m_count > 0) {
            ok = this->put_byte(pending_byte()) >= 0 && ok;
            m_count = 0;
        }
        return ok;
    }

    /// Bits written but not yet stored (0 to 7 after flush_bytes).
    int pending_bits() const { return m_count; }

    /// The pending bits as a byte, filled from the most significant bit down; valid after flush_bytes.
    uint8_t pending_byte() const {
        return m_count == 0 ? uint8_t(0) : static_cast<uint8_t>(m_bits << (8 - m_count));
    }

private:
    uint64_t m_bits; // the low m_count bits are the pending code, oldest bit highest
    int m_count;
};
