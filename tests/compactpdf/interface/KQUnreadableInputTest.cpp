// An input page that cannot be read costs that page only: the File call that meets it refuses it (8192),
// or answers 8193 for a page whose first rows could be read, and the job's document keeps every other page
// in every output format. Only a failure of the output itself loses the document. The same holds for every
// input that fuzzing ever kept (tests/fuzz/corpus), put between good pages.

#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kqtest;

/// An output format of a job: the Init format and its JPEG record.
struct Format {
    const char* name;
    int format;
    int encode_type;
    int byteserving;
    const char* extension;
};

const Format kFormats[] = {
    {"format 0", 0, -1, 0, ".pdf"},
    {"format 0 linearised", 0, -1, 1, ".pdf"},
    {"format 1 (MRC)", 1, -1, 0, ".pdf"},
    {"format 2 JPEG", 2, 4, 0, ".tif"},
};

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

/// Oracle checks of a whole output: qpdf finds the PDF sound, libtiff reads every directory of the TIFF
/// without a warning. Answers the page count (-1 when the file is not sound or missing).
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
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), [](TIFF* t) {
        if (t != nullptr) {
            TIFFClose(t);
        }
    });
    if (!tif) {
        return -1;
    }
    int pages = 0;
    do {
        ++pages;
    } while (TIFFReadDirectory(tif.get()) == 1);
    return info.status == 0 ? pages : -1;
}

/// Pages begun by the File call running (the progress callback's calls).
int g_pagesBegun = 0;
void count_page(KQProgress* /*progress*/) {
    ++g_pagesBegun;
}

/// The answers of one job (Init, each File, End) and, per File call, the pages it began.
struct JobRun {
    std::vector<int> answers;
    std::vector<int> begun;
};

/// One job through the exports in the loaded library; the answers come back as lines "answer begun".
JobRun run_job(const Sandbox& box, const Format& f, const std::string& out,
               const std::vector<std::string>& inputs, const LoadOptions& options = LoadOptions{}) {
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

// A TIFF page whose one strip lies past the end of its file is refused (8192) and a page whose third
// strip of four does is kept damaged (8193, its first rows as they were, the rest black); the good TIFF
// page before them and the JPEG page after them are in the document, which the oracles read clean, and
// End answers 0. The log names the page that could not be read, not the output.
TEST(KQUnreadableInputTest, APageThatCannotBeReadCostsOnlyThatPage) {
    Sandbox box;
    const std::string good = box.path("good.tif");
    const std::string lostStrip = box.path("strip-past-the-end.tif");
    const std::string lostThird = box.path("third-strip-past-the-end.tif");
    write_file(good, rgb_tiff(16, 16, 16, {}));
    write_file(lostStrip, rgb_tiff(16, 16, 16, {0}));
    write_file(lostThird, rgb_tiff(16, 16, 4, {2}));
    const std::string jpeg = std::string(SD_SOURCE_DIR) + "/tests/fuzz/corpus/jpeg/colour_420.jpg";
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        Sandbox job;
        LoadOptions logged;
        logged.ini = "[DEBUG]\nKQ_LOG=1\n";
        const std::string out = job.path(std::string("job") + f.extension);
        const JobRun run = run_job(job, f, out, {good, lostStrip, lostThird, jpeg}, logged);
        EXPECT_EQ(run.answers, (std::vector<int>{0, 0, 8192, 8193, 0, 0}));
        const bool pdf = f.format != 2;
        EXPECT_EQ(checked_page_count(out, pdf), 3);
        const std::string log = read_file(job.path("compactpdf.log"));
        EXPECT_EQ(log.find("a write to the output failed"), std::string::npos) << log;
        EXPECT_NE(log.find("RstReadRawTiles::next_link()"), std::string::npos) << log;
        if (f.format == 0 && f.byteserving == 0) {
            // The damaged page: rows 0 to 7 (strips 1 and 2) grey 220, rows 8 to 15 made up as zero bytes.
            const Image page = grey_of(render_pdf(out, 2, 150));
            ASSERT_EQ(page.height, 16);
            ASSERT_EQ(page.width, 16);
            for (int y : {1, 2, 5}) {
                EXPECT_NEAR(page.at(8, y)[0], 220, 24) << "row " << y;
            }
            for (int y : {11, 13, 14}) {
                EXPECT_NEAR(page.at(8, y)[0], 0, 24) << "row " << y;
            }
        }
    }
}

// Every input that fuzzing kept, of every parser, goes through File in one job per folder and format,
// between good pages (a good page first, one after every 50 inputs, and one last). Whatever an input is,
// the output never failed: no answer is -4 (or -1), every good page answers 0, End answers 0, and the
// document, read clean by the oracles, holds exactly the pages of the calls that answered 0 or 8193 (a
// refused file keeps at most the pages it began before the one refused).
TEST(KQFuzzCorpusJobTest, EveryCorpusInputBetweenGoodPagesLeavesASoundDocument) {
    Sandbox box;
    const std::string good = box.path("good.tif");
    write_file(good, rgb_tiff(24, 16, 16, {}));
    const std::filesystem::path corpora = std::filesystem::path(SD_SOURCE_DIR) / "tests/fuzz/corpus";
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(corpora)) {
        if (entry.is_directory()) {
            folders.push_back(entry.path());
        }
    }
    std::sort(folders.begin(), folders.end());
    ASSERT_GT(folders.size(), 10u);
    const Format formats[] = {kFormats[0], kFormats[2], kFormats[3]};
    for (const std::filesystem::path& folder : folders) {
        SCOPED_TRACE(folder.filename().string());
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path().string());
            }
        }
        std::sort(files.begin(), files.end());
        ASSERT_FALSE(files.empty());
        std::vector<std::string> inputs = {good};
        for (size_t i = 0; i < files.size(); ++i) {
            inputs.push_back(files[i]);
            if ((i + 1) % 50 == 0 || i + 1 == files.size()) {
                inputs.push_back(good);
            }
        }
        for (const Format& f : formats) {
            SCOPED_TRACE(f.name);
            const std::string out = box.path(folder.filename().string() + f.extension);
            const JobRun run = run_job(box, f, out, inputs);
            ASSERT_EQ(run.answers.size(), inputs.size() + 2);
            EXPECT_EQ(run.answers.front(), 0) << "Init";
            EXPECT_EQ(run.answers.back(), 0) << "End";
            int least = 0;
            int most = 0;
            for (size_t i = 0; i < inputs.size(); ++i) {
                const int answer = run.answers[i + 1];
                const int begun = run.begun[i + 1];
                SCOPED_TRACE(inputs[i]);
                if (inputs[i] == good) {
                    EXPECT_EQ(answer, 0);
                }
                EXPECT_NE(answer, -4) << "the output never failed";
                EXPECT_NE(answer, -1);
                if (answer == 0 || answer == 8193) {
                    least += begun;
                    most += begun;
                } else {
                    most += begun;
                    least += std::max(begun - 1, 0);
                }
            }
            const int pages = checked_page_count(out, f.format != 2);
            EXPECT_GE(pages, least);
            EXPECT_LE(pages, most);
        }
    }
}

} // namespace
