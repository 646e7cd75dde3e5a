#pragma once
// ITU-T T.4 one-dimensional (modified Huffman) row encoder with optional EOLs before rows,
// fill bits that make EOLs end on byte boundaries, and an RTC at the end. The bit stream runs
// on across calls: an unfinished byte stays pending until the next call or Finish.

#include <cstdint>

#include "scandesk/codecs/DEncoder.h"

class DEncoderG3 : public DEncoder {
public:
    /// The flags are kept as given; Reset must run before the first Encode.
    DEncoderG3(int columns, bool blackIs1, bool byteAlign, bool eol, bool rtc);

    /// Codes one row of `columns` pixels. -1 when the work buffer cannot be had, when the row is
    /// shorter than the columns need, or when more than `capacity` bytes would result (the
    /// overflow then persists until Reset).
    int Encode(unsigned char* row, int rowLength, int capacity) override;
    /// With rowLength > 0 codes that row first (its failure answers -1); then RTC when enabled and
    /// the pending bits. Answers the bytes in `buffer` or -1 on overflow.
    int Finish(unsigned char* buffer, int rowLength, int capacity) override;
    bool Reset() override;

    bool BlackIs1() const { return m_whitePattern == 0; }
    bool ByteAlign() const { return m_byteAlign; }

protected:
    /// Appends `length` low bits of `bits`, most significant first.
    void PutBits(uint32_t bits, int length);
    /// Stores a pending byte that holds at least one bit.
    void FlushBits();
    /// Codes a run of `length` pixels of one colour (T.4, 4.1.1 makeup and terminating codes).
    void PutRun(bool white, int length);
    /// Zero bits until the next EOL ends on a byte boundary (T.4, 4.1.2 fill).
    void PutEolFill();
    /// Points the bit writer at `out` holding `used` of `capacity` bytes.
    void BeginOutput(unsigned char* out, int used, int capacity);
    bool IsWhite(const unsigned char* line, int p) const;

    uint32_t m_whitePattern;
    bool m_byteAlign;
    int m_columns;
    bool m_eol;
    bool m_rtc;
    uint8_t m_pendingByte = 0;
    int m_pendingBits = 0;
    unsigned char* m_out = nullptr;
    int m_outPosition = 0;
    int m_outCapacity = 0;
    bool m_overflow = false;

private:
    void StoreByte();
};
