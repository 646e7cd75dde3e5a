/*
 * Fills a header by asking a node, and sizes a raw line from its fields.
 */
#include "compactpdf/rst/framework/RstHeader.h"

#include "compactpdf/rst/framework/RstRoot.h"

#include <limits>

RstHeader::RstHeader(RstRoot* node) {
    if (node != nullptr) {
        node->header(*this);
    }
}

int32_t RstHeader::raw_line_bytes() const {
    if (width < 0 || samples_per_pixel < 0 || bits_per_sample < 0) {
        return 0;
    }
    // Adding 7 rounds up: 10 pixels of three 1-bit samples are 30 bits, and 37 / 8 gives 4 bytes.
    const int64_t bytes = (static_cast<int64_t>(width) * samples_per_pixel * bits_per_sample + 7) / 8;
    if (bytes > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(bytes);
}
