// A save whose transfer the user cancels in the middle of a page: every save type keeps the pages
// before it whole and ends the page cut short with what came, and every file left reads clean in
// the programs people use: libtiff (tiffinfo -D) and ImageMagick for TIFF, djpeg for JPEG, qpdf
// for PDF, each without a warning.

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "tests/scandesk/app/AppHarness.h"
#include "tests/scandesk/app/FakePages.h"
#include "tests/scandesk/app/TiffPages.h"

namespace app_test {
namespace cancelled_save {

using codec_test::Bytes;

constexpr int kWidth = 200;
constexpr int kHeight = 300;

enum Kind { kBilevel = 1, kGrey = 2, kRgb = 3 };

int RowBytes(int kind) {
    return kind == kBilevel ? (kWidth + 7) / 8 : kind == kGrey ? kWidth : kWidth * 3;
}

/// The first `rows` rows of the failing source's page `page`.
Bytes SourceRows(int page, int kind, int rows) {
    Bytes bytes;
    for (int y = 0; y < rows; ++y) {
        for (int at = 0; at < RowBytes(kind); ++at)
            bytes.push_back(FakePageByte(page, y, at));
    }
    return bytes;
}

class CancelledSaveTest : public AppHarness {
protected:
    void SetUp() override {
        AppHarness::SetUp();
        InstallTwain({"failing_source.ds"});
        setenv("SD_FAKE_FAIL", "cancel", 1);
        setenv("SD_FAKE_WIDTH", std::to_string(kWidth).c_str(), 1);
        setenv("SD_FAKE_HEIGHT", std::to_string(kHeight).c_str(), 1);
    }
    /// Saves to `path` as `type`; `overwrite` answers Yes when asked whether an existing file goes.
    void Save(const std::string& path, int type, const std::string& settings, bool overwrite = false) {
        WriteProfile("[Settings]\nStartup=1\n" + settings);
        ScriptedUser::answerNextFileDialog(path, type);
        PressScanWhenEnabled(kAnnounceTransfer);
        if (overwrite)
            ScriptedUser::whenIdle([](HWND dialog) { ScriptedUser::clickItem(dialog, IDOK); }, "上書き確認");
        CloseAndQuitAfterSave();
        RunApp();
    }

    /// Runs `command` on `file`; answers what it printed on its error stream, which must be
    /// empty for a file that reads clean, and checks its exit status.
    std::string Peer(const std::string& command, const std::string& file) {
        const std::string out = dir_.File("peer.out"), err = dir_.File("peer.err");
        const int rc = codec_test::Run(command + " '" + file + "' > '" + out + "' 2> '" + err + "'");
        EXPECT_EQ(rc, 0) << command << " " << file << "\n" << codec_test::ReadText(err);
        EXPECT_EQ(codec_test::ReadText(err), "") << command << " warns about " << file;
        return codec_test::ReadText(out);
    }

    void ExpectCleanTiff(const std::string& file) {
        Peer("tiffinfo -D", file);
        Peer("identify", file);
    }

