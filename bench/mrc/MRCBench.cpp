// The MRC PDF road on scan-like pages: a text page, a mixed page and a photo page rendered at 300 dpi
// from Debian's own documentation (the zlib paper on CRC computation) or drawn here, made scan-like
// (slight skew, blur, paper tint, noise), converted through libcompactpdf.so (KQMRCPDFPage) into an MRC
// PDF and into a quality-75 JPEG PDF. For each page it prints: the MRC PDF's bytes as a percentage of the
// JPEG PDF's, the PSNR at 100 dpi of both against the noise-free page (ghostscript renders at 300 dpi and
// 3 x 3 blocks are averaged on both sides), the PSNR of the coloured and light-grey text bands, the time
// of the conversion call (CPU time of the calling thread, and wall time), the time of the same call with
// the page's thumbnail, the peak memory of the converting process and the JPEG PDF conversion's own
// time. Then the mixed page rendered at 200, 300 and 600 dpi (time and memory should grow with the
// pixels, no faster), and the time the library takes to load.
//
//   bench_mrc [document.pdf [page]]    (BENCH_MRC_CFG_DIR: another folder of parameter files;
//                                       BENCH_MRC_LIB: another libcompactpdf.so, e.g. an older build;
//                                       BENCH_MRC_REPS: conversions per figure, the least time kept;
//                                       BENCH_MRC_WARM: the page read once before each timed call)
//
// With BENCH_MRC_LIB, every MRC conversion runs with that library and with this build's one in turn
// (BENCH_MRC_REPS times each, 3 by default), so that both see the same load; the "base" columns are the
// other library's times, and a line says where its PDF differs from ours (time stamps aside). A library
// reads the ini file beside it (its own name with ".ini", without "lib"), which chooses the parameter file
// by resolution: copy this build's lib/compactpdf.ini there, or the two choose differently.
//
// Targets (ours): text <= 6 %, mixed <= 8 %, photo <= 20 % of the JPEG PDF; PSNR >= 35 dB; text bands
// legible; <= 150 ms a page on one thread; <= 80 MB.

#include "compactpdf/interface/KQMRCPDF.h"

#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    uint8_t* at(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

struct Band {
    const char* name;
    int top;
    int bottom;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The folder of this run's files (several runs may go on at once on one machine).
std::string& work_dir() {
    static std::string dir;
    return dir;
}

std::string work_file(const std::string& name) {
    return work_dir() + "/" + name;
}

int run(const std::string& command) {
    return std::system(command.c_str());
}

Image parse_ppm(const std::string& bytes) {
    Image image;
    std::vector<std::string> fields;
    size_t at = 0;
    while (fields.size() < 4 && at < bytes.size()) {
        if (bytes[at] == '#') {
            at = bytes.find('\n', at);
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
            continue;
        }
        const size_t end = bytes.find_first_of(" \t\r\n", at);
        fields.push_back(bytes.substr(at, end - at));
        at = end;
    }
    if (fields.size() < 4 || fields[0] != "P6")
        return image;
    image.width = std::stoi(fields[1]);
    image.height = std::stoi(fields[2]);
    image.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1), bytes.end());
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    return image;
}

Image render(const std::string& pdf, int page, int dpi) {
    const std::string ppm = work_file("render.ppm");
    const std::string p = std::to_string(page);
    run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r" + std::to_string(dpi) + " -dFirstPage=" + p +
        " -dLastPage=" + p + " -o " + ppm + " '" + pdf + "' >/dev/null 2>&1");
    return parse_ppm(read_file(ppm));
}

