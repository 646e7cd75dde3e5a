#pragma once

#include "compactpdf/rst/framework/RstNestedProcess.h"

#include <cstdint>

/// A nested process whose links are counted in lines (raw lines, or run-length lines). Each link's header
/// is the source's with the link's height.
class RstNestedProcessRaw : public RstNestedProcess {
public:
    /// The first link's size is lines, capped at the source's height; no link is open until next_link.
    /// A null source or 0 lines reports -2 under "RstNestedProcessRaw::create()".
    static RstNestedProcessRaw* create(RstRead* source, uint32_t lines);

    void header(RstHeader& out) override;
    /// Opens a link of n lines, capped at the lines not yet handed out; false when none are left.
    bool next_link(uint32_t n) override;
    /// 0 once the link has ended; otherwise the source's read.
    int read(uint8_t* line) override;
    /// Skips up to the rest of the link; skipped lines count as handed out.
    int skip(int n) override;
    /// Back to the link's first line; the source is reset and the lines this link skipped count as not
    /// handed out again.
    void reset() override;

    uint32_t link_lines() const { return m_linkLines; }
    uint32_t link_left() const { return m_linkLeft; }
    uint32_t total_left() const { return m_totalLeft; }

private:
    RstNestedProcessRaw(RstRead* source, uint32_t lines);

    uint32_t m_linkLines;
    uint32_t m_linkLeft = 0;
    uint32_t m_totalLeft;
    // Lines of the current link that skips took off total_left (reads do not lower it).
    uint32_t m_linkSkipped = 0;
};
