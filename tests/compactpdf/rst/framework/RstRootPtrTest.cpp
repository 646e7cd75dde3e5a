#include "compactpdf/rst/framework/RstRootPtr.h"

#include "tests/compactpdf/rst/framework/FakeNodes.h"

#include <gtest/gtest.h>

TEST(RstRootPtr, ReleasesItsNodeWhenItGoes) {
    NodeTracker tracker;
    {
        RstRootPtr holder(new FakeReader(tracker, "R", 2));
        EXPECT_EQ(tracker.alive(), 1);
    }
    EXPECT_EQ(tracker.alive(), 0);
}

TEST(RstRootPtr, TakingOverMovesAndClearsWithoutReleasingTheOldNode) {
    NodeTracker tracker;
    auto* a = new FakeReader(tracker, "A", 1);
    auto* b = new FakeReader(tracker, "B", 1);
    RstRootPtr first(a);
    RstRootPtr second(b);
    second = first; // b is not released: the caller still answers for it
    EXPECT_EQ(second.get(), a);
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(tracker.alive(), 2);
    RstRootPtr empty;
    second = empty; // an empty holder hands nothing over
    EXPECT_EQ(second.get(), a);
    RstRootPtr copy(second);
    EXPECT_EQ(copy.get(), a);
    EXPECT_EQ(second.get(), nullptr);
    b->release();
    EXPECT_EQ(tracker.alive(), 1);
    RstRoot* handed = copy.hand_over();
    EXPECT_EQ(handed, a);
    EXPECT_FALSE(copy);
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
