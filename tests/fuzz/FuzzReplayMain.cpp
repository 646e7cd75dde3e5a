// Replays fuzz inputs without libFuzzer: every file named on the command line, and every file of
// every folder named there, goes once through the target's LLVMFuzzerTestOneInput. The ordinary
// test build runs each target this way over its seeds and past crashers, so a finding stays fixed.
// A folder without any file fails: a target must keep at least one seed. So does an input that costs
// more processor time than the budget (kInputBudget, or SD_FUZZ_REPLAY_SECONDS): the targets stop reading
// well inside it (RasterFuzzSupport.h), so an input past it spent its work in a single step, as a page
// that announces tens of millions of pixels a line and composes each of them did. The budget counts the
// processor time of the process, not the clock: a replay that waits for a busy machine's cores is not
// slower for it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <time.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

/// Processor seconds one input may take, sanitizers included.
constexpr double kInputBudget = 3.0;

/// Processor time of the process so far, in seconds.
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double inputBudget() {
    const char* text = std::getenv("SD_FUZZ_REPLAY_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : kInputBudget;
}

bool replayFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
    // An empty vector's data() may be null; the fuzzer never passes null.
    static const uint8_t kNothing = 0;
    const double start = processSeconds();
    LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
    const double seconds = processSeconds() - start;
    std::fprintf(stderr, "  %.2f s of processor time\n", seconds);
    if (seconds > inputBudget()) {
        std::fprintf(stderr, "%s took %.1f s of processor time, more than the %.1f s an input may take\n",
                     file.c_str(), seconds, inputBudget());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path path(argv[i]);
        std::error_code ec;
        if (!std::filesystem::is_directory(path, ec)) {
            ok = replayFile(path) && ok;
            continue;
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec)) {
            if (entry.is_regular_file())
                files.push_back(entry.path());
        }
        if (ec || files.empty()) {
            std::fprintf(stderr, "%s: no inputs to replay\n", path.c_str());
            ok = false;
            continue;
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            ok = replayFile(file) && ok;
    }
    return ok ? 0 : 1;
}
