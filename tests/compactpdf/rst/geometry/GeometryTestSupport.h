#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"

#include "tests/compactpdf/rst/ops/FakeLineSource.h"
#include "tests/compactpdf/rst/ops/ReportRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace geomtest {

using Lines = std::vector<std::vector<uint8_t>>;

/// A line source that records which of its lines were read (skipped lines are not recorded).
class CountingSource : public rsttest::FakeLineSource {
public:
    CountingSource(const RstHeader& header, Lines lines, int lineBytes = 0)
        : FakeLineSource(header, std::move(lines), lineBytes) {}
    int read(uint8_t* line) override {
        const size_t index = position();
        const int n = FakeLineSource::read(line);
        if (n > 0) {
            reads.push_back(static_cast<int>(index));
        }
        return n;
    }
    std::vector<int> reads;
};

/// Lines of an image whose line y is filled by value(x_byte, y), each line width bytes long.
inline Lines make_lines(int lineBytes, int height, const std::function<uint8_t(int, int)>& value) {
    Lines lines(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(lineBytes)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < lineBytes; ++x) {
            lines[static_cast<size_t>(y)][static_cast<size_t>(x)] = value(x, y);
        }
    }
    return lines;
}

/// Reads all lines of node and releases it.
inline Lines drain(RstRoot* node) {
    auto* reader = dynamic_cast<RstRead*>(node);
    EXPECT_NE(reader, nullptr);
    if (reader == nullptr) {
        return {};
    }
    Lines lines = rsttest::read_all(reader);
    node->release();
    return lines;
}

struct Refusal {
    int32_t status;
    std::string text;
};

/// Runs create on source (or null) with failures recorded; expects null and exactly one report, which it
/// answers. The refused source is released.
inline Refusal refusal_of(const std::function<RstRoot*(RstRoot*)>& create, RstRoot* source) {
    rsttest::ReportRecorder recorder;
    RstRoot* result = create(source);
    EXPECT_EQ(result, nullptr);
    Refusal r{0, ""};
    EXPECT_EQ(recorder.all().size(), 1u);
    if (!recorder.all().empty()) {
        r = Refusal{recorder.all().back().status, recorder.all().back().text};
    }
    if (source != nullptr) {
        source->release();
    }
    return r;
}

/// Pixel x of a packed 1-bit line.
inline int bit(const std::vector<uint8_t>& line, int x) {
    return (line[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
}

} // namespace geomtest
