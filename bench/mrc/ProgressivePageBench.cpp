// A progressive JPEG page through the library against libjpeg-turbo's decode of the same file. The page is
// A4 at 300 dpi in colour, a document page rendered by Ghostscript and made scan-like (slight skew, blur,
// tint, noise), coded by TurboJPEG at quality 75 as a progressive file (4:2:0, and 4:4:4 as jpegoptim
// --all-progressive leaves a camera's file) and as a baseline one (4:2:0), each with a JFIF density of 300
// dpi. Each file is converted by KQMRCPDFInit, KQMRCPDFFile and KQMRCPDFEnd in format 0 (a JPEG PDF) and
// format 1 (the MRC PDF), and decoded to RGB by tjDecompress2. Every benchmark runs once a round, the
// rounds taking ours and the peer's in turn, so that load from other processes touches both alike; the
// best round of each is kept and the ratios are printed at the end. A progressive page's entropy-coded data
// is decoded once per page: format 1 should cost no more over format 0 on the progressive page than on the
// baseline one. Not run by CI.
//
//   bench_mrc_progressive [Google Benchmark flags]   the table and the ratios
//   bench_mrc_progressive --write FOLDER             the three files, for other tools
//   bench_mrc_progressive --convert FORMAT FILE      one conversion of FILE (for /usr/bin/time -v: the peak
//                                                    memory of the conversion alone)
//   bench_mrc_progressive --turbo FILE               one decode of FILE by libjpeg-turbo

#include "bench/stages/PageSources.h"
#include "compactpdf/interface/KQMRCPDF.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct JpegFile {
    const char* name;
    bool progressive;
    int subsampling; // TJSAMP_*
    std::string path;
    std::vector<unsigned char> bytes;
};

std::vector<JpegFile> g_files = {
    {"progressive420", true, TJSAMP_420, {}, {}},
    {"progressive444", true, TJSAMP_444, {}, {}},
    {"baseline420", false, TJSAMP_420, {}, {}},
};
std::string g_folder;

/// The file's JFIF segment made to say 300 dots an inch (TurboJPEG writes an aspect ratio only).
void set_density(std::vector<unsigned char>& jpeg) {
    // SOI, then APP0: FF E0, length, "JFIF\0", version (2 bytes), units, Xdensity, Ydensity.
    if (jpeg.size() > 20 && jpeg[2] == 0xFF && jpeg[3] == 0xE0 && std::memcmp(&jpeg[6], "JFIF", 5) == 0) {
        jpeg[13] = 1;
        jpeg[14] = 300 >> 8;
        jpeg[15] = 300 & 0xFF;
        jpeg[16] = 300 >> 8;
        jpeg[17] = 300 & 0xFF;
    }
}

bool write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<unsigned char> read_bytes(const std::string& path) {
    std::vector<unsigned char> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return out;
    }
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        out.insert(out.end(), buffer, buffer + n);
    }
    std::fclose(f);
    return out;
}

/// Renders the page and writes the three files into folder; false on failure.
bool make_files(const std::string& folder) {
    const stagebench::Page clean = stagebench::render_document_page(true);
    if (clean.width == 0) {
        std::fprintf(stderr, "no document page could be rendered (ghostscript, /usr/share/doc)\n");
        return false;
    }
    const stagebench::Page page = stagebench::make_scan_like(clean, 0.4, 1.5);
    for (JpegFile& file : g_files) {
        // A handle for each file: one that coded a progressive file codes the next baseline one wrongly.
        tjhandle coder = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        const int flags = file.progressive ? TJFLAG_PROGRESSIVE : 0;
        if (tjCompress2(coder, page.bytes.data(), page.width, 0, page.height, TJPF_RGB, &out, &size,
                        file.subsampling, 75, flags) != 0) {
            std::fprintf(stderr, "tjCompress2: %s\n", tjGetErrorStr2(coder));
            tjDestroy(coder);
            return false;
        }
        tjDestroy(coder);
        file.bytes.assign(out, out + size);
        tjFree(out);
        set_density(file.bytes);
        file.path = folder + "/" + file.name + ".jpg";
        if (!write_bytes(file.path, file.bytes)) {
            return false;
        }
    }
    return true;
}

/// One job of one file: Init, File, End; the first answer that is not 0.
int convert(int format, const std::string& input, const std::string& output) {
    const KQCfgDirectory folder{2, SD_RESOURCE_DIR};
    int r = KQMRCPDFInit(output.c_str(), format, &folder, static_cast<void*>(nullptr));
    if (r == 0) {
        r = KQMRCPDFFile(input.c_str(), nullptr, static_cast<void*>(nullptr));
    }
    const int end = KQMRCPDFEnd();
    return r != 0 ? r : end;
}

