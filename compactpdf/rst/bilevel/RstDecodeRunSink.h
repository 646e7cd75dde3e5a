#pragma once

#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>

/// Writes the black runs of one decoded line into a run buffer. A run that starts right after the
/// previous one extends it, so the runs stay separated by white and a line of width w never holds more
/// than (w + 1) / 2 of them, whatever the code says.
class RstDecodeRunSink {
public:
    explicit RstDecodeRunSink(RstRLERun* runs) : m_runs(runs) {}

    /// Adds the run {start, end}; nothing when it is empty.
    void add(int32_t start, int32_t end) {
        if (end < start) {
            return;
        }
        if (m_count > 0 && m_lastEnd + 1 >= start) {
            if (end > m_lastEnd) {
                m_runs[m_count - 1].end = end;
                m_lastEnd = end;
            }
            return;
        }
        m_runs[m_count++] = RstRLERun{start, end};
        m_lastEnd = end;
    }
    /// Writes the end pair; answers the bytes of the line.
    int32_t finish() {
        m_runs[m_count] = RstRLERun{-1, -1};
        return (m_count + 1) * 8;
    }

    int32_t count() const { return m_count; }

private:
    RstRLERun* m_runs;
    int32_t m_count = 0;
    int32_t m_lastEnd = 0; ///< end of the last run (kept here, so that adding reads no run back)
};
