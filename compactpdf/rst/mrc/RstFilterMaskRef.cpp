#include "compactpdf/rst/mrc/RstFilterMaskRef.h"

#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"

#include <new>

std::unique_ptr<RstMultiRingBuffer> RstMultiRingBuffer::create(const std::vector<RstRead*>& inputs,
                                                               size_t count, const RstFilterWindow& window) {
    constexpr const char* kText = "RstMultiRingBuffer::RstMultiRingBuffer()";
    if (count != inputs.size() || count == 0) {
        rst_mrc_internal::report(INVALID_PARAM, kText);
        return nullptr;
    }
    std::unique_ptr<RstMultiRingBuffer> multi(new (std::nothrow) RstMultiRingBuffer);
    if (!multi) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kText);
        return nullptr;
    }
    try {
        for (RstRead* input : inputs) {
            std::unique_ptr<RstRingBuffer> ring(new (std::nothrow) RstRingBufferOutlineCopy(input, window));
            if (!ring || !ring->ok()) {
                if (!ring)
                    rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kText);
                return nullptr;
            }
            multi->m_rings.push_back(std::move(ring));
        }
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kText);
        return nullptr;
    }
    return multi;
}

bool RstMultiRingBuffer::advance() {
    for (auto& ring : m_rings)
        if (!ring->advance())
            return false;
    return true;
}

void RstMultiRingBuffer::restart() {
    for (auto& ring : m_rings)
        ring->restart();
}

RstFilterMaskRef::RstFilterMaskRef(const std::vector<RstRead*>& inputs, const RstFilterWindow& window)
    : m_window(window) {
    const RstHeader h(inputs[0]);
    m_width = h.width;
    m_height = h.height;
    m_lineSize = inputs[0]->line_bytes();
    for (RstRead* input : inputs)
        add_source(input);
}

void RstFilterMaskRef::header(RstHeader& out) {
    out = RstHeader(input(0));
}

bool RstFilterMaskRef::initiate() {
    std::vector<RstRead*> inputs;
    try {
        for (RstRoot* s : sources())
            inputs.push_back(static_cast<RstRead*>(s));
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstFilterMaskRef::initiate()");
        return false;
    }
    m_rings = RstMultiRingBuffer::create(inputs, inputs.size(), m_window);
    return m_rings != nullptr;
}

int RstFilterMaskRef::skip(int n) {
    int skipped = 0;
    while (skipped < n && m_line < m_height && m_rings->advance()) {
        ++m_line;
        ++skipped;
    }
    return skipped;
}

void RstFilterMaskRef::reset() {
    m_line = 0;
    m_rings->restart();
    for (RstRoot* s : sources())
        static_cast<RstRead*>(s)->reset();
}
