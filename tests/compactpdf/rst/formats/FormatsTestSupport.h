#pragma once

// Helpers of the format reader tests: a report log (from the pipeline tests), reading a whole image from
// a reader chain, and byte builders.

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "tests/compactpdf/rst/framework/PipelineTestSupport.h"

#include <cstdint>
#include <vector>

namespace formatstest {

using pipelinetest::raised_status;
using pipelinetest::ReportLog;

// Every line the node delivers (until a read answers 0), each resized to its answered byte count.
inline std::vector<std::vector<uint8_t>> read_all(RstRead* node, int maxLines = 1 << 16) {
    std::vector<std::vector<uint8_t>> lines;
    std::vector<uint8_t> buffer(static_cast<size_t>(node->line_bytes()));
    for (int i = 0; i < maxLines; ++i) {
        const int n = node->read(buffer.data());
        if (n <= 0)
            break;
        lines.emplace_back(buffer.begin(), buffer.begin() + n);
    }
    return lines;
}

inline void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void put_le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void put_le16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

} // namespace formatstest
