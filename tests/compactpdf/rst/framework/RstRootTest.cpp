/*
 * Builds small graphs of fake readers, processes, composers and writers, then checks which nodes
 * are freed, in what order and by whom. Consumers link to their source when constructed, so
 * releasing one end of a graph is often enough, and the tracker shows what went with it. The
 * creation tests follow one path: a guard retains the inputs, the new node is made over them, and
 * a create-end helper initiates it and either disarms the guard or leaves the inputs marked as
 * failed. The reference tests step a node through its states directly. Failure tests rely on the
 * fixture, whose observer turns a reported status into a thrown RstStatus.
 */
#include "compactpdf/rst/framework/RstRoot.h"

#include "FakeNodes.h"

#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstPrivateHeader.h"
#include "compactpdf/rst/framework/RstPushWrite.h"
#include "compactpdf/rst/framework/RstWriteMultiPageManager.h"
#include "compactpdf/rst/framework/RstThrowObserver.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Order = std::vector<std::string>;

class RstRootTest : public ::testing::Test {
protected:
    // The environment is one shared instance, so its observer and last status outlive a test. Both
    // are set here so that a status left by an earlier test cannot be mistaken for one raised in
    // this test.
    void SetUp() override {
        RstEnvironment::instance()->set_observer(RstThrowObserver::create());
        RstEnvironment::instance()->exchange_status(1);
    }
    // Puts a plain observer back, since the throwing one would otherwise stay in force for tests
    // outside this fixture.
    void TearDown() override { RstEnvironment::instance()->set_observer(new RstObserver()); }
    // A new fixture object is made per test, so the tracker starts empty. Nodes log their
    // destruction in it, so they must be gone before the fixture is.
    NodeTracker tracker;
};

TEST_F(RstRootTest, ChainIsFreedWriterFirstWhenTheWriterIsReleased) {
    auto* reader = new FakeReader(tracker, "reader", 3);
    ASSERT_TRUE(rst_initiate(reader));
    FakeProcess* process = createFakeProcess(tracker, reader, FactoryFailure::None);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(reader->state(), RstRoot::STATE_LINKED) << "the guard's retain is released on success";
    FakeWriter* writer = nullptr;
    {
        // The guard covers only the making of the writer. Its scope ends before the writer is
        // used, so the process is held by nothing but its consumer when the chain is torn down.
        RstCreateGuard guard(process);
        writer = rst_create_end(new FakeWriter(tracker, "writer", process), guard);
    }
    ASSERT_NE(writer, nullptr);

    EXPECT_EQ(RstHeader(writer).width, 4) << "a writer answers its source's header";
    EXPECT_EQ(process->source(), reader);
    while (writer->write()) {
    }
    EXPECT_EQ(writer->firstBytes, (std::vector<uint8_t>{1, 2, 3}));
    // Only the writer is released. As each node goes it drops its hold on its source, which then
    // has no holder left and follows it.
    writer->release();
    EXPECT_EQ(tracker.alive(), 0);
    EXPECT_EQ(tracker.destroyedOrder, (Order{"writer", "process", "reader"}));
}

TEST_F(RstRootTest, SharedSourceDiesWithItsLastConsumer) {
    auto* reader = new FakeReader(tracker, "reader", 2);
    auto* first = new FakeProcess(tracker, "first", reader, InitiateMode::Succeed);
    auto* second = new FakeProcess(tracker, "second", reader, InitiateMode::Succeed);
    EXPECT_EQ(reader->holders().size(), 2u);

    // Removes one of two holders, so the reader must survive until the second release below.
    // Nobody releases the reader itself.
    first->release();
    EXPECT_EQ(tracker.destroyedOrder, (Order{"first"}));
    EXPECT_EQ(reader->holders(), (std::vector<RstRoot*>{second}));

    second->release();
    EXPECT_EQ(tracker.destroyedOrder, (Order{"first", "second", "reader"}));
}

