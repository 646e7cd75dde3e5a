#include "compactpdf/rst/framework/RstReadRasterVantle.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstTeardownScope.h"

#include <algorithm>
#include <new>

RstReadRasterVantle::RstReadRasterVantle(InputStorage* storage)
    : m_window(storage != nullptr ? new (std::nothrow) NestedInputStorage(storage) : nullptr) {}

RstReadRasterVantle::~RstReadRasterVantle() {
    // The stage may still hold the stream: it goes first.
    RstTeardownScope scope;
    free_stage();
    if (m_stream != nullptr) {
        m_stream->close(m_stream);
    }
}

RillowStream* RstReadRasterVantle::stream() {
    if (m_stream == nullptr && m_window != nullptr) {
        m_window->rewind();
        m_stream = rstCreateStreamByRillowInputStorage(m_window.get());
    }
    return m_stream;
}

int32_t RstReadRasterVantle::window_size() {
    return m_window == nullptr ? 0 : m_window->size();
}

bool RstReadRasterVantle::init() {
    static const char* const kText = "RstReadRasterVantle::init()";
    m_remaining = 0;
    m_lastStatus = 1;
    RillowStream* s = stream();
    if (s == nullptr) {
        free_stage();
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstRead23::init()");
        return false;
    }
    s->seek(s->handle, 0, 0);
    free_stage();
    VantleStage* made = create_stage();
    if (made == nullptr) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, kText);
        return false;
    }
    const int32_t status = made->status;
    if (status < 1) {
        made->callback3(made);
        RstEnvironment::instance()->report(this, status, kText);
        return false;
    }
    // A stage that starts with a warning (status above 1) is taken as it is; its status stays readable.
    adopt_stage(made);
    int32_t infoStatus = 0;
    if (!fetch_header(&infoStatus)) {
        free_stage();
        RstEnvironment::instance()->report(this, infoStatus, kText);
        return false;
    }
    m_remaining = fetched_header().height;
    return true;
}

bool RstReadRasterVantle::initiate() {
    return init();
}

void RstReadRasterVantle::reset() {
    if (m_lastStatus > 0 && stage() != nullptr && rewind_stage()) {
        m_remaining = fetched_header().height;
        return;
    }
    init();
}

int RstReadRasterVantle::read(uint8_t* line) {
    static const char* const kText = "RstReadVantle::read()";
    // Which line: the next one while any remain.
    if (m_remaining <= 0 || stage() == nullptr) {
        return 0;
    }
    --m_remaining;
    // Decode it while the stage has not failed yet.
    if (m_lastStatus > 0) {
        int32_t r = stage()->callback2(stage(), line);
        if (r == INVALID_DATA) {
            r = INVALID_CODE;
        }
        m_lastStatus = r;
        if (r > 0) {
            if (r != 1) {
                RstEnvironment::instance()->report(this, r, kText);
            }
            return line_bytes();
        }
    }
    // This line failed, or an earlier one did: the failure becomes a warning and the line keeps what the
    // buffer held.
    RstEnvironment::instance()->report(this, -m_lastStatus, kText);
    return line_bytes();
}

int RstReadRasterVantle::skip(int n) {
    return RstRead::skip(std::min(n, static_cast<int>(m_remaining)));
}
