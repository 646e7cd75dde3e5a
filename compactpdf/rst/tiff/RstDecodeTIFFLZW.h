#pragma once

#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/tiff/RstCodeByteSource.h"

#include <cstdint>
#include <vector>

/// Decodes TIFF LZW code (compression 5, TIFF 6.0 section 13: codes of 9 to 12 bits, most significant bit
/// first, Clear 256, EndOfInformation 257, the code width growing one code early) into raw lines.
/// Strings may cross line boundaries. Code that ends early or names a code not yet defined reports 4 once
/// and the rest of the strip is delivered as zero bytes.
class RstDecodeTIFFLZW : public RstProcess {
public:
    /// The decoder over a code reader whose header has coding 12; null after a report under
    /// "RstDecodeTIFFLZW::create()" (-2 no source, -3 another coding).
    static RstDecodeTIFFLZW* create(RstRead* source);

    /// The source's header with coding 0.
    void header(RstHeader& out) override;
    bool initiate() override;
    int read(uint8_t* line) override;
    void reset() override;

private:
    static constexpr int kTableSize = 4096;
    static constexpr int kClear = 256;
    static constexpr int kEnd = 257;

    explicit RstDecodeTIFFLZW(RstRead* source) : RstProcess(source) {}

    void clear_table();
    /// The next code of the current width; -1 when the code runs out.
    int next_code();
    /// Decodes codes until pending bytes exist; false at the end of the data.
    bool refill();
    void fail();

    RstCodeByteSource m_code;
    uint16_t m_prefix[kTableSize] = {};
    uint8_t m_suffix[kTableSize] = {};
    uint8_t m_first[kTableSize] = {};
    uint16_t m_length[kTableSize] = {};
    int m_nextFree = 258;
    int m_width = 9;
    int m_old = -1;
    uint32_t m_bits = 0;
    int m_bitCount = 0;
    std::vector<uint8_t> m_pending;
    std::size_t m_pendingPos = 0;
    bool m_ended = false;
    bool m_failed = false;
    uint32_t m_rowsLeft = 0;
};
