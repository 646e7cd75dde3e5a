/*
 * Shares one source of lines among several readers through a divide, whose mode decides how many
 * past lines are held and so how often the source must be rewound. The tests hand a counting
 * source to a factory, pull lines through the readers and then compare the counters with what the
 * mode should cost. Ownership follows the same chain: a divide that was made takes the source, its
 * readers hold the divide, and releasing the last reader ends them all. A source is released by
 * the test itself only where creation failed.
 */
#include "compactpdf/rst/framework/RstDivide.h"

#include "PipelineTestSupport.h"

#include "compactpdf/rst/framework/RstDivideFullBuffer.h"
#include "compactpdf/rst/framework/RstDivideNBuffer.h"
#include "compactpdf/rst/framework/RstDivideNoBuffer.h"
#include "compactpdf/rst/framework/RstDivideOneBuffer.h"
#include "compactpdf/rst/framework/RstDividePageBuffer.h"
#include "compactpdf/rst/framework/RstDivideReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace pipelinetest;
using Bytes = std::vector<uint8_t>;

constexpr int kLineBytes = 6;

// Reads one line and cuts the buffer to the number of bytes answered, so a read at the end of the
// page gives an empty vector. The 0xEE filling makes a byte that was counted but not written stand
// out in the comparison.
Bytes read_divided_line(RstRead* reader) {
    Bytes line(static_cast<size_t>(reader->line_bytes()), 0xEE);
    const int n = reader->read(line.data());
    line.resize(static_cast<size_t>(n));
    return line;
}

class RstDivideTest : public ::testing::Test {
protected:
    // New for each test. Refusals are looked up here by status and text, and the fan-out cases
    // require it to stay empty.
    ReportLog log;
};

// The order of reading sets how far the readers drift apart, and with it how many lines a mode
// must hold: B is a whole page behind in the first pattern but at most one line behind in
// lockstep.
enum class Pattern {
    OneAfterTheOther, // reader A reads every line, then reader B every line
    Lockstep,         // A reads line i, then B reads line i
    ResetOne,         // A reads 3 lines, is reset and reads line 0 again; B is not read
};

struct FanOutCase {
    const char* reason;
    Pattern pattern;
    int mode;
    // Matters for mode 2 alone; the other rows pass 0.
    int n;
    int height;
    // What the source is asked.
    int reads;
    // Rewinds of the source, not resets of a reader.
    int resets;
    int skipCalls;
    // The sum over all skip calls, so a case can tell one long skip from several short ones.
    int linesSkipped;
};

