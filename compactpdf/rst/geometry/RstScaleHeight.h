#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

/// Base of the height scalers: produces the new number of lines from the source lines without changing a
/// line's length. Positions are fixed point with 12 fraction bits (1/4096 line). reset resets the source,
/// clears the counters and calls prepare(), which each concrete scaler uses to set its step and start
/// position (and to load its first source lines).
class RstScaleHeight : public RstProcess {
public:
    /// The source's header with the output height.
    void header(RstHeader& out) override;
    /// Resets the source and the counters, then prepare().
    void reset() override;
    /// The source's line bytes at construction.
    int line_bytes() override { return static_cast<int>(m_lineBytes); }

protected:
    RstScaleHeight(RstRead* source, uint32_t newHeight);

    /// Sets step and start position for a fresh pass over the source.
    virtual void prepare() = 0;

    /// (input height x 4096) / output height, in unsigned arithmetic.
    uint32_t default_step() const {
        return static_cast<uint32_t>((static_cast<uint64_t>(m_inputHeight) << 12) / m_outputHeight);
    }

    /// The interpolating scalers' window of N source lines: rows[N - 1] holds line min(lowerIndex, H - 1)
    /// and each row above it the line before, line 0 standing in for the lines above the page.
    ///
    /// Loads the first window (line 0 in every row but the last, line 1 in the last, line 0 again for a
    /// one-line source) with lowerIndex 1; false when a read comes up short.
    template <size_t N> bool start_window(std::unique_ptr<uint8_t[]> (&rows)[N], int64_t& lowerIndex) {
        static_assert(N >= 2, "a window holds at least two lines");
        const int expected = static_cast<int>(m_lineBytes);
        if (source()->read(rows[N - 2].get()) != expected) {
            return false;
        }
        m_consumed = 1;
        for (size_t i = 0; i + 2 < N; ++i) {
            std::memcpy(rows[i].get(), rows[N - 2].get(), m_lineBytes);
        }
        lowerIndex = 1;
        if (m_inputHeight == 1) {
            std::memcpy(rows[N - 1].get(), rows[N - 2].get(), m_lineBytes);
            return true;
        }
        m_consumed = 2;
        return source()->read(rows[N - 1].get()) == expected;
    }

    /// Moves the window down until lowerIndex is s; when that would replace every row anyway, the lines in
    /// between are skipped. False when the source fails.
    template <size_t N>
    bool move_window(std::unique_ptr<uint8_t[]> (&rows)[N], int64_t& lowerIndex, int64_t s) {
        if (s - lowerIndex > static_cast<int64_t>(N)) {
            lowerIndex = s - static_cast<int64_t>(N);
        }
        while (lowerIndex < s) {
            if (!slide_window(rows, lowerIndex)) {
                return false;
            }
        }
        return true;
    }

    uint32_t m_consumed = 0;
    uint32_t m_produced = 0;
    uint32_t m_step = 0;
    int64_t m_position = 0;
    uint32_t m_inputHeight;
    uint32_t m_outputHeight;
    uint32_t m_lineBytes;

private:
    /// Moves the window down by one line; below the last line that line is repeated.
    template <size_t N> bool slide_window(std::unique_ptr<uint8_t[]> (&rows)[N], int64_t& lowerIndex) {
        std::rotate(rows, rows + 1, rows + N);
        ++lowerIndex;
        if (lowerIndex >= static_cast<int64_t>(m_inputHeight)) {
            std::memcpy(rows[N - 1].get(), rows[N - 2].get(), m_lineBytes);
            return true;
        }
        const int64_t gap = lowerIndex - static_cast<int64_t>(m_consumed);
        if (gap > 0) {
            const int skipped = source()->skip(static_cast<int>(gap));
            m_consumed += static_cast<uint32_t>(skipped > 0 ? skipped : 0);
            if (skipped != gap) {
                return false;
            }
        }
        if (source()->read(rows[N - 1].get()) != static_cast<int>(m_lineBytes)) {
            return false;
        }
        ++m_consumed;
        return true;
    }
};
