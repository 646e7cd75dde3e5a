#include "compactpdf/rst/framework/RstReadVantle.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstTeardownScope.h"

RstReadVantle::~RstReadVantle() {
    RstTeardownScope scope;
    free_stage();
}

void RstReadVantle::free_stage() noexcept {
    if (m_stage != nullptr) {
        VantleStage* stage = m_stage;
        m_stage = nullptr;
        stage->callback3(stage);
    }
}

void RstReadVantle::fill_header(const VantleImageInfo& info, RstHeader& out) {
    const int32_t bits = (info.pixel_type >> 16) & 0xFFFF;
    out.width = info.width;
    out.height = info.height;
    out.samples_per_pixel = bits >= 24 ? 3 : 1;
    out.bits_per_sample = 8;
    out.sample_format = RstHeader::SAMPLE_UNSIGNED;
    out.coding = RstHeader::CODING_RAW;
}

bool RstReadVantle::initiate() {
    static const char* const kText = "RstReadVantle::initiate()";
    m_stage = create_stage();
    if (m_stage == nullptr) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, kText);
        return false;
    }
    if (m_stage->status != 1) {
        const int32_t status = m_stage->status;
        if (status < 1) {
            free_stage();
        }
        RstEnvironment::instance()->report(this, status, kText);
        if (status < 1) {
            return false;
        }
    }
    VantleImageInfo info{};
    const int32_t r = m_stage->callback1(m_stage, &info);
    if (r < 1) {
        free_stage();
        RstEnvironment::instance()->report(this, r, kText);
        return false;
    }
    fill_header(info, m_header);
    m_delivered = 0;
    m_failed = false;
    return true;
}

int RstReadVantle::read(uint8_t* line) {
    if (m_stage == nullptr || m_failed || m_delivered >= m_header.height) {
        return 0;
    }
    const int32_t r = m_stage->callback2(m_stage, line);
    if (r < 1) {
        m_failed = true;
        RstEnvironment::instance()->report(this, r, "RstReadVantle::read()");
        return 0;
    }
    ++m_delivered;
    return line_bytes();
}

void RstReadVantle::reset() {
    free_stage();
    if (!rewind_input()) {
        m_failed = true;
        return;
    }
    const RstHeader kept = m_header;
    if (initiate()) {
        m_header = kept;
    } else {
        m_failed = true;
    }
}
