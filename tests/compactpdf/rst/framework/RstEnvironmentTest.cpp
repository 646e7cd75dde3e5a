/*
 * Follows a reported status through the process-wide environment: the messager sees it first and
 * may rewrite it, the result is recorded as the last status, and a failure then goes to the
 * observer, which throws it as RstStatus. Warnings are recorded and returned to the caller. The
 * environment owns the messager and observer it is given, and the threaded tests replace them
 * while reports are running. They check that an observer in use stays alive until its report is
 * done.
 */
#include "compactpdf/rst/framework/RstEnvironment.h"

#include "compactpdf/rst/framework/RstLogMessager.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstThrowObserver.h"
#include "compactpdf/rst/framework/RstVersion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The environment is process-wide: every test starts and ends with the objects it is created with.
class RstEnvironmentTest : public ::testing::Test {
protected:
    // Run before the test as well as after it, so that changes made by tests outside this fixture
    // do not leak in.
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }
    static void restore() {
        RstEnvironment* env = RstEnvironment::instance();
        // The environment takes over the new object, so nothing is deleted here.
        env->set_observer(new RstObserver());
        env->set_messager(new RstMessager());
        // 1 is also the status a new environment starts with.
        env->exchange_status(1);
    }
};

struct ObserverKind {
    const char* name;
    // A factory and not an object, because the environment takes over the observer and each use
    // needs a new one.
    std::function<RstObserver*()> make;
};

// Both kinds must act alike in the tests below: the base observer throws on failures too.
const ObserverKind kObserverKinds[] = {
    {"base observer", [] { return RstObserver::create(); }},
    {"throwing observer", [] { return RstThrowObserver::create(); }},
};

TEST_F(RstEnvironmentTest, WarningIsRecordedAndReturnedWithoutThrow) {
    for (const ObserverKind& kind : kObserverKinds) {
        SCOPED_TRACE(kind.name);
        RstEnvironment* env = RstEnvironment::instance();
        env->set_observer(kind.make());
        int32_t answer = 0;
        // The answer is assigned inside the macro, which runs a statement and passes no value on.
        EXPECT_NO_THROW(answer = env->report(nullptr, REC_INVALID_DATA, "x"));
        EXPECT_EQ(answer, 3);
        EXPECT_EQ(env->last_status(), 3);
        // Reading by exchange also puts the status back to 1 for the next kind.
        EXPECT_EQ(env->exchange_status(1), 3);
    }
}

TEST_F(RstEnvironmentTest, FailedStatusIsThrownAndRecorded) {
    // Covers the edges of what counts as a failure, down to the lowest 32-bit value, which must
    // arrive unchanged.
    const int32_t failures[] = {RST_FALSE, INVALID_PARAM, INT32_MIN};
    for (const ObserverKind& kind : kObserverKinds) {
        for (int32_t failure : failures) {
            SCOPED_TRACE(std::string(kind.name) + " status " + std::to_string(failure));
            RstEnvironment* env = RstEnvironment::instance();
            env->set_observer(kind.make());
            // Clears the previous round's value, so that the status checked below comes from this
            // report.
            env->exchange_status(1);
            // None of the failures has this value, so a report that does not throw cannot pass by
            // chance.
            int32_t thrown = 12345;
            try {
                env->report(nullptr, failure, "x");
                ADD_FAILURE() << "report returned for a failed status";
            } catch (const RstStatus& status) {
                thrown = status.status();
            }
            EXPECT_EQ(thrown, failure);
            EXPECT_EQ(env->last_status(), failure);
        }
    }
}

TEST_F(RstEnvironmentTest, WithoutObserverFailureIsOnlyRecorded) {
    RstEnvironment* env = RstEnvironment::instance();
    env->set_observer(nullptr);
    // Without an observer nothing throws: the failure comes back as the return value, and the
    // caller has to look at it.
    EXPECT_EQ(env->report(nullptr, INVALID_DATA, "x"), -3);
    EXPECT_EQ(env->last_status(), -3);
}

