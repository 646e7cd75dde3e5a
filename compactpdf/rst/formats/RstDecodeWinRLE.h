#pragma once

#include "compactpdf/rst/framework/RstCodeBuffer.h"
#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>
#include <vector>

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
///
/// Top line first (LineOrder::TopFirst), the decoder walks the whole code once when it is initiated
/// (during creation), keeping the bytes it walked and where each stored line's code starts; a bad code
/// fails the creation. Each read then decodes its line from there. A page costs its code and one start
/// per coded line, however large the picture: lines no code reaches cost only their clearing.
class RstDecodeWinRLE : public RstProcess {
public:
    /// The order in which the lines come out.
    enum class LineOrder {
        Stored,  ///< as coded: the bottom line first
        TopFirst ///< the top line first
    };

    /// The source's header with coding 0.
    void header(RstHeader& out) override;
    /// False when the code buffer could not be had (reported by the buffer); top line first, also when the
    /// code is bad (reported as by a read) or its bytes cannot be kept (-1 under the read text).
    bool initiate() override;
    int read(uint8_t* line) override;
    /// Decodes from the first line again (in stored order, from the source's start).
    void reset() override;
    int line_bytes() override { return m_lineBytes; }

protected:
    RstDecodeWinRLE(RstRead* source, int bitsPerPixel, LineOrder order, const char* readText);
    /// The create of both decoders: null source -2 under createText.
    static RstRoot* make(RstRead* source, int bitsPerPixel, LineOrder order, const char* createText,
                         const char* readText);

private:
    enum class State { Decoding, EndOfBitmap, Failed };
    /// What ends the code of one stored line.
    enum class LineEnd { EndOfLine, EndOfBitmap, Delta, Failed };
    /// Where the code of a stored line starts: the offset into m_walked and the column.
    struct LineStart {
        int32_t line;
        uint32_t offset;
        int32_t column;
    };

    bool next(uint8_t& byte) { return m_code->copy(&byte, 1) == 1; }
    void put(uint8_t* line, int32_t column, uint8_t value) const;
    int fail(int32_t status);
    /// Decodes the code of one stored line from column into line (null: walks the code only). Delta
    /// answers the lines moved down in down, Failed the status in status.
    template <class Next>
    LineEnd decode_line(Next&& next, uint8_t* line, int32_t& column, int32_t& down, int32_t& status) const;
    /// Walks the code in stored order, filling m_walked and m_starts; false after the report.
    bool walk();
    int read_top_first(uint8_t* line);

    int m_bits;
    LineOrder m_order;
    const char* m_readText;
    std::unique_ptr<RstCodeBuffer> m_code;
    std::vector<uint8_t> m_walked;   // top line first: the code bytes up to the image's end
    std::vector<LineStart> m_starts; // top line first: the coded stored lines, in stored order
    int32_t m_topLine = 0;           // top line first: the next line to deliver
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
    static RstRoot* create(RstRead* source, LineOrder order = LineOrder::Stored);

private:
    using RstDecodeWinRLE::RstDecodeWinRLE;
    friend class RstDecodeWinRLE;
};

/// RLE4: 4-bit indices, high nibble first, ceil(width / 2) bytes a line.
class RstDecodeWinRLE4 final : public RstDecodeWinRLE {
public:
    static RstRoot* create(RstRead* source, LineOrder order = LineOrder::Stored);

private:
    using RstDecodeWinRLE::RstDecodeWinRLE;
    friend class RstDecodeWinRLE;
};
