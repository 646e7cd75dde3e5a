#pragma once

#include "compactpdf/rst/framework/RstCodeBuffer.h"
#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>

/// Decodes the run-length codes of Windows bitmaps (RLE8 and RLE4) into lines in stored order (bottom-up),
/// one line per read. Codes are byte pairs (n, v): n of 1 to 255 repeats v (RLE4: its two nibbles in
/// turn); 0 0 ends a line, 0 1 ends the bitmap (the lines left come out blank, index 0), 0 2 dx dy moves
/// right and down (the lines passed come out blank), 0 n of 3 to 255 gives n literal pixels padded to a
/// 16-bit boundary. Pixels beyond the width are dropped: writers code the padded row of
/// ((bits x width + 31) / 32) x 32 / bits pixels. A code that goes beyond that padded row is invalid.
///
/// An invalid code, or code that ends before the image does, ends the image: -4 INVALID_CODE or -3
/// INVALID_DATA is reported under the decoder's read text and that read and every later one answer 0, so
/// that no line is delivered that the code did not give.
class RstDecodeWinRLE : public RstProcess {
public:
    /// The source's header with coding 0.
    void header(RstHeader& out) override;
    /// False when the code buffer could not be had (reported by the buffer).
    bool initiate() override { return m_code && m_code->valid(); }
    int read(uint8_t* line) override;
    /// Resets the source and decodes from the first line again.
    void reset() override;
    int line_bytes() override { return m_lineBytes; }

protected:
    RstDecodeWinRLE(RstRead* source, int bitsPerPixel, const char* readText);
    /// The create of both decoders: null source -2 under createText.
    static RstRoot* make(RstRead* source, int bitsPerPixel, const char* createText, const char* readText);

private:
    enum class State { Decoding, EndOfBitmap, Failed };

    bool next(uint8_t& byte) { return m_code->copy(&byte, 1) == 1; }
    void put(uint8_t* line, int32_t column, uint8_t value) const;
    int fail(int32_t status);

    int m_bits;
    const char* m_readText;
    std::unique_ptr<RstCodeBuffer> m_code;
    State m_state = State::Decoding;
    int32_t m_width;
    int32_t m_height;
    int32_t m_lineBytes;
    int32_t m_rowPixels; // pixels of a stored row padded to 32 bits
    int32_t m_linesLeft;
    int32_t m_decoderLine = 0; // the line the code is at (moves with deltas)
    int32_t m_linesDelivered = 0;
    int32_t m_column = 0;
};

/// RLE8: 8-bit indices, width bytes a line.
class RstDecodeWinRLE8 final : public RstDecodeWinRLE {
public:
    static RstRoot* create(RstRead* source);

private:
    using RstDecodeWinRLE::RstDecodeWinRLE;
    friend class RstDecodeWinRLE;
};

/// RLE4: 4-bit indices, high nibble first, ceil(width / 2) bytes a line.
class RstDecodeWinRLE4 final : public RstDecodeWinRLE {
public:
    static RstRoot* create(RstRead* source);

private:
    using RstDecodeWinRLE::RstDecodeWinRLE;
    friend class RstDecodeWinRLE;
};