/// libjpeg-turbo's decode of the file to RGB, as our format 0 delivers it to its writer.
bool turbo_decode(const std::vector<unsigned char>& jpeg, std::vector<unsigned char>& rgb, tjhandle decoder) {
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colourspace) !=
        0) {
        return false;
    }
    rgb.resize(static_cast<size_t>(width) * height * 3);
    return tjDecompress2(decoder, jpeg.data(), jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB, 0) == 0;
}

void BM_Library(benchmark::State& state, const JpegFile* file, int format) {
    const std::string output = g_folder + "/out" + std::to_string(format) + ".pdf";
    for (auto _ : state) {
        const int r = convert(format, file->path, output);
        if (r != 0) {
            state.SkipWithError(("conversion answered " + std::to_string(r)).c_str());
            break;
        }
    }
}

void BM_Turbo(benchmark::State& state, const JpegFile* file) {
    tjhandle decoder = tjInitDecompress();
    std::vector<unsigned char> rgb;
    for (auto _ : state) {
        // The file is read as the library reads it, from the disk's cache.
        const std::vector<unsigned char> jpeg = read_bytes(file->path);
        if (!turbo_decode(jpeg, rgb, decoder)) {
            state.SkipWithError("tjDecompress2 failed");
            break;
        }
        benchmark::DoNotOptimize(rgb.data());
    }
    tjDestroy(decoder);
}

/// Keeps the best real time of every benchmark besides printing as the console does.
class BestTimes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) {
                continue;
            }
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            const std::string name = run.run_name.function_name;
            const auto found = best.find(name);
            if (found == best.end() || seconds < found->second) {
                best[name] = seconds;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

int run_benchmarks(int argc, char** argv) {
    char pattern[] = "/tmp/bench_progressiveXXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        return 1;
    }
    g_folder = made;
    if (!make_files(g_folder)) {
        return 1;
    }
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        for (const JpegFile& file : g_files) {
            const std::string name = file.name;
            benchmark::RegisterBenchmark(("turbo/" + name).c_str(), BM_Turbo, &file)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
            for (int format : {0, 1}) {
                benchmark::RegisterBenchmark(("format" + std::to_string(format) + "/" + name).c_str(),
                                             BM_Library, &file, format)
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    BestTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto time = [&reporter](const std::string& name) {
        const auto found = reporter.best.find(name);
        return found == reporter.best.end() ? 0.0 : found->second;
    };
    std::printf("\nbest of %d rounds, ms (ours / libjpeg-turbo's decode of the same file):\n", kRounds);
    for (const JpegFile& file : g_files) {
        const std::string name = file.name;
        const double turbo = time("turbo/" + name), f0 = time("format0/" + name),
                     f1 = time("format1/" + name);
        std::printf(
            "  %-15s turbo %7.1f  format 0 %7.1f (%5.2f x)  format 1 %7.1f (%5.2f x)  format 1 - 0 %7.1f\n",
            file.name, turbo * 1e3, f0 * 1e3, turbo > 0 ? f0 / turbo : 0.0, f1 * 1e3,
            turbo > 0 ? f1 / turbo : 0.0, (f1 - f0) * 1e3);
    }
    const double added = time("format1/progressive420") - time("format0/progressive420");
    const double addedBaseline = time("format1/baseline420") - time("format0/baseline420");
    std::printf("format 1 adds %.1f ms to the progressive page, %.1f ms to the baseline one\n", added * 1e3,
                addedBaseline * 1e3);
    for (const JpegFile& file : g_files) {
        std::remove(file.path.c_str());
    }
    std::remove((g_folder + "/out0.pdf").c_str());
    std::remove((g_folder + "/out1.pdf").c_str());
    rmdir(g_folder.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        return make_files(argv[2]) ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--convert") == 0) {
        char pattern[] = "/tmp/bench_progressive_outXXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) {
            return 1;
        }
        close(fd);
        const int r = convert(std::atoi(argv[2]), argv[3], pattern);
        std::remove(pattern);
        if (r != 0) {
            std::fprintf(stderr, "conversion answered %d\n", r);
        }
        return r == 0 ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--turbo") == 0) {
        tjhandle decoder = tjInitDecompress();
        std::vector<unsigned char> rgb;
        const bool ok = turbo_decode(read_bytes(argv[2]), rgb, decoder);
        tjDestroy(decoder);
        return ok ? 0 : 1;
    }
    return run_benchmarks(argc, argv);
}
