#include "compactpdf/rst/framework/RstReadRasterVantle.h"

#include <new>

RstReadRasterVantle::RstReadRasterVantle(InputStorage* storage)
    : m_window(storage != nullptr ? new (std::nothrow) NestedInputStorage(storage) : nullptr) {}

RstReadRasterVantle::~RstReadRasterVantle() {
    if (m_stream != nullptr) {
        m_stream->close(m_stream);
    }
}

RillowStream* RstReadRasterVantle::stream() {
    if (m_stream == nullptr && m_window != nullptr) {
        m_stream = rstCreateStreamByRillowInputStorage(m_window.get());
    }
    return m_stream;
}

int32_t RstReadRasterVantle::window_size() {
    return m_window == nullptr ? 0 : m_window->size();
}

void RstReadRasterVantle::reset() {
    free_stage();
    if (m_window != nullptr && m_window->rewind()) {
        renew_stage();
    }
}
