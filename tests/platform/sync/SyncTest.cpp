// Events, mutexes, threads and waits, and the machine-wide named mutex across a real
// second process.
#include "platform/sync/sync.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/base/SystemInfo.h"
#include "platform/base/WinError.h"
#include "tests/platform/files/FilesTestSupport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long long elapsedMs(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct Delayed {
    HANDLE target;
    DWORD delayMs;
};

DWORD setLater(LPVOID raw) {
    auto* d = static_cast<Delayed*>(raw);
    Sleep(d->delayMs);
    SetEvent(d->target);
    return 0;
}

TEST(SyncTest, EventResetKinds) {
    struct Row {
        const char* why;
        BOOL manual;
        BOOL initial;
        DWORD first, second;
    };
    const Row rows[] = {
        {"manual reset stays signalled", TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {"auto reset satisfies one wait", FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {"initially clear", TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        HANDLE e = CreateEventA(nullptr, row.manual, row.initial, nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(WaitForSingleObject(e, 0), row.first);
        EXPECT_EQ(WaitForSingleObject(e, 0), row.second);
        ASSERT_TRUE(SetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
        ASSERT_TRUE(ResetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
        EXPECT_TRUE(CloseHandle(e));
    }
    EXPECT_FALSE(SetEvent(reinterpret_cast<HANDLE>(uintptr_t{0x10000000})));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The shortest of a few timed calls: a busy machine can stop this process for a while in any one
// of them, hardly in all of them, so the shortest tells what the call itself takes.
template <typename Call> long long shortestMs(int tries, Call call) {
    long long shortest = -1;
    for (int i = 0; i < tries; ++i) {
        const auto start = Clock::now();
        call();
        const long long took = elapsedMs(start);
        if (shortest < 0 || took < shortest)
            shortest = took;
    }
    return shortest;
}

TEST(SyncTest, WaitTimeouts) {
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_LT(shortestMs(5, [&] { EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT); }), 50)
        << "a 0 ms wait only looks";

    // Never shorter than asked, however the machine is loaded; longer only by the scheduler's delay.
    auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 60), WAIT_TIMEOUT);
    EXPECT_GE(elapsedMs(start), 60);
    EXPECT_LT(shortestMs(3, [&] { EXPECT_EQ(WaitForSingleObject(e, 60), WAIT_TIMEOUT); }), 2000);

    // The clock starts before the setter exists, so its 40 ms all fall inside the measured wait.
    Delayed d{e, 40};
    start = Clock::now();
    HANDLE t = CreateThread(nullptr, 0, setLater, &d, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
    EXPECT_GE(elapsedMs(start), 40) << "the infinite wait ended because the event was set";
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    CloseHandle(t);
    CloseHandle(e);
}

TEST(SyncTest, WaitForMultipleAnyAndAll) {
    HANDLE e[3];
    for (HANDLE& h : e)
        h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(e[2]);
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1) << "the lowest signalled index";
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2) << "index 1 was auto-reset";
    EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);

    SetEvent(e[0]);
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 20), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0) << "a failed wait for all consumes nothing";
    SetEvent(e[0]);
    Delayed d{e[2], 30};
    HANDLE t = CreateThread(nullptr, 0, setLater, &d, 0, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 30000), WAIT_OBJECT_0);
    for (HANDLE h : e)
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT) << "all three were consumed";
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);

    HANDLE twice[2] = {e[0], e[0]};
    HANDLE withBad[2] = {e[0], reinterpret_cast<HANDLE>(uintptr_t{0x7FFFFFFC})};
    HANDLE many[65];
    for (HANDLE& h : many)
        h = e[0];
    struct BadRow {
        const char* why;
        DWORD count;
        const HANDLE* handles;
        BOOL all;
        DWORD error;
    };
    const BadRow bad[] = {
        {"no handles", 0, e, FALSE, ERROR_INVALID_PARAMETER},
        {"more than 64", 65, many, FALSE, ERROR_INVALID_PARAMETER},
        {"a handle twice in a wait for all", 2, twice, TRUE, ERROR_INVALID_PARAMETER},
        {"a handle that is not open", 2, withBad, FALSE, ERROR_INVALID_HANDLE},
    };
    for (const BadRow& row : bad) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(WaitForMultipleObjects(row.count, row.handles, row.all, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), row.error);
    }
    for (HANDLE h : e)
        CloseHandle(h);
}

DWORD tryMutex(LPVOID raw) {
    return WaitForSingleObject(static_cast<HANDLE>(raw), 0);
}

DWORD releaseForeign(LPVOID raw) {
    BOOL ok = ReleaseMutex(static_cast<HANDLE>(raw));
    return ok ? 0 : GetLastError();
}

