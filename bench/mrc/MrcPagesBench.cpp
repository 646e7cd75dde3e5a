// Pages through the MRC road in one job: several synthetic scan-like pages (text strokes in dark and
// colour on tinted, noisy paper, a photo-like gradient block) converted with KQMRCPDFInit, KQMRCPDFPage
// and KQMRCPDFEnd in this process, or written into one uncompressed multipage TIFF and converted with
// one KQMRCPDFFile call ("file"). Prints per page the milliseconds, the minor page faults and the
// resident memory the call added at its peak (for a file: the whole call), so that buffer reuse from page
// to page shows. Not run by CI.
//   bench_mrc_pages [pages] [output.pdf] [folder of the parameter files, resources/compactpdf] [file]

#include "compactpdf/interface/KQMRCPDF.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Page {
    int width;
    int height;
    std::vector<unsigned char> rgb;
};

Page make_page(int width, int height, uint32_t seed) {
    Page p{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (size_t i = 0; i < p.rgb.size(); i += 3) {
        const int n = static_cast<int>(next() % 7) - 3;
        p.rgb[i] = static_cast<unsigned char>(247 + n);
        p.rgb[i + 1] = static_cast<unsigned char>(243 + n);
        p.rgb[i + 2] = static_cast<unsigned char>(232 + n);
    }
    const unsigned char inks[4][3] = {{20, 20, 24}, {200, 20, 20}, {20, 40, 190}, {165, 165, 165}};
    // Lines of "glyphs": strokes 3 pixels wide forming boxes and bars 20 to 30 pixels high.
    for (int top = 150; top + 40 < height * 3 / 5; top += 50) {
        const unsigned char* ink = inks[(top / 50) % 4];
        for (int left = 200; left + 30 < width - 200; left += 26 + static_cast<int>(next() % 8)) {
            const int gw = 14 + static_cast<int>(next() % 8), gh = 20 + static_cast<int>(next() % 10);
            const int shape = static_cast<int>(next() % 3);
            for (int y = top; y < top + gh; ++y)
                for (int x = left; x < left + gw; ++x) {
                    const bool edge = x < left + 3 || (shape != 1 && x >= left + gw - 3) || y < top + 3 ||
                                      (shape == 2 && y >= top + gh - 3);
                    if (!edge)
                        continue;
                    unsigned char* px = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
                    for (int k = 0; k < 3; ++k)
                        px[k] = ink[k];
                }
        }
    }
    // A smooth photo-like block in the lower part.
    for (int y = height * 2 / 3; y < height * 9 / 10; ++y)
        for (int x = width / 8; x < width * 7 / 8; ++x) {
            unsigned char* px = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
            px[0] = static_cast<unsigned char>((x * 255 / width + y / 7) & 255);
            px[1] = static_cast<unsigned char>((y * 255 / height) & 255);
            px[2] = static_cast<unsigned char>(((x + y) / 9 + static_cast<int>(next() % 5)) & 255);
        }
    return p;
}

// An uncompressed RGB multipage TIFF (baseline, one strip a page, 300 dpi).
bool write_tiff(const std::string& path, const std::vector<const Page*>& pages) {
    std::string out("II*\0\0\0\0\0", 8);
    auto put16 = [&out](size_t at, uint32_t v) {
        out[at] = static_cast<char>(v & 255);
        out[at + 1] = static_cast<char>(v >> 8);
    };
    auto put32 = [&out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<char>((v >> (8 * i)) & 255);
    };
    size_t link = 4; // where the offset of the next directory goes
    for (const Page* p : pages) {
        const size_t data = out.size();
        out.append(reinterpret_cast<const char*>(p->rgb.data()), p->rgb.size());
        const size_t extra = out.size(); // bits per sample, then the resolution
        out.append(6 + 8, '\0');
        for (int i = 0; i < 3; ++i)
            put16(extra + 2 * i, 8);
        put32(extra + 6, 300);
        put32(extra + 10, 1);
        if (out.size() % 2 != 0)
            out.push_back('\0');
        const size_t ifd = out.size();
        put32(link, static_cast<uint32_t>(ifd));
        const uint32_t tags[][3] = {{256, 4, static_cast<uint32_t>(p->width)},
                                    {257, 4, static_cast<uint32_t>(p->height)},
                                    {258, 3, static_cast<uint32_t>(extra)},
                                    {259, 3, 1},
                                    {262, 3, 2},
                                    {273, 4, static_cast<uint32_t>(data)},
                                    {277, 3, 3},
                                    {278, 4, static_cast<uint32_t>(p->height)},
                                    {279, 4, static_cast<uint32_t>(p->rgb.size())},
                                    {282, 5, static_cast<uint32_t>(extra + 6)},
                                    {283, 5, static_cast<uint32_t>(extra + 6)},
                                    {284, 3, 1},
                                    {296, 3, 2}};
        const size_t count = sizeof tags / sizeof tags[0];
        out.append(2 + count * 12 + 4, '\0');
        put16(ifd, static_cast<uint32_t>(count));
        for (size_t i = 0; i < count; ++i) {
            const size_t at = ifd + 2 + i * 12;
            put16(at, tags[i][0]);
            put16(at + 2, tags[i][1]);
            put32(at + 4, tags[i][0] == 258 ? 3 : 1);
            if (tags[i][1] == 3 && tags[i][0] != 258)
                put16(at + 8, tags[i][2]);
            else
                put32(at + 8, tags[i][2]);
        }
        link = ifd + 2 + count * 12;
    }
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

long minor_faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

double cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// A "Vm...:" line of /proc/self/status in kB.
long status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::string(key).size());
    return 0;
}

