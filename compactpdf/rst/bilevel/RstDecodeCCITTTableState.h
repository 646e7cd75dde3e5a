#pragma once

#include "compactpdf/rst/bilevel/RstBitsGettableCodeBuffer.h"
#include "compactpdf/rst/bilevel/RstDecodeHuffmanTable.h"
#include "compactpdf/rst/framework/KernelDispatch.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"

#include <cstdint>

/// Symbols the CCITT line decoders meet besides run lengths and modes.
namespace rst_ccitt_symbol {
inline constexpr int32_t kInvalid = -9999;   ///< bits that start no code
inline constexpr int32_t kEndOfCode = -9998; ///< the code has ended
inline constexpr int32_t kEol = -1000;       ///< the EOL of the run tables
} // namespace rst_ccitt_symbol

/// One code table as a decoder reads it: a share of the decoding table, its lookup width and slots, and
/// the window of the last lookup.
class RstDecodeCCITTTableState {
public:
    /// Reads with table (a share is kept). endMarker is taken when no bit is left, cutMarker when a code is
    /// cut off by the end of the code. ok() is false when table is empty or has no lookup table.
    RstDecodeCCITTTableState(const RstCountedHandle<RstDecodeHuffmanTable>& table, int32_t endMarker,
                             int32_t cutMarker);

    bool ok() const { return m_entries != nullptr; }

    /// The next code's symbol: one lookup of a window of the table's width; the code's bits are consumed
    /// (an invalid window consumes nothing). When the code ends inside the window, the bits left that are
    /// a whole code still give its symbol; otherwise the cut-off marker is answered. The window and the code
    /// length stay in last_code and last_length.
    int32_t read(RstBitsGettableCodeBuffer& in) {
        RstBitsGettableCodeBuffer::Window w = in.window();
        const int32_t symbol = read(in, w);
        in.set_window(w);
        return symbol;
    }

    /// read() on the bits of a window taken from in. Inlined into every decoding loop, so that each build
    /// of a loop (see KernelDispatch.h) has its own.
    RST_KERNEL_INLINE int32_t read(RstBitsGettableCodeBuffer& in, RstBitsGettableCodeBuffer::Window& w) {
        if (w.bits < m_width) {
            in.refill(w);
        }
        if (w.bits < m_width) {
            in.set_window(w);
            const int32_t symbol = read_near_end(in);
            w = in.window();
            return symbol;
        }
        // The members are read before last_code is written, which could alias them.
        const auto width = static_cast<uint32_t>(m_width);
        const auto window = static_cast<uint32_t>(w.acc >> (64 - m_width));
        // The short codes come from the small first-level table; a slot there marked as longer than its
        // own width sends the lookup on to the full window.
        RstDecodeHuffmanLUT::Entry e = m_short[w.acc >> (64 - kShortWidth)];
        const int32_t cut = m_cutMarker;
        const RstDecodeHuffmanLUT::Entry* entries = m_entries;
        last_code = window;
        if (e.length > kShortWidth) {
            e = entries[window];
            // A code longer than the window is cut off as by the end of the code.
            if (e.length > width) {
                return cut;
            }
        }
        w.acc <<= e.length;
        w.bits -= static_cast<int>(e.length);
        return e.symbol;
    }

    /// Reads one run length (make-up codes summed up to the terminating code, ITU-T T.4 4.1.1). Answers
    /// 0 with *run set, or the symbol that ended the run as an error: a non-run symbol, or kTooLong once
    /// the sum exceeds limit.
    int32_t read_run(RstBitsGettableCodeBuffer& in, int32_t limit, int32_t* run) {
        RstBitsGettableCodeBuffer::Window w = in.window();
        const int32_t symbol = read_run(in, w, limit, run);
        in.set_window(w);
        return symbol;
    }

    /// read_run() on the bits of a window taken from in; inlined like read().
    RST_KERNEL_INLINE int32_t read_run(RstBitsGettableCodeBuffer& in, RstBitsGettableCodeBuffer::Window& w,
                                       int32_t limit, int32_t* run) {
        int32_t sum = 0;
        for (;;) {
            const int32_t symbol = read(in, w);
            if (symbol < 0) {
                return symbol;
            }
            sum += symbol;
            if (sum > limit) {
                return kTooLong;
            }
            if (symbol < 64) {
                *run = sum;
                return 0;
            }
        }
    }

    int width() const { return m_width; }

    static constexpr int32_t kTooLong = -9997; ///< a run past the line's end

    uint32_t last_code = 0;   ///< window of the last lookup
    uint32_t last_length = 0; ///< width of that window: always the table's width

private:
    /// A read with fewer bits left than the window: the bits there that are a whole code still give
    /// its symbol; otherwise the cut-off marker, or the end marker when no bit is left.
    int32_t read_near_end(RstBitsGettableCodeBuffer& in) {
        int available = 0;
        last_code = static_cast<uint32_t>(in.peek(m_width, &available));
        if (available == 0) {
            return m_endMarker;
        }
        const RstDecodeHuffmanLUT::Entry& e = m_entries[last_code];
        // A code longer than the bits left, or bits too few to be any code, are cut off by the end.
        if (e.length > static_cast<uint32_t>(available) || (e.length == 0 && available < m_width)) {
            return m_cutMarker;
        }
        in.consume(static_cast<int>(e.length));
        return e.symbol;
    }

    static constexpr uint32_t kShortWidth = RstDecodeHuffmanLUT::kFirstLevelWidth;

    RstCountedHandle<RstDecodeHuffmanTable> m_table;
    int m_width = 0;
    const RstDecodeHuffmanLUT::Entry* m_entries = nullptr;
    const RstDecodeHuffmanLUT::Entry* m_short = nullptr; ///< the table's first level
    int32_t m_endMarker;
    int32_t m_cutMarker;
};