DWORD runThread(LPTHREAD_START_ROUTINE start, LPVOID parameter) {
    HANDLE t = CreateThread(nullptr, 0, start, parameter, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    CloseHandle(t);
    return code;
}

TEST(SyncTest, MutexOwnershipIsRecursiveAndPerThread) {
    HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "the owner takes it again";
    EXPECT_EQ(runThread(tryMutex, m), WAIT_TIMEOUT) << "another thread cannot take it";
    EXPECT_EQ(runThread(releaseForeign, m), ERROR_NOT_OWNER);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(runThread(tryMutex, m), WAIT_TIMEOUT) << "one level of ownership remains";
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    EXPECT_EQ(runThread(tryMutex, m), WAIT_OBJECT_0);
    CloseHandle(m);
}

DWORD takeAndLeave(LPVOID raw) {
    return WaitForSingleObject(static_cast<HANDLE>(raw), 0);
}

TEST(SyncTest, MutexOfAnEndedThreadIsAbandoned) {
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(runThread(takeAndLeave, m), WAIT_OBJECT_0) << "the thread took it and ended without releasing";
    HANDLE both[2] = {e, m};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30000), WAIT_ABANDONED_0 + 1)
        << "the next owner learns that the mutex was abandoned";
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "only once";
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(runThread(tryMutex, m), WAIT_OBJECT_0) << "released properly, the mutex is free";
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED_0) << "and that thread ended owning it too";
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(e);
    CloseHandle(m);
}

TEST(SyncTest, NamesAreSharedInTheProcess) {
    sdtest::Scratch dir;
    sdtest::EnvScope runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    HANDLE a = CreateEventA(nullptr, TRUE, FALSE, "Local\\sd_test_event");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE b = CreateEventA(nullptr, FALSE, TRUE, "sd_test_event");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(a, b);
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "one object behind both handles";
    HANDLE c = OpenEventA(EVENT_ALL_ACCESS, FALSE, "sd_test_event");
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "sd_test_event"), nullptr) << "the name belongs to an event";
    EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "sd_test_nothing"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    for (HANDLE h : {a, b, c})
        CloseHandle(h);
}

DWORD returnParameter(LPVOID raw) {
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(raw));
}

DWORD exitEarly(LPVOID) {
    ExitThread(77);
}

TEST(SyncTest, ThreadsReportTheirExitCodes) {
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, returnParameter, reinterpret_cast<LPVOID>(uintptr_t{42}),
                            CREATE_SUSPENDED, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT) << "suspended threads do not run";
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    CloseHandle(t);
    EXPECT_EQ(runThread(exitEarly, nullptr), 77u) << "ExitThread ends the thread with its code";
}

// A thread-local object whose destructor is slow: it runs after the thread's routine has
// returned and its handle has been signalled finished.
std::atomic<int> gTornDown{0};
struct SlowTeardown {
    bool used = false;
    ~SlowTeardown() {
        if (!used)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        gTornDown.fetch_add(1);
    }
};
thread_local SlowTeardown tSlowTeardown;

DWORD useSlowTeardown(LPVOID go) {
    tSlowTeardown.used = true;
    if (go != nullptr)
        WaitForSingleObject(static_cast<HANDLE>(go), 30000);
    return 5;
}

TEST(SyncTest, AWaitForAThreadReturnsOnceTheThreadHasEnded) {
    // A program that waits for its threads and then exits must find none still running (leak
    // checkers stop every thread at exit and fail on one that is ending meanwhile).
    enum class How { Single, AmongOthers, ExitCodePolled };
    struct Case {
        const char* why;
        How how;
    } cases[] = {
        {"WaitForSingleObject", How::Single},
        {"WaitForMultipleObjects, the thread among other objects", How::AmongOthers},
        {"GetExitCodeThread polled until the thread has a code", How::ExitCodePolled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        gTornDown = 0;
        HANDLE thread = CreateThread(nullptr, 0, useSlowTeardown, nullptr, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        if (c.how == How::Single) {
            EXPECT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
        } else if (c.how == How::AmongOthers) {
            HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            HANDLE both[] = {never, thread};
            EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 30000), WAIT_OBJECT_0 + 1);
            CloseHandle(never);
        } else {
            DWORD code = STILL_ACTIVE;
            const auto start = Clock::now();
            while (GetExitCodeThread(thread, &code) && code == STILL_ACTIVE && elapsedMs(start) < 30000)
                Sleep(1);
            EXPECT_EQ(code, 5u);
        }
        EXPECT_EQ(gTornDown.load(), 1)
            << "the thread's thread-local destructors ran before the wait returned";
        EXPECT_TRUE(CloseHandle(thread));
    }

    // A thread whose handle was closed while it ran ends by itself, nobody waiting for it.
    gTornDown = 0;
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, useSlowTeardown, go, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    SetEvent(go);
    const auto start = Clock::now();
    while (gTornDown.load() == 0 && elapsedMs(start) < 30000)
        Sleep(5);
    EXPECT_EQ(gTornDown.load(), 1);
    CloseHandle(go);
}

