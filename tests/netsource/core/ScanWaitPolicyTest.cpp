// The scan job's wait policy: the bound of asks of each wait, where a wait begins, and when an
// awaited answer turns slow, on a clock the test moves.

#include <gtest/gtest.h>

#include <chrono>

#include "netsource/core/CDataSource.h"
#include "netsource/core/CScanWaitPolicy.h"

namespace {

using Wait = CScanWaitPolicy::Wait;
using Clock = CScanWaitPolicy::Clock;
using std::chrono::milliseconds;

// The policy keeps looking at the settings it was built from: the bounds written to `settings`
// further down take effect without a new policy.
TEST(ScanWaitPolicyTest, AWaitHasItsBoundOfAsksAndTheNextWaitCountsAfresh) {
    CSourceSettings settings;
    settings.waitAskedAtMost = 3;
    CScanWaitPolicy policy(settings);
    EXPECT_EQ(policy.Bound(Wait::Page), 3u);
    EXPECT_TRUE(policy.CountAsk(Wait::Page));
    EXPECT_TRUE(policy.CountAsk(Wait::Page));
    // The ask that reaches the bound answers false and also sets the count back to 0, so the next
    // ask opens a new wait with the full bound.
    EXPECT_FALSE(policy.CountAsk(Wait::Page)) << "the third ask is the last";
    EXPECT_EQ(policy.Asks(), 0u);
    EXPECT_TRUE(policy.CountAsk(Wait::Page));
    // The scanner list has no Cancel: its bound is the smaller one.
    settings.waitAskedAtMost = 500;
    EXPECT_EQ(policy.Bound(Wait::List), CScanWaitPolicy::kListAskedAtMost);
    EXPECT_EQ(policy.Bound(Wait::Image), 500u);
    settings.waitAskedAtMost = 0;
    // A bound of 0 is raised to 1.
    EXPECT_EQ(policy.Bound(Wait::Image), 1u) << "every wait is asked once";
}

TEST(ScanWaitPolicyTest, AReadinessQuestionCountsAcrossItsPollsAndEveryOtherCommandIsAWaitOfItsOwn) {
    CSourceSettings settings;
    CScanWaitPolicy policy(settings);
    // The numbers only have to differ; the second argument of CommandPolled says whether the
    // command is a readiness question.
    constexpr int kReady = 1, kOther = 2;
    policy.CommandPolled(kReady, true);
    policy.CountAsk(Wait::Page);
    policy.CommandPolled(kReady, true);
    policy.CountAsk(Wait::Page);
    EXPECT_EQ(policy.Asks(), 2u);
    policy.WaitEnded();
    EXPECT_EQ(policy.Asks(), 0u);
    policy.CountAsk(Wait::Page);
    // A command that is no readiness question drops the count even when, as here, no WaitEnded
    // came before it.
    policy.CommandPolled(kOther, false);
    EXPECT_EQ(policy.Asks(), 0u);
    policy.CountAsk(Wait::Refused);
    policy.CommandPolled(kOther, false);
    EXPECT_EQ(policy.Asks(), 0u) << "a command is a wait of its own each time";
    policy.CountAsk(Wait::Refused);
    policy.CommandPolled(kReady, true);
    EXPECT_EQ(policy.Asks(), 0u) << "a readiness question after another command is a new wait";
}

TEST(ScanWaitPolicyTest, AnAnswerTurnsSlowOnceAndIsAwaitedAfreshWhenSomethingComes) {
    const Clock::time_point t0{};
    const milliseconds slow(CScanWaitPolicy::kSlowAnswerMs);
    CScanWaitPolicy::Answer answer("awaited", t0);
    // The time to look again is what is left until the answer is slow plus 1 ms, cut to the second
    // argument: a limit of 5000 leaves it whole, a limit of 200 gives 200.
    EXPECT_EQ(answer.MsToLook(t0, 5000), CScanWaitPolicy::kSlowAnswerMs + 1);
    EXPECT_EQ(answer.MsToLook(t0, 200), 200u);
    EXPECT_FALSE(answer.TurnsSlow(t0 + slow - milliseconds(1)));
    // A new ask after a pause is awaited from then; an earlier moment changes nothing.
    answer.AwaitedFrom(t0 + milliseconds(300));
    // Awaiting moves forward only. With the start kept at t0 + 300 ms, the answer turns slow at t0
    // + 300 ms + kSlowAnswerMs and not at t0 + kSlowAnswerMs.
    answer.AwaitedFrom(t0);
    EXPECT_FALSE(answer.TurnsSlow(t0 + slow));
    EXPECT_TRUE(answer.TurnsSlow(t0 + slow + milliseconds(300)));
    // TurnsSlow reports the change a single time, while IsSlow keeps the state until Came.
    EXPECT_FALSE(answer.TurnsSlow(t0 + slow + milliseconds(400))) << "the window is told once";
    EXPECT_TRUE(answer.IsSlow());
    EXPECT_EQ(answer.SlowText(), "awaited");
    // Once the answer is slow there is no moment left to wait for, so the limit itself comes back.
    EXPECT_EQ(answer.MsToLook(t0 + slow * 5, 200), 200u);
    // Came answers true only if a slow text was standing, and it restarts the waiting at its own
    // moment: from slow * 5 the next turn is due at slow * 6.
    EXPECT_TRUE(answer.Came(t0 + slow * 5)) << "the window's text goes when the answer comes";
    EXPECT_FALSE(answer.IsSlow());
    EXPECT_FALSE(answer.Came(t0 + slow * 5));
    EXPECT_FALSE(answer.TurnsSlow(t0 + slow * 6 - milliseconds(1)));
    EXPECT_TRUE(answer.TurnsSlow(t0 + slow * 6));
}

TEST(ScanWaitPolicyTest, TheFirstFailedWaitKeepsItsMessageUntilCleared) {
    CSourceSettings settings;
    CScanWaitPolicy policy(settings);
    EXPECT_TRUE(policy.FailedText().empty());
    policy.KeepFailure(Wait::Page);
    EXPECT_EQ(policy.FailedText(), CScanWaitPolicy::WaitFailedText(Wait::Page));
    EXPECT_FALSE(policy.FailedText().empty());
    policy.ClearFailure();
    EXPECT_TRUE(policy.FailedText().empty());
    EXPECT_EQ(CScanWaitPolicy::EndCommandMs(false), CScanWaitPolicy::kEndCommandMs);
    EXPECT_EQ(CScanWaitPolicy::EndCommandMs(true), CScanWaitPolicy::kCancelCleanupMs);
}

} // namespace