// Resets the high-water mark of the resident memory (Linux: 5 into clear_refs) and answers the
// resident memory now: peak_kb() is then what the process added since.
long start_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return status_kb("VmRSS:");
}

long g_base_kb = 0;

long peak_kb() {
    return status_kb("VmHWM:") - g_base_kb;
}

} // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 4;
    const std::string pdf = argc > 2 ? argv[2] : "bench_mrc_pages.pdf";
    std::vector<Page> sources;
    sources.push_back(make_page(2480, 3508, 1));
    sources.push_back(make_page(2400, 3300, 2)); // another size: buffers change shape
    const std::string folder = argc > 3 ? argv[3] : "resources/compactpdf";
    KQCfgDirectory cfg{2, folder.c_str()};
    KQPDFHeader header{1, "", "", "", "", -1, 0};
    KQPDFJpegParam jpeg{4, 4, 75, 0};
    if (KQMRCPDFInit(pdf.c_str(), 1, &header, &cfg, &jpeg, nullptr) != 0) {
        std::fprintf(stderr, "KQMRCPDFInit failed\n");
        return 1;
    }
    const bool file = argc > 4 && std::string(argv[4]) == "file";
    std::printf("%4s %6s %9s %9s %12s %12s\n", "page", "size", "ms", "cpu ms", "page faults", "peak MB");
    if (file) {
        std::vector<const Page*> list;
        for (int i = 0; i < pages; ++i)
            list.push_back(&sources[static_cast<size_t>(i) % sources.size()]);
        const std::string tiff = pdf + ".tif";
        if (!write_tiff(tiff, list)) {
            std::fprintf(stderr, "cannot write %s\n", tiff.c_str());
            return 1;
        }
        sources.clear(); // the call reads the file: the pages need not stay in memory
        sources.shrink_to_fit();
        g_base_kb = start_peak();
        const long faults = minor_faults();
        const double cpu = cpu_ms();
        const auto start = std::chrono::steady_clock::now();
        const int result = KQMRCPDFFile(tiff.c_str(), nullptr, nullptr);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        KQMRCPDFEnd();
        std::remove(tiff.c_str());
        if (result != 0) {
            std::fprintf(stderr, "KQMRCPDFFile failed: %d\n", result);
            return 1;
        }
        std::printf("%4s %6s %9.1f %9.1f %12ld %12.1f\n", "all", "", ms, cpu_ms() - cpu,
                    minor_faults() - faults, peak_kb() / 1024.0);
        std::printf("mean %.1f ms a page\n", ms / pages);
        return 0;
    }
    double total = 0, totalCpu = 0;
    for (int i = 0; i < pages; ++i) {
        const Page& p = sources[static_cast<size_t>(i) % sources.size()];
        KQPageDesc desc{1, 0, p.width, p.height, 3, 8, 300, 1};
        g_base_kb = start_peak();
        const long faults = minor_faults();
        const double cpu = cpu_ms();
        const auto start = std::chrono::steady_clock::now();
        const int result = KQMRCPDFPage(p.rgb.data(), &desc, nullptr, nullptr);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total += ms;
        if (result != 0) {
            std::fprintf(stderr, "KQMRCPDFPage failed: %d\n", result);
            return 1;
        }
        const double cpuUsed = cpu_ms() - cpu;
        totalCpu += cpuUsed;
        std::printf("%4d %6d %9.1f %9.1f %12ld %12.1f\n", i + 1, p.width, ms, cpuUsed,
                    minor_faults() - faults, peak_kb() / 1024.0);
    }
    KQMRCPDFEnd();
    std::printf("mean %.1f ms, %.1f cpu ms a page\n", total / pages, totalCpu / pages);
    return 0;
}
