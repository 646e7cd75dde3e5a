#pragma once

#include "compactpdf/rst/framework/RstCompose.h"
#include "compactpdf/rst/ops/RstFilterWindow.h"
#include "compactpdf/rst/ops/RstRingBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

/// One outline-copy ring buffer per input of a filter, all with the same window.
class RstMultiRingBuffer {
public:
    /// Null after -2 (count that does not match the inputs) or -1 (a ring that cannot be made) under
    /// "RstMultiRingBuffer::RstMultiRingBuffer()".
    static std::unique_ptr<RstMultiRingBuffer> create(const std::vector<RstRead*>& inputs, size_t count,
                                                      const RstFilterWindow& window);

    /// Advances every ring one line; false when one cannot.
    bool advance();
    void restart();
    const RstRingBuffer& ring(size_t i) const { return *m_rings[i]; }

private:
    std::vector<std::unique_ptr<RstRingBuffer>> m_rings;
};

/// Base of filters that look at a window of lines of all their inputs at once (the page first, then its
/// masks); its header is the page's. Subclasses implement read over rings().
class RstFilterMaskRef : public RstCompose {
public:
    void header(RstHeader& out) override;
    /// The ring buffers (-1 "RstFilterMaskRef::initiate()", or the ring buffers' own reports).
    bool initiate() override;
    /// Advances the rings line by line up to the page height.
    int skip(int n) override;
    void reset() override;
    int line_bytes() override { return m_lineSize; }

protected:
    RstFilterMaskRef(const std::vector<RstRead*>& inputs, const RstFilterWindow& window);

    RstRead* input(size_t i) const { return static_cast<RstRead*>(sources()[i]); }

    int32_t m_line = 0;
    int32_t m_width;
    int32_t m_height;
    int m_lineSize;
    RstFilterWindow m_window;
    std::unique_ptr<RstMultiRingBuffer> m_rings;
};