TEST_F(RstRootTest, ReleasingASourceEndsItsConsumersFirst) {
    // The owner of a source lets go while consumers still read from it: the consumers are ended (each
    // lets go of the source) and the source goes with the last of them.
    auto* reader = new FakeReader(tracker, "reader", 2);
    new FakeProcess(tracker, "first", reader, InitiateMode::Succeed);
    auto* second = new FakeProcess(tracker, "second", reader, InitiateMode::Succeed);
    // Sits two levels below the reader, so ending the consumers has to reach consumers of
    // consumers too.
    new FakeProcess(tracker, "third", second, InitiateMode::Succeed);
    reader->release();
    EXPECT_EQ(tracker.alive(), 0);
    // Only the last place is checked: the order in which the consumers end is left open, but the
    // source must outlive all of them.
    EXPECT_EQ(tracker.destroyedOrder.back(), "reader");
}

TEST_F(RstRootTest, DiamondIsFreedOnceEach) {
    // reader feeds a process and a composer; the composer also reads the process.
    auto* reader = new FakeReader(tracker, "reader", 1);
    auto* process = new FakeProcess(tracker, "process", reader, InitiateMode::Succeed);
    // The reader now has two holders, the process and the composer. It may go only after both have
    // let go, and a second free would show as a repeated name in destroyedOrder.
    auto* compose = new FakeCompose(tracker, "compose", process, reader);
    compose->release();
    EXPECT_EQ(tracker.destroyedOrder, (Order{"compose", "process", "reader"}));
}