// A photograph-like picture: smooth shading, hard-edged shapes and fine texture.
void draw_photo(Image& image, int left, int top, int right, int bottom) {
    uint32_t seed = 12345;
    auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 24) - 128;
    };
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const double u = (x - left) / 300.0, v = (y - top) / 300.0;
            double r = 120 + 70 * std::sin(u * 2.1 + v * 0.7) + 25 * std::sin(u * 9.0) * std::cos(v * 7.0);
            double g = 130 + 60 * std::sin(u * 1.3 - v * 1.9 + 1.0) + 20 * std::cos(u * 11.0 + v * 5.0);
            double b = 110 + 80 * std::cos(u * 0.9 + v * 2.4) + 15 * std::sin(v * 13.0);
            const double cx = (x - (left + right) / 2.0), cy = (y - (top + bottom) / 2.0);
            if (cx * cx + cy * cy < 200.0 * 200.0) { // a sharp-edged disc
                r = 0.6 * r + 90;
                g *= 0.5;
                b *= 0.4;
            }
            const int t = random() / 8; // grain
            uint8_t* p = image.at(x, y);
            p[0] = static_cast<uint8_t>(std::clamp(r + t, 0.0, 255.0));
            p[1] = static_cast<uint8_t>(std::clamp(g + t, 0.0, 255.0));
            p[2] = static_cast<uint8_t>(std::clamp(b + t, 0.0, 255.0));
        }
    }
}

// Text in a band recoloured: ink of the clean page becomes the given colour.
void recolour(Image& image, const Band& band, int r, int g, int b) {
    for (int y = band.top; y < band.bottom; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint8_t* p = image.at(x, y);
            const int ink = 255 - p[1];
            p[0] = static_cast<uint8_t>(255 - (255 - r) * ink / 255);
            p[1] = static_cast<uint8_t>(255 - (255 - g) * ink / 255);
            p[2] = static_cast<uint8_t>(255 - (255 - b) * ink / 255);
        }
    }
}

// The paper: a slight rotation (bilinear), a blur, a tint. The noise-free result is the reference.
Image paper(const Image& clean, double degrees) {
    Image out = clean;
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const double cx = clean.width / 2.0, cy = clean.height / 2.0;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const double sx = c * (x - cx) + s * (y - cy) + cx, sy = -s * (x - cx) + c * (y - cy) + cy;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            for (int k = 0; k < 3; ++k) {
                auto px = [&](int xx, int yy) -> double {
                    if (xx < 0 || yy < 0 || xx >= clean.width || yy >= clean.height)
                        return 255.0;
                    return clean.at(xx, yy)[k];
                };
                const double v = (1 - fy) * ((1 - fx) * px(x0, y0) + fx * px(x0 + 1, y0)) +
                                 fy * ((1 - fx) * px(x0, y0 + 1) + fx * px(x0 + 1, y0 + 1));
                out.at(x, y)[k] = static_cast<uint8_t>(v + 0.5);
            }
        }
    }
    Image blurred = out;
    for (int y = 1; y + 1 < out.height; ++y) {
        for (int x = 1; x + 1 < out.width; ++x) {
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += out.at(x + dx, y + dy)[k] * (dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1);
                blurred.at(x, y)[k] = static_cast<uint8_t>((sum + 8) / 16);
            }
        }
    }
    const int tint[3] = {250, 246, 236};
    for (size_t i = 0; i < blurred.rgb.size(); ++i) {
        blurred.rgb[i] = static_cast<uint8_t>(blurred.rgb[i] * tint[i % 3] / 255);
    }
    return blurred;
}

Image with_noise(const Image& page, double sigma) {
    Image out = page;
    uint64_t seed = 99;
    auto uniform = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return ((seed >> 11) + 0.5) / 9007199254740992.0;
    };
    for (uint8_t& v : out.rgb) {
        const double n = std::sqrt(-2.0 * std::log(uniform())) * std::cos(2 * M_PI * uniform()) * sigma;
        v = static_cast<uint8_t>(std::clamp(v + n + 0.5, 0.0, 255.0));
    }
    return out;
}

Image box3(const Image& image) {
    Image out;
    out.width = image.width / 3;
    out.height = image.height / 3;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx)
                        sum += image.at(x * 3 + dx, y * 3 + dy)[k];
                out.at(x, y)[k] = static_cast<uint8_t>((sum + 4) / 9);
            }
    return out;
}

// PSNR over rows [top, bottom) of two images of one size (100 dpi rows).
double psnr(const Image& a, const Image& b, int top = 0, int bottom = -1) {
    if (a.width != b.width || a.height != b.height)
        return 0.0;
    if (bottom < 0)
        bottom = a.height;
    double sum = 0.0;
    size_t n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int k = 0; k < 3; ++k) {
                const double d = static_cast<double>(a.at(x, y)[k]) - b.at(x, y)[k];
                sum += d * d;
                ++n;
            }
    return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