    /// Checks a PDF with qpdf, and renders it with MuPDF, which tells of an image stream shorter than
    /// its dictionary says ("padding truncated image"); answers its number of pages.
    int CleanPdfPages(const std::string& file) {
        const std::string check = Peer("qpdf --check", file);
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        const std::string err = dir_.File("mutool.err");
        EXPECT_EQ(codec_test::Run("mutool draw -q -o /dev/null -F pnm '" + file + "' 2> '" + err + "'"), 0);
        // Its only other word is that it was built without colour management.
        std::string warnings = codec_test::ReadText(err);
        const std::string icc = "warning: ICC support is not available\n";
        for (size_t at; (at = warnings.find(icc)) != std::string::npos;)
            warnings.erase(at, icc.size());
        EXPECT_EQ(warnings, "") << "MuPDF warns about " << file;
        return std::stoi("0" + Peer("qpdf --show-npages", file));
    }
};

TEST_F(CancelledSaveTest, EveryFileLeftReadsCleanWithTheCutPageSayingWhatItHolds) {
    // The rows of a strip (8 KiB) are 40 grey or 13 RGB ones, so 100 rows end in the middle of a
    // page of several strips; 0 rows cancel a page before anything of it came.
    struct Case {
        const char* why;
        int type;
        int kind;
        const char* settings;
        int cancelPage;
        int cancelRows;
    } cases[] = {
        {"TIFF, grey, page 2 at row 100", 1, kGrey, "", 2, 100},
        {"TIFF, bilevel G4, page 1 at row 100", 1, kBilevel, "Compression=1\n", 1, 100},
        {"TIFF, page 2 before its first row", 1, kGrey, "", 2, 0},
        {"TIFF, page 1 before its first row", 1, kGrey, "", 1, 0},
        {"multipage TIFF, RGB LZW, page 2 at row 100", 3, kRgb, "Compression=1\n", 2, 100},
        {"multipage TIFF, grey, page 1 at row 41", 3, kGrey, "", 1, 41},
        {"multipage TIFF, bilevel, page 3 before its first row", 3, kBilevel, "", 3, 0},
        {"JPEG, RGB, page 2 at row 100", 2, kRgb, "", 2, 100},
        {"JPEG, grey, page 1 at row 3", 2, kGrey, "", 1, 3},
        {"PDF, grey, page 2 at row 100", 4, kGrey, "", 2, 100},
        {"PDF, RGB with JPEG, page 2 at row 100", 4, kRgb, "Gray Image Compression=1\n", 2, 100},
        {"PDF, bilevel G4, page 1 at row 77", 4, kBilevel, "BW Image Compression=2\n", 1, 77},
        {"PDF, grey, page 2 before its first row", 4, kGrey, "", 2, 0},
        {"high-compression PDF, RGB, page 2 at row 100", 5, kRgb, "", 2, 100},
        {"high-compression PDF, grey, page 1 before its first row", 5, kGrey, "", 1, 0},
    };
    // The compression library itself, so that the high-compression PDF is a real one.
    fs::copy_file(std::string(SD_LIB_DIR) + "/libcompactpdf.so", root_ + "/libcompactpdf.so");
    setenv("SD_FAKE_PAGES", "3", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(out_);
        fs::create_directories(out_);
        setenv("SD_FAKE_KIND", std::to_string(c.kind).c_str(), 1);
        setenv("SD_FAKE_FAIL_PAGE", std::to_string(c.cancelPage).c_str(), 1);
        setenv("SD_FAKE_CANCEL_ROWS", std::to_string(c.cancelRows).c_str(), 1);
        Save(out_ + "/cut", c.type, c.settings);
        const int whole = c.cancelPage - 1; // pages before the cancelled one
        const int pages = c.cancelRows > 0 ? c.cancelPage : whole;
        // The save's account: the pages before kept whole, the one cut short neither whole nor the end.
        EXPECT_EQ(lastSave_.pagesSaved, whole);
        EXPECT_EQ(lastSave_.stoppedAt, c.cancelPage);
        // A cancel is no failure; a save that keeps nothing says why it made no file.
        EXPECT_EQ(MessageTexts(), pages > 0
                                      ? std::vector<std::string>{}
                                      : std::vector<std::string>{
                                            "スキャンが中止されたため、ファイルは保存されませんでした。"});

        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(out_))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        std::vector<std::string> expected;
        if (c.type == 1 || c.type == 2) {
            const char* ext = c.type == 1 ? ".tif" : ".jpg";
            for (int p = 1; p <= pages; ++p)
                expected.push_back("cut" + (p > 1 ? std::to_string(p) : std::string()) + ext);
        } else if (pages > 0) {
            expected.push_back(c.type == 3 ? "cut.tif" : "cut.pdf");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected) << "a page of which nothing came leaves nothing";

        switch (c.type) {
        case 1:
        case 3: {
            std::vector<Bytes> read;
            std::vector<uint32_t> heights;
            for (const std::string& name : left) {
                SCOPED_TRACE(name);
                ExpectCleanTiff(out_ + "/" + name);
                for (const Bytes& page : ReadTiffPages(out_ + "/" + name, &heights))
                    read.push_back(page);
            }
            EXPECT_EQ(read.size(), static_cast<size_t>(pages));
            for (int p = 1; p <= pages && p <= static_cast<int>(read.size()); ++p) {
                SCOPED_TRACE("page " + std::to_string(p));
                const int rows = p == c.cancelPage ? c.cancelRows : kHeight;
                EXPECT_EQ(heights[p - 1], static_cast<uint32_t>(rows))
                    << "the page cut short is as high as the rows that came";
                EXPECT_TRUE(read[p - 1] == SourceRows(p, c.kind, rows));
            }
            break;
        }
        case 2:
            for (int p = 1; p <= pages; ++p) {
                const std::string name = out_ + "/cut" + (p > 1 ? std::to_string(p) : std::string()) + ".jpg";
                SCOPED_TRACE(name);
                Peer("djpeg -pnm -outfile '" + dir_.File("page.pnm") + "'", name);
                const codec_test::Pnm pnm = codec_test::ReadPnm(dir_.File("page.pnm"));
                EXPECT_EQ(pnm.width, kWidth);
                const int rows = p == c.cancelPage ? c.cancelRows : kHeight;
                ASSERT_EQ(pnm.height, rows) << "the page cut short is as high as the rows that came";
                // Its rows are the source's, within the loss of the coding.
                const Bytes source = SourceRows(p, c.kind, rows);
                ASSERT_EQ(pnm.pixels.size(), source.size());
                double squares = 0;
                for (size_t at = 0; at < source.size(); ++at)
                    squares += (pnm.pixels[at] - source[at]) * (pnm.pixels[at] - source[at]);
                EXPECT_LT(squares / static_cast<double>(source.size()), 64.0) << "mean squared error";
            }
            break;
        case 4:
        case 5:
            if (pages > 0) {
                EXPECT_EQ(CleanPdfPages(out_ + "/cut.pdf"), pages);
                Peer("pdfimages -list", out_ + "/cut.pdf"); // poppler tells of a fault on its error stream
            }
            if (pages > whole) {
                // The page cut short is as high as the rows that came, as the TIFF's is: rendered
                // at the source's 100 dpi, it is that many rows high, the pages before it whole.
                const std::string page = std::to_string(pages);
                const std::string rendered = dir_.File("page.pnm");
                EXPECT_EQ(codec_test::Run("gs -q -dNOPAUSE -dBATCH -dSAFER -r100 -dFirstPage=" + page +
                                          " -dLastPage=" + page + " -sDEVICE=pgmraw -o '" + rendered + "' '" +
                                          out_ + "/cut.pdf'"),
                          0);
                const codec_test::Pnm shown = codec_test::ReadPnm(rendered);
                EXPECT_EQ(shown.width, kWidth);
                // A page is an inch high at least: 100 rows.
                EXPECT_EQ(shown.height, std::max(c.cancelRows, 100))
                    << "no white rows under the rows that came";
            }
            if (c.type == 4 && pages > whole && c.kind == kGrey) {
                // The raw image of the page cut short holds its rows and no others.
                codec_test::Run("pdfimages -f " + std::to_string(pages) + " -l " + std::to_string(pages) +
                                " '" + out_ + "/cut.pdf' '" + dir_.File("img") + "'");
                const codec_test::Pnm pnm = codec_test::ReadPnm(dir_.File("img-000.ppm"));
                EXPECT_EQ(pnm.height, c.cancelRows);
                Bytes grey;
                for (size_t k = 0; k < pnm.pixels.size(); k += 3)
                    grey.push_back(pnm.pixels[k]);
                EXPECT_TRUE(grey == SourceRows(pages, c.kind, c.cancelRows));
            }
            break;
        default:
            break;
        }
        ScriptedUser::reset();
    }
}

// A cancelled page whose last bytes cannot be written is no quiet success: the person is told, as
// for any page that cannot be written. Files may grow to a limit only (a full disk, as the writers
// meet it: the write past the limit fails). At 64 bytes the rows the writer buffered fail when it
// ends the page; a PDF may take its cut page whole (its three rows of grey, 600 bytes, and its
// dictionaries: some 1,300 bytes) and fail only when its close writes the cross-reference table and
// the trailer.
TEST_F(CancelledSaveTest, APageThatCannotBeWrittenAfterTheCancelIsReported) {
    const struct {
        int type;
        const char* file;
        rlim_t limit;
    } cases[] = {{1, "full.tif", 64},
                 {2, "full.jpg", 64},
                 {3, "full.tif", 64},
                 {4, "full.pdf", 64},
                 {4, "full.pdf", 1400}};
    setenv("SD_FAKE_PAGES", "1", 1);
    setenv("SD_FAKE_KIND", std::to_string(kGrey).c_str(), 1);
    setenv("SD_FAKE_FAIL_PAGE", "1", 1);
    setenv("SD_FAKE_CANCEL_ROWS", "3", 1);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " limited to " + std::to_string(c.limit) + " bytes");
        fs::remove_all(out_);
        fs::create_directories(out_);
        struct rlimit small = before;
        small.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        Save(out_ + "/full", c.type, "");
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_EQ(MessageTexts(),
                  std::vector<std::string>{std::string(c.file) + "がファイルサイズの上限を超えました。"});
        EXPECT_FALSE(fs::exists(out_ + "/" + c.file)) << "the writer removes what it could not finish";
        ScriptedUser::reset();
    }
    std::signal(SIGXFSZ, SIG_DFL);
}

