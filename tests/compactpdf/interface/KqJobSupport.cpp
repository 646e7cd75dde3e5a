#include "tests/compactpdf/interface/KqJobSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kqtest {

const JobFormat kJobFormats[4] = {
    {"format 0", 0, -1, 0, ".pdf"},
    {"format 0 linearised", 0, -1, 1, ".pdf"},
    {"format 1 (MRC)", 1, -1, 0, ".pdf"},
    {"format 2 JPEG", 2, 4, 0, ".tif"},
};

namespace {

/// Pages begun by the File call running (the progress callback's calls).
int g_pagesBegun = 0;
void count_page(KQProgress* /*progress*/) {
    ++g_pagesBegun;
}

} // namespace

Image test_page(int width, int height, int seed) {
    Image page = make_image(width, height, 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = page.at(x, y);
            const bool bar = (x / 20 + y / 50 + seed) % 4 == 0;
            p[0] = static_cast<uint8_t>(bar ? 20 + 40 * seed : 60 + x * 150 / width);
            p[1] = static_cast<uint8_t>(bar ? 40 : 200 - y * 120 / height);
            p[2] = static_cast<uint8_t>(bar ? 160 : 90 + ((x * 7) ^ (y * 3)) % 60);
        }
    }
    return page;
}

/// A little-endian TIFF of an RGB page, 8 bits a sample, uncompressed, 150 dpi, in strips of
/// rowsPerStrip rows; the strips listed in lost point past the end of the file. Row y is grey 220 in its
/// upper half and 60 in its lower half, so that the rows of every strip are told apart from zero bytes.
std::string rgb_tiff(int width, int height, int rowsPerStrip, const std::vector<int>& lost) {
    auto u16 = [](std::string& s, uint32_t v) {
        s += static_cast<char>(v & 0xff);
        s += static_cast<char>((v >> 8) & 0xff);
    };
    auto u32 = [&](std::string& s, uint32_t v) {
        u16(s, v & 0xffff);
        u16(s, v >> 16);
    };
    const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    std::string data;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
    for (int s = 0; s < strips; ++s) {
        offsets.push_back(static_cast<uint32_t>(8 + data.size()));
        const int rows = std::min(rowsPerStrip, height - s * rowsPerStrip);
        for (int y = s * rowsPerStrip; y < s * rowsPerStrip + rows; ++y) {
            data.append(static_cast<size_t>(width) * 3, static_cast<char>(y < height / 2 ? 220 : 60));
        }
        counts.push_back(static_cast<uint32_t>(rows * width * 3));
    }
    for (int s : lost) {
        offsets[static_cast<size_t>(s)] = 1u << 20; // far past the end of a file of a few kilobytes
    }
    const uint32_t ifd = static_cast<uint32_t>(8 + data.size());
    constexpr uint32_t kEntries = 12;
    uint32_t extra = ifd + 2 + kEntries * 12 + 4;
    const uint32_t bitsAt = extra;
    extra += 6;
    const uint32_t offsetsAt = extra;
    extra += 4 * strips;
    const uint32_t countsAt = extra;
    extra += 4 * strips;
    const uint32_t resolutionAt = extra;

    std::string file = "II*";
    file += '\0';
    u32(file, ifd);
    file += data;
    u16(file, kEntries);
    auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        u16(file, tag);
        u16(file, type);
        u32(file, count);
        u32(file, value); // a SHORT value sits in the low half (little-endian)
    };
    entry(256, 3, 1, static_cast<uint32_t>(width));
    entry(257, 3, 1, static_cast<uint32_t>(height));
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 1); // no compression
    entry(262, 3, 1, 2); // RGB
    entry(273, 4, static_cast<uint32_t>(strips), strips == 1 ? offsets[0] : offsetsAt);
    entry(277, 3, 1, 3);
    entry(278, 3, 1, static_cast<uint32_t>(rowsPerStrip));
    entry(279, 4, static_cast<uint32_t>(strips), strips == 1 ? counts[0] : countsAt);
    entry(282, 5, 1, resolutionAt);
    entry(283, 5, 1, resolutionAt);
    entry(296, 3, 1, 2); // inches
    u32(file, 0);
    for (int i = 0; i < 3; ++i) {
        u16(file, 8);
    }
    for (uint32_t o : offsets) {
        u32(file, o);
    }
    for (uint32_t c : counts) {
        u32(file, c);
    }
    u32(file, 150);
    u32(file, 1);
    return file;
}

namespace {

/// What libtiff said while a reading was under way: every warning and error, one a line.
std::string& libtiff_messages() {
    static std::string messages;
    return messages;
}

void note_libtiff(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    libtiff_messages() += std::string(module != nullptr ? module : "") + ": " + text + "\n";
}

/// Sets libtiff's handlers to note_libtiff while it lives, and back again after.
class LibtiffMessages {
public:
    LibtiffMessages()
        : m_warning(TIFFSetWarningHandler(note_libtiff)), m_error(TIFFSetErrorHandler(note_libtiff)) {
        libtiff_messages().clear();
    }
    ~LibtiffMessages() {
        TIFFSetWarningHandler(m_warning);
        TIFFSetErrorHandler(m_error);
    }
    LibtiffMessages(const LibtiffMessages&) = delete;
    LibtiffMessages& operator=(const LibtiffMessages&) = delete;
    const std::string& text() const { return libtiff_messages(); }

private:
    TIFFErrorHandler m_warning;
    TIFFErrorHandler m_error;
};

} // namespace

