/*
 * Drives a callback stage as a pipeline reader and, in the other direction, serves the reader's
 * own source node to that stage. On the reader side, initiate makes the stage and takes its header
 * through callback1, read pulls lines through callback2, and free_stage ends it through callback3.
 * On the source side, serve_info must come before serve_read, because it records the source header
 * and sizes the line buffer that serve_read relies on.
 */
#include "compactpdf/rst/framework/RstReadVantle.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstTeardownScope.h"

#include <cstring>
#include <new>

RstReadVantle::RstReadVantle(RstRoot* source) {
    if (source != nullptr) {
        add_source(source);
    }
}

RstReadVantle::~RstReadVantle() {
    RstTeardownScope scope;
    free_stage();
}

void RstReadVantle::free_stage() noexcept {
    if (m_stage != nullptr) {
        VantleStage* stage = m_stage;
        // Cleared before the callback, so that a nested call finds no stage and cannot free it
        // twice.
        m_stage = nullptr;
        stage->callback3(stage);
    }
}

void RstReadVantle::fill_header(const VantleImageInfo& info, RstHeader& out) {
    out = RstHeaderVantle(info);
}

void RstReadVantle::adopt_stage(VantleStage* stage) noexcept {
    m_stage = stage;
    m_delivered = 0;
}

bool RstReadVantle::fetch_header(int32_t* infoStatus) {
    if (m_headerFetched) {
        return true;
    }
    if (m_stage == nullptr) {
        return false;
    }
    VantleImageInfo info{};
    const int32_t r = m_stage->callback1(m_stage, &info);
    // Nothing is cached on failure, so a later call asks the stage again.
    if (r < 1) {
        if (infoStatus != nullptr) {
            *infoStatus = r;
        }
        return false;
    }
    fill_header(info, m_header);
    m_headerFetched = true;
    return true;
}

void RstReadVantle::header(RstHeader& out) {
    fetch_header();
    out = m_header;
}

int RstReadVantle::line_bytes() {
    fetch_header();
    return m_header.raw_line_bytes();
}

bool RstReadVantle::initiate() {
    static const char* const kText = "RstReadVantle::initiate()";
    // Overwrites the pointer without freeing, so a stage held before must already be gone;
    // renew_stage sees to that.
    m_stage = create_stage();
    if (m_stage == nullptr) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, kText);
        return false;
    }
    if (m_stage->status != 1) {
        // Copied because the stage may be freed before its status is reported. A status above 1 is
        // only reported, and the stage stays in use.
        const int32_t status = m_stage->status;
        if (status < 1) {
            free_stage();
        }
        RstEnvironment::instance()->report(this, status, kText);
        if (status < 1) {
            return false;
        }
    }
    m_headerFetched = false;
    VantleImageInfo info{};
    const int32_t r = m_stage->callback1(m_stage, &info);
    if (r < 1) {
        free_stage();
        RstEnvironment::instance()->report(this, r, kText);
        return false;
    }
    fill_header(info, m_header);
    m_headerFetched = true;
    m_delivered = 0;
    return true;
}

bool RstReadVantle::renew_stage() {
    free_stage();
    // initiate overwrites m_header from the new stage, so the copy is taken first and put back on
    // success.
    const RstHeader kept = m_header;
    const bool made = initiate();
    if (made) {
        m_header = kept;
    }
    return made;
}

int RstReadVantle::read(uint8_t* line) {
    // Which line: the next one while the header's height is not reached.
    if (m_stage == nullptr || !fetch_header() || m_delivered >= m_header.height) {
        return 0;
    }
    // Counted before the pull, so a failed line also uses up its place: with height 3, callback2
    // is called at most 3 times.
    ++m_delivered;
    // Pull it from the stage.
    const int32_t r = m_stage->callback2(m_stage, line);
    if (r != 1) {
        RstEnvironment::instance()->report(this, r, "RstReadVantle::read()");
    }
    // A result of 2 is reported yet still delivers the line; 0 or a negative one is reported and
    // answers 0.
    return r > 0 ? line_bytes() : 0;
}

void RstReadVantle::reset() {
    RstEnvironment::instance()->report(this, INVALID_OPERATION, "RstReadVantle::reset()");
}

int32_t RstReadVantle::serve_info(VantleImageInfo* info) {
    RstRoot* source = sources().empty() ? nullptr : sources().front();
    if (info == nullptr || source == nullptr) {
        return INVALID_PARAM;
    }
    m_sourceHeader = RstHeaderVantle(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    const int sourceBytes = reader != nullptr ? reader->line_bytes() : 0;
    // With 100 raw bytes and a source line of 104, a 104-byte buffer is made here and serve_read
    // passes on the first 100. Otherwise the source can write straight into the stage's line.
    if (sourceBytes > m_sourceHeader.raw_line_bytes() &&
        m_sourceLine.size() < static_cast<size_t>(sourceBytes)) {
        try {
            m_sourceLine.assign(static_cast<size_t>(sourceBytes), 0);
        } catch (const std::bad_alloc&) {
            // Turned into a status, so the stage gets an answer instead of an exception.
            return NOT_ENOUGH_MEMORY;
        }
    }
    *info = m_sourceHeader.image_info();
    return 1;
}

int32_t RstReadVantle::serve_read(uint8_t* line) {
    auto* source = sources().empty() ? nullptr : dynamic_cast<RstRead*>(sources().front());
    if (source == nullptr || line == nullptr) {
        return 0;
    }
    // The stage's line holds the raw pixels of the source's header (as served by info); a source that may
    // deliver more was given a line of its own size there, and only the pixels are passed on.
    if (m_sourceLine.empty()) {
        // The source answers a byte count, the stage expects a status: any positive count becomes
        // 1.
        return source->read(line) > 0 ? 1 : 0;
    }
    const int32_t raw = m_sourceHeader.raw_line_bytes();
    if (source->read(m_sourceLine.data()) <= 0) {
        return 0;
    }
    std::memcpy(line, m_sourceLine.data(), static_cast<size_t>(raw));
    return 1;
}

void RstReadVantle::serve_free() noexcept {
    // Makes the next fetch_header ask the stage again instead of using the cached header.
    m_headerFetched = false;
    m_delivered = 0;
}
