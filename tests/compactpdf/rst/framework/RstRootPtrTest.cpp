#include "compactpdf/rst/framework/RstRootPtr.h"

#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "tests/compactpdf/rst/framework/FakeNodes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST(RstRootPtr, ReleasesItsNodeWhenItGoes) {
    NodeTracker tracker;
    {
        RstRootPtr holder(new FakeReader(tracker, "R", 2));
        EXPECT_EQ(tracker.alive(), 1);
    }
    EXPECT_EQ(tracker.alive(), 0);
}

// Taking over moves the pointer and clears the other holder. The node this holder held before is released
// then: otherwise nothing would ever let go of it.
TEST(RstRootPtr, TakingOverMovesClearsAndReleasesTheOldNode) {
    NodeTracker tracker;
    auto* a = new FakeReader(tracker, "A", 1);
    auto* b = new FakeReader(tracker, "B", 1);
    RstRootPtr first(a);
    RstRootPtr second(b);
    second = first;
    EXPECT_EQ(second.get(), a);
    EXPECT_EQ(first.get(), nullptr);
    ASSERT_EQ(tracker.destroyedOrder, std::vector<std::string>{"B"});

    RstRootPtr empty;
    second = empty; // an empty holder hands nothing over
    EXPECT_EQ(second.get(), a);
    RstRootPtr& alias = second;
    second = alias; // self-assignment changes nothing
    EXPECT_EQ(second.get(), a);

    RstRootPtr copy(second);
    EXPECT_EQ(copy.get(), a);
    EXPECT_EQ(second.get(), nullptr);
    RstRootPtr moved(std::move(copy));
    EXPECT_EQ(moved.get(), a);
    EXPECT_FALSE(copy);

    RstRootPtr third(new FakeReader(tracker, "C", 1));
    third.take(moved);
    EXPECT_EQ(third.get(), a);
    EXPECT_EQ(tracker.destroyedOrder, (std::vector<std::string>{"B", "C"}));

    RstRoot* handed = third.hand_over();
    EXPECT_EQ(handed, a);
    EXPECT_FALSE(third);
    EXPECT_EQ(tracker.alive(), 1) << "handing over releases nothing";
    handed->release();
    EXPECT_EQ(tracker.alive(), 0);
}

TEST(RstRootPtr, ResetReleasesTheHeldNode) {
    NodeTracker tracker;
    RstRootPtr holder(new FakeReader(tracker, "A", 1));
    holder.reset(new FakeReader(tracker, "B", 1));
    ASSERT_EQ(tracker.destroyedOrder.size(), 1u);
    EXPECT_EQ(tracker.destroyedOrder[0], "A");
    holder.reset();
    EXPECT_EQ(tracker.alive(), 0);
}

// advance() holds the stage made over the held node, which owns that node from then on: releasing the
// holder frees both. A stage that could not be made leaves the node held.
TEST(RstRootPtr, AdvanceHoldsTheStageThatOwnsTheNode) {
    NodeTracker tracker;
    auto* reader = new FakeReader(tracker, "reader", 2);
    {
        RstRootPtr holder(reader);
        EXPECT_FALSE(holder.advance(nullptr));
        EXPECT_EQ(holder.get(), reader);
        auto* process = new FakeProcess(tracker, "process", reader, InitiateMode::Succeed);
        EXPECT_TRUE(holder.advance(process));
        EXPECT_EQ(holder.get_as<FakeProcess>(), process);
        EXPECT_EQ(tracker.alive(), 2);
    }
    EXPECT_EQ(tracker.alive(), 0);
    EXPECT_EQ(tracker.destroyedOrder, (std::vector<std::string>{"process", "reader"}));
}

namespace {
struct TallyHeader : RstPrivateHeader {
    explicit TallyHeader(std::vector<int>& gone, int id) : gone(gone), id(id) {}
    ~TallyHeader() override { gone.push_back(id); }
    std::vector<int>& gone;
    int id;
};

// A header whose destructor reports a failure: under the throwing observer that must not escape the holder.
struct ReportingHeader : RstPrivateHeader {
    ~ReportingHeader() override { RstEnvironment::instance()->report(nullptr, IO_ERROR, "ReportingHeader"); }
};
} // namespace

TEST(RstPrivateHeaderPtr, DeletesOnResetAndAssignmentAndNotAfterHandOver) {
    std::vector<int> gone;
    {
        RstPrivateHeaderPtr<TallyHeader> one(new TallyHeader(gone, 1));
        EXPECT_EQ(one->id, 1);
        one.reset(new TallyHeader(gone, 2));
        EXPECT_EQ(gone, std::vector<int>{1});

        RstPrivateHeaderPtr<TallyHeader> other(new TallyHeader(gone, 3));
        one = std::move(other);
        EXPECT_EQ(gone, (std::vector<int>{1, 2}));
        EXPECT_FALSE(other);
        EXPECT_EQ((*one).id, 3);

        // A holder of the base takes a derived holder's header.
        RstPrivateHeaderPtr<> base(std::move(one));
        EXPECT_FALSE(one);
        ASSERT_TRUE(base);

        RstPrivateHeaderPtr<TallyHeader> kept(new TallyHeader(gone, 4));
        TallyHeader* raw = kept.hand_over();
        EXPECT_FALSE(kept);
        RstPrivateHeader::release(raw);
        EXPECT_EQ(gone, (std::vector<int>{1, 2, 4}));
    }
    EXPECT_EQ(gone, (std::vector<int>{1, 2, 4, 3}));
}

TEST(RstPrivateHeaderPtr, AReportFromTheHeadersDestructorDoesNotEscape) {
    EXPECT_NO_THROW({ RstPrivateHeaderPtr<ReportingHeader> held(new ReportingHeader); });
    EXPECT_EQ(RstEnvironment::instance()->last_status(), IO_ERROR);
    RstEnvironment::instance()->exchange_status(1);
}
