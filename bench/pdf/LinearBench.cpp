// Linearised documents against plain ones: jobs of in-memory pages (850 x 1100 RGB at 100 dpi, a
// scan-like page: gradients, text-like strokes, noise) written through libcompactpdf.so in format 0, once
// with byte serving (linearised) and once without. Each job runs in a child process of its own; the
// figure is the child's CPU time (user + system: loading the library, the pages, the end, the second
// pass of the linearised document included) and its wall time. The ratio linear / plain should stay
// near the same for every page count (the second pass grows linearly); target <= 3 at 800 pages.
//
//   bench_linear [pages ...]            (default 50 200 800)
//   bench_linear --one PAGES linear|plain OUT.pdf   (one job in this process, for outside timing)
//
//   BENCH_LINEAR_LIB: another libcompactpdf.so (an older build, to compare); BENCH_LINEAR_KEEP: a folder
//   where the documents are kept (to compare their bytes between builds).

#include "compactpdf/interface/KQMRCPDF.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 850;
constexpr int kHeight = 1100;

std::vector<uint8_t> scan_like_page() {
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    uint32_t seed = 2024u;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) % 9) - 4;
            const bool ink = y > 80 && y < 1020 && x > 60 && x < 790 && (y % 24) < 7 && ((x / 6) % 8) != 7;
            const double shade = 225 + 20 * std::sin(x * 0.013) * std::cos(y * 0.009);
            uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
            const int base = ink ? 40 : static_cast<int>(shade);
            for (int c = 0; c < 3; ++c) {
                const int v = base - (ink ? 0 : 6 * c) + noise;
                p[c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return rgb;
}

std::string library_path() {
    const char* path = std::getenv("BENCH_LINEAR_LIB");
    return path != nullptr && *path != 0 ? path : SD_LIB_DIR "/libcompactpdf.so";
}

// One job of pages pages into out; the exit status of the job (0 when every call gave 0).
int run_job(int pages, bool linear, const std::string& out) {
    void* library = dlopen(library_path().c_str(), RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto init = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(library, "KQMRCPDFInit"));
    auto put = reinterpret_cast<int (*)(const unsigned char*, const KQPageDesc*, KQProgressCallback, ...)>(
        dlsym(library, "KQMRCPDFPage"));
    auto end = reinterpret_cast<int (*)()>(dlsym(library, "KQMRCPDFEnd"));
    if (init == nullptr || put == nullptr || end == nullptr) {
        return 2;
    }
    const std::vector<uint8_t> page = scan_like_page();
    KQCfgDirectory cfg{2, SD_RESOURCE_DIR};
    KQPDFJpegParam jpeg{4, -1, 75, linear ? 1 : 0};
    if (init(out.c_str(), 0, &cfg, &jpeg, nullptr) != 0) {
        return 3;
    }
    KQPageDesc desc{1, 0, kWidth, kHeight, 3, 8, 100, 1};
    for (int p = 0; p < pages; ++p) {
        if (put(page.data(), &desc, nullptr, nullptr) != 0) {
            end();
            return 4;
        }
    }
    return end() == 0 ? 0 : 5;
}

struct Figure {
    double cpu_s = -1;
    double wall_s = -1;
    int status = -1;
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

Figure measure(int pages, bool linear, const std::string& out) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        _exit(run_job(pages, linear, out));
    }
    Figure f;
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        return f;
    }
    f.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpu_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0) {
        return run_job(std::atoi(argv[2]), std::strcmp(argv[3], "linear") == 0, argv[4]);
    }
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {50, 200, 800};
    }
    const char* keep = std::getenv("BENCH_LINEAR_KEEP");
    const std::string folder = keep != nullptr && *keep != 0 ? keep : "/tmp";
    std::printf("pages %dx%d RGB at 100 dpi, format 0; CPU seconds of the whole job (wall in brackets)\n",
                kWidth, kHeight);
    std::printf("%6s %18s %18s %8s %10s\n", "pages", "linear", "plain", "ratio", "lin/page");
    for (int n : counts) {
        const std::string stem =
            folder + "/bench_linear_" + std::to_string(getpid()) + "_" + std::to_string(n);
        const Figure lin = measure(n, true, stem + "_linear.pdf");
        const Figure plain = measure(n, false, stem + "_plain.pdf");
        if (lin.status != 0 || plain.status != 0) {
            std::printf("%6d job failed: linear %d, plain %d\n", n, lin.status, plain.status);
        }
        std::printf("%6d %8.2f (%6.2f) %8.2f (%6.2f) %8.2f %8.1f ms\n", n, lin.cpu_s, lin.wall_s, plain.cpu_s,
                    plain.wall_s, lin.cpu_s / plain.cpu_s, 1e3 * lin.cpu_s / n);
        std::fflush(stdout);
        if (keep == nullptr || *keep == 0) {
            std::remove((stem + "_linear.pdf").c_str());
            std::remove((stem + "_plain.pdf").c_str());
        }
    }
    return 0;
}
