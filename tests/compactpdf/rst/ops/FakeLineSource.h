#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace rsttest {

/// A reader node that serves given lines under a given header, standing in for the raw readers in node
/// tests. Each read copies the next line and answers its size; line_bytes is the largest line unless set.
class FakeLineSource : public RstRead {
public:
    FakeLineSource(const RstHeader& header, std::vector<std::vector<uint8_t>> lines, int lineBytes = 0)
        : m_header(header), m_lines(std::move(lines)), m_lineBytes(lineBytes) {
        if (m_lineBytes == 0) {
            for (const auto& line : m_lines) {
                m_lineBytes = std::max(m_lineBytes, static_cast<int>(line.size()));
            }
        }
    }

    void header(RstHeader& out) override { out = m_header; }
    int read(uint8_t* line) override {
        if (m_next >= m_lines.size()) {
            return 0;
        }
        const auto& src = m_lines[m_next++];
        std::memcpy(line, src.data(), src.size());
        return static_cast<int>(src.size());
    }
    int skip(int n) override {
        const size_t left = m_lines.size() - m_next;
        const size_t skipped = std::min(left, static_cast<size_t>(std::max(n, 0)));
        m_next += skipped;
        return static_cast<int>(skipped);
    }
    void reset() override { m_next = 0; }
    int line_bytes() override { return m_lineBytes; }

    /// Lines served so far.
    size_t position() const { return m_next; }

private:
    RstHeader m_header;
    std::vector<std::vector<uint8_t>> m_lines;
    int m_lineBytes;
    size_t m_next = 0;
};

/// A header of the given size and sample layout.
inline RstHeader make_header(int width, int height, int bits, int samples,
                             int coding = RstHeader::CODING_RAW) {
    RstHeader h;
    h.width = width;
    h.height = height;
    h.bits_per_sample = bits;
    h.samples_per_pixel = samples;
    h.coding = coding;
    return h;
}

/// Reads every line of node (a buffer of line_bytes() each) until it answers 0.
inline std::vector<std::vector<uint8_t>> read_all(RstRead* node) {
    std::vector<std::vector<uint8_t>> lines;
    std::vector<uint8_t> buffer(static_cast<size_t>(node->line_bytes()) + 8);
    for (int n = node->read(buffer.data()); n > 0; n = node->read(buffer.data())) {
        lines.emplace_back(buffer.begin(), buffer.begin() + n);
    }
    return lines;
}

} // namespace rsttest