TEST_F(RstDivideTest, EveryConsumerGetsTheSourceLinesAndTheSourceIsAskedAsTheModeSays) {
    const FanOutCase cases[] = {
        {"mode 0, one after the other: one rewind, every line read twice", Pattern::OneAfterTheOther, 0, 0, 5,
         10, 1, 0, 0},
        {"mode 1, one after the other: the block holds only the last line", Pattern::OneAfterTheOther, 1, 0,
         5, 10, 1, 0, 0},
        {"mode 2 (N 8), page of 5 held whole: no re-read", Pattern::OneAfterTheOther, 2, 8, 5, 5, 0, 0, 0},
        {"mode 2 (N 8), page of 20: the second reader falls 20 behind", Pattern::OneAfterTheOther, 2, 8, 20,
         40, 1, 0, 0},
        {"mode 3 reads the source once", Pattern::OneAfterTheOther, 3, 0, 5, 5, 0, 0, 0},
        {"mode 4 reads the page once at creation", Pattern::OneAfterTheOther, 4, 0, 5, 5, 0, 0, 0},
        {"mode 0 in lockstep: every line of B rewinds and skips", Pattern::Lockstep, 0, 0, 5, 10, 5, 4,
         1 + 2 + 3 + 4},
        {"mode 1 in lockstep: B is served from the block", Pattern::Lockstep, 1, 0, 5, 5, 0, 0, 0},
        {"mode 2 in lockstep", Pattern::Lockstep, 2, 2, 5, 5, 0, 0, 0},
        {"mode 3 in lockstep", Pattern::Lockstep, 3, 0, 5, 5, 0, 0, 0},
        {"mode 4 in lockstep", Pattern::Lockstep, 4, 0, 5, 5, 0, 0, 0},
        {"mode 0: a reset reader's next read rewinds the source", Pattern::ResetOne, 0, 0, 5, 4, 1, 0, 0},
        {"mode 1: line 0 is no longer in the block", Pattern::ResetOne, 1, 0, 5, 4, 1, 0, 0},
        {"mode 2: line 0 is still held", Pattern::ResetOne, 2, 8, 5, 3, 0, 0, 0},
        {"mode 3: served from memory", Pattern::ResetOne, 3, 0, 5, 3, 0, 0, 0},
        {"mode 4: served from memory", Pattern::ResetOne, 4, 0, 5, 5, 0, 0, 0},
    };
    for (const FanOutCase& c : cases) {
        SCOPED_TRACE(c.reason);
        // Declared outside the source, because the destroyed flag is looked at after the source
        // has gone.
        SourceCounts counts;
        auto* source = new ScriptedSource(counts, c.height, kLineBytes);
        RstDivide* divide = RstDivide::create(source, c.mode, c.n);
        ASSERT_NE(divide, nullptr);
        RstDivideReader* a = divide->create_reader();
        RstDivideReader* b = divide->create_reader();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->line_bytes(), kLineBytes);
        EXPECT_EQ(RstHeader(a).height, c.height);

        switch (c.pattern) {
        case Pattern::OneAfterTheOther:
            for (RstDivideReader* reader : {a, b}) {
                // B starts when A has finished, so its first line is c.height lines behind the
                // source.
                for (int i = 0; i < c.height; ++i) {
                    EXPECT_EQ(read_divided_line(reader), scripted_line(i, kLineBytes)) << "line " << i;
                }
            }
            break;
        case Pattern::Lockstep:
            for (int i = 0; i < c.height; ++i) {
                EXPECT_EQ(read_divided_line(a), scripted_line(i, kLineBytes)) << "A, line " << i;
                // The source has just delivered this line to A, so a block of one line is enough
                // to serve B.
                EXPECT_EQ(read_divided_line(b), scripted_line(i, kLineBytes)) << "B, line " << i;
            }
            break;
        case Pattern::ResetOne:
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(read_divided_line(a), scripted_line(i, kLineBytes));
            }
            // Moves this reader's position. Whether the source must be rewound is settled by the
            // next read, according to what the mode still holds.
            a->reset();
            EXPECT_EQ(a->position(), 0);
            EXPECT_EQ(b->position(), 0);
            EXPECT_EQ(read_divided_line(a), scripted_line(0, kLineBytes));
            break;
        }
        EXPECT_EQ(counts.reads, c.reads);
        EXPECT_EQ(counts.resets, c.resets);
        EXPECT_EQ(counts.skipCalls, c.skipCalls);
        EXPECT_EQ(counts.linesSkipped, c.linesSkipped);
        EXPECT_TRUE(log.all().empty());

        a->release();
        // Modes 3 and 4 are left out because they may have let the source go already: mode 4 at
        // creation, mode 3 when the last line of the page was buffered.
        if (c.mode < 3) {
            EXPECT_FALSE(counts.destroyed) << "the other reader still holds the divide";
        }
        b->release();
        EXPECT_TRUE(counts.destroyed) << "the source goes with the last reader";
    }
}

TEST_F(RstDivideTest, NBufferServesReadersUpToNLinesBehind) {
    SourceCounts counts;
    RstDivide* divide = RstDivide::create(new ScriptedSource(counts, 20, kLineBytes), 2, 8);
    // Confirms that the N buffer is what gets tested, as mode 2 gives other divides for small n.
    ASSERT_NE(dynamic_cast<RstDivideNBuffer*>(divide), nullptr);
    RstDivideReader* lead = divide->create_reader();
    RstDivideReader* eightBehind = divide->create_reader();
    RstDivideReader* nineBehind = divide->create_reader();
    for (int i = 0; i < 14; ++i) {
        read_divided_line(lead);
    }
    EXPECT_EQ(eightBehind->skip(6), 6);
    EXPECT_EQ(nineBehind->skip(5), 5);
    EXPECT_EQ(counts.skipCalls, 0) << "skipping behind the source does not touch it";

    EXPECT_EQ(read_divided_line(eightBehind), scripted_line(6, kLineBytes));
    EXPECT_EQ(counts.resets, 0) << "line 6 is among the last 8 read";
    // The source goes back to the start, skips 5 lines and reads one, which makes 14 + 1 = 15
    // reads in total.
    EXPECT_EQ(read_divided_line(nineBehind), scripted_line(5, kLineBytes));
    EXPECT_EQ(counts.resets, 1) << "line 5 is not held: the source is rewound";
    EXPECT_EQ(counts.skipCalls, 1);
    EXPECT_EQ(counts.linesSkipped, 5) << "and skipped to line 5";
    EXPECT_EQ(counts.reads, 15) << "one line read ahead, not N";
    lead->release();
    eightBehind->release();
    nineBehind->release();
    EXPECT_TRUE(counts.destroyed);
}

