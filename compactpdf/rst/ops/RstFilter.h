#pragma once

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstRingBuffer.h"

#include <cstdint>
#include <memory>
#include <new>

/// Base of the neighbourhood filters over 8-bit images of N channels. It owns the ring buffer of window
/// rows and does everything but compute an output line. Subclass reads follow one pattern: at the height
/// answer 0; advance the ring buffer (a short source line answers 0); compute the line from rows(); count
/// it; answer line_bytes(). The header is the source's, unchanged.
template <int N> class RstFilter : public RstProcess {
public:
    void header(RstHeader& out) override { out = RstHeader(source()); }
    bool initiate() override { return true; }
    /// Advances the window up to n times while lines are left; answers the lines skipped.
    int skip(int n) override {
        int skipped = 0;
        while (skipped < n && m_lineCounter < m_height) {
            if (!m_ring->advance()) {
                break;
            }
            ++m_lineCounter;
            ++skipped;
        }
        return skipped;
    }
    void reset() override {
        m_lineCounter = 0;
        m_ring->restart();
        source()->reset();
    }
    int line_bytes() override { return N * static_cast<int>(m_width); }

    /// Whether the ring buffer could be made (the factory gives up otherwise).
    bool ok() const { return m_ring != nullptr; }

protected:
    /// fill (N bytes) selects the constant border, null the outline copy. When no ring buffer results,
    /// -1 "RstFilter::RstFilter()" is reported and ok() answers false.
    RstFilter(RstRead* source, const RstFilterWindow& window, const uint8_t* fill) : RstProcess(source) {
        const RstHeader h(source);
        m_width = static_cast<uint32_t>(h.width);
        m_height = static_cast<uint32_t>(h.height);
        std::unique_ptr<RstRingBuffer> ring;
        if (fill != nullptr) {
            ring.reset(new (std::nothrow) RstRingBufferConstantFill(source, window, fill));
        } else {
            ring.reset(new (std::nothrow) RstRingBufferOutlineCopy(source, window));
        }
        if (ring && ring->ok()) {
            m_ring = std::move(ring);
        } else if (!ring) {
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstFilter::RstFilter()");
        }
    }

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_lineCounter = 0;
    std::unique_ptr<RstRingBuffer> m_ring;
};