TEST_F(RstEnvironmentTest, LogMessagerWritesThreeLinesBeforeTheThrow) {
    std::ostringstream log;
    RstEnvironment* env = RstEnvironment::instance();
    env->set_observer(RstThrowObserver::create());
    env->set_messager(new RstLogMessager(log));
    int dummy = 0;
    std::ostringstream address;
    // How a pointer is printed depends on the platform, so the expected text is made with the same
    // stream operator.
    address << static_cast<const void*>(&dummy);
    try {
        env->report(&dummy, INVALID_PARAM, "RstScale::create()");
        ADD_FAILURE() << "report returned for a failed status";
    } catch (const RstStatus& status) {
        EXPECT_EQ(status.status(), -2);
        // The lines are complete when the exception reaches us.
        EXPECT_EQ(log.str(), "address = " + address.str() + "\nstatus  = -2\nmessage = RstScale::create()\n");
    }
}

TEST_F(RstEnvironmentTest, LogMessagerWritesEmptyMessageAsNothing) {
    std::ostringstream log;
    RstEnvironment* env = RstEnvironment::instance();
    env->set_messager(new RstLogMessager(log));
    env->report(nullptr, REC_OTHER_ERROR, "");
    std::ostringstream address;
    address << static_cast<const void*>(nullptr);
    // The blank after "message =" stays even when the message is empty.
    EXPECT_EQ(log.str(), "address = " + address.str() + "\nstatus  = 1000\nmessage = \n");
}

// A messager may rewrite the status; the rewritten value is recorded and decides whether the observer runs.
class DowngradingMessager : public RstMessager {
public:
    // Negating turns a failure into the warning of the same number and a warning into a failure,
    // so one messager covers both directions.
    void report(const void*, int32_t& status, const std::string&) override { status = -status; }
};

TEST_F(RstEnvironmentTest, MessagerRewriteIsWhatIsRecorded) {
    RstEnvironment* env = RstEnvironment::instance();
    env->set_messager(new DowngradingMessager());
    EXPECT_EQ(env->report(nullptr, INVALID_CODE, "x"), REC_INVALID_CODE);
    EXPECT_EQ(env->last_status(), 4);
    // The reverse case: 4 goes in as a warning, becomes -4 and is thrown.
    EXPECT_THROW(env->report(nullptr, REC_INVALID_CODE, "x"), RstStatus);
    EXPECT_EQ(env->last_status(), -4);
}

TEST_F(RstEnvironmentTest, ExchangeStatusAnswersThePrevious) {
    RstEnvironment* env = RstEnvironment::instance();
    EXPECT_EQ(env->exchange_status(5), 1);
    // Storing a negative status this way does not throw, as it is an exchange and not a report.
    EXPECT_EQ(env->exchange_status(-7), 5);
    EXPECT_EQ(env->last_status(), -7);
}