// A "Vm...:" line of /proc/self/status in kB.
long status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    }
    return 0;
}

struct Conversion {
    long bytes = 0;
    double ms = 0.0;      // CPU time of the converting thread
    double wall_ms = 0.0; // wall time of the call
    long peak_kb = 0;
    double load_ms = 0.0; // CPU time of dlopen (the library's set-up included)
    double load_wall_ms = 0.0;
};

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double wall_ms_now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string library_path() {
    return SD_LIB_DIR "/libcompactpdf.so";
}

// The library to compare with (BENCH_MRC_LIB), or empty.
std::string base_library_path() {
    const char* path = std::getenv("BENCH_MRC_LIB");
    return path != nullptr ? path : "";
}

int repetitions() {
    const char* reps = std::getenv("BENCH_MRC_REPS");
    const int n = reps != nullptr ? std::atoi(reps) : 0;
    if (n > 0)
        return n;
    return base_library_path().empty() ? 1 : 3;
}

// Converts the page in a child process (so that its peak memory is its own) into pdf in format 1 (MRC)
// or 0 (JPEG quality 75), with or without the page's thumbnail, with the given library.
Conversion convert_once(const std::string& libraryPath, const Image& page, int dpi, int format,
                        const std::string& pdf, bool thumbnail) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const double loadCpu = thread_cpu_ms();
        const double loadWall = wall_ms_now();
        void* library = dlopen(libraryPath.c_str(), RTLD_NOW);
        if (library == nullptr)
            _exit(2);
        const double loadTimes[2] = {thread_cpu_ms() - loadCpu, wall_ms_now() - loadWall};
        auto init = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(library, "KQMRCPDFInit"));
        auto put =
            reinterpret_cast<int (*)(const unsigned char*, const KQPageDesc*, KQProgressCallback, ...)>(
                dlsym(library, "KQMRCPDFPage"));
        auto end = reinterpret_cast<int (*)()>(dlsym(library, "KQMRCPDFEnd"));
        // BENCH_MRC_CFG_DIR points to another folder of parameter files (for tuning them).
        const char* folder = std::getenv("BENCH_MRC_CFG_DIR");
        KQCfgDirectory cfg{2, folder != nullptr ? folder : SD_RESOURCE_DIR};
        // Without a thumbnail the page alone is compared.
        KQPDFHeader header{1, "", "", "", "", -1, thumbnail ? 1 : 0};
        KQPDFJpegParam jpeg{4, 4, 75, 0};
        if (init(pdf.c_str(), format, &header, &cfg, &jpeg, nullptr) != 0)
            _exit(3);
        KQPageDesc desc{1, 0, page.width, page.height, 3, 8, dpi, 1};
        // BENCH_MRC_WARM: the page is read once before the clock starts, as a caller's own page that it
        // has just written would be (the child's first touch of the inherited page is not the call's).
        if (std::getenv("BENCH_MRC_WARM") != nullptr) {
            volatile unsigned sink = 0;
            for (size_t at = 0; at < page.rgb.size(); at += 64)
                sink = sink + page.rgb[at];
        }
        // The child shares the parent's pages: its own peak is measured from here, with the high-water
        // mark reset (Linux: writing 5 to clear_refs).
        // Free heap pages inherited from the parent would be reused without adding to the resident set:
        // they are given back first.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = status_kb("VmRSS:");
        const double startCpu = thread_cpu_ms();
        const double startWall = wall_ms_now();
        const int result = put(page.rgb.data(), &desc, nullptr, nullptr);
        const double cpu = thread_cpu_ms() - startCpu;
        const double wall = wall_ms_now() - startWall;
        end();
        const double peakKb = static_cast<double>(status_kb("VmHWM:") - before);
        const double values[] = {cpu, wall, peakKb, loadTimes[0], loadTimes[1]};
        if (write(fds[1], values, sizeof values) != sizeof values)
            _exit(4);
        _exit(result == 0 ? 0 : 5);
    }
    close(fds[1]);
    Conversion c;
    double values[5] = {-1, -1, -1, -1, -1};
    if (read(fds[0], values, sizeof values) != sizeof values)
        std::fill(std::begin(values), std::end(values), -1.0);
    close(fds[0]);
    c.ms = values[0];
    c.wall_ms = values[1];
    const double peakKb = values[2];
    c.load_ms = values[3];
    c.load_wall_ms = values[4];
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "conversion into %s failed (status %d)\n", pdf.c_str(), status);
    }
    c.peak_kb = static_cast<long>(peakKb);
    c.bytes = static_cast<long>(read_file(pdf).size());
    return c;
}

