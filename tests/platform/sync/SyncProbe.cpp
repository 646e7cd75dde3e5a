// A second process for the machine-wide mutex tests.
//   sync_probe <name> hold   creates the mutex as its owner, prints "owned <0|1> existed <0|1>",
//                            keeps it until its standard input ends, then releases it.
//   sync_probe <name> try    waits 1 ms for the mutex; exits 0 when it got it, 1 on timeout.
//   sync_probe <name> churn <rounds> <marker>
//                            opens, takes, releases and closes the mutex <rounds> times; while it
//                            holds it, it creates <marker> (which must not exist) and removes it
//                            again. Exits 0, or 2 when another holder's marker was there.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/sync/sync.h"

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[2], "churn") == 0) {
        const int rounds = std::atoi(argv[3]);
        for (int i = 0; i < rounds; ++i) {
            HANDLE mutex = CreateMutexA(nullptr, FALSE, argv[1]);
            if (mutex == nullptr || WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0)
                return 3;
            const int marker = open(argv[4], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (marker < 0)
                return 2; // two holders at once
            close(marker);
            usleep(100);
            unlink(argv[4]);
            ReleaseMutex(mutex);
            CloseHandle(mutex);
        }
        return 0;
    }
    if (argc != 3)
        return 3;
    if (std::strcmp(argv[2], "hold") == 0) {
        HANDLE mutex = CreateMutexA(nullptr, TRUE, argv[1]);
        bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
        if (mutex == nullptr)
            return 3;
        bool owned = WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0; // recursive when already owned
        std::printf("owned %d existed %d\n", owned ? 1 : 0, existed ? 1 : 0);
        std::fflush(stdout);
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
        }
        if (owned) {
            ReleaseMutex(mutex);
            ReleaseMutex(mutex);
        }
        CloseHandle(mutex);
        return 0;
    }
    if (std::strcmp(argv[2], "try") == 0) {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, argv[1]);
        if (mutex == nullptr)
            return 3;
        DWORD r = WaitForSingleObject(mutex, 1);
        if (r == WAIT_OBJECT_0)
            ReleaseMutex(mutex);
        CloseHandle(mutex);
        return r == WAIT_OBJECT_0 ? 0 : r == WAIT_TIMEOUT ? 1 : 2;
    }
    return 3;
}
