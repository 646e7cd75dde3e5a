// A JPEG reader started again (reset, as a divide rewinds its source for a consumer behind the others):
// the lines are those of the first pass, and a progressive page's entropy-coded data, which can only be
// decoded whole, is decoded once per reader however often it is read.

#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstDivideNoBuffer.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include "tests/compactpdf/rst/jpeg/JpegTestUtil.h"
#include "tests/compactpdf/rst/jpeg/LibjpegProgressive.h"
#include "tests/compactpdf/rst/framework/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using jpegtest::Image;
using Lines = std::vector<std::vector<uint8_t>>;

/// Every line of a reader from where it stands.
Lines read_lines(RstRead* reader) {
    Lines lines;
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    while (reader->read(line.data()) > 0) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<int32_t> statuses(const pipelinetest::ReportLog& recorder) {
    std::vector<int32_t> out;
    for (const auto& report : recorder.all()) {
        out.push_back(report.status);
    }
    return out;
}

struct Case {
    const char* why;
    std::vector<uint8_t> bytes;
    uint64_t decodes; ///< entropy decodes of a progressive frame while the reader lives
};

std::vector<Case> cases() {
    const Image colour = jpegtest::test_picture(123, 77, 3);
    const Image grey = jpegtest::test_picture(61, 90, 1);
    std::vector<uint8_t> cut = jpegtest::libjpeg_encode(colour, true);
    cut.resize(cut.size() * 3 / 5);
    return {
        {"progressive colour, 4:2:0", jpegtest::libjpeg_encode(colour, true), 1},
        {"progressive colour, 4:4:4", jpegtest::libjpeg_encode(colour, true, 300, true), 1},
        {"progressive grey", jpegtest::libjpeg_encode(grey, true), 1},
        {"progressive, cut in its scans: damaged, and said so on every pass", cut, 1},
        {"baseline: no whole-frame decode, each pass decodes its bands",
         jpegtest::libjpeg_encode(colour, false), 0},
    };
}

} // namespace

// One reader read whole, reset and read whole again: the same lines and the same reports (the damage of a
// cut page is said again on the second pass), and a progressive frame decoded once.
TEST(RstReadJPEGRewind, ResetDeliversTheSameLinesAndDecodesAProgressiveFrameOnce) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.why);
        ByteArrayInputStorage storage(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        pipelinetest::ReportLog recorder;
        const uint64_t before = rstJPEGProgressiveDecodePasses();
        RstRead* reader = RstReadJPEG::create(&storage, nullptr, nullptr);
        ASSERT_NE(reader, nullptr);
        const Lines first = read_lines(reader);
        const std::vector<int32_t> firstReports = statuses(recorder);
        ASSERT_EQ(static_cast<int>(first.size()), RstHeader(reader).height);
        reader->reset();
        const Lines second = read_lines(reader);
        const std::vector<int32_t> all = statuses(recorder);
        reader->release();
        EXPECT_EQ(second, first);
        EXPECT_EQ(std::vector<int32_t>(all.begin() + static_cast<long>(firstReports.size()), all.end()),
                  firstReports)
            << "the second pass reports what the first did";
        EXPECT_EQ(rstJPEGProgressiveDecodePasses() - before, c.decodes);
    }
    // The cut page says it is damaged.
    const Case cut = cases()[3];
    ByteArrayInputStorage storage(cut.bytes.data(), static_cast<int32_t>(cut.bytes.size()));
    pipelinetest::ReportLog recorder;
    RstRead* reader = RstReadJPEG::create(&storage, nullptr, nullptr);
    ASSERT_NE(reader, nullptr);
    read_lines(reader);
    reader->release();
    const std::vector<int32_t> reports = statuses(recorder);
    EXPECT_NE(std::find(reports.begin(), reports.end(), REC_INVALID_CODE), reports.end());
}

// Two consumers of one divide that holds no lines, as the MRC canvas makes them: one ahead, the other
// starting over, then the first going on, then starting over itself. Every line each receives is the line a
// fresh reader delivers there, and a progressive frame is decoded once for all of them.
TEST(RstReadJPEGRewind, ConsumersOfADivideShareOneDecode) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.why);
        Lines reference;
        {
            ByteArrayInputStorage storage(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
            pipelinetest::ReportLog recorder;
            RstRead* fresh = RstReadJPEG::create(&storage, nullptr, nullptr);
            ASSERT_NE(fresh, nullptr);
            reference = read_lines(fresh);
            fresh->release();
        }
        const int height = static_cast<int>(reference.size());
        ASSERT_GT(height, 8);

        ByteArrayInputStorage storage(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        pipelinetest::ReportLog recorder;
        const uint64_t before = rstJPEGProgressiveDecodePasses();
        RstDivide* divide = RstDivideNoBuffer::create(RstReadJPEG::create(&storage, nullptr, nullptr));
        ASSERT_NE(divide, nullptr);
        RstDivideReader* ahead = divide->create_reader();
        RstDivideReader* behind = divide->create_reader();
        std::vector<uint8_t> line(static_cast<size_t>(ahead->line_bytes()));
        auto expect_lines = [&](RstDivideReader* reader, int from, int to) {
            for (int y = from; y < to; ++y) {
                ASSERT_GT(reader->read(line.data()), 0) << "line " << y;
                ASSERT_EQ(line, reference[static_cast<size_t>(y)]) << "line " << y;
            }
        };
        expect_lines(ahead, 0, height / 2);
        expect_lines(behind, 0, height);
        expect_lines(ahead, height / 2, height);
        EXPECT_EQ(ahead->read(line.data()), 0) << "every line was delivered";
        ahead->reset();
        ASSERT_EQ(ahead->skip(height / 3), height / 3);
        expect_lines(ahead, height / 3, height);
        ahead->release();
        behind->release();
        EXPECT_EQ(rstJPEGProgressiveDecodePasses() - before, c.decodes);
    }
}