LibtiffReading libtiff_reading(const std::string& path) {
    LibtiffReading reading;
    LibtiffMessages messages;
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), [](TIFF* t) {
        if (t != nullptr) {
            TIFFClose(t);
        }
    });
    reading.opened = tif != nullptr;
    if (reading.opened) {
        std::vector<uint8_t> strip;
        do {
            strip.resize(static_cast<size_t>(std::max<tmsize_t>(TIFFStripSize(tif.get()), 1)));
            for (uint32_t s = 0; s < TIFFNumberOfStrips(tif.get()); ++s) {
                const tmsize_t got =
                    TIFFReadEncodedStrip(tif.get(), s, strip.data(), static_cast<tmsize_t>(strip.size()));
                if (got < 0) {
                    reading.failed_strips += "directory " + std::to_string(reading.directories) + ", strip " +
                                             std::to_string(s) + "\n";
                }
            }
            ++reading.directories;
        } while (TIFFReadDirectory(tif.get()) == 1);
        reading.chain_ended = TIFFLastDirectory(tif.get()) != 0;
    }
    reading.messages = messages.text();
    return reading;
}

/// Oracle checks of a whole output: qpdf finds the PDF sound; libtiff (tiffinfo -D, and the library
/// itself) reads every directory of the TIFF and decodes every strip without a word. Answers the page
/// count (-1 when the file is not sound or missing).
int checked_page_count(const std::string& path, bool pdf) {
    if (pdf) {
        const ToolResult check = run_tool("qpdf --check '" + path + "' 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
        const ToolResult n = run_tool("qpdf --show-npages '" + path + "' 2>&1");
        return check.status == 0 && n.status == 0 ? std::atoi(n.output.c_str()) : -1;
    }
    const ToolResult info = run_tool("tiffinfo -D '" + path + "' 2>&1");
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_EQ(info.output.find("Warning"), std::string::npos) << info.output;
    EXPECT_EQ(info.output.find("Error"), std::string::npos) << info.output;
    const LibtiffReading reading = libtiff_reading(path);
    if (!reading.opened) {
        ADD_FAILURE() << "libtiff cannot open " << path << "\n" << reading.messages;
        return -1;
    }
    // A directory libtiff stops at hides every page after it.
    EXPECT_EQ(reading.failed_strips, "") << "strips libtiff cannot decode";
    EXPECT_TRUE(reading.chain_ended) << "libtiff stopped after directory " << reading.directories << "\n"
                                     << reading.messages;
    EXPECT_EQ(reading.messages, "");
    return info.status == 0 ? reading.directories : -1;
}

/// One job through the exports in the loaded library; the answers come back as lines "answer begun".
JobRun run_job(const Sandbox& box, const JobFormat& f, const std::string& out,
               const std::vector<std::string>& inputs, const LoadOptions& options) {
    const std::vector<std::string> lines =
        run_loaded(box, options, [&](const Api& api, std::vector<std::string>& lines) {
            const std::string folder = resource_dir();
            KQCfgDirectory cfg{2, folder.c_str()};
            KQPDFJpegParam jpeg{4, f.encode_type, 80, f.byteserving};
            lines.push_back(std::to_string(api.init(out.c_str(), f.format, &cfg, &jpeg, nullptr)) + " 0");
            for (const std::string& input : inputs) {
                g_pagesBegun = 0;
                const int answer = api.file(input.c_str(), count_page, nullptr);
                lines.push_back(std::to_string(answer) + " " + std::to_string(g_pagesBegun));
            }
            lines.push_back(std::to_string(api.end()) + " 0");
        });
    JobRun run;
    for (const std::string& line : lines) {
        const size_t space = line.find(' ');
        run.answers.push_back(std::atoi(line.substr(0, space).c_str()));
        run.begun.push_back(space == std::string::npos ? -1 : std::atoi(line.c_str() + space + 1));
    }
    return run;
}

void run_between_good_pages(const Sandbox& box, const JobFormat& f, const std::string& out,
                            const std::string& good, const std::string& input, int answer) {
    const JobRun run = run_job(box, f, out, {good, input, good});
    ASSERT_EQ(run.answers.size(), 5u);
    EXPECT_EQ(run.answers[0], 0) << "Init";
    EXPECT_EQ(run.answers[1], 0);
    EXPECT_EQ(run.answers[2], answer);
    EXPECT_EQ(run.answers[3], 0);
    EXPECT_EQ(run.answers[4], 0) << "End";
}

/// Grey view of page 2 of a job's output at dpi: rendered by pdftoppm from a PDF; from a TIFF, its
/// pixels (whose resolution must be dpi).
Image output_page(const Sandbox& box, const std::string& out, bool pdf, int dpi) {
    if (pdf) {
        const std::string base = box.path("shown");
        const ToolResult r = run_tool("pdftoppm -gray -singlefile -f 2 -l 2 -r " + std::to_string(dpi) +
                                      " '" + out + "' '" + base + "' 2>&1");
        EXPECT_EQ(r.status, 0) << r.output;
        return read_pnm(base + ".pgm");
    }
    const TiffGreyPage tiff = tiff_grey_page(out, 2);
    if (!tiff.found) {
        return Image();
    }
    EXPECT_NEAR(tiff.xres, dpi, 0.01);
    EXPECT_NEAR(tiff.yres, dpi, 0.01);
    return tiff.grey;
}

TiffGreyPage tiff_grey_page(const std::string& path, int page) {
    TiffGreyPage read;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr || !TIFFSetDirectory(tif, static_cast<tdir_t>(page - 1))) {
        ADD_FAILURE() << "no page " << page << " in " << path;
        if (tif != nullptr) {
            TIFFClose(tif);
        }
        return read;
    }
    read.found = true;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &read.xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &read.yres);
    std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
    if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        read.pixels_read = true;
        read.grey = make_image(static_cast<int>(w), static_cast<int>(h), 1);
        for (size_t i = 0; i < raster.size(); ++i) {
            const uint32_t p = raster[i];
            read.grey.pixels[i] =
                static_cast<uint8_t>((77 * TIFFGetR(p) + 150 * TIFFGetG(p) + 29 * TIFFGetB(p) + 128) >> 8);
        }
    }
    TIFFClose(tif);
    return read;
}

