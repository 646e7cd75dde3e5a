/*
 * Checks two nodes that wrap a line source and pass its lines on: one asks a handler before each
 * read, the other gives the same bytes a new header. The scripted source counts its reads, so a
 * test can tell whether a request got through to it. A node that was created releases its source
 * with itself; after a refused creation the caller still has to release the source.
 */
#include "compactpdf/rst/framework/RstCallback.h"
#include "compactpdf/rst/framework/RstReinterpret.h"

#include "PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace pipelinetest;

class RstReadDecoratorTest : public ::testing::Test {
protected:
    ReportLog log;
};

// The handler's state: asked is both the index of the next answer and the number of calls so far.
struct Script {
    std::vector<int32_t> answers;
    size_t asked = 0;
};

// Takes the next answer without a bounds check, so a script needs one entry for each read the test
// makes. The Script must outlive the callback node, which holds only a pointer to it.
int32_t scripted_answer(void* user) {
    auto* script = static_cast<Script*>(user);
    return script->answers[script->asked++];
}

TEST_F(RstReadDecoratorTest, CallbackStopsThePipelineBeforeTheSourceIsRead) {
    SourceCounts counts;
    Script script{{1, 5, 0}};
    RstReadCallback* callback =
        RstCallback::create(new ScriptedSource(counts, 10, 4), {scripted_answer, &script});
    ASSERT_NE(callback, nullptr);
    std::vector<uint8_t> line(4);
    EXPECT_EQ(callback->read(line.data()), 4);
    EXPECT_EQ(callback->read(line.data()), 4) << "any positive answer goes on";
    // Two reads and this skip use 7 of the 10 lines, so the refused read below is stopped by the
    // answer 0 and not by the end of the source.
    EXPECT_EQ(callback->skip(5), 5);
    EXPECT_EQ(script.asked, 2u) << "skip does not ask the handler";
    EXPECT_EQ(raised_status([&] { callback->read(line.data()); }), RST_CANCELED);
    EXPECT_TRUE(log.has(RST_CANCELED, "RstCallback::read()"));
    EXPECT_EQ(counts.reads, 2) << "the source is not read a third time";
    callback->release();
    EXPECT_TRUE(counts.destroyed);
}

TEST_F(RstReadDecoratorTest, CallbackWithFailuresOnlyRecordedAnswersNoLine) {
    // With no observer a failure is recorded and the call returns normally. That is why read()
    // answers 0 here, and why raised_status() gives 1 for the refused create() below although the
    // log holds its report.
    RstEnvironment::instance()->set_observer(nullptr);
    SourceCounts counts;
    Script script{{-1}};
    RstReadCallback* callback =
        RstCallback::create(new ScriptedSource(counts, 10, 4), {scripted_answer, &script});
    std::vector<uint8_t> line(4);
    EXPECT_EQ(callback->read(line.data()), 0);
    EXPECT_EQ(counts.reads, 0);
    callback->release();
    EXPECT_EQ(raised_status([] { RstCallback::create(nullptr, {}); }), 1);
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstCallback::create()"));
}

TEST_F(RstReadDecoratorTest, ReinterpretKeepsHeightAndLineSize) {
    auto header = [](int width, int height, int bits) {
        RstHeader h;
        h.width = width;
        h.height = height;
        h.bits_per_sample = bits;
        h.samples_per_pixel = 1;
        return h;
    };
    // Line sizes are compared in whole bytes, rounded up: 793 bits give (793 + 7) / 8 = 100, while
    // 801 bits give 101 and are refused.
    struct Case {
        const char* reason;
        RstHeader given;
        bool accepted;
    } cases[] = {
        {"1-bit 800 wide is 100 bytes like 8-bit 100 wide", header(800, 7, 1), true},
        {"1-bit 793 wide still rounds up to 100 bytes", header(793, 7, 1), true},
        {"801 wide is 101 bytes", header(801, 7, 1), false},
        {"another height", header(800, 8, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        log.clear();
        SourceCounts counts;
        auto* source = new ScriptedSource(counts, 7, 100);
        if (!c.accepted) {
            EXPECT_EQ(raised_status([&] { RstReinterpret::create(source, c.given); }), INVALID_PARAM);
            EXPECT_TRUE(log.has(INVALID_PARAM, "RstReinterpret::create()"));
            source->release();
            continue;
        }
        RstReinterpret* node = RstReinterpret::create(source, c.given);
        ASSERT_NE(node, nullptr);
        const RstHeader answered(node);
        EXPECT_EQ(answered.width, c.given.width);
        EXPECT_EQ(answered.bits_per_sample, 1);
        EXPECT_EQ(node->line_bytes(), 100) << "the source's line_bytes";
        std::vector<uint8_t> line(100);
        EXPECT_EQ(node->read(line.data()), 100);
        EXPECT_EQ(line, scripted_line(0, 100));
        node->release();
        EXPECT_TRUE(counts.destroyed);
    }
    EXPECT_EQ(raised_status([&] { RstReinterpret::create(nullptr, header(1, 1, 8)); }), INVALID_PARAM);
}

} // namespace