// Empty when both files hold the same bytes, else where and how they first differ.
// The time stamps of the PDFs ("(D:" and 14 digits) are left out.
std::string difference(const std::string& pathA, const std::string& pathB) {
    auto undated = [](std::string s) {
        for (size_t at = s.find("(D:"); at != std::string::npos; at = s.find("(D:", at + 3))
            for (size_t i = at + 3;
                 i < s.size() && i < at + 17 && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
                s[i] = '0';
        return s;
    };
    const std::string a = undated(read_file(pathA)), b = undated(read_file(pathB));
    if (a == b)
        return "";
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    auto excerpt = [at](const std::string& s) {
        std::string e = s.substr(at > 16 ? at - 16 : 0, 40);
        for (char& ch : e)
            if (!std::isprint(static_cast<unsigned char>(ch)))
                ch = '.';
        return e;
    };
    return "byte " + std::to_string(at) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size()) +
           ": \"" + excerpt(a) + "\" against \"" + excerpt(b) + "\"";
}

// CPU time a fresh child takes to read every byte of the caller's page once (the least of three). The
// child shares the parent's pages; on a virtual machine its first touch of each page can cost more than
// the reading, and every conversion above pays it in its own child.
double first_read_ms(const Image& page) {
    double best = -1.0;
    for (int i = 0; i < 3; ++i) {
        int fds[2];
        if (pipe(fds) != 0)
            return -1.0;
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            const double start = thread_cpu_ms();
            unsigned sum = 0;
            for (size_t at = 0; at < page.rgb.size(); at += 64)
                sum += page.rgb[at];
            const double values[2] = {thread_cpu_ms() - start, static_cast<double>(sum & 1)};
            _exit(write(fds[1], values, sizeof values) == sizeof values ? 0 : 4);
        }
        close(fds[1]);
        double values[2] = {-1.0, 0.0};
        if (read(fds[0], values, sizeof values) != sizeof values)
            values[0] = -1.0;
        close(fds[0]);
        waitpid(child, nullptr, 0);
        if (values[0] >= 0 && (best < 0 || values[0] < best))
            best = values[0];
    }
    return best;
}

struct Compared {
    Conversion ours;
    Conversion base; // ms < 0: no base library
};

// The conversion repeated, the least CPU time kept; with a base library, its MRC runs alternate with ours.
Compared convert(const Image& page, int dpi, int format, const std::string& pdf, bool thumbnail = false) {
    Compared c;
    c.base.ms = -1.0;
    const std::string base = base_library_path();
    auto keep = [](Conversion& best, const Conversion& next, bool first) {
        if (first || (next.ms >= 0 && next.ms < best.ms)) {
            const long peak = first ? next.peak_kb : std::max(best.peak_kb, next.peak_kb);
            best = next;
            best.peak_kb = peak;
        } else {
            best.peak_kb = std::max(best.peak_kb, next.peak_kb);
        }
    };
    const int reps = repetitions();
    for (int i = 0; i < reps; ++i) {
        if (!base.empty() && format == 1)
            keep(c.base, convert_once(base, page, dpi, format, pdf + ".base.pdf", thumbnail), i == 0);
        keep(c.ours, convert_once(library_path(), page, dpi, format, pdf, thumbnail), i == 0);
    }
    return c;
}

} // namespace