// A raw source tells its height, so the divide knows that the page is complete when it buffers the
// last line and need not wait for a read that fails.
TEST_F(RstDivideTest, FullBufferLetsGoOfARawSourceOnceThePageIsHeld) {
    SourceCounts counts;
    RstDivide* divide = RstDivide::create(new ScriptedSource(counts, 100, kLineBytes), 3, 0);
    RstDivideReader* first = divide->create_reader();
    RstDivideReader* second = divide->create_reader();
    // Stops one line short of the page, to pin down the read at which the source is let go.
    for (int i = 0; i < 99; ++i) {
        read_divided_line(first);
    }
    EXPECT_FALSE(counts.destroyed);
    EXPECT_EQ(read_divided_line(first), scripted_line(99, kLineBytes));
    EXPECT_TRUE(counts.destroyed) << "the 100th line buffered ends the link to the source";
    EXPECT_FALSE(divide->holds_source());
    // The end is answered from the divide's own knowledge, as there is no source left to ask.
    EXPECT_EQ(read_divided_line(first), Bytes()) << "the 101st read answers 0";
    EXPECT_EQ(RstHeader(second).height, 100) << "the header copy outlives the source";
    // The second reader has not read anything yet; the whole page is there for it although the
    // source is gone.
    EXPECT_EQ(second->skip(50), 50);
    EXPECT_EQ(read_divided_line(second), scripted_line(50, kLineBytes));
    // Still 100: neither the read past the end nor the second reader cost a read of the source.
    EXPECT_EQ(counts.reads, 100);
    first->release();
    second->release();
}

TEST_F(RstDivideTest, FullBufferKeepsSkippedLinesForTheOtherReaders) {
    SourceCounts counts;
    auto* source =
        new ScriptedSource(counts, 10, kLineBytes, RstHeader::CODING_MMR); // coded: kept until exhausted
    RstDivide* divide = RstDivide::create(source, 3, 0);
    RstDivideReader* skipper = divide->create_reader();
    RstDivideReader* reader = divide->create_reader();
    EXPECT_EQ(skipper->skip(4), 4);
    EXPECT_EQ(counts.skipCalls, 0) << "skipped lines are read into the buffer";
    EXPECT_EQ(counts.reads, 4);
    EXPECT_EQ(read_divided_line(reader), scripted_line(0, kLineBytes));
    EXPECT_EQ(skipper->skip(20), 6) << "past the end answers the lines there were";
    EXPECT_TRUE(counts.destroyed) << "a coded source is let go when it has no more lines";
    // This reader has had one line, so 10 - 1 = 9 remain, and they come from the buffer as the
    // source no longer exists.
    EXPECT_EQ(reader->skip(20), 9);
    skipper->release();
    reader->release();
}