// The file-size limit (a shell's ulimit -f) reached while page 2 of three is written: the program
// is not ended by the limit's signal, the person is told which limit and what was kept, and the
// file holds page 1 and reads clean.
TEST_F(CancelledSaveTest, AFileSizeLimitReachedInAPageKeepsThePagesWrittenBefore) {
    const struct {
        int type;
        const char* file;
    } cases[] = {{3, "big.tif"}, {4, "big.pdf"}};
    setenv("SD_FAKE_PAGES", "3", 1);
    setenv("SD_FAKE_KIND", std::to_string(kGrey).c_str(), 1);
    setenv("SD_FAKE_FAIL_PAGE", "9", 1); // no page is cancelled
    setenv("SD_FAKE_LIMIT_PAGE", "2", 1);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // As a shell leaves it: a write past the limit raises the signal that ends a process.
    std::signal(SIGXFSZ, SIG_DFL);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove_all(out_);
        fs::create_directories(out_);
        const std::string path = out_ + "/" + c.file;
        setenv("SD_FAKE_LIMIT_FILE", path.c_str(), 1);
        Save(out_ + "/big", c.type, "");
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_EQ(MessageTexts(),
                  std::vector<std::string>{std::string(c.file) +
                                           "がファイルサイズの上限を超えました。\n1ページ目は\"" + c.file +
                                           "\"に保存しました。\n2ページ目以降は保存されず、"
                                           "残りの原稿はスキャンしていません。"});
        EXPECT_EQ(lastSave_.pagesSaved, 1);
        EXPECT_EQ(lastSave_.stoppedAt, 2);
        if (c.type == 3) {
            ExpectCleanTiff(path);
            EXPECT_EQ(ReadTiffPages(path), std::vector<Bytes>{SourceRows(1, kGrey, kHeight)});
        } else {
            EXPECT_EQ(CleanPdfPages(path), 1);
        }
        ScriptedUser::reset();
    }
    unsetenv("SD_FAKE_LIMIT_PAGE");
    unsetenv("SD_FAKE_LIMIT_FILE");
}

} // namespace cancelled_save
} // namespace app_test
