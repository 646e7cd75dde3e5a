#include "compactpdf/rst/bilevel/RstDecodeCCITT2DLine.h"

#include "compactpdf/rst/bilevel/RstDecodeMMR.h"
#include "compactpdf/rst/bilevel/RstDecodeMR.h"
#include "compactpdf/rst/bilevel/RstEncodeMMR.h"
#include "compactpdf/rst/bilevel/RstEncodeMR.h"
#include "compactpdf/rst/framework/KernelDispatch.h"
#include "compactpdf/rst/framework/RstHeader.h"

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"
#include "tests/compactpdf/rst/bilevel/CcittDecodeSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using rsttest::BilevelPage;
using rsttest::BitString;
using rsttest::DecodeReports;
using rsttest::PageKind;
using Kernel = RstDecodeCCITT2DLine::Kernel;

const Kernel kKernels[] = {Kernel::Baseline, Kernel::Bmi2};

std::string kernel_name(Kernel k) {
    return k == Kernel::Bmi2 ? "BMI2 build" : "baseline build";
}

/// The two-dimensional line decoder of a node made by RstDecodeMMR::create or RstDecodeMR::create.
RstDecodeCCITT2DLine& line_decoder(RstRoot* node) {
    if (auto* mmr = dynamic_cast<RstDecodeMMR*>(node)) {
        return mmr->line_decoder;
    }
    return dynamic_cast<RstDecodeMR*>(node)->line_decoder_2d;
}

/// Appends the run {start, end} as "{start,end}".
void append_run(std::string& s, int32_t start, int32_t end) {
    s += '{';
    s += std::to_string(start);
    s += ',';
    s += std::to_string(end);
    s += '}';
}

/// What a decoder node delivers for code: its lines as runs, "[{2,4}][]", and its reports, one a line.
struct Decoded {
    std::string lines;
    std::string reports;
};

/// The first line at which two answers of decode_with() differ, and that line of each; "" when equal.
std::string first_difference(const std::string& a, const std::string& b) {
    size_t line = 0;
    size_t start = 0;
    for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
        if (a[i] == '[') {
            ++line;
            start = i;
        }
    }
    if (a == b) {
        return "";
    }
    auto cut = [&](const std::string& s) { return s.substr(start, s.find(']', start) + 1 - start); };
    return "line " + std::to_string(line) + ": " + cut(a) + " against " + cut(b);
}

Decoded decode_with(Kernel kernel, int coding, const std::vector<uint8_t>& code, int width, int height) {
    DecodeReports recorder;
    RstRoot* source = rsttest::code_source(code, width, height, coding, 61);
    RstRoot* node = coding == RstHeader::CODING_MMR ? RstDecodeMMR::create(source, nullptr)
                                                    : RstDecodeMR::create(source, nullptr);
    EXPECT_NE(node, nullptr);
    if (node == nullptr) {
        return {};
    }
    line_decoder(node).kernel = kernel;
    Decoded out;
    for (const std::vector<RstRLERun>& line : rsttest::decode_runs(dynamic_cast<RstRead*>(node), width)) {
        out.lines += "[";
        for (const RstRLERun& r : line) {
            append_run(out.lines, r.start, r.end);
        }
        out.lines += "]";
    }
    node->release();
    for (const auto& r : recorder.all()) {
        out.reports += std::to_string(r.status);
        out.reports += ' ';
        out.reports += r.text;
        out.reports += '\n';
    }
    return out;
}

/// The page's lines as decode_with() shows them.
std::string page_lines(const BilevelPage& page) {
    std::string s;
    for (int y = 0; y < page.height; ++y) {
        s += "[";
        for (int x = 0; x < page.width; ++x) {
            if (page.pixel(x, y) && (x == 0 || !page.pixel(x - 1, y))) {
                int end = x;
                while (end + 1 < page.width && page.pixel(end + 1, y)) {
                    ++end;
                }
                append_run(s, x, end);
            }
        }
        s += "]";
    }
    return s;
}

std::vector<uint8_t> encode(int coding, const BilevelPage& page) {
    RstRoot* source = rsttest::raw_source(page);
    RstRoot* node = coding == RstHeader::CODING_MMR ? RstEncodeMMR::create(source, nullptr)
                                                    : RstEncodeMR::create(source, nullptr);
    EXPECT_NE(node, nullptr);
    std::vector<uint8_t> code;
    if (node == nullptr) {
        return code;
    }
    auto* reader = dynamic_cast<RstRead*>(node);
    std::vector<uint8_t> buffer(static_cast<size_t>(reader->line_bytes()));
    for (int n = reader->read(buffer.data()); n > 0; n = reader->read(buffer.data())) {
        code.insert(code.end(), buffer.begin(), buffer.begin() + n);
    }
    node->release();
    return code;
}