// A plain TEST, because the fixture would replace the very objects whose first state is checked
// here.
TEST(RstEnvironmentFresh, StartsWithStatusOneAllFormatsAndAThrowingObserver) {
    // A new process, so that the environment is made by this test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process gathers its findings in ok and hands them over as the exit code, since a
    // failed expectation inside the child would not be counted by the parent.
    EXPECT_EXIT(
        {
            RstEnvironment* env = RstEnvironment::instance();
            bool ok = env->exchange_status(5) == 1;
            for (int i = 0; i < RstEnvironment::kFormatFlagCount; ++i) {
                ok = ok && env->format_enabled(i);
            }
            ok = ok && !env->format_enabled(-1) && !env->format_enabled(RstEnvironment::kFormatFlagCount);
            try {
                // No observer has been set in this process, so the throw shows that the
                // environment comes with one.
                env->report(nullptr, INVALID_PARAM, "x");
                ok = false;
            } catch (const RstStatus& status) {
                ok = ok && status.status() == -2;
            }
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Lets a test hold an observer's notify open while it acts on the environment. The synchronisation lives
// in the test, so that a wrongly deleted observer shows as a flag and a sanitizer report, not as a hang.
struct NotifyGate {
    // Guards the three flags below. The test must not hold it while it replaces the observer,
    // because the observer's destructor takes it too.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool destroyed = false;
};

class BlockingObserver : public RstObserver {
public:
    explicit BlockingObserver(NotifyGate& gate) : m_gate(gate) {}
    ~BlockingObserver() override {
        std::lock_guard<std::mutex> lock(m_gate.mutex);
        m_gate.destroyed = true;
    }
    void notify(const void*, int32_t& status, const std::string&) override {
        // The wait goes through this local reference and not through the object, so that an early
        // deletion does not disturb the waiting itself.
        NotifyGate& gate = m_gate;
        {
            std::unique_lock<std::mutex> lock(gate.mutex);
            gate.entered = true;
            gate.changed.notify_all();
            // The condition is checked again after every wake-up, so a spurious one does not let
            // notify go on too soon.
            gate.changed.wait(lock, [&gate] { return gate.released; });
        }
        throw RstStatus(status + m_offset); // reads this object after the wait
    }

private:
    NotifyGate& m_gate;
    // Stays 0 and leaves the status as it is; it exists so that the throw has a member to read.
    int32_t m_offset = 0;
};

TEST_F(RstEnvironmentTest, ReplacingTheObserverDuringAReportKeepsItAlive) {
    RstEnvironment* env = RstEnvironment::instance();
    NotifyGate gate;
    env->set_observer(new BlockingObserver(gate));
    std::atomic<int32_t> thrown{0};
    std::thread reporter([&] {
        try {
            env->report(nullptr, INVALID_DATA, "x");
        } catch (const RstStatus& status) {
            thrown = status.status();
        }
    });
    std::unique_lock<std::mutex> lock(gate.mutex);
    // Makes sure that notify is running before the observer is replaced; otherwise the replacement
    // could come first and the test would prove nothing.
    gate.changed.wait(lock, [&gate] { return gate.entered; });
    // Unlocked before the replacement, so that an observer deleted too early can set its flag
    // instead of blocking on the mutex.
    lock.unlock();

    env->set_observer(RstThrowObserver::create()); // must neither wait for the report nor delete the observer

    lock.lock();
    EXPECT_FALSE(gate.destroyed) << "observer deleted while its notify was running";
    gate.released = true;
    gate.changed.notify_all();
    lock.unlock();
    // The join comes before the check of destroyed, because the reporter's hold on the observer
    // ends with its report.
    reporter.join();
    EXPECT_EQ(thrown.load(), -3);
    EXPECT_TRUE(gate.destroyed) << "the replaced observer is deleted once the report is done";
    // The replacement is in force for later reports.
    EXPECT_THROW(env->report(nullptr, INVALID_DATA, "x"), RstStatus);
}

TEST_F(RstEnvironmentTest, ConcurrentReportsAndReplacementsStaySound) {
    RstEnvironment* env = RstEnvironment::instance();
    std::atomic<bool> stop{false};
    std::atomic<int> caught{0};
    std::thread reporters[3];
    for (std::thread& t : reporters) {
        t = std::thread([&] {
            while (!stop) {
                try {
                    env->report(nullptr, INVALID_PARAM, "x");
                } catch (const RstStatus&) {
                    ++caught;
                }
                // Outside the try on purpose: a warning must not throw whichever observer is in
                // force, and an exception leaving the thread would end the process.
                env->report(nullptr, REC_INVALID_DATA, "y");
            }
        });
    }
    // Keep replacing until the reporters have been through many reports (bounded in time).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Runs at least 2000 replacements and goes on until 300 failures were caught, but gives up
    // after 20 seconds so that a stuck reporter cannot keep the loop going.
    for (int i = 0; (i < 2000 || caught < 300) && std::chrono::steady_clock::now() < deadline; ++i) {
        env->set_observer(i % 2 ? static_cast<RstObserver*>(new RstThrowObserver()) : new RstObserver());
        env->set_messager(new RstMessager());
    }
    stop = true;
    for (std::thread& t : reporters) {
        t.join();
    }
    // Without this floor the test could pass although the reporters had hardly run.
    EXPECT_GE(caught.load(), 300);
}

TEST(RstVersion, VersionText) {
    // The text is spelled out, so a change of version has to be made here as well.
    EXPECT_STREQ(rst_version_string(), "3.6.3.0");
}

} // namespace
