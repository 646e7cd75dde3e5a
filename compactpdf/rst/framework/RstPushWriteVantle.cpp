/*
 * Feeds pushed lines to an encoder stage through its callbacks and counts those it takes against
 * the header's height. The stage writes through the base class's output chain, so that chain is
 * built before the stage and outlives it. Stage statuses follow one rule: 1 is success, any other
 * value is reported, and only those below 1 fail the call.
 */
#include "compactpdf/rst/framework/RstPushWriteVantle.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstTeardownScope.h"

namespace {

constexpr int32_t kBufferSize = 8192;

} // namespace

// The base reverses bits only for exactly 1, so every non-zero fillOrder is mapped to 1.
RstPushWriteVantle::RstPushWriteVantle(OutputStorage* storage, const RstHeader& header, int fillOrder)
    : RstPushWrite(storage, header, fillOrder != 0 ? 1 : 0, kBufferSize),
      m_lineBytes(header.raw_line_bytes()) {}

RstPushWriteVantle::~RstPushWriteVantle() {
    RstTeardownScope scope;
    free_stage();
}

// The stage goes before the stream, as its callback may still write there. Both pointers are
// cleared, so the second call, from the destructor after end(), finds nothing to do.
void RstPushWriteVantle::free_stage() noexcept {
    if (m_stage != nullptr) {
        VantleStage* stage = m_stage;
        m_stage = nullptr;
        stage->callback3(stage);
    }
    if (m_stream != nullptr) {
        m_stream->close(m_stream);
        m_stream = nullptr;
    }
}

void RstPushWriteVantle::end() noexcept {
    if (m_stage != nullptr && m_lines < m_header.height) {
        // Fewer lines than the header announced: the stage closes what it has, and the short image is
        // said (a warning, which the observer never sees).
        RstEnvironment::instance()->report(this, REC_INVALID_HEIGHT, "RstPushWriteVantle::end()");
    }
    // Has to come before the base's end(), which flushes and deletes the buffer the stream may be
    // writing to.
    free_stage();
    RstPushWrite::end();
}

RillowStream* RstPushWriteVantle::output_stream() {
    if (m_stream == nullptr && output() != nullptr) {
        // The stream is tied to the output() of this moment. Asked for before the base's
        // initiate(), it would be bound to the bare storage and bypass buffer and reversal.
        m_stream = rstCreateStreamByRillowOutputStorage(output());
    }
    return m_stream;
}

bool RstPushWriteVantle::initiate() {
    if (!RstPushWrite::initiate()) {
        return false;
    }
    static const char* const kText = "RstPushWriteVantle::initiate()";
    m_stage = create_stage();
    if (m_stage == nullptr) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, kText);
        return false;
    }
    if (m_stage->status != 1) {
        // A status of 2 is reported and setup goes on, while 0 or -3 stops it. The failed stage
        // stays in m_stage for free_stage to release.
        RstEnvironment::instance()->report(this, m_stage->status, kText);
        if (m_stage->status < 1) {
            return false;
        }
    }
    const int32_t started = start_stage(m_stage);
    if (started != 1) {
        RstEnvironment::instance()->report(this, started, kText);
        if (started < 1) {
            return false;
        }
    }
    return true;
}

int RstPushWriteVantle::write(const uint8_t* line) {
    if (m_stage == nullptr || m_lines >= m_header.height) {
        return 0;
    }
    const int32_t r = m_stage->callback2(m_stage, const_cast<uint8_t*>(line));
    if (r != 1) {
        RstEnvironment::instance()->report(this, r, "RstPushWriteVantle::write()");
        if (r <= 0) {
            return 0;
        }
    }
    // Only lines the stage took are counted. With a height of 3, a fourth line is refused without
    // reaching the stage.
    ++m_lines;
    return m_lineBytes;
}
