#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>

/// The PackBits coder (TIFF 6.0, section 9): each raw input line becomes one read of code, coding 10.
/// Runs of two or more equal bytes are repeats (header 1 - k), other bytes literal runs of up to 128
/// (header L - 1); the header -128 is never produced.
class RstPackBits : public RstProcess {
public:
    /// Null after -2 "RstPackBits::create()" for a null link or one that is not raw.
    static RstRoot* create(RstRoot* link);

    void header(RstHeader& out) override;
    /// Allocates the input line; -1 "RstPackBits::initiate()" when it cannot.
    bool initiate() override;
    /// The code of the next line; 0 when the source has no full line left.
    int read(uint8_t* line) override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    /// The largest code of one line: n x 4/3 rounded, plus 1.
    int line_bytes() override { return m_maxCodeBytes; }

    /// The worst-case code size of a line of n bytes.
    static int max_size(int n) { return static_cast<int>(n * 4.0 / 3.0 + 0.5) + 1; }
    /// Codes n bytes of data into buffer (capacity bytes; bytes beyond it are dropped); answers the bytes
    /// stored.
    static int encode(uint8_t* buffer, int capacity, const uint8_t* data, int n);

private:
    explicit RstPackBits(RstRead* source) : RstProcess(source) {}

    int m_maxCodeBytes = 0;
    int m_inputBytes = 0;
    std::unique_ptr<uint8_t[]> m_inputLine;
};
