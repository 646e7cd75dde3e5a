#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeader.h"

#include <array>
#include <cstdint>

class InputStorage;

/// The 740-byte descriptor of an EDMICS MMR file: a file descriptor (132 bytes), a second record (476) and
/// a raster descriptor (132), big-endian, each opened by two signed 16-bit words: an identifier (-1, -2,
/// -3) and a second word; a record is taken when either its identifier is the expected one or its second
/// word is 1. The MMR data follows. status() is 1 when the header was accepted, otherwise the code of
/// the first record that failed: -12 for an identifier (or a file too short for the first two words), -11
/// for a record cut short; then -201 or -202 for
/// a width or height of 0 or below or beyond the limits, -3 for more lines than the data could code.
class RstEdmicsMMRHeader : public RstPrivateHeader {
public:
    static constexpr int32_t kDataStart = 740;
    /// Widths beyond this are refused: an MMR page of a few bytes may declare any width.
    static constexpr int32_t kMaxWidth = 1 << 20;

    /// One record: its two leading words, its status, and its body as stored.
    struct Record {
        int16_t identifier;
        int16_t second;
        int32_t length;
        int32_t status = 1;
    };

    int32_t status() const { return m_status; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int16_t dots_per_inch() const { return m_dotsPerInch; }
    int16_t dots_per_centimetre() const { return m_dotsPerCentimetre; }
    /// Dots per inch when not 0, else dots per centimetre x 2.54 rounded half up.
    int32_t resolution() const;
    const std::array<Record, 3>& records() const { return m_records; }
    /// 1 bit, reversed grey (1 is black), coding MMR.
    RstHeader header() const;

protected:
    /// Parses at the storage's position and leaves it at the MMR data.
    explicit RstEdmicsMMRHeader(InputStorage* storage);

private:
    bool read_record(InputStorage* storage, Record& record, uint8_t* body);

    std::array<Record, 3> m_records{{{-1, 1, 132}, {-2, 1, 476}, {-3, 1, 132}}};
    int16_t m_dotsPerInch = 0;
    int16_t m_dotsPerCentimetre = 0;
    int32_t m_height = 0;
    int32_t m_width = 0;
    int32_t m_status = 1;
};

/// The header as read by the probe.
class RstReadEdmicsMMRHeader : public RstEdmicsMMRHeader {
public:
    explicit RstReadEdmicsMMRHeader(InputStorage* storage) : RstEdmicsMMRHeader(storage) {}
};