/// The largest mean absolute difference of one row or one column of two images of one size.
double worst_line(const Image& a, const Image& b) {
    double worst = 0;
    for (int y = 0; y < a.height; ++y) {
        double sum = 0;
        for (int x = 0; x < a.width; ++x) {
            sum += std::abs(a.at(x, y)[0] - b.at(x, y)[0]);
        }
        worst = std::max(worst, sum / a.width);
    }
    for (int x = 0; x < a.width; ++x) {
        double sum = 0;
        for (int y = 0; y < a.height; ++y) {
            sum += std::abs(a.at(x, y)[0] - b.at(x, y)[0]);
        }
        worst = std::max(worst, sum / a.height);
    }
    return worst;
}

/// The largest mean absolute difference of one row or one column of two images of one size, counting only
/// the pixels away from the edges of `flat`: those whose 9 x 9 neighbourhood in flat is of one grey within
/// a few levels. Hard edges come out a pixel wide in one rendering and smoothed in another (pdftoppm
/// resamples an image, not a stencil; an MRC background is coarse), while a negative shows everywhere.
double worst_line_away_from_edges(const Image& a, const Image& b, const Image& flat) {
    constexpr int kRadius = 4;
    auto is_flat = [&](int x, int y) {
        int lo = 255, hi = 0;
        for (int j = std::max(0, y - kRadius); j <= std::min(flat.height - 1, y + kRadius); ++j) {
            for (int i = std::max(0, x - kRadius); i <= std::min(flat.width - 1, x + kRadius); ++i) {
                lo = std::min<int>(lo, flat.at(i, j)[0]);
                hi = std::max<int>(hi, flat.at(i, j)[0]);
            }
        }
        return hi - lo <= 6;
    };
    std::vector<double> rowSum(a.height), colSum(a.width);
    std::vector<int> rowCount(a.height), colCount(a.width);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (is_flat(x, y)) {
                const int d = std::abs(a.at(x, y)[0] - b.at(x, y)[0]);
                rowSum[y] += d, colSum[x] += d;
                ++rowCount[y], ++colCount[x];
            }
        }
    }
    double worst = 0;
    for (int y = 0; y < a.height; ++y) {
        worst = rowCount[y] > 0 ? std::max(worst, rowSum[y] / rowCount[y]) : worst;
    }
    for (int x = 0; x < a.width; ++x) {
        worst = colCount[x] > 0 ? std::max(worst, colSum[x] / colCount[x]) : worst;
    }
    return worst;
}

void expect_page_like(const Sandbox& box, const std::string& out, bool pdf, const Image& oracle, int dpi,
                      bool hardEdges) {
    const Image ours = output_page(box, out, pdf, dpi);
    if (ours.width != oracle.width || ours.height != oracle.height) {
        ADD_FAILURE() << "the page is " << ours.width << " x " << ours.height << " pixels, the oracle's "
                      << oracle.width << " x " << oracle.height;
        return;
    }
    EXPECT_LE(hardEdges ? worst_line_away_from_edges(ours, oracle, oracle) : worst_line(ours, oracle), 20.0)
        << "a row or column unlike the oracle's";
}

} // namespace kqtest