// The walk along the reference line: a vertical code at or right of b1 passes every element up to b1, one
// right of b1 may pass b2 and more; one left of b1, and a pass, leave the walk where its elements say.
TEST(RstDecodeCCITT2DLine, VerticalCodesAndPassesFindTheirChangingElements) {
    struct Case {
        const char* what;
        const char* bits; // lines of MMR code, then the EOFB
        int width;
        int height;
        const char* lines;
    };
    const Case cases[] = {
        // Line 1 (horizontal modes): black 2, 4-5, 9-12, elements 2 3 4 6 9 13. Line 2: VR3 puts a1 on 5,
        // past b2 = 3 and the element 4; V0 ends black at b1 = 6; VL2 turns black at 9 - 2 = 7; VR1 ends
        // black at 14; V0 at the line's end. Line 3, on elements 5 6 7 14: pass (b1 5, b2 6); VL1 turns
        // black at 7 - 1 = 6, right on a0; VL2 ends black at 14 - 2 = 12, passing 7.
        {"right of b1 past b2, passes",
         "001 0111 010  001 000111 11  001 1000 011  1 | 0000011 1 000010 011 1 | 0001 010 000010 1", 16, 3,
         "[{2,2}{4,5}{9,12}][{5,5}{7,13}][{6,11}]"},
        // Line 1: black 3-5, 7-9, elements 3 6 7 10. Line 2: V0 turns black at 3; VL2 ends it at 6 - 2 = 4,
        // inside the black above; VL2 turns black at 7 - 2 = 5, left of the element 6 before b1, which
        // is then b1 of the black a0 and V0 ends black there; V0 V0 copy 7-9.
        {"left of b1 before the element ahead", "001 1000 10  001 000111 10  1 | 1 000010 000010 1 1 1 1", 12,
         2, "[{3,5}{7,9}][{3,3}{5,5}{7,9}]"},
    };
    for (Kernel kernel : kKernels) {
        if (kernel == Kernel::Bmi2 && !rst_cpu_has_bmi2()) {
            continue;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(kernel_name(kernel) + ", " + c.what);
            const std::vector<uint8_t> code =
                BitString().bits(c.bits).bits("000000000001 000000000001").bytes();
            const Decoded d = decode_with(kernel, RstHeader::CODING_MMR, code, c.width, c.height);
            EXPECT_EQ(d.reports, "");
            EXPECT_EQ(d.lines, c.lines);
        }
    }
}

// The BMI2 build of the loop is the same source compiled with other shifts: it must give the very lines,
// statuses and reports of the baseline build, on good code and on damaged code alike.
TEST(RstDecodeCCITT2DLine, BothBuildsDecodeAlike) {
    if (!rst_cpu_has_bmi2()) {
        GTEST_SKIP() << "the processor has no BMI2";
    }
    struct Sample {
        const char* what;
        BilevelPage page;
    };
    const Sample samples[] = {
        {"text of 300 dpi: mostly vertical codes", rsttest::make_page(PageKind::Text, 2480, 24, 0, 5)},
        {"long runs: make-up codes and passes", rsttest::make_page(PageKind::Random, 1728, 30, 0.03, 5)},
        {"short runs, odd width: every mode", rsttest::make_page(PageKind::Random, 61, 40, 0.5, 5)},
        {"one-pixel lines", rsttest::make_page(PageKind::Random, 1, 20, 0.5, 5)},
    };
    std::mt19937 rng(77);
    for (int coding : {RstHeader::CODING_MMR, RstHeader::CODING_MR}) {
        for (const Sample& sample : samples) {
            const std::string name =
                std::string(coding == RstHeader::CODING_MMR ? "MMR, " : "MR, ") + sample.what;
            const BilevelPage& page = sample.page;
            const std::vector<uint8_t> code = encode(coding, page);
            ASSERT_FALSE(code.empty());
            {
                SCOPED_TRACE(name);
                const Decoded base = decode_with(Kernel::Baseline, coding, code, page.width, page.height);
                const Decoded bmi2 = decode_with(Kernel::Bmi2, coding, code, page.width, page.height);
                EXPECT_EQ(first_difference(base.lines, page_lines(page)), "");
                EXPECT_EQ(base.reports, "");
                EXPECT_EQ(first_difference(bmi2.lines, base.lines), "");
                EXPECT_EQ(bmi2.reports, base.reports);
            }
            // Damage: flipped bits, zero bytes (EOL-like) and a cut-off end, each at random places.
            int reported = 0; // rounds that went through the failure paths
            for (int round = 0; round < 12; ++round) {
                std::vector<uint8_t> damaged = code;
                for (int i = 0; i < 3; ++i) {
                    const size_t at = rng() % damaged.size();
                    if (round % 3 == 1) {
                        damaged[at] = 0;
                    } else {
                        damaged[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
                    }
                }
                if (round % 3 == 2) {
                    damaged.resize(rng() % damaged.size());
                }
                SCOPED_TRACE(name + ", damaged round " + std::to_string(round));
                const Decoded base = decode_with(Kernel::Baseline, coding, damaged, page.width, page.height);
                const Decoded bmi2 = decode_with(Kernel::Bmi2, coding, damaged, page.width, page.height);
                EXPECT_EQ(first_difference(bmi2.lines, base.lines), "");
                EXPECT_EQ(bmi2.reports, base.reports);
                reported += base.reports.empty() ? 0 : 1;
            }
            EXPECT_GE(reported, 6) << name;
        }
    }
}

} // namespace