int main(int argc, char** argv) {
    char folder[] = "/tmp/bench_mrc.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    work_dir() = folder;
    struct RemoveFolder {
        ~RemoveFolder() { std::system(("rm -rf '" + work_dir() + "'").c_str()); }
    } removeFolder;
    std::string document = argc > 1 ? argv[1] : "";
    const int docPage = argc > 2 ? std::atoi(argv[2]) : 1;
    if (document.empty()) {
        document = work_file("doc.pdf");
        if (run("gzip -dc /usr/share/doc/zlib1g-dev/crc-doc.1.0.pdf.gz > " + document) != 0) {
            std::fprintf(stderr, "no document: give one as the first argument\n");
            return 1;
        }
    }
    const Image clean = render(document, docPage, 300);
    if (clean.width == 0) {
        std::fprintf(stderr, "cannot render %s\n", document.c_str());
        return 1;
    }
    const int h = clean.height;
    // Bands of the text page: red text, blue text, light-grey text (as light as a pencil note).
    const Band red{"red", h * 30 / 100, h * 40 / 100};
    const Band blue{"blue", h * 40 / 100, h * 50 / 100};
    const Band light{"light grey", h * 50 / 100, h * 60 / 100};

    struct PageCase {
        const char* name;
        Image clean;
        std::vector<Band> bands;
    };
    std::vector<PageCase> cases;
    {
        Image text = clean;
        recolour(text, red, 200, 20, 20);
        recolour(text, blue, 20, 40, 190);
        recolour(text, light, 165, 165, 165);
        cases.push_back({"text", text, {red, blue, light}});
        Image mixed = text;
        draw_photo(mixed, mixed.width / 8, h * 62 / 100, mixed.width * 7 / 8, h * 92 / 100);
        cases.push_back({"mixed", mixed, {red, blue, light}});
        Image photo = clean;
        draw_photo(photo, 0, 0, photo.width, photo.height);
        cases.push_back({"photo", photo, {}});
    }

    std::printf("library: %s\n", library_path().c_str());
    if (!base_library_path().empty()) {
        std::printf("base library: %s\n", base_library_path().c_str());
        std::string baseIni = base_library_path();
        const size_t slash = baseIni.rfind('/');
        const size_t dot = baseIni.find('.', slash == std::string::npos ? 0 : slash);
        if (dot != std::string::npos)
            baseIni.erase(dot);
        const size_t name = slash == std::string::npos ? 0 : slash + 1;
        if (baseIni.compare(name, 3, "lib") == 0)
            baseIni.erase(name, 3);
        baseIni += ".ini";
        if (read_file(baseIni) != read_file(SD_LIB_DIR "/compactpdf.ini"))
            std::printf(
                "warning: %s is not this build's lib/compactpdf.ini: the parameter files may differ\n",
                baseIni.c_str());
    }
    std::printf("conversions per figure: %d (least time kept)\n", repetitions());
    if (std::getenv("BENCH_MRC_WARM") != nullptr)
        std::printf("caller's page read once before each timed call (BENCH_MRC_WARM)\n");
    std::printf("%-6s %10s %10s %7s %9s %9s  %-32s %8s %8s %8s %8s %8s %8s %8s %8s\n", "page", "MRC B",
                "JPEG75 B", "ratio", "PSNR MRC", "PSNR JPG", "bands (MRC dB)", "ms CPU", "ms wall", "+thumb",
                "peak MB", "peer ms", "base ms", "base +th", "base MB");
    Conversion load;
    for (const PageCase& pc : cases) {
        const Image reference = paper(pc.clean, 0.35);
        const Image scan = with_noise(reference, 2.5);
        const std::string mrcPdf = work_file(std::string(pc.name) + ".pdf");
        const std::string jpgPdf = work_file(std::string(pc.name) + "_q75.pdf");
        const Compared mrcs = convert(scan, 300, 1, mrcPdf);
        const Conversion& mrc = mrcs.ours;
        const Conversion jpg = convert(scan, 300, 0, jpgPdf).ours;
        const Compared thumbs = convert(scan, 300, 1, mrcPdf + ".thumb.pdf", true);
        const Conversion& thumb = thumbs.ours;
        load = mrc;
        if (!base_library_path().empty()) {
            const std::string d = difference(mrcPdf, mrcPdf + ".base.pdf");
            if (!d.empty())
                std::printf("%s: the base library's PDF differs at %s\n", pc.name, d.c_str());
        }
        const Image ref100 = box3(reference);
        const Image mrc100 = box3(render(mrcPdf, 1, 300));
        const Image jpg100 = box3(render(jpgPdf, 1, 300));
        std::string bands;
        for (const Band& b : pc.bands) {
            char text[48];
            std::snprintf(text, sizeof text, "%s %.1f ", b.name,
                          psnr(mrc100, ref100, b.top / 3, b.bottom / 3));
            bands += text;
        }
        std::printf(
            "%-6s %10ld %10ld %6.1f%% %9.2f %9.2f  %-32s %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f\n",
            pc.name, mrc.bytes, jpg.bytes, 100.0 * mrc.bytes / std::max(1L, jpg.bytes), psnr(mrc100, ref100),
            psnr(jpg100, ref100), bands.c_str(), mrc.ms, mrc.wall_ms, thumb.ms, mrc.peak_kb / 1024.0, jpg.ms,
            mrcs.base.ms, thumbs.base.ms, mrcs.base.peak_kb / 1024.0);
    }
    std::printf(
        "(ms CPU: the converting thread's CPU time; +thumb: the same with the page's thumbnail; peer: "
        "the JPEG PDF's CPU time; peak MB: memory the conversion call added to the process; the "
        "caller's page itself, %.1f MB, comes on top)\n",
        clean.rgb.size() / 1048576.0);
    std::printf("library load (dlopen with its set-up): %.2f ms CPU, %.2f ms wall\n", load.load_ms,
                load.load_wall_ms);
    std::printf(
        "the caller's page read once by a fresh child: %.1f ms CPU (in every ms CPU figure, ours and the "
        "peer's, unless BENCH_MRC_WARM)\n",
        first_read_ms(with_noise(paper(cases.front().clean, 0.35), 2.5)));

    // The same mixed page rendered at other resolutions: time and memory per megapixel should stay level.
    std::printf("\n%-6s %5s %11s %8s %8s %8s %8s %9s %9s %8s %8s %8s\n", "page", "dpi", "Mpixels", "ms CPU",
                "ms wall", "+thumb", "peak MB", "ms/MPix", "MB/MPix", "peer ms", "base ms", "base +th");
    for (const int dpi : {200, 300, 600}) {
        Image page = dpi == 300 ? clean : render(document, docPage, dpi);
        if (page.width == 0)
            continue;
        const int ph = page.height;
        recolour(page, Band{"red", ph * 30 / 100, ph * 40 / 100}, 200, 20, 20);
        recolour(page, Band{"blue", ph * 40 / 100, ph * 50 / 100}, 20, 40, 190);
        recolour(page, Band{"light grey", ph * 50 / 100, ph * 60 / 100}, 165, 165, 165);
        draw_photo(page, page.width / 8, ph * 62 / 100, page.width * 7 / 8, ph * 92 / 100);
        const Image scan = with_noise(paper(page, 0.35), 2.5);
        const std::string pdf = work_file("mixed_" + std::to_string(dpi) + ".pdf");
        const Compared mrcs = convert(scan, dpi, 1, pdf);
        const Compared thumbs = convert(scan, dpi, 1, pdf + ".thumb.pdf", true);
        const Conversion& mrc = mrcs.ours;
        const Conversion& thumb = thumbs.ours;
        const Conversion jpg = convert(scan, dpi, 0, pdf + ".q75.pdf").ours;
        if (!base_library_path().empty()) {
            const std::string d = difference(pdf, pdf + ".base.pdf");
            if (!d.empty())
                std::printf("mixed %d dpi: the base library's PDF differs at %s\n", dpi, d.c_str());
        }
        const double mpix = static_cast<double>(scan.width) * scan.height / 1e6;
        std::printf("%-6s %5d %11.2f %8.1f %8.1f %8.1f %8.1f %9.2f %9.2f %8.1f %8.1f %8.1f\n", "mixed", dpi,
                    mpix, mrc.ms, mrc.wall_ms, thumb.ms, mrc.peak_kb / 1024.0, mrc.ms / mpix,
                    mrc.peak_kb / 1024.0 / mpix, jpg.ms, mrcs.base.ms, thumbs.base.ms);
    }
    return 0;
}
