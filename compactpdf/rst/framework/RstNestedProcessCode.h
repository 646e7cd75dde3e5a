#pragma once

#include "compactpdf/rst/framework/RstCodeBuffer.h"
#include "compactpdf/rst/framework/RstNestedProcess.h"

#include <cstdint>
#include <memory>

/// A nested process whose links are counted in bytes of an already coded stream, cut exactly at the
/// given byte counts. The header and line_bytes() are the source's.
class RstNestedProcessCode : public RstNestedProcess {
public:
    /// The first link is bytes long and open from the start. A null source reports -2 under
    /// "RstNestedProcessCode::create()"; a code buffer that cannot be had, -1.
    static RstNestedProcessCode* create(RstRead* source, uint32_t bytes);

    void header(RstHeader& out) override { source()->header(out); }
    /// Opens a link of n bytes; always true.
    bool next_link(uint32_t n) override;
    /// Up to min(bytes left in the link, line_bytes()) bytes of the stream; 0 once the link has ended.
    int read(uint8_t* line) override;
    /// Coded data is not skipped: answers 0.
    int skip(int n) override;
    /// Back to the link's full size; the source is reset (the pending chunk is kept).
    void reset() override;

    uint32_t link_left() const { return m_linkLeft; }

private:
    RstNestedProcessCode(RstRead* source, uint32_t bytes, std::unique_ptr<RstCodeBuffer> buffer);

    uint32_t m_linkBytes;
    uint32_t m_linkLeft;
    std::unique_ptr<RstCodeBuffer> m_buffer;
};
