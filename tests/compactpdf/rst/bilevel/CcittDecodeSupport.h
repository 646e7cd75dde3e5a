#pragma once

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstMessager.h"
#include "compactpdf/rst/framework/RstObserver.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"
#include "tests/compactpdf/rst/ops/FakeLineSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace rsttest {

/// While alive, every report (warnings too) is logged and none is raised, so a test sees a decoder go on
/// after its errors. The environment's base messager and observer are installed again afterwards.
class DecodeReports {
public:
    struct Report {
        int32_t status;
        std::string text;
    };

    DecodeReports() {
        entries().clear();
        RstEnvironment::instance()->set_messager(new Recording);
        RstEnvironment::instance()->set_observer(nullptr);
    }
    ~DecodeReports() {
        RstEnvironment::instance()->set_messager(new RstMessager);
        RstEnvironment::instance()->set_observer(new RstObserver);
    }
    DecodeReports(const DecodeReports&) = delete;
    DecodeReports& operator=(const DecodeReports&) = delete;

    const std::vector<Report>& all() const { return entries(); }

private:
    class Recording : public RstMessager {
    public:
        void report(const void*, int32_t& status, const std::string& message) override {
            entries().push_back(Report{status, message});
        }
    };
    static std::vector<Report>& entries() {
        static std::vector<Report> list;
        return list;
    }
};

/// Code written bit by bit, most significant bit first: bits("0001 1") appends the bits of the string
/// (spaces ignored); the last byte is padded with zero bits.
class BitString {
public:
    BitString& bits(const std::string& text) {
        for (char c : text) {
            if (c == '0' || c == '1') {
                put(c == '1');
            }
        }
        return *this;
    }
    BitString& repeat(const std::string& text, int times) {
        for (int i = 0; i < times; ++i) {
            bits(text);
        }
        return *this;
    }
    /// Zero bits up to the next byte boundary.
    BitString& align() {
        while (m_count % 8 != 0) {
            put(false);
        }
        return *this;
    }
    std::vector<uint8_t> bytes() const { return m_bytes; }

private:
    void put(bool one) {
        if (m_count % 8 == 0) {
            m_bytes.push_back(0);
        }
        if (one) {
            m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_count % 8));
        }
        ++m_count;
    }
    std::vector<uint8_t> m_bytes;
    size_t m_count = 0;
};

/// The header of a one-bit page whose 1 bits are black.
inline RstHeader bilevel_header(int width, int height, int coding = RstHeader::CODING_RAW) {
    RstHeader h = make_header(width, height, 1, 1, coding);
    h.color_type = RstColorType::gray_reverse();
    return h;
}

/// The page as a source of packed lines.
inline FakeLineSource* raw_source(const BilevelPage& page) {
    std::vector<std::vector<uint8_t>> lines;
    for (int y = 0; y < page.height; ++y) {
        lines.emplace_back(page.row(y), page.row(y) + page.row_bytes());
    }
    return new FakeLineSource(bilevel_header(page.width, page.height), lines, page.row_bytes());
}

/// A source of code of the given coding, delivered in chunks of chunk bytes.
inline FakeLineSource* code_source(const std::vector<uint8_t>& code, int width, int height, int coding,
                                   size_t chunk = 1024) {
    std::vector<std::vector<uint8_t>> chunks;
    for (size_t at = 0; at < code.size(); at += chunk) {
        chunks.emplace_back(code.begin() + at, code.begin() + std::min(code.size(), at + chunk));
    }
    RstHeader h = make_header(width, height, 1, 1, coding);
    return new FakeLineSource(h, chunks, static_cast<int>(chunk));
}

/// Every line a decoder delivers (read until it answers 0), as run lists without the end pair. A line
/// whose runs are not ascending, separated, within the width and ended by the end pair, or whose byte
/// count does not match them, fails the test.
inline std::vector<std::vector<RstRLERun>> decode_runs(RstRead* node, int width) {
    std::vector<std::vector<RstRLERun>> lines;
    std::vector<uint8_t> buffer(static_cast<size_t>(node->line_bytes()));
    for (int n = node->read(buffer.data()); n > 0; n = node->read(buffer.data())) {
        const auto* runs = reinterpret_cast<const RstRLERun*>(buffer.data());
        std::vector<RstRLERun> line;
        int32_t last = -2;
        int i = 0;
        for (; runs[i].start != -1 && i < n / 8; ++i) {
            EXPECT_GT(runs[i].start, last + 1) << "line " << lines.size() << " run " << i;
            EXPECT_LE(runs[i].start, runs[i].end) << "line " << lines.size() << " run " << i;
            EXPECT_LT(runs[i].end, width) << "line " << lines.size() << " run " << i;
            last = runs[i].end;
            line.push_back(runs[i]);
        }
        EXPECT_EQ(n, (i + 1) * 8) << "line " << lines.size() << " answers the bytes of its runs";
        EXPECT_EQ(runs[i].end, -1) << "line " << lines.size() << " ends with the end pair";
        lines.push_back(line);
        if (lines.size() > 1000000) {
            ADD_FAILURE() << "the decoder does not stop";
            break;
        }
    }
    return lines;
}

/// The run lines as a page of packed rows.
inline BilevelPage runs_to_page(const std::vector<std::vector<RstRLERun>>& lines, int width) {
    BilevelPage page;
    page.width = width;
    page.height = static_cast<int>(lines.size());
    page.bits.assign(static_cast<size_t>(page.row_bytes()) * lines.size(), 0);
    for (size_t y = 0; y < lines.size(); ++y) {
        for (const RstRLERun& r : lines[y]) {
            for (int32_t x = r.start; x <= r.end && x < width; ++x) {
                page.set(x, static_cast<int>(y));
            }
        }
    }
    return page;
}

/// The first row at which two pages of the same width differ: the shorter height when one has more rows,
/// -1 when they are equal.
inline int first_different_row(const BilevelPage& a, const BilevelPage& b) {
    const int rows = std::min(a.height, b.height);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return y;
            }
        }
    }
    return a.height == b.height ? -1 : rows;
}

} // namespace rsttest