TEST_F(RstRootTest, FailedFactoryLeavesItsInputToTheOwner) {
    const struct {
        const char* why;
        FactoryFailure failure;
        bool throws;
        int linkedNodes; // nodes alive after the failure, the input included
    } rows[] = {
        {"parameter check reports before the node is made", FactoryFailure::CheckFails, true, 1},
        {"initiate answers false: the node stays linked", FactoryFailure::InitiateAnswersFalse, false, 2},
        {"initiate reports and throws: the node stays linked", FactoryFailure::InitiateThrows, true, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // A tracker per row keeps the alive count of one failure case out of the next.
        NodeTracker local;
        auto* reader = new FakeReader(local, "reader", 2);
        // A consumer made before the failed factory must go down with the input too.
        auto* earlier = new FakeProcess(local, "earlier", reader, InitiateMode::Succeed);
        bool threw = false;
        FakeProcess* made = nullptr;
        try {
            // When this throws, the assignment does not happen and made keeps its null, so one
            // check serves both the throwing and the answering rows.
            made = createFakeProcess(local, reader, row.failure);
        } catch (const RstStatus&) {
            threw = true;
        }
        EXPECT_EQ(threw, row.throws);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(reader->state(), RstRoot::STATE_CREATE_FAILED);
        // linkedNodes leaves out the earlier consumer, hence the + 1. A failed parameter check
        // gives 1 + 1 = 2 nodes; a failed initiate gives 2 + 1 = 3, because the new node is still
        // linked to the input.
        EXPECT_EQ(local.alive(), row.linkedNodes + 1);

        reader->release();
        EXPECT_EQ(local.alive(), 0) << "the owner's release frees everything linked to the input";
        (void)earlier;
    }
}

TEST_F(RstRootTest, CreateEndWithoutSourcesFreesTheFailedNode) {
    // With no sources there is no input whose release could take the failed node along, so
    // rst_create_end has to free it itself.
    RstCreateGuard guard(std::vector<RstRoot*>{});
    EXPECT_EQ(rst_create_end(new FakeReader(tracker, "reader", 1, 4, InitiateMode::AnswerFalse), guard),
              nullptr);
    // Failure leaves the guard armed, and the same guard serves the throwing case below.
    EXPECT_TRUE(guard.armed());
    EXPECT_EQ(tracker.alive(), 0) << "nothing else could ever free it";

    // The node must be freed before the exception leaves, since the caller never receives a
    // pointer to it.
    EXPECT_THROW(rst_create_end(new FakeReader(tracker, "thrower", 1, 4, InitiateMode::Throw), guard),
                 RstStatus);
    EXPECT_EQ(tracker.alive(), 0);
}

TEST_F(RstRootTest, CreateEndOfNullReportsMinusOne) {
    RstCreateGuard guard(std::vector<RstRoot*>{});
    try {
        // The cast gives the template a pointer type to deduce; a bare nullptr has none.
        rst_create_end(static_cast<RstRoot*>(nullptr), guard);
        // Without this, a call that raised nothing would pass, as the status check sits in the
        // catch block.
        ADD_FAILURE() << "no status raised";
    } catch (const RstStatus& status) {
        EXPECT_EQ(status.status(), NOT_ENOUGH_MEMORY);
    }
    RstRootPtr empty;
    // The owning variants treat an empty holder like a null node and raise a status, rather than
    // answering null.
    EXPECT_THROW(rst_create_end_owned<FakeReader>(empty), RstStatus);
    std::unique_ptr<RstPushWrite> noWriter;
    EXPECT_THROW(rst_create_end_push_write(noWriter), RstStatus);
}

TEST_F(RstRootTest, OwnedCreateEndHandsOverOrKeeps) {
    {
        RstRootPtr holder(new FakeReader(tracker, "ok", 1));
        // On success ownership leaves the holder, so the test must release the node itself.
        FakeReader* node = rst_create_end_owned<FakeReader>(holder);
        EXPECT_NE(node, nullptr);
        EXPECT_FALSE(holder);
        node->release();
    }
    {
        RstRootPtr holder(new FakeReader(tracker, "fails", 1, 4, InitiateMode::AnswerFalse));
        // On failure the holder still owns the node and frees it at the end of the block, which is
        // why the alive count is 0 afterwards.
        EXPECT_EQ(rst_create_end_owned<FakeReader>(holder), nullptr);
        EXPECT_TRUE(holder) << "the holder keeps the failed node";
    }
    EXPECT_EQ(tracker.alive(), 0);

    // Guarded: the input is released on success and marked failed on failure.
    auto* reader = new FakeReader(tracker, "reader", 1);
    {
        RstCreateGuard guard(reader);
        // Declared after the guard, so it is destroyed first: the failed process is deleted and
        // drops its hold on the reader while the guard still exists.
        RstRootPtr holder(new FakeProcess(tracker, "process", reader, InitiateMode::AnswerFalse));
        EXPECT_EQ(rst_create_end_owned_guarded<FakeProcess>(holder, guard), nullptr);
    }
    EXPECT_EQ(reader->state(), RstRoot::STATE_CREATE_FAILED);
    EXPECT_TRUE(reader->holders().empty()) << "the deleted node dropped its hold";
    reader->release();
    EXPECT_EQ(tracker.alive(), 0);
}

TEST_F(RstRootTest, CreateEndVectorDisarms) {
    auto* reader = new FakeReader(tracker, "reader", 1);
    std::vector<RstRoot*> made;
    {
        RstCreateGuard guard(reader);
        made = rst_create_end_vector({new FakeProcess(tracker, "a", reader, InitiateMode::Succeed),
                                      new FakeProcess(tracker, "b", reader, InitiateMode::Succeed)},
                                     guard);
        // Checked inside the scope, because the guard must already be disarmed when its destructor
        // runs; otherwise the reader could end up marked as failed.
        EXPECT_FALSE(guard.armed());
    }
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(reader->state(), RstRoot::STATE_LINKED);
    made[0]->release();
    // Takes the reader along, since the second process was its last holder.
    made[1]->release();
    EXPECT_EQ(tracker.alive(), 0);
}

TEST_F(RstRootTest, InitiateOnceRunsInitiateOnce) {
    auto* reader = new FakeReader(tracker, "reader", 1);
    EXPECT_TRUE(rst_initiate(reader));
    EXPECT_TRUE(rst_initiate(reader));
    EXPECT_EQ(reader->initiateCalls, 1);
    // Null answers false without raising a status, even under the throwing observer.
    EXPECT_FALSE(rst_initiate(nullptr));
    reader->release();

    // A failed initiate is not repeated: the second call answers true without calling it.
    auto* failing = new FakeReader(tracker, "failing", 1, 4, InitiateMode::AnswerFalse);
    EXPECT_FALSE(failing->initiate_once());
    // True here means only that initiate was already tried, not that it succeeded. A caller has to
    // act on the first answer, since the failure is not told again.
    EXPECT_TRUE(failing->initiate_once());
    EXPECT_EQ(failing->initiateCalls, 1);
    failing->release();
}

// Walks the states: retain moves a linked node to counted, and the last release moves it back. An
// owner's release while counted gives let go, where the node waits for its count to reach 0.
// Create failed ignores further reference changes and ends with the owner's release.
TEST_F(RstRootTest, ReferenceCountingStates) {
    using S = RstRoot::State;
    auto* node = new FakeReader(tracker, "node", 1);
    rst_change_reference(node, RstRoot::REF_RELEASE);
    EXPECT_EQ(node->state(), S::STATE_LINKED) << "release of a linked node changes nothing";
    // Retains nest: two of them need two releases before the node is linked again.
    rst_change_reference(node, RstRoot::REF_RETAIN);
    rst_change_reference(node, RstRoot::REF_RETAIN);
    EXPECT_EQ(node->state(), S::STATE_COUNTED);
    EXPECT_EQ(node->count(), 2);
    rst_change_reference(node, RstRoot::REF_RELEASE);
    EXPECT_EQ(node->count(), 1);
    EXPECT_EQ(node->state(), S::STATE_COUNTED);

    node->release(); // the owner lets go while counted
    EXPECT_EQ(node->state(), S::STATE_LET_GO);
    EXPECT_EQ(tracker.alive(), 1);
    // The count is 1 here and the retain is ignored, so the single release that follows brings it
    // to 0 and frees the node. Had the retain counted, the node would survive that release.
    rst_change_reference(node, RstRoot::REF_RETAIN);
    EXPECT_EQ(node->count(), 1) << "no retain in state let go";
    rst_change_reference(node, RstRoot::REF_RELEASE);
    EXPECT_EQ(tracker.alive(), 0) << "dies when the count returns to 0";

    auto* back = new FakeReader(tracker, "back", 1);
    rst_change_reference(back, RstRoot::REF_RETAIN);
    rst_change_reference(back, RstRoot::REF_RELEASE);
    EXPECT_EQ(back->state(), S::STATE_LINKED);
    EXPECT_EQ(back->count(), 0);

    rst_change_reference(back, RstRoot::REF_RETAIN);
    // Applied while one retain is outstanding, to show that failure overrides the counted state.
    rst_change_reference(back, RstRoot::REF_CREATE_FAILED);
    EXPECT_EQ(back->state(), S::STATE_CREATE_FAILED);
    for (int mode : {0, 1, 2}) {
        rst_change_reference(back, mode);
        EXPECT_EQ(back->state(), S::STATE_CREATE_FAILED) << "mode " << mode;
    }
    // The unmatched retain does not keep a failed node alive: the owner's release frees it at
    // once.
    back->release();
    EXPECT_EQ(tracker.alive(), 0);
    rst_change_reference(nullptr, RstRoot::REF_RETAIN); // no effect, no crash
}

TEST_F(RstRootTest, ConsumerLettingGoOfACountedSourceLeavesItToTheCount) {
    auto* reader = new FakeReader(tracker, "reader", 1);
    auto* process = new FakeProcess(tracker, "process", reader, InitiateMode::Succeed);
    rst_change_reference(reader, RstRoot::REF_RETAIN);
    // The process was the reader's last holder, so its going acts on the reader like an owner's
    // release: counted becomes let go, and the reader is not destroyed yet.
    process->release();
    EXPECT_EQ(tracker.destroyedOrder, (Order{"process"}));
    EXPECT_EQ(reader->state(), RstRoot::STATE_LET_GO);
    rst_change_reference(reader, RstRoot::REF_RELEASE);
    EXPECT_EQ(tracker.alive(), 0);
}

TEST_F(RstRootTest, CountedNodeStillHeldOutlivesItsCount) {
    // The owner lets go while a guard counts the node and a consumer reads from it: when the count returns
    // to 0 the consumer still holds it, so it must stay until that consumer goes.
    auto* reader = new FakeReader(tracker, "reader", 2);
    auto* process = new FakeProcess(tracker, "process", reader, InitiateMode::Succeed);
    rst_change_reference(reader, RstRoot::REF_RETAIN);
    // Because the reader is counted, this does not end its consumer, unlike the release of an
    // uncounted source.
    reader->release();
    EXPECT_EQ(reader->state(), RstRoot::STATE_LET_GO);
    // The count goes from 1 to 0, but the process still holds the reader, so it returns to linked
    // instead of being destroyed.
    rst_change_reference(reader, RstRoot::REF_RELEASE);
    ASSERT_EQ(tracker.alive(), 2);
    EXPECT_EQ(reader->state(), RstRoot::STATE_LINKED);
    uint8_t line[4];
    EXPECT_EQ(process->read(line), 4) << "the consumer's source is alive";
    process->release();
    EXPECT_EQ(tracker.destroyedOrder, (Order{"process", "reader"}));
}

TEST_F(RstRootTest, SkipAnswersTheLinesThatWereLeft) {
    auto* reader = new FakeReader(tracker, "reader", 5);
    uint8_t line[4];
    ASSERT_EQ(reader->read(line), 4);
    ASSERT_EQ(reader->read(line), 4);
    // Two of five lines are read already, so a request for 5 can pass over only 3, and that number
    // is the answer.
    EXPECT_EQ(reader->skip(5), 3);
    EXPECT_EQ(reader->skip(1), 0) << "past the last line";
    EXPECT_EQ(reader->read(line), 0);
    reader->reset();
    EXPECT_EQ(reader->skip(0), 0);
    EXPECT_EQ(reader->skip(-2), 0);
    EXPECT_EQ(reader->skip(2), 2);
    ASSERT_EQ(reader->read(line), 4);
    EXPECT_EQ(line[0], 2) << "skip consumed exactly two lines";
    reader->release();
}

// A reader whose header is set by the test.
class HeaderReader : public RstRead {
public:
    explicit HeaderReader(const RstHeader& h) : m_header(h) {}
    void header(RstHeader& out) override { out = m_header; }
    // Delivers no lines: line_bytes() is answered from the header alone.
    int read(uint8_t*) override { return 0; }
    void reset() override {}

private:
    RstHeader m_header;
};

TEST_F(RstRootTest, ProcessReadsTheSourceItGetsWhenItsSourceIsSplicedOut) {
    auto* a = new FakeReader(tracker, "a", 3);
    auto* m = new FakeProcess(tracker, "m", a, InitiateMode::Succeed);
    auto* p = new FakeProcess(tracker, "p", m, InitiateMode::Succeed);
    uint8_t line[8] = {};
    ASSERT_EQ(p->read(line), 4);
    EXPECT_EQ(line[0], 2) << "line 0 through m and p";
    // Deleted directly rather than released, because a release would end p as well.
    delete m; // a takes m's place under p
    ASSERT_EQ(p->sources().size(), 1u);
    EXPECT_EQ(p->sources().front(), a);
    ASSERT_EQ(p->read(line), 4);
    EXPECT_EQ(line[0], 2) << "line 1 through p alone";
    p->release();
    a->release();
    EXPECT_EQ(tracker.alive(), 0);
}

TEST(RstRead, LineBytesFollowTheHeader) {
    const struct {
        const char* why;
        int32_t width, samples, bits, coding;
        int expect;
    } rows[] = {
        {"10 RGB pixels of 8 bits", 10, 3, 8, RstHeader::CODING_RAW, 30},
        {"10 bilevel pixels round up to 2 bytes", 10, 1, 1, RstHeader::CODING_RAW, 2},
        {"16-bit gray", 3, 1, 16, RstHeader::CODING_RAW, 6},
        {"coded data reads in 1024-byte pieces", 10, 3, 8, RstHeader::CODING_MMR, 1024},
        {"run-length lines count as coded", 5000, 1, 1, RstHeader::CODING_RLE_BILEVEL, 1024},
        {"a width that overflows 32 bits is clamped, not wrapped", 0x7fffffff, 4, 16, RstHeader::CODING_RAW,
         0x7fffffff},
        {"negative width gives no bytes", -8, 1, 8, RstHeader::CODING_RAW, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        RstHeader h;
        h.width = row.width;
        h.samples_per_pixel = row.samples;
        h.bits_per_sample = row.bits;
        h.coding = row.coding;
        auto* reader = new HeaderReader(h);
        // Raw lines take width * samples * bits, rounded up to whole bytes: 10 * 3 * 8 = 240 bits
        // give 30, and 10 single bits give 2. Coded lines ignore the size: 5000 bilevel pixels
        // would be 625 raw bytes, yet the answer is 1024.
        EXPECT_EQ(reader->line_bytes(), row.expect);
        reader->release();
    }
}

// A node whose destructor reports a failure, as a writer that cannot flush its last bytes would.
class ReportingNode : public FakeReader {
public:
    using FakeReader::FakeReader;
    // Under the fixture's observer a report normally throws, so this tests that teardown holds the
    // exception back.
    ~ReportingNode() override { RstEnvironment::instance()->report(nullptr, IO_ERROR, "ReportingNode::~()"); }
};

TEST_F(RstRootTest, TeardownNeverThrowsEvenWhileAStatusUnwinds) {
    // Released normally: the failure is recorded, not raised out of release().
    auto* node = new ReportingNode(tracker, "node", 1);
    EXPECT_NO_THROW(node->release());
    EXPECT_EQ(RstEnvironment::instance()->last_status(), IO_ERROR);

    // Released by a scoped owner while an RstStatus is on its way up: the original status arrives.
    struct ReleaseOnExit {
        RstRoot* node;
        // Runs during unwinding, where a second exception leaving a destructor would terminate the
        // program.
        ~ReleaseOnExit() { node->release(); }
    };
    int32_t arrived = 0;
    try {
        ReleaseOnExit owner{new ReportingNode(tracker, "unwound", 1)};
        // Declared after the owner, so it goes first and deals with the node while it still
        // exists; the owner frees it afterwards.
        RstCreateGuard guard(owner.node);
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "Factory::create()");
    } catch (const RstStatus& status) {
        arrived = status.status();
    }
    // The status from the report inside the block must arrive, not the IO_ERROR reported by the
    // node's destructor on the way.
    EXPECT_EQ(arrived, INVALID_PARAM);
    EXPECT_EQ(tracker.alive(), 0);

    // Reports outside teardown still raise.
    EXPECT_THROW(RstEnvironment::instance()->report(nullptr, IO_ERROR, "x"), RstStatus);
}

// The small bases of format-private headers and page managers: letting go deletes through the subclass.
struct CountedPrivateHeader : RstPrivateHeader {
    explicit CountedPrivateHeader(int& alive) : alive(alive) { ++alive; }
    ~CountedPrivateHeader() override { --alive; }
    // Refers to the test's own counter, which must therefore outlive the object.
    int& alive;
};

struct CountedManager : RstWriteMultiPageManager {
    explicit CountedManager(int& alive) : RstWriteMultiPageManager(nullptr), alive(alive) { ++alive; }
    // Runs only if destroy() deletes through a virtual destructor, so the counter returning to 0
    // proves that it does.
    ~CountedManager() override { --alive; }
    int& alive;
};

TEST(RstPrivateHeader, ReleaseDeletesAndLeavesNullAlone) {
    int alive = 0;
    RstPrivateHeader::release(new CountedPrivateHeader(alive));
    RstPrivateHeader::release(nullptr);
    {
        RstPrivateHeaderPtr<RstPrivateHeader> held(new CountedPrivateHeader(alive));
        // Also shows that the first header is gone: had its release not reached the subclass
        // destructor, the count would be 2.
        EXPECT_EQ(alive, 1);
    }
    (new CountedManager(alive))->destroy();
    EXPECT_EQ(alive, 0);
}

} // namespace
