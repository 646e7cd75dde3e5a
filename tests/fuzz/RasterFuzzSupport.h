#pragma once
// What the raster fuzz targets share: reading a reader node to its end, under the environment's own
// observer (which throws RstStatus for every failure), so that a leak or a crash on a path that a report
// leaves shows up. The targets hold their reader in an RstRootPtr.
//
// The reading also holds the reader to the two promises every pull node makes (RstRead.h): a read answers
// at most line_bytes() bytes (the buffer is exactly that long, so a longer write is a heap overflow the
// sanitizer sees), and a raw stream whose header announces a height delivers no more lines than that. A
// broken promise aborts, which the fuzzer records as a crash and the corpus replay as a failure.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <time.h>

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace sdfuzz {

/// Processor time one input may spend being read. A valid stream may hold far more lines than a fuzz run
/// should wait for (a JBIG stripe of millions of white lines is a marker of two bytes), so the reading
/// stops here, well inside the fuzzer's own -timeout: a reader that is merely slow is not a finding, one
/// that hangs inside a single read still is.
inline constexpr std::chrono::milliseconds kDrainBudget{1000};
/// Processor time a single read may take. Inputs are at most tens of kilobytes: one line that costs this
/// much was made from far more than its data (a page announcing tens of millions of pixels a line,
/// composed pixel by pixel, took seconds a line). The corpus replay and the fuzzer both stop on it.
/// Both budgets count the reading thread's processor time, not the clock, so that a busy machine does
/// not make a reader look slow.
inline constexpr std::chrono::milliseconds kReadBudget{2000};

/// Processor time of the calling thread so far.
inline std::chrono::nanoseconds threadTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

[[noreturn]] inline void contractBroken(const char* what, long long a, long long b) {
    std::fprintf(stderr, "reader contract broken: %s (%lld against %lld)\n", what, a, b);
    std::abort();
}

/// Reads lines until the reader answers 0 or the time budget is spent, checking each answer against the
/// reader's promises.
inline void drain(RstRead* reader, std::chrono::milliseconds budget = kDrainBudget) {
    if (reader == nullptr)
        return;
    const int lineBytes = reader->line_bytes();
    if (lineBytes <= 0)
        return;
    RstHeader header(reader);
    // Coded streams deliver pieces of code, not lines: only raw lines are counted against the height.
    const long long announcedLines =
        header.coding == RstHeader::CODING_RAW && header.height > 0 ? header.height : -1;
    // Exactly line_bytes() long, on the heap: a reader that writes past it is caught by the sanitizer.
    std::unique_ptr<uint8_t[]> line(new uint8_t[static_cast<size_t>(lineBytes)]);
    const auto deadline = threadTime() + budget;
    for (long long lines = 0;; ++lines) {
        if (threadTime() > deadline)
            return;
        const auto before = threadTime();
        const int n = reader->read(line.get());
        const auto spent = threadTime() - before;
        if (spent > kReadBudget)
            contractBroken("a single read took longer than a read may (milliseconds)",
                           std::chrono::duration_cast<std::chrono::milliseconds>(spent).count(),
                           kReadBudget.count());
        if (n <= 0)
            return;
        if (n > lineBytes)
            contractBroken("a read answered more bytes than line_bytes()", n, lineBytes);
        if (announcedLines >= 0 && lines + 1 > announcedLines)
            contractBroken("more lines than the header announces", lines + 1, announcedLines);
    }
}

} // namespace sdfuzz
