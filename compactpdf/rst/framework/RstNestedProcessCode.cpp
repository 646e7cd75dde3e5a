#include "compactpdf/rst/framework/RstNestedProcessCode.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>

RstNestedProcessCode::RstNestedProcessCode(RstRead* source, uint32_t bytes,
                                           std::unique_ptr<RstCodeBuffer> buffer)
    : RstNestedProcess(source), m_linkBytes(bytes), m_linkLeft(bytes), m_buffer(std::move(buffer)) {}

RstNestedProcessCode* RstNestedProcessCode::create(RstRead* source, uint32_t bytes) {
    RstCreateGuard guard(source);
    if (source == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstNestedProcessCode::create()");
        return nullptr;
    }
    auto buffer = std::make_unique<RstCodeBuffer>(source);
    if (!buffer->valid()) {
        return nullptr;
    }
    return rst_create_end(new RstNestedProcessCode(source, bytes, std::move(buffer)), guard);
}

bool RstNestedProcessCode::next_link(uint32_t n) {
    m_linkBytes = n;
    m_linkLeft = n;
    return true;
}

int RstNestedProcessCode::read(uint8_t* line) {
    const int lineBytes = std::max(line_bytes(), 0);
    const int want = static_cast<int>(std::min<uint32_t>(m_linkLeft, static_cast<uint32_t>(lineBytes)));
    const int got = m_buffer->copy(line, want);
    m_linkLeft -= static_cast<uint32_t>(got);
    return got;
}

int RstNestedProcessCode::skip(int) {
    return 0;
}

void RstNestedProcessCode::reset() {
    m_linkLeft = m_linkBytes;
    source()->reset();
}