// A child process running the probe, with pipes to its standard input and output.
class Probe {
public:
    Probe(const std::string& name, const char* mode, const std::vector<std::string>& extra = {}) {
        int in[2], out[2];
        EXPECT_EQ(pipe(in), 0);
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = std::string(SD_BIN_DIR) + "/platform_sync_probe";
        std::vector<char*> argv = {program.data(), const_cast<char*>(name.c_str()), const_cast<char*>(mode)};
        for (const std::string& arg : extra)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~Probe() {
        endInput();
        if (pid_ > 0)
            exitCode();
        close(fromChild_);
    }
    std::string readLine() {
        std::string line;
        char c;
        while (read(fromChild_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    void endInput() {
        if (toChild_ >= 0)
            close(toChild_);
        toChild_ = -1;
    }
    void kill() { ::kill(pid_, SIGKILL); }
    int exitCode() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

TEST(SyncTest, NamedMutexIsMachineWide) {
    sdtest::Scratch dir;
    sdtest::EnvScope runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    const std::string name = "Global\\sd_netsource_open";
    {
        Probe holder(name, "hold");
        ASSERT_EQ(holder.readLine(), "owned 1 existed 0");
        HANDLE m = CreateMutexA(nullptr, TRUE, name.c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "the other process has it open";
        EXPECT_EQ(WaitForSingleObject(m, 1), WAIT_TIMEOUT) << "held by the other process";
        holder.endInput();
        EXPECT_EQ(holder.exitCode(), 0);
        EXPECT_EQ(WaitForSingleObject(m, 30000), WAIT_OBJECT_0) << "released by the other process";

        Probe tryer(name, "try");
        EXPECT_EQ(tryer.exitCode(), 1) << "now this process holds it: the other's 1 ms wait fails";
        EXPECT_TRUE(ReleaseMutex(m));
        Probe again(name, "try");
        EXPECT_EQ(again.exitCode(), 0);
        CloseHandle(m);
    }
    {
        Probe holder(name, "hold");
        ASSERT_EQ(holder.readLine(), "owned 1 existed 0");
        HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
        EXPECT_EQ(WaitForSingleObject(m, 1), WAIT_TIMEOUT);
        holder.kill();
        holder.exitCode();
        EXPECT_EQ(WaitForSingleObject(m, 30000), WAIT_OBJECT_0) << "a process that dies gives the mutex up";
        ReleaseMutex(m);
        CloseHandle(m);
    }
}

/// Names of the files in `folder`.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(SyncTest, NamedMutexFilesGoWithItsLastHandleOnTheMachine) {
    sdtest::Scratch dir;
    sdtest::EnvScope runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    const std::string name = "Global\\sd_files_go";
    {
        HANDLE first = CreateMutexA(nullptr, TRUE, name.c_str());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(filesIn(dir.path()).size(), 2u) << "the owner file and the presence file";
        HANDLE second = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(ReleaseMutex(first));
        CloseHandle(first);
        EXPECT_EQ(filesIn(dir.path()).size(), 2u) << "a handle of this process is still open";
        CloseHandle(second);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{}) << "the last handle took the files";
    }
    {
        // Another process that has it open keeps it, and it keeps working machine-wide.
        Probe holder(name, "hold");
        ASSERT_EQ(holder.readLine(), "owned 1 existed 0");
        HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
        ASSERT_NE(m, nullptr);
        CloseHandle(m);
        EXPECT_EQ(filesIn(dir.path()).size(), 2u) << "the other process still has it open";
        m = CreateMutexA(nullptr, FALSE, name.c_str());
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        EXPECT_EQ(WaitForSingleObject(m, 1), WAIT_TIMEOUT) << "still held by the other process";
        holder.endInput();
        EXPECT_EQ(holder.exitCode(), 0);
        EXPECT_EQ(filesIn(dir.path()).size(), 2u) << "this process still has it open";
        ASSERT_EQ(WaitForSingleObject(m, 30000), WAIT_OBJECT_0);
        Probe tryer(name, "try");
        EXPECT_EQ(tryer.exitCode(), 1) << "held here: the files the other process left are the same ones";
        ReleaseMutex(m);
        CloseHandle(m);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{});
    }
}

// A handle whose files were replaced under it (removed, or made anew, by whatever cleans the runtime
// folder) belongs to an older generation of the mutex. When it closes, the files the names now lead to
// are a newer generation's, which another process holds: they stay, and whoever opens the mutex next
// meets that process's mutex.
TEST(SyncTest, NamedMutexOfAnOlderGenerationLeavesTheNewerFilesAlone) {
    const struct {
        const char* why;
        bool keepOwnerFile;
    } cases[] = {
        {"both files removed: the next opener makes a new pair", false},
        {"the presence file replaced, the owner file left", true},
    };
    const std::string name = "Global\\sd_generations";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        sdtest::Scratch dir;
        sdtest::EnvScope runtime("XDG_RUNTIME_DIR", dir.path().c_str());
        HANDLE older = CreateMutexA(nullptr, FALSE, name.c_str());
        ASSERT_NE(older, nullptr);
        const std::vector<std::string> files = filesIn(dir.path());
        ASSERT_EQ(files.size(), 2u);
        for (const std::string& file : files) {
            const std::string path = dir.path() + "/" + file;
            const bool presence = file.size() > 5 && file.compare(file.size() - 5, 5, ".open") == 0;
            if (!presence && c.keepOwnerFile)
                continue;
            ASSERT_EQ(unlink(path.c_str()), 0);
            if (presence && c.keepOwnerFile) {
                const int made = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
                ASSERT_GE(made, 0);
                close(made);
            }
        }
        Probe newer(name, "hold");
        ASSERT_EQ(newer.readLine(), "owned 1 existed 0") << "the older generation is not the newer's";
        CloseHandle(older);
        EXPECT_EQ(filesIn(dir.path()).size(), 2u) << "the newer generation's files stay";
        HANDLE next = CreateMutexA(nullptr, FALSE, name.c_str());
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << "the other process has it open";
        EXPECT_EQ(WaitForSingleObject(next, 1), WAIT_TIMEOUT) << "and holds it";
        newer.endInput();
        EXPECT_EQ(newer.exitCode(), 0);
        EXPECT_EQ(WaitForSingleObject(next, 5000), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(next));
        CloseHandle(next);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{}) << "the last handle took the files";
    }
}

// A handle whose owner file was removed while it stayed open (and whose presence file still stands):
// another process that opens the mutex makes a new owner file and holds that. The handle meets that
// hold when it waits, and when it closes last, no owner file stays behind that nobody uses.
TEST(SyncTest, NamedMutexWhoseOwnerFileWasRemovedMeetsTheNewOneAndLeavesNone) {
    const struct {
        const char* why;
        bool waitWhileHeld;
    } cases[] = {
        {"closed without waiting: the other process's owner file goes with the last handle", false},
        {"waiting while the other process holds the new owner file: it is held", true},
    };
    const std::string name = "Global\\sd_owner_removed";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        sdtest::Scratch dir;
        sdtest::EnvScope runtime("XDG_RUNTIME_DIR", dir.path().c_str());
        HANDLE a = CreateMutexA(nullptr, FALSE, name.c_str());
        ASSERT_NE(a, nullptr);
        int removed = 0;
        for (const std::string& file : filesIn(dir.path())) {
            if (file.size() > 5 && file.compare(file.size() - 5, 5, ".lock") == 0)
                removed += unlink((dir.path() + "/" + file).c_str()) == 0 ? 1 : 0;
        }
        ASSERT_EQ(removed, 1);
        {
            Probe other(name, "hold");
            ASSERT_EQ(other.readLine(), "owned 1 existed 1") << "the presence file still says it is open";
            if (c.waitWhileHeld) {
                const DWORD r = WaitForSingleObject(a, 1);
                EXPECT_EQ(r, static_cast<DWORD>(WAIT_TIMEOUT))
                    << "two processes would hold the mutex at once";
                if (r == WAIT_OBJECT_0)
                    ReleaseMutex(a);
            }
            other.endInput();
            EXPECT_EQ(other.exitCode(), 0);
        }
        EXPECT_EQ(filesIn(dir.path()).size(), 2u) << "this process still has it open";
        if (c.waitWhileHeld) {
            ASSERT_EQ(WaitForSingleObject(a, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
            Probe tryer(name, "try");
            EXPECT_EQ(tryer.exitCode(), 1) << "held here, on the owner file that others meet";
            EXPECT_TRUE(ReleaseMutex(a));
        }
        CloseHandle(a);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{}) << "no owner file is left behind";
    }
}

// Processes that open, take and close one mutex over and over, so that its files are removed and
// made again all the time, never hold it at the same moment.
TEST(SyncTest, NamedMutexExcludesWhileItsFilesComeAndGo) {
    sdtest::Scratch dir;
    sdtest::EnvScope runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    const std::string marker = dir.file("held");
    std::vector<std::unique_ptr<Probe>> probes;
    for (int i = 0; i < 4; ++i)
        probes.push_back(
            std::make_unique<Probe>("sd_churn", "churn", std::vector<std::string>{"400", marker}));
    for (auto& probe : probes)
        EXPECT_EQ(probe->exitCode(), 0) << "2: two processes held the mutex at once";
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{});
}

} // namespace
