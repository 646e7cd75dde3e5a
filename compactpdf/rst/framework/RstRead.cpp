/*
 * Default skipping and line size for reader nodes: a skip reads lines into a discarded scratch
 * buffer sized by line_bytes(), so it advances the node exactly as reads do.
 */
#include "compactpdf/rst/framework/RstRead.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstRead::~RstRead() = default;

int RstRead::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    int bytes = line_bytes();
    if (bytes < 1) {
        bytes = 1;
    }
    // The buffer only grows; a failed allocation sets the size to 0, so the next skip tries again.
    if (m_scratchBytes < bytes) {
        m_scratch.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
        m_scratchBytes = m_scratch ? bytes : 0;
        if (!m_scratch) {
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstRead::skip()");
            return 0;
        }
    }
    int skipped = 0;
    while (skipped < n && read(m_scratch.get()) > 0) {
        ++skipped;
    }
    return skipped;
}

int RstRead::line_bytes() {
    RstHeader h;
    header(h);
    if (h.coding != RstHeader::CODING_RAW) {
        return 1024;
    }
    return h.raw_line_bytes();
}