// The extra read answers nothing in every mode, but in mode 1 it still counts as a step: after 3
// lines the position becomes 4. Code that compares a position with the height must allow for that.
TEST_F(RstDivideTest, OnlyModeOneMovesAReaderPastTheEnd) {
    struct Case {
        const char* reason;
        int mode;
        int positionAfter;
    } cases[] = {
        {"mode 0 keeps the reader at the end", 0, 3},
        {"mode 1 moves it one line on", 1, 4},
        {"mode 2 keeps it", 2, 3},
        {"mode 3 keeps it", 3, 3},
        {"mode 4 keeps it", 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SourceCounts counts;
        // The 4 is the line count for mode 2, more than the page of 3 has.
        RstDivide* divide = RstDivide::create(new ScriptedSource(counts, 3, kLineBytes), c.mode, 4);
        RstDivideReader* reader = divide->create_reader();
        for (int i = 0; i < 3; ++i) {
            read_divided_line(reader);
        }
        EXPECT_EQ(read_divided_line(reader), Bytes());
        EXPECT_EQ(reader->position(), c.positionAfter);
        reader->release();
        EXPECT_TRUE(counts.destroyed);
    }
}

TEST_F(RstDivideTest, SkipPastTheEndAnswersTheLinesThatWereLeft) {
    for (int mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        SourceCounts counts;
        RstDivide* divide = RstDivide::create(new ScriptedSource(counts, 10, kLineBytes), mode, 4);
        RstDivideReader* reader = divide->create_reader();
        EXPECT_EQ(reader->skip(0), 0);
        EXPECT_EQ(reader->skip(3), 3);
        // 3 lines are behind the reader, so 10 - 3 = 7 can be skipped, and the position stops at
        // the height in mode 1 too.
        EXPECT_EQ(reader->skip(100), 7);
        EXPECT_EQ(reader->position(), 10);
        EXPECT_EQ(read_divided_line(reader), Bytes());
        reader->reset();
        EXPECT_EQ(read_divided_line(reader), scripted_line(0, kLineBytes))
            << "reset after skipping to the end";
        reader->release();
        EXPECT_TRUE(counts.destroyed);
    }
}

TEST_F(RstDivideTest, SkipNeverMovesAReaderBack) {
    // Reader A is at line 10; B's read of line 0 rewinds the source; A's skip then needs the source to
    // move far, and it cannot.
    SourceCounts counts;
    auto* source = new ScriptedSource(counts, 12, kLineBytes);
    RstDivide* divide = RstDivide::create(source, 0, 0);
    RstDivideReader* a = divide->create_reader();
    RstDivideReader* b = divide->create_reader();
    EXPECT_EQ(a->skip(10), 10);
    EXPECT_EQ(read_divided_line(b), scripted_line(0, kLineBytes));
    source->maxSkip = 2;
    // Taking the distance from A's old position would give 3 - 10 = -7, so the answer is held at 0
    // and the position is kept.
    EXPECT_EQ(a->skip(1), 0) << "the source got to line 3 only";
    EXPECT_EQ(a->position(), 10);
    source->maxSkip = 1 << 30;
    EXPECT_EQ(read_divided_line(a), scripted_line(10, kLineBytes));
    a->release();
    b->release();
    EXPECT_TRUE(counts.destroyed);
}

TEST_F(RstDivideTest, FactoryPicksTheModeAndRefusesWhatIsNoDivide) {
    struct Kind {
        const char* reason;
        int mode;
        int n;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        bool (*is)(RstDivide*);
    } kinds[] = {
        {"mode 0", 0, 9, [](RstDivide* d) { return dynamic_cast<RstDivideNoBuffer*>(d) != nullptr; }},
        {"mode 1", 1, 9, [](RstDivide* d) { return dynamic_cast<RstDivideOneBuffer*>(d) != nullptr; }},
        {"mode 2 with n 0 holds nothing", 2, 0,
         [](RstDivide* d) { return dynamic_cast<RstDivideNoBuffer*>(d) != nullptr; }},
        {"mode 2 with n 1 holds one line", 2, 1,
         [](RstDivide* d) { return dynamic_cast<RstDivideOneBuffer*>(d) != nullptr; }},
        {"mode 2 with n 5", 2, 5,
         [](RstDivide* d) {
             // The capacity is checked as well as the type, since an N buffer of the wrong size
             // would pass the cast alone.
             auto* nb = dynamic_cast<RstDivideNBuffer*>(d);
             return nb && nb->capacity() == 5;
         }},
        {"mode 3", 3, 0, [](RstDivide* d) { return dynamic_cast<RstDivideFullBuffer*>(d) != nullptr; }},
        {"mode 4", 4, 0, [](RstDivide* d) { return dynamic_cast<RstDividePageBuffer*>(d) != nullptr; }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.reason);
        SourceCounts counts;
        RstDivide* divide = RstDivide::create(new ScriptedSource(counts, 2, kLineBytes), k.mode, k.n);
        ASSERT_NE(divide, nullptr);
        EXPECT_TRUE(k.is(divide));
        // With no reader to hold it, the divide has to be released directly, and it takes the
        // source along.
        divide->release();
        EXPECT_TRUE(counts.destroyed) << "a divide without readers is released by its maker";
    }

    struct Refusal {
        const char* reason;
        int mode;
        int n;
        int32_t status;
        const char* text;
    } refusals[] = {
        {"a mode above 4 is no divide", 5, 0, INVALID_PARAM, "RstDivide::create()"},
        {"a negative mode", -1, 0, INVALID_PARAM, "RstDivide::create()"},
        {"mode 2 with a negative line count", 2, -3, INVALID_PARAM, "RstDivide::create()"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.reason);
        // The refusals share one status and text, so an entry left from the row before would
        // satisfy the check below.
        log.clear();
        SourceCounts counts;
        auto* source = new ScriptedSource(counts, 2, kLineBytes);
        EXPECT_EQ(raised_status([&] { RstDivide::create(source, r.mode, r.n); }), r.status);
        EXPECT_TRUE(log.has(r.status, r.text));
        // A refusal marks the source as failed but does not take it over, so the test still has to
        // release it.
        EXPECT_EQ(source->state(), RstRoot::STATE_CREATE_FAILED);
        source->release();
        EXPECT_TRUE(counts.destroyed);
    }
    // There is no source to mark here, so the raised status is the whole answer.
    EXPECT_EQ(raised_status([] { RstDivide::create(nullptr, 0, 0); }), INVALID_PARAM);
    EXPECT_EQ(raised_status([] { RstDivideReader::create(nullptr); }), INVALID_PARAM);
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstDivideReader::create()"));
}

TEST_F(RstDivideTest, ModeFactoriesReportUnderTheirOwnNames) {
    struct Case {
        const char* reason;
        // The lambdas name RstDivide* as their return type so that all the factories fit this one
        // signature.
        RstDivide* (*create)(RstRead*);
        const char* text;
    } cases[] = {
        {"no buffer", [](RstRead* s) -> RstDivide* { return RstDivideNoBuffer::create(s); },
         "RstDivideNoBuffer::create()"},
        {"one buffer", [](RstRead* s) -> RstDivide* { return RstDivideOneBuffer::create(s); },
         "RstDivideOneBuffer::create()"},
        {"N buffer", [](RstRead* s) -> RstDivide* { return RstDivideNBuffer::create(s, 3); },
         "RstDivideNBuffer::create()"},
        {"full buffer", [](RstRead* s) -> RstDivide* { return RstDivideFullBuffer::create(s); },
         "RstDivideFullBuffer::create()"},
        {"page buffer", [](RstRead* s) -> RstDivide* { return RstDividePageBuffer::create(s); },
         "RstDividePageBuffer::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        log.clear();
        // A null source is refused by the mode's own factory, and the report must carry that
        // factory's name and not the general one.
        EXPECT_EQ(raised_status([&] { c.create(nullptr); }), INVALID_PARAM);
        EXPECT_TRUE(log.has(INVALID_PARAM, c.text));
    }
    SourceCounts counts;
    auto* source = new ScriptedSource(counts, 2, kLineBytes);
    // Called directly, the N buffer refuses 0 lines, whereas the general factory turns mode 2 with
    // n 0 into a divide without a buffer.
    EXPECT_EQ(raised_status([&] { RstDivideNBuffer::create(source, 0); }), INVALID_PARAM);
    source->release();
}

TEST_F(RstDivideTest, PageBufferTakesOnlyWholeRawPages) {
    {
        SCOPED_TRACE("a coded source is refused");
        SourceCounts counts;
        auto* source = new ScriptedSource(counts, 4, kLineBytes, RstHeader::CODING_JPEG);
        // The status is INVALID_DATA and not INVALID_PARAM: the arguments are well formed, but the
        // source's coding does not suit this mode.
        EXPECT_EQ(raised_status([&] { RstDivide::create(source, 4, 0); }), INVALID_DATA);
        EXPECT_TRUE(log.has(INVALID_DATA, "RstDividePageBuffer::create()"));
        source->release();
        EXPECT_TRUE(counts.destroyed);
    }
    {
        SCOPED_TRACE("a short last line makes no divide, and nothing is reported");
        log.clear();
        SourceCounts counts;
        auto* source = new ScriptedSource(counts, 4, kLineBytes);
        source->set_last_line_bytes(kLineBytes - 1);
        // This failure comes back as a null pointer without an exception, so a caller of mode 4
        // has to check the result as well as catch.
        EXPECT_EQ(RstDivide::create(source, 4, 0), nullptr);
        EXPECT_TRUE(log.all().empty());
        EXPECT_FALSE(counts.destroyed) << "the source stays with its owner";
        // One release is enough here: the half-made divide has no other owner and must not be
        // released separately.
        source->release();
        EXPECT_TRUE(counts.destroyed) << "and the failed divide linked to it goes with it";
    }
    {
        SCOPED_TRACE("a whole page is read at creation and the source let go");
        SourceCounts counts;
        RstDivide* divide = RstDivide::create(new ScriptedSource(counts, 4, kLineBytes), 4, 0);
        ASSERT_NE(divide, nullptr);
        EXPECT_TRUE(counts.destroyed) << "upstream is torn down before any consumer reads";
        EXPECT_EQ(counts.reads, 4);
        RstDivideReader* reader = divide->create_reader();
        EXPECT_EQ(reader->skip(2), 2);
        EXPECT_EQ(read_divided_line(reader), scripted_line(2, kLineBytes));
        EXPECT_EQ(reader->skip(5), 1) << "height minus the position";
        reader->release();
    }
}

} // namespace
