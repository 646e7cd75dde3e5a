// Whole scans through the application: the real data source manager, the source with its
// scripted scan dialog and the scan-server simulator; the scripted user answers the save dialog
// and the overwrite questions. The files are read back by libtiff, qpdf, poppler and Ghostscript
// and compared with the simulator's page pixels.

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/commdlg.h"
#include "scandesk/app/SaveFileNames.h"
#include "scandesk/app/ScanSave.h"
#include "tests/scandesk/app/AppHarness.h"
#include "tests/scandesk/app/TiffPages.h"
#include "tools/scanserver/Page.h"

namespace app_test {
namespace {

using codec_test::Bytes;

enum ColourMode { kColour = 0, kGrey = 1, kBilevel = 2 };

/// What a feeder save that stopped before its last page tells after the reason: nothing kept, or
/// the pages kept and the page it stopped at, and that the sheets behind were not scanned.
constexpr const char* kNoneKept = "\n保存されたページはありません。\n残りの原稿はスキャンしていません。";
constexpr const char* kRestNotScanned = "ページ目以降は保存されず、残りの原稿はスキャンしていません。";

/// A page of even sample values (Ghostscript renders even values exactly), different per seed;
/// bilevel pages get bars and dots across the 128 threshold.
scanserver::Page MakePage(unsigned width, unsigned height, int seed) {
    scanserver::Page page;
    page.width = width;
    page.height = height;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const int v = ((x * 7 + y * 3 + static_cast<unsigned>(seed) * 40) % 120) * 2;
            const bool dark = (x / 3 + y / 2 + static_cast<unsigned>(seed)) % 3 == 0;
            const uint8_t g = static_cast<uint8_t>(dark ? v / 4 * 2 : 140 + v / 2 / 2 * 2);
            page.rgb.push_back(g);
            page.rgb.push_back(g);
            page.rgb.push_back(g);
        }
    }
    return page;
}

/// Bilevel rows with the bits past the last pixel of each row cleared: a coder may fill them.
Bytes WithoutPadding(Bytes rows, const scanserver::Page& page, int mode) {
    if (mode != kBilevel)
        return rows;
    const size_t rowBytes = (page.width + 7) / 8;
    const unsigned spare = static_cast<unsigned>(rowBytes * 8 - page.width);
    if (spare == 0)
        return rows;
    for (size_t at = rowBytes - 1; at < rows.size(); at += rowBytes)
        rows[at] &= static_cast<uint8_t>(0xFF << spare);
    return rows;
}

std::string Tool(const std::string& command, const std::string& outFile) {
    const int rc = codec_test::Run(command + " > '" + outFile + "' 2>&1");
    EXPECT_EQ(rc, 0) << command << "\n" << codec_test::ReadText(outFile);
    return codec_test::ReadText(outFile);
}

/// The page's pixels as a PNM decoder gives them: PBM rows with 1 black, PGM, PPM.
Bytes AsPnmPixels(const scanserver::Page& page, int mode) {
    Bytes bytes = scanserver::pageBytes(page, mode);
    if (mode == kBilevel) {
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(~b);
        // Padding bits of each row are 0 in a PBM file.
        const size_t rowBytes = (page.width + 7) / 8;
        const unsigned spare = static_cast<unsigned>(rowBytes * 8 - page.width);
        if (spare > 0) {
            for (size_t y = 0; y < page.height; ++y)
                bytes[y * rowBytes + rowBytes - 1] &= static_cast<uint8_t>(0xFF << spare);
        }
    }
    return bytes;
}

class ScanSaveTest : public AppHarness {
protected:
    void SetUp() override {
        AppHarness::SetUp();
        InstallTwain({"netsource_test.ds"});
    }

    /// Scans with the scripted user choosing `path` and filter `type`; answers the files' paths
    /// as the application reported no message box.
    void Scan(int mode, const std::string& path, int type, const std::string& settings = "",
              const std::function<void()>& duringSave = nullptr) {
        sdui::FileDialogAnswer answer;
        answer.path = path;
        answer.filterIndex = type;
        Scan(mode, std::move(answer), settings, duringSave);
    }
    void Scan(int mode, sdui::FileDialogAnswer answer, const std::string& settings = "",
              const std::function<void()>& duringSave = nullptr) {
        setenv("SD_TEST_COLOR_MODE", std::to_string(mode).c_str(), 1);
        WriteProfile("[Settings]\nStartup=1\n" + settings);
        ScriptedUser::answerNextFileDialog(std::move(answer));
        PressScanWhenEnabled();
        if (duringSave)
            duringSave();
        CloseAndQuitAfterSave();
        RunApp();
    }

    /// The one page scanned, saved under the second name chosen, "st": the TIFF of filters 1 and 3
    /// holds it unchanged, the PDF of the others holds one page.
    void ExpectTheScanSavedAsSt(int type, const scanserver::Page& page) {
        if (type == 1 || type == 3) {
            const std::vector<Bytes> pages = ReadTiffPages(out_ + "/st.tif");
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0], scanserver::pageBytes(page, kGrey));
        } else {
            EXPECT_EQ(Tool("qpdf --show-npages '" + out_ + "/st.pdf'", dir_.File("tool.txt")), "1\n");
        }
    }

    void ExpectPdfPages(const std::string& pdf, const std::vector<scanserver::Page>& pages, int mode,
                        const std::string& encoding) {
        const std::string out = dir_.File("tool.txt");
        const std::string check = Tool("qpdf --check '" + pdf + "'", out);
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        std::istringstream list(Tool("pdfimages -list '" + pdf + "'", out));
        std::string line;
        std::getline(list, line);
        std::getline(list, line);
        for (size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            ASSERT_TRUE(std::getline(list, line));
            std::istringstream fields(line);
            int page = 0, num = 0, width = 0, height = 0;
            std::string type, color, comp, bpc, enc;
            fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
            EXPECT_EQ(width, static_cast<int>(pages[i].width));
            EXPECT_EQ(height, static_cast<int>(pages[i].height));
            EXPECT_EQ(enc, encoding) << line;

            // Poppler's decoded image, then Ghostscript's rendering at the page's 200 dpi.
            const std::string stem = dir_.File("img" + std::to_string(i));
            Tool("pdfimages -f " + std::to_string(i + 1) + " -l " + std::to_string(i + 1) + " '" + pdf +
                     "' '" + stem + "'",
                 out);
            // pdfimages writes grey images as PPM: every third byte is the grey value.
            const std::string extracted = stem + (mode == kBilevel ? "-000.pbm" : "-000.ppm");
            Bytes decoded = codec_test::ReadPnm(extracted).pixels;
            if (mode == kGrey) {
                Bytes grey;
                for (size_t k = 0; k < decoded.size(); k += 3)
                    grey.push_back(decoded[k]);
                decoded = grey;
            }
            EXPECT_EQ(decoded, AsPnmPixels(pages[i], mode)) << "pdfimages: " << extracted;

            const std::string rendered = dir_.File("gs" + std::to_string(i) + ".pnm");
            const char* device = mode == kBilevel ? "pbmraw" : mode == kGrey ? "pgmraw" : "ppmraw";
            Tool(std::string("gs -q -dNOPAUSE -dBATCH -dSAFER -r200 -dFirstPage=") + std::to_string(i + 1) +
                     " -dLastPage=" + std::to_string(i + 1) + " -sDEVICE=" + device + " -o '" + rendered +
                     "' '" + pdf + "'",
                 out);
            EXPECT_EQ(codec_test::ReadPnm(rendered).pixels, AsPnmPixels(pages[i], mode)) << "Ghostscript";
        }
        EXPECT_FALSE(std::getline(list, line)) << "more images than pages: " << line;
    }
};

TEST_F(ScanSaveTest, SinglePageTiffHoldsThePagePixels) {
    const scanserver::Page page = MakePage(45, 17, 1);
    Server().addPlatenPage(page);
    Scan(kColour, out_ + "/scan", 1);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
    const std::vector<Bytes> pages = ReadTiffPages(out_ + "/scan.tif");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], scanserver::pageBytes(page, kColour));
    EXPECT_FALSE(fs::exists(out_ + "/scan")) << "the extension is added to the name typed";
}

// A path longer than the save dialog can hand back (a folder of some 4,000 characters and a long
// name typed there): the dialog says so and stays up, the scan is kept, and the next name the
// person types saves it. Taken for Cancel, the scan would be thrown away without a word.
TEST_F(ScanSaveTest, APathTooLongForTheDialogIsReportedAndTheScanIsKept) {
    const scanserver::Page page = MakePage(45, 17, 1);
    Server().addPlatenPage(page);
    fs::path deep = out_;
    while (deep.string().size() < 3900)
        deep /= std::string(40, 'd');
    fs::create_directories(deep);
    // With no folder kept from a last save, Save As opens in the current folder: the long one.
    const fs::path here = fs::current_path();
    fs::current_path(deep);
    Scan(kColour, std::string(200, 's'), 1, "",
         [this] { ScriptedUser::answerNextFileDialog(out_ + "/kept", 1); });
    fs::current_path(here);
    const std::vector<std::string> messages = MessageTexts();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("too long"), std::string::npos) << messages[0];
    EXPECT_TRUE(fs::is_empty(deep)) << "nothing is written in the folder the dialog refused";
    const std::vector<Bytes> pages = ReadTiffPages(out_ + "/kept.tif");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], scanserver::pageBytes(page, kColour));
}

// A folder deeper than 260 characters (314 here) is a place to save like any other: the pages of
// a single-page save land there, "Path" keeps it whole, and the next start, reading the profile
// as the first wrote it, opens Save As there and saves a bare name there. Once the folder is
// gone, the person is told before the dialog opens elsewhere.
TEST_F(ScanSaveTest, ASaveFolderDeeperThan260CharactersIsKeptForTheNextStart) {
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    // Folders of 40 characters, then a last one that makes the length (never a bare separator,
    // whatever the length of the temporary folder).
    std::string deep = out_;
    while (deep.size() + 42 < 314)
        deep += "/" + std::string(40, 'd');
    deep += "/" + std::string(314 - deep.size() - 1, 'd');
    fs::create_directories(deep);
    ASSERT_EQ(deep.size(), 314u);
    auto savedPath = [&] {
        char buffer[1024] = {};
        GetPrivateProfileStringA("Settings", "Path", "(none)", buffer, sizeof buffer, ProfilePath().c_str());
        return std::string(buffer);
    };
    std::string shown;
    auto nameTyped = [&shown](const std::string& path) {
        sdui::FileDialogAnswer answer;
        answer.path = path;
        answer.filterIndex = 1;
        answer.whenFilled = [&shown](HWND dialog) {
            HWND place = GetDlgItem(dialog, cmb2);
            char text[1024] = {};
            const LRESULT at = SendMessageA(place, CB_GETCURSEL, 0, 0);
            if (at >= 0)
                SendMessageA(place, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
            shown = text;
            return true;
        };
        return answer;
    };
    // A start on the profile as the last one left it.
    auto scanAgain = [this](sdui::FileDialogAnswer answer) {
        ScriptedUser::answerNextFileDialog(std::move(answer));
        PressScanWhenEnabled();
        CloseAndQuitAfterSave();
        RunApp();
    };

    const std::vector<scanserver::Page> first =
        FeedPages(2, [](unsigned i) { return MakePage(20, 10, static_cast<int>(i)); });
    Scan(kGrey, deep + "/first", 1);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
    for (size_t i = 0; i < first.size(); ++i) {
        const std::string file = deep + (i == 0 ? "/first.tif" : "/first2.tif");
        SCOPED_TRACE(file.substr(deep.size()));
        const std::vector<Bytes> pages = ReadTiffPages(file);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0], scanserver::pageBytes(first[i], kGrey));
    }
    ASSERT_EQ(savedPath(), deep + "/");

    ScriptedUser::reset();
    NewServer();
    const scanserver::Page second = MakePage(20, 10, 5);
    Server().addFeederPage(second);
    scanAgain(nameTyped("second"));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(shown, deep) << "Save As opens in the folder kept";
    const std::vector<Bytes> pages = ReadTiffPages(deep + "/second.tif");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], scanserver::pageBytes(second, kGrey));
    EXPECT_EQ(savedPath(), deep + "/");

    // The folder goes: the next start says so, and the dialog opens in the current folder.
    ScriptedUser::reset();
    NewServer();
    fs::rename(out_ + "/" + std::string(40, 'd'), out_ + "/moved");
    Server().addFeederPage(MakePage(20, 10, 6));
    scanAgain(nameTyped(out_ + "/third"));
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{"フォルダー\"" + deep +
                                       "/\"が見つかりません。別のフォルダーを選んでください。"})
        << "the folder is gone, not closed to writing";
    EXPECT_EQ(shown, fs::current_path().string());
    EXPECT_TRUE(fs::exists(out_ + "/third.tif"));
    EXPECT_EQ(savedPath(), out_ + "/");

    // A kept folder that takes no file: Save As opens there, and the name typed is refused with
    // the reason while another folder can still be chosen.
    ScriptedUser::reset();
    NewServer();
    ASSERT_TRUE(WritePrivateProfileStringA("Settings", "Path", "/proc/", ProfilePath().c_str()));
    Server().addFeederPage(MakePage(20, 10, 7));
    ScriptedUser::answerNextFileDialog(nameTyped("fourth"));
    sdui::FileDialogAnswer elsewhere; // the person then names a folder that takes it
    elsewhere.path = out_ + "/fourth";
    elsewhere.filterIndex = 1;
    scanAgain(std::move(elsewhere));
    EXPECT_EQ(
        MessageTexts(),
        std::vector<std::string>{"フォルダー\"/proc/\"には書き込めません。別のフォルダーを選んでください。"});
    EXPECT_EQ(shown, "/proc") << "Save As opened in the folder kept";
    EXPECT_TRUE(fs::exists(out_ + "/fourth.tif"));
}

// "Path" keeps the folder of the last save, also a save into the current folder; the next start's
// Save As opens there, and a name typed without a folder goes there.
TEST_F(ScanSaveTest, SaveAsOpensInTheFolderOfTheLastSave) {
    auto savedPath = [&] {
        char buffer[1024] = {};
        GetPrivateProfileStringA("Settings", "Path", "(none)", buffer, sizeof buffer, ProfilePath().c_str());
        return std::string(buffer);
    };
    auto folderShown = [](std::string* shown) {
        return [shown](HWND dialog) {
            HWND place = GetDlgItem(dialog, cmb2);
            char text[1024] = {};
            const LRESULT at = SendMessageA(place, CB_GETCURSEL, 0, 0);
            if (at >= 0)
                SendMessageA(place, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
            *shown = text;
            return true;
        };
    };
    const std::string folder = out_ + "/elsewhere";
    fs::create_directories(folder);
    Server().addPlatenPage(MakePage(20, 10, 1));
    Scan(kGrey, folder + "/first", 1);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(folder + "/first.tif"));
    const std::string kept = savedPath();
    EXPECT_EQ(kept, folder + "/");

    // The next start: the dialog opens in that folder, and the name alone lands there.
    Server().addPlatenPage(MakePage(20, 10, 2));
    std::string shown;
    sdui::FileDialogAnswer second;
    second.path = "second";
    second.filterIndex = 1;
    second.whenFilled = folderShown(&shown);
    Scan(kGrey, std::move(second), "Path=" + kept + "\n");
    EXPECT_EQ(shown, folder);
    EXPECT_TRUE(fs::exists(folder + "/second.tif"));

    // A save into the current folder by its name alone keeps that folder, not an empty text.
    char cwd[1024] = {};
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = std::string(cwd) + "/";
    Server().addPlatenPage(MakePage(20, 10, 3));
    sdui::FileDialogAnswer third;
    third.path = "sd_save_as_here";
    third.filterIndex = 1;
    third.whenFilled = folderShown(&shown);
    Scan(kGrey, std::move(third));
    EXPECT_EQ(shown, std::string(cwd)) << "no Path: the current folder";
    EXPECT_EQ(savedPath(), here);
    fs::remove(here + "sd_save_as_here.tif");
}

TEST_F(ScanSaveTest, MultipageTiffHoldsEveryFeederPage) {
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    struct Case {
        const char* why;
        int mode;
        const char* settings;
    } cases[] = {
        {"grey, uncompressed", kGrey, ""},
        {"bilevel with compression on: CCITT Group 4", kBilevel, "Compression=1\n"},
        {"colour with compression on: LZW", kColour, "Compression=1\n"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        NewServer();
        std::vector<scanserver::Page> feeder;
        for (int i = 0; i < 3; ++i) {
            feeder.push_back(MakePage(40 + static_cast<unsigned>(i), 12, i + round));
            Server().addFeederPage(feeder.back());
        }
        const std::string path = out_ + "/multi" + std::to_string(round++) + ".TIF";
        Scan(c.mode, path, 3, c.settings);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
        const std::vector<Bytes> pages = ReadTiffPages(path);
        ASSERT_EQ(pages.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(WithoutPadding(pages[i], feeder[i], c.mode),
                      WithoutPadding(scanserver::pageBytes(feeder[i], c.mode), feeder[i], c.mode))
                << "page " << i + 1;
        }
        ScriptedUser::reset();
    }
}

TEST_F(ScanSaveTest, PdfVariantsRenderToThePagePixels) {
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    struct Case {
        const char* why;
        int mode;
        const char* settings;
        const char* encoding; // as pdfimages lists it
    } cases[] = {
        {"raw colour, binary", kColour, "", "image"},
        {"raw grey, ASCII85", kGrey, "Encode=1\n", "image"},
        {"bilevel CCITT Group 3", kBilevel, "BW Image Compression=1\n", "ccitt"},
        {"bilevel CCITT Group 4, ASCII85", kBilevel, "BW Image Compression=2\nEncode=1\n", "ccitt"},
        {"bilevel raw", kBilevel, "", "image"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        NewServer();
        // At least 216 pixels each way: at 200 dpi the page is the image's size (above the 72-point
        // minimum), so Ghostscript renders one device pixel per image pixel.
        std::vector<scanserver::Page> feeder;
        for (int i = 0; i < 2; ++i) {
            feeder.push_back(MakePage(216 + static_cast<unsigned>(i) * 8, 216, i + round));
            Server().addFeederPage(feeder.back());
        }
        const std::string path = out_ + "/doc" + std::to_string(round++);
        Scan(c.mode, path, 4, c.settings);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
        ExpectPdfPages(path + ".pdf", feeder, c.mode, c.encoding);
        ScriptedUser::reset();
    }
}

TEST_F(ScanSaveTest, SinglePageSaveNumbersTheLaterPages) {
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    const std::vector<scanserver::Page> feeder =
        FeedPages(3, [](unsigned i) { return MakePage(30, 9 + i, static_cast<int>(i)); });
    Scan(kGrey, out_ + "/a.tif", 1);
    const char* names[] = {"/a.tif", "/a2.tif", "/a3.tif"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const std::vector<Bytes> pages = ReadTiffPages(out_ + names[i]);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0], scanserver::pageBytes(feeder[static_cast<size_t>(i)], kGrey));
    }
    EXPECT_EQ(CountOf(TranscriptEntry::Kind::Dialog), 0) << "no overwrite question for new files";
}

TEST_F(ScanSaveTest, OverwriteQuestionFollowsItsAnswers) {
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    const std::string old = "old contents";
    struct Case {
        const char* why;
        std::vector<int> answers;   // button pressed at each question, in order
        std::vector<bool> replaced; // a.tif, a2.tif, a3.tif
        int questions;
    } cases[] = {
        {"No on page 2 drops that page only", {IDOK, IDCANCEL, IDOK}, {true, false, true}, 3},
        {"replace all on page 2 covers page 3", {IDOK, 3}, {true, true, true}, 2},
        {"Cancel on page 2 stops the save", {IDOK, 1014}, {true, false, false}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        NewServer();
        const std::vector<scanserver::Page> feeder =
            FeedPages(3, [](unsigned i) { return MakePage(24, 5, static_cast<int>(i)); });
        for (const char* name : {"/a.tif", "/a2.tif", "/a3.tif"})
            codec_test::WriteFile(out_ + name, Bytes(old.begin(), old.end()));
        std::vector<bool> firstHadFourButtons;
        Scan(kGrey, out_ + "/a.tif", 1, "", [&] {
            for (int answer : c.answers) {
                ScriptedUser::whenIdle(
                    [answer, &firstHadFourButtons](HWND dialog) {
                        firstHadFourButtons.push_back(GetDlgItem(dialog, 3) != nullptr &&
                                                      GetDlgItem(dialog, 1014) != nullptr);
                        ScriptedUser::clickItem(dialog, answer);
                    },
                    "上書き確認");
            }
        });
        EXPECT_EQ(CountOf(TranscriptEntry::Kind::Dialog), c.questions);
        ASSERT_FALSE(firstHadFourButtons.empty());
        EXPECT_FALSE(firstHadFourButtons[0]) << "the first question offers Yes and No only";
        for (size_t i = 1; i < firstHadFourButtons.size(); ++i)
            EXPECT_TRUE(firstHadFourButtons[i]);
        const char* names[] = {"/a.tif", "/a2.tif", "/a3.tif"};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            if (c.replaced[i]) {
                const std::vector<Bytes> pages = ReadTiffPages(out_ + names[i]);
                ASSERT_EQ(pages.size(), 1u);
                // A page dropped unread is gone: every file holds the page of its own place in the stack.
                EXPECT_EQ(pages[0], scanserver::pageBytes(feeder[i], kGrey));
            } else {
                EXPECT_EQ(codec_test::ReadText(out_ + names[i]), old);
            }
        }
        ScriptedUser::reset();
    }
}

// The overwrite question answered Yes, but the old file cannot be removed (another handle holds it
// open without letting it be deleted): the name is refused in words, the old file is left as it
// was and no page goes into it. Before the first page Save As comes back and another name keeps
// every sheet; a later page's file stops the batch there, with the pages before it kept.
TEST_F(ScanSaveTest, AFileThatCannotBeRemovedAfterYesIsRefusedInWords) {
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    const std::string inUse = "は他のプログラムが使用中のため、作成できません。";
    const struct {
        const char* why;
        int type;
        const char* name;
        const char* held;
        int fileDialogs;
        std::string told;
    } cases[] = {
        {"the first page's file", 1, "held", "held.tif", 2, "\"held.tif\"" + inUse},
        {"the multipage file", 3, "held", "held.tif", 2, "\"held.tif\"" + inUse},
        {"a later page's file", 1, "a", "a2.tif", 1,
         "\"a2.tif\"" + inUse + "\n1ページ目は\"a.tif\"に保存しました。\n2" + kRestNotScanned},
    };
    const std::string old = "old contents";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        NewServerAndOutput();
        const std::vector<scanserver::Page> feeder =
            FeedPages(3, [](unsigned i) { return MakePage(24, 5, static_cast<int>(i)); });
        const std::string held = out_ + "/" + c.held;
        codec_test::WriteFile(held, Bytes(old.begin(), old.end()));
        HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        Scan(kGrey, out_ + "/" + c.name, c.type, "", [&] {
            ScriptedUser::whenIdle([](HWND dialog) { ScriptedUser::clickItem(dialog, IDOK); }, "上書き確認");
            ScriptedUser::answerNextFileDialog(out_ + "/st", c.type);
        });
        CloseHandle(holder);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.told});
        EXPECT_EQ(CountOf(TranscriptEntry::Kind::Dialog), 1) << "one overwrite question, answered Yes";
        EXPECT_EQ(CountOf(TranscriptEntry::Kind::FileDialog), c.fileDialogs);
        EXPECT_EQ(codec_test::ReadText(held), old) << "the old file is left as it was";
        if (c.fileDialogs == 2) {
            // Another name keeps every sheet.
            if (c.type == 3) {
                EXPECT_EQ(ReadTiffPages(out_ + "/st.tif").size(), 3u);
            } else {
                for (const char* name : {"/st.tif", "/st2.tif", "/st3.tif"})
                    EXPECT_EQ(ReadTiffPages(out_ + name).size(), 1u) << name;
            }
        } else {
            const std::vector<Bytes> pages = ReadTiffPages(out_ + "/a.tif");
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0], scanserver::pageBytes(feeder[0], kGrey));
            EXPECT_FALSE(fs::exists(out_ + "/a3.tif")) << "no sheet fed after the refused name";
            EXPECT_EQ(lastSave_.pagesSaved, 1);
            EXPECT_EQ(lastSave_.stoppedAt, 2);
        }
        ScriptedUser::reset();
    }
}

TEST_F(ScanSaveTest, JpegSaveGivesAFileDjpegReadsAtThePageSize) {
    // A grey page saved as JPEG comes out as a JPEG of the page's size.
    Server().addPlatenPage(MakePage(16, 8, 0));
    Scan(kGrey, out_ + "/photo", 2);
    EXPECT_TRUE(MessageTexts().empty());
    ASSERT_TRUE(fs::exists(out_ + "/photo.jpg"));
    const std::string header =
        Tool("djpeg -pnm '" + out_ + "/photo.jpg' | head -c 15", dir_.File("djpeg.txt"));
    EXPECT_EQ(header.rfind("P5\n16 8\n", 0), 0u) << header;
}

/// The compression tag of a TIFF's first page; 0 when it cannot be read.
int TiffCompression(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        return 0;
    uint16_t compression = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFClose(tiff);
    return compression;
}

TEST_F(ScanSaveTest, TheSaveOptionsBoxBringsUpTheOptionDialogOfTheFileType) {
    constexpr int kOptionsBox = 151;
    constexpr int kAscii = 1006;
    struct Case {
        const char* why;
        std::string settings;
        int mode;
        int type;
        const char* name;
        std::vector<std::pair<std::string, bool>> checks;
        const char* optionCaption; // the option dialog expected, or null for none
        int optionButton;          // clicked in it before the dialog's own end button
        int endButton;             // IDOK or IDCANCEL
        const char* retryName;     // a second answer (box unticked), taken when the first is refused
        const char* written;       // the file the save writes
        std::function<bool(const std::string& file)> holds;
        const char* holdsWhat;
    };
    auto ascii85 = [](const std::string& file) {
        return codec_test::ReadText(file).find("/ASCII85Decode") != std::string::npos;
    };
    auto binary = [ascii85](const std::string& file) { return !ascii85(file); };
    auto uncompressed = [](const std::string& file) { return TiffCompression(file) == COMPRESSION_NONE; };
    auto compressed = [](const std::string& file) {
        const int c = TiffCompression(file);
        return c != 0 && c != COMPRESSION_NONE;
    };
    auto exists = [](const std::string& file) { return fs::exists(file); };
    const Case cases[] = {
        {"ticked: ASCII chosen in the PDF options encodes the page so",
         "Encode=0\n",
         kGrey,
         4,
         "a.pdf",
         {{"#151", true}},
         "PDFオプション",
         kAscii,
         IDOK,
         nullptr,
         "a.pdf",
         ascii85,
         "ASCII85"},
        {"the setting ticks the box",
         "Encode=0\nAsk Compression Mode=1\n",
         kGrey,
         4,
         "b.pdf",
         {},
         "PDFオプション",
         kAscii,
         IDOK,
         nullptr,
         "b.pdf",
         ascii85,
         "ASCII85"},
        {"unticked by the user: no option dialog, the setting's encoding",
         "Encode=0\nAsk Compression Mode=1\n",
         kGrey,
         4,
         "c.pdf",
         {{"#151", false}},
         nullptr,
         0,
         0,
         nullptr,
         "c.pdf",
         binary,
         "binary"},
        {"ticked with a TIFF type: saved uncompressed whatever the setting",
         "Compression=1\n",
         kBilevel,
         1,
         "d.tif",
         {{"保存オプションを指定する", true}},
         nullptr,
         0,
         0,
         nullptr,
         "d.tif",
         uncompressed,
         "uncompressed"},
        {"unticked with a TIFF type: the setting's compression",
         "Compression=1\n",
         kBilevel,
         1,
         "e.tif",
         {},
         nullptr,
         0,
         0,
         nullptr,
         "e.tif",
         compressed,
         "compressed"},
        {"ticked, the JPEG quality dialog cancelled: the save dialog takes the next name",
         "",
         kGrey,
         2,
         "f.jpg",
         {{"#151", true}},
         "JPEG品質",
         0,
         IDCANCEL,
         "g.jpg",
         "g.jpg",
         exists,
         "written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Server().addPlatenPage(MakePage(24, 10, 2));
        sdui::FileDialogAnswer answer;
        answer.path = out_ + "/" + c.name;
        answer.filterIndex = c.type;
        answer.checks = c.checks;
        bool boxShown = false;
        HWND saveDialog = nullptr;
        answer.whenFilled = [&boxShown, &saveDialog](HWND dialog) {
            boxShown = IsWindowVisible(GetDlgItem(dialog, kOptionsBox)) != FALSE;
            saveDialog = dialog;
            return true;
        };
        // The option dialog's owner and its place against the save dialog's, as it showed.
        HWND optionOwner = nullptr;
        RECT optionPlace{}, savePlace{};
        auto optionStep = [this, &c, &saveDialog, &optionOwner, &optionPlace, &savePlace] {
            // Behind the first answer: taken when that one is refused. The box stays ticked on the
            // dialog that stayed open, so this answer unticks it.
            if (c.retryName != nullptr) {
                sdui::FileDialogAnswer retry;
                retry.path = out_ + "/" + c.retryName;
                retry.filterIndex = c.type;
                retry.checks = {{"#151", false}};
                ScriptedUser::answerNextFileDialog(std::move(retry));
            }
            if (c.optionCaption == nullptr)
                return;
            ScriptedUser::whenIdle(
                [&c, &saveDialog, &optionOwner, &optionPlace, &savePlace](HWND dialog) {
                    optionOwner = GetWindow(dialog, GW_OWNER);
                    GetWindowRect(dialog, &optionPlace);
                    GetWindowRect(saveDialog, &savePlace);
                    if (c.optionButton != 0)
                        ScriptedUser::clickItem(dialog, c.optionButton);
                    ScriptedUser::clickItem(dialog, c.endButton);
                },
                c.optionCaption);
        };
        Scan(c.mode, std::move(answer), c.settings, optionStep);
        EXPECT_TRUE(boxShown) << "the options box is on the save dialog";
        EXPECT_TRUE(MessageTexts().empty());
        int optionDialogs = 0;
        for (const TranscriptEntry& e : ScriptedUser::transcript()) {
            if (e.kind == TranscriptEntry::Kind::Dialog &&
                (e.caption == "PDFオプション" || e.caption == "JPEG品質" ||
                 e.caption == "高圧縮PDFオプション")) {
                ++optionDialogs;
                EXPECT_EQ(c.optionCaption != nullptr ? c.optionCaption : "(none)", e.caption);
            }
        }
        EXPECT_EQ(optionDialogs, c.optionCaption != nullptr ? 1 : 0);
        if (c.optionCaption != nullptr) {
            // Modal over the save dialog that asked for it, in its middle.
            EXPECT_NE(saveDialog, nullptr);
            EXPECT_EQ(optionOwner, saveDialog) << "the option dialog's owner";
            EXPECT_NEAR((optionPlace.left + optionPlace.right) / 2, (savePlace.left + savePlace.right) / 2,
                        1);
            EXPECT_NEAR((optionPlace.top + optionPlace.bottom) / 2, (savePlace.top + savePlace.bottom) / 2,
                        1);
        }
        const std::string written = out_ + "/" + c.written;
        EXPECT_TRUE(c.holds(written)) << written << " is not " << c.holdsWhat;
        if (c.retryName != nullptr) {
            EXPECT_FALSE(fs::exists(out_ + "/" + c.name)) << "the refused name was used";
        }
        ScriptedUser::reset();
    }
}

TEST_F(ScanSaveTest, BilevelPageRefusedForJpegAndHighCompression) {
    struct Case {
        const char* why;
        int type;
        const char* name;
        std::string message;
        bool feeder; // three sheets in the feeder: the stack behind the page is not fed
    } cases[] = {
        {"JPEG", 2, "/bw.jpg", "白黒(2階調)はJPEGでは保存できません。", false},
        {"high-compression PDF", 5, "/bw.tif", "白黒(2階調)は高圧縮PDFでは保存できません。", false},
        {"JPEG, feeder", 2, "/bw.jpg", "白黒(2階調)はJPEGでは保存できません。" + std::string(kNoneKept),
         true},
        {"high-compression PDF, feeder", 5, "/bw.tif",
         "白黒(2階調)は高圧縮PDFでは保存できません。" + std::string(kNoneKept), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        NewServerAndOutput();
        if (c.feeder) {
            setenv("SD_TEST_PAPER_PLACE", "1", 1);
            FeedPages(3, [](unsigned i) { return MakePage(16, 8, static_cast<int>(i)); });
        } else {
            unsetenv("SD_TEST_PAPER_PLACE");
            Server().addPlatenPage(MakePage(16, 8, 0));
        }
        Scan(kBilevel, out_ + "/bw", c.type);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
        EXPECT_FALSE(fs::exists(out_ + c.name));
        EXPECT_FALSE(fs::exists(out_ + "/bw.pdf"));
        EXPECT_EQ(lastSave_.pagesSaved, 0);
        EXPECT_EQ(lastSave_.stoppedAt, 1);
        if (c.feeder) {
            EXPECT_EQ(Server().requests("READY_SCANPAGE").size(), 1u)
                << "no sheet is fed after the refused one";
        }
        ScriptedUser::reset();
    }
}

// A page that cannot be written is told by the file it was going to: with single pages the page's
// own numbered file, not the first page's that holds a good page; with a high-compression save the
// PDF the person chose, not the TIFF on the way. Files may grow to 4 KiB only (a shell's file-size
// limit): the small first page fits, the large second one does not.
TEST_F(ScanSaveTest, AWriteFailureNamesTheFileThatFailed) {
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    // The files, one a page or one for all, keep the first page whole, and the limit is said as
    // such. A high-compression save's conversion meets the limit too: its TIFF keeps the page.
    const struct {
        int type;
        const char* named;  // in the message
        const char* kept;   // the file that keeps the first page whole
        const char* absent; // a file the failure leaves no trace of
    } cases[] = {
        {1, "st2.tif", "st.tif", "st2.tif"}, {2, "st2.jpg", "st.jpg", "st2.jpg"},
        {3, "st.tif", "st.tif", "st2.tif"},  {4, "st.pdf", "st.pdf", "st2.pdf"},
        {5, "st.pdf", "st.tif", "st.pdf"},
    };
    fs::copy_file(std::string(SD_LIB_DIR) + "/libcompactpdf.so", root_ + "/libcompactpdf.so");
    const scanserver::Page small = MakePage(20, 6, 0);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        NewServerAndOutput();
        Server().addFeederPage(small);
        Server().addFeederPage(MakePage(400, 300, 1));
        Server().addFeederPage(small);
        struct rlimit limited = before;
        limited.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        Scan(kGrey, out_ + "/st", c.type);
        setrlimit(RLIMIT_FSIZE, &before);
        // The stop is told once the files are finished: after a failed conversion, with the TIFF
        // that keeps the page named.
        std::vector<std::string> told;
        if (c.type == 5)
            told.push_back("\"st.pdf\"の書き込みに失敗しました。");
        told.push_back(std::string(c.named) + "がファイルサイズの上限を超えました。\n1ページ目は\"" + c.kept +
                       "\"に保存しました。\n2" + kRestNotScanned);
        EXPECT_EQ(MessageTexts(), told);
        // The batch stops at the page that failed: no sheet is fed after it.
        EXPECT_EQ(Server().requests("READY_SCANPAGE").size(), 2u);
        const std::string kept = out_ + "/" + c.kept;
        if (c.type == 4) {
            const std::string out = dir_.File("tool.txt");
            EXPECT_NE(Tool("qpdf --check '" + kept + "'", out).find("No syntax or stream encoding errors"),
                      std::string::npos);
            EXPECT_EQ(Tool("qpdf --show-npages '" + kept + "'", out), "1\n");
        } else if (c.type != 2) {
            const std::vector<Bytes> pages = ReadTiffPages(kept);
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0], scanserver::pageBytes(small, kGrey));
        } else {
            EXPECT_TRUE(fs::exists(kept));
        }
        EXPECT_FALSE(fs::exists(out_ + "/" + c.absent)) << "the writer removes what it could not finish";
        ScriptedUser::reset();
    }
    std::signal(SIGXFSZ, SIG_DFL);
}

// A folder whose name is not UTF-8 (a Latin-1 byte, from another system) is a folder like any
// other: opened from Save As's list, or kept from the last save, it takes the page saved into it,
// under the bytes the file system gave its name.
TEST_F(ScanSaveTest, AFolderNamedInOtherBytesTakesThePage) {
    const std::string latin1 = "dir\xe9";
    const std::string folder = out_ + "/" + latin1;
    const struct {
        const char* why;
        int type;
        bool fromTheList; // opened by a double click on its entry; else Save As opens there
    } cases[] = {
        {"TIFF, the folder opened from the list", 1, true},
        {"PDF, the folder opened from the list", 4, true},
        {"multipage TIFF, the folder of the last save", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        NewServerAndOutput();
        fs::create_directories(folder);
        const scanserver::Page page = MakePage(20, 10, c.type);
        Server().addPlatenPage(page);
        sdui::FileDialogAnswer answer;
        answer.path = "scan";
        answer.filterIndex = c.type;
        bool listed = false;
        if (c.fromTheList) {
            answer.whenFilled = [&listed, &latin1](HWND dialog) {
                HWND list = GetDlgItem(dialog, lst1);
                const std::string entry = "[" + latin1 + "]";
                const LRESULT at = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(entry.c_str()));
                listed = at >= 0;
                SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(lst1, LBN_DBLCLK),
                             reinterpret_cast<LPARAM>(list));
                return true;
            };
        }
        Scan(kGrey, std::move(answer), c.fromTheList ? "Path=" + out_ + "/\n" : "Path=" + folder + "/\n");
        EXPECT_TRUE(listed || !c.fromTheList) << "the folder is listed under the bytes of its name";
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
        if (c.type == 4) {
            EXPECT_EQ(Tool("qpdf --show-npages '" + folder + "/scan.pdf'", dir_.File("tool.txt")), "1\n");
        } else {
            const std::vector<Bytes> pages = ReadTiffPages(folder + "/scan.tif");
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0], scanserver::pageBytes(page, kGrey));
        }
        ScriptedUser::reset();
    }
}

// A folder that takes no file is said so while the save dialog is open, and another one can be
// chosen: no question about a file that is not there, no page lost. /proc takes no new file, for
// an administrator too, where a folder without write permission would take one.
TEST_F(ScanSaveTest, AFolderThatTakesNoFileIsSaidSoBeforeAnythingIsTaken) {
    ASSERT_FALSE(fs::exists("/proc/st.tif"));
    fs::copy_file(std::string(SD_LIB_DIR) + "/libcompactpdf.so", root_ + "/libcompactpdf.so");
    for (int type : {1, 3, 5}) {
        SCOPED_TRACE("type " + std::to_string(type));
        NewServerAndOutput();
        const scanserver::Page page = MakePage(120, 60, type);
        Server().addPlatenPage(page);
        Scan(kGrey, "/proc/st", type, "", [this, type] {
            ScriptedUser::answerNextFileDialog(out_ + "/st", type); // the second choice
        });
        EXPECT_EQ(MessageTexts(),
                  std::vector<std::string>{
                      "フォルダー\"/proc/\"には書き込めません。別のフォルダーを選んでください。"});
        EXPECT_EQ(CountOf(TranscriptEntry::Kind::Dialog), 0) << "no question about a file that is not there";
        EXPECT_EQ(CountOf(TranscriptEntry::Kind::FileDialog), 1)
            << "the dialog stayed open for the next choice";
        ExpectTheScanSavedAsSt(type, page);
        ScriptedUser::reset();
    }
}

// A name longer than the file system takes (255 bytes: 252 letters and ".tif", or 90 Japanese
// characters of 3 bytes each) is refused in Save As with a message about the name, and the dialog
// stays up: the page is still with the source, and the next name saves it.
TEST_F(ScanSaveTest, ANameTheFileSystemCannotTakeIsRefusedInSaveAsAndTheScanIsKept) {
    std::string japanese;
    for (int i = 0; i < 90; ++i)
        japanese += "\xE3\x81\x82"; // あ
    const struct {
        int type;
        std::string name;
        const char* shown; // the extension the message names the file with
    } cases[] = {
        {1, std::string(252, 'a'), ".tif"},
        {3, std::string(252, 'a'), ".tif"},
        {4, std::string(252, 'a'), ".pdf"},
        {5, std::string(252, 'a'), ".tif"},
        {1, japanese, ".tif"},
    };
    fs::copy_file(std::string(SD_LIB_DIR) + "/libcompactpdf.so", root_ + "/libcompactpdf.so");
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", " + std::to_string(c.name.size()) + " bytes");
        NewServerAndOutput();
        const scanserver::Page page = MakePage(60, 20, c.type);
        Server().addPlatenPage(page);
        Scan(kGrey, out_ + "/" + c.name, c.type, "",
             [this, &c] { ScriptedUser::answerNextFileDialog(out_ + "/st", c.type); });
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"ファイル名\"" + c.name + c.shown +
                                                           "\"は長すぎます。短い名前を付けてください。"});
        EXPECT_EQ(CountOf(TranscriptEntry::Kind::FileDialog), 1)
            << "the dialog stayed open for the next name";
        ExpectTheScanSavedAsSt(c.type, page);
        ScriptedUser::reset();
    }
}

// A name that no file can take is refused in Save As, in words, while the page is still with the
// source: a folder under the name of the file (or of the PDF a high-compression save makes), a link
// that leads nowhere, a named pipe, a socket or a device (through a link), a name with a control
// character (a line break or a tab pasted with it). The dialog stays up, the next name saves the
// page, and what held the name is left as it was.
TEST_F(ScanSaveTest, ANameNoFileCanTakeIsRefusedInSaveAsInWords) {
    const std::string folderText =
        "という名前のフォルダーがあるため、ファイルを保存できません。別の名前を付けてください。";
    const std::string otherText =
        "という名前のファイル以外のもの(リンクなど)があるため、保存できません。別の名前を付けてください。";
    const std::string controlText =
        "ファイル名に改行やタブなどの制御文字は使えません。別の名前を付けてください。";
    enum class Made { Nothing, Folder, LinkToNowhere, Pipe, Socket, LinkToDevice };
    const struct {
        const char* why;
        int type;
        std::string name; // typed, or pasted (Ctrl+V) when it has a control character
        Made made;        // what is made under `held` first
        const char* held;
        std::string told;
    } cases[] = {
        {"a folder under the multipage TIFF's name", 3, "isdir", Made::Folder, "isdir.tif",
         "\"isdir.tif\"" + folderText},
        {"a folder under the first page's name", 1, "isdir", Made::Folder, "isdir.tif",
         "\"isdir.tif\"" + folderText},
        {"a folder under the PDF's name", 4, "isdir", Made::Folder, "isdir.pdf",
         "\"isdir.pdf\"" + folderText},
        {"a folder under the high-compression PDF's name", 5, "isdir", Made::Folder, "isdir.pdf",
         "\"isdir.pdf\"" + folderText},
        {"a link that leads nowhere", 3, "link", Made::LinkToNowhere, "link.tif", "\"link.tif\"" + otherText},
        {"a named pipe under the first page's name", 1, "fifo", Made::Pipe, "fifo.tif",
         "\"fifo.tif\"" + otherText},
        {"a named pipe under the high-compression PDF's name", 5, "fifo", Made::Pipe, "fifo.pdf",
         "\"fifo.pdf\"" + otherText},
        {"a socket under the multipage TIFF's name", 3, "sock", Made::Socket, "sock.tif",
         "\"sock.tif\"" + otherText},
        {"a link to a device under the PDF's name", 4, "null", Made::LinkToDevice, "null.pdf",
         "\"null.pdf\"" + otherText},
        {"a line break pasted with the name", 1, "line\nbrek", Made::Nothing, nullptr, controlText},
        {"a tab pasted with the name", 4, "tab\tname", Made::Nothing, nullptr, controlText},
    };
    fs::copy_file(std::string(SD_LIB_DIR) + "/libcompactpdf.so", root_ + "/libcompactpdf.so");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        NewServerAndOutput();
        const std::string held = c.held != nullptr ? out_ + "/" + c.held : std::string();
        int socketFd = -1;
        switch (c.made) {
        case Made::Nothing:
            break;
        case Made::Folder:
            fs::create_directories(held + "/inside");
            break;
        case Made::LinkToNowhere:
            fs::create_symlink(out_ + "/nowhere", held);
            break;
        case Made::Pipe:
            ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
            break;
        case Made::Socket: {
            socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
            ASSERT_GE(socketFd, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(held.size(), sizeof address.sun_path);
            std::memcpy(address.sun_path, held.c_str(), held.size() + 1);
            ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            break;
        }
        case Made::LinkToDevice:
            fs::create_symlink("/dev/null", held);
            break;
        }
        const scanserver::Page page = MakePage(60, 20, c.type);
        Server().addPlatenPage(page);
        sdui::FileDialogAnswer answer;
        answer.path = out_ + "/" + c.name;
        answer.filterIndex = c.type;
        // As a person brings a name with a line break or a tab: copied from elsewhere and pasted.
        answer.pasted = c.made == Made::Nothing;
        Scan(kGrey, std::move(answer), "",
             [this, &c] { ScriptedUser::answerNextFileDialog(out_ + "/st", c.type); });
        if (socketFd >= 0)
            close(socketFd);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.told});
        EXPECT_EQ(CountOf(TranscriptEntry::Kind::Dialog), 0) << "no overwrite question";
        EXPECT_EQ(CountOf(TranscriptEntry::Kind::FileDialog), 1)
            << "the dialog stayed open for the next name";
        ExpectTheScanSavedAsSt(c.type, page);
        const fs::file_status kept = fs::symlink_status(held.empty() ? out_ + "/none" : held);
        switch (c.made) {
        case Made::Nothing:
            break;
        case Made::Folder:
            EXPECT_TRUE(fs::is_directory(held + "/inside"));
            break;
        case Made::LinkToNowhere:
        case Made::LinkToDevice:
            EXPECT_TRUE(fs::is_symlink(kept));
            break;
        case Made::Pipe:
            EXPECT_TRUE(fs::is_fifo(kept));
            break;
        case Made::Socket:
            EXPECT_TRUE(fs::is_socket(kept));
            break;
        }
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out_))
            ++files;
        EXPECT_EQ(files, (c.made != Made::Nothing ? 2u : 1u)) << "no other file is made";
        ScriptedUser::reset();
    }
}

// With one file a page, a folder under the name of a later page is not offered for overwriting: the
// batch stops there in words, with the pages before kept and no sheet fed for that name.
TEST_F(ScanSaveTest, AFolderUnderALaterPagesNameStopsTheBatchInWords) {
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    FeedPages(3, [](unsigned i) { return MakePage(30, 10, static_cast<int>(i)); });
    fs::create_directories(out_ + "/st2.tif");
    Scan(kGrey, out_ + "/st", 1);
    EXPECT_EQ(CountOf(TranscriptEntry::Kind::Dialog), 0) << "no overwrite question about a folder";
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{
                                  "\"st2.tif\"という名前のフォルダーがあるため、ファイルを保存できません。"
                                  "別の名前を付けてください。\n1ページ目は\"st.tif\"に保存しました。\n2" +
                                  std::string(kRestNotScanned)});
    EXPECT_TRUE(fs::is_directory(out_ + "/st2.tif"));
    EXPECT_EQ(ReadTiffPages(out_ + "/st.tif").size(), 1u);
    EXPECT_FALSE(fs::exists(out_ + "/st3.tif"));
    EXPECT_EQ(lastSave_.pagesSaved, 1);
    EXPECT_EQ(lastSave_.stoppedAt, 2);
}

// With one file a page, the later pages of a feeder's stack are named by number, up to the most
// pages a save takes (9999) where the source cannot tell how many come. A name whose numbered names
// the file system cannot take is refused in Save As, before a sheet is taken: the next name keeps
// every page. Where the longest numbered name fits, the name is taken; a multipage file has no
// numbered names.
TEST_F(ScanSaveTest, ANameWhoseNumberedNamesCannotBeMadeIsRefusedBeforeAPageIsTaken) {
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    // The person is told how long the name may be, in the characters typed: a feeder's batch is
    // numbered up to 9999, so "<name>9999.tif" must fit 255 bytes.
    const struct {
        int type;
        const char* letter; // the name typed is made of it
        size_t letters;
        int most; // the characters the name may have, told; 0 when the name is taken
    } cases[] = {
        {1, "b", 251, 247}, // "<name>.tif" 255 bytes, "<name>2.tif" already 256
        {1, "b", 248, 247}, // one byte over with the longest number
        {2, "b", 248, 247},
        {1, "\xe3\x81\x82", 83, 82}, // "あ" takes three bytes: 82 of them and "9999.tif" are 254
        {1, "b", 247, 0},            // "<name>9999.tif" is 255 bytes
        {3, "b", 251, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", " + std::to_string(c.letters) + " letters");
        NewServerAndOutput();
        const std::vector<scanserver::Page> feeder =
            FeedPages(3, [](unsigned i) { return MakePage(50, 20, static_cast<int>(i)); });
        std::string stem;
        for (size_t i = 0; i < c.letters; ++i)
            stem += c.letter;
        const std::string kept = c.most > 0 ? "st" : stem; // the name the pages are saved under
        Scan(kGrey, out_ + "/" + stem, c.type, "", [this, &c] {
            if (c.most > 0)
                ScriptedUser::answerNextFileDialog(out_ + "/st", c.type); // the second choice
        });
        if (c.most > 0) {
            EXPECT_EQ(MessageTexts(),
                      std::vector<std::string>{"ファイル名\"" + stem + (c.type == 2 ? ".jpg" : ".tif") +
                                               "\"は、ページ番号を付けると長すぎます。拡張子を除いて" +
                                               std::to_string(c.most) + "文字以内の名前を付けてください。"});
        } else {
            EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
        }
        EXPECT_EQ(CountOf(TranscriptEntry::Kind::FileDialog), 1)
            << "the dialog stayed open for the next name";
        EXPECT_EQ(lastSave_.pagesSaved, 3);
        EXPECT_EQ(lastSave_.stoppedAt, 0) << "the save ran to its end";
        if (c.type == 2) {
            for (const char* suffix : {".jpg", "2.jpg", "3.jpg"})
                EXPECT_TRUE(fs::exists(out_ + "/" + kept + suffix)) << suffix;
        } else if (c.type == 1) {
            for (int n = 1; n <= 3; ++n) {
                const std::vector<Bytes> pages = ReadTiffPages(PageFileName(out_ + "/" + kept + ".tif", n));
                ASSERT_EQ(pages.size(), 1u);
                EXPECT_EQ(pages[0], scanserver::pageBytes(feeder[static_cast<size_t>(n - 1)], kGrey));
            }
        } else {
            EXPECT_EQ(ReadTiffPages(out_ + "/" + kept + ".tif").size(), 3u);
        }
        ScriptedUser::reset();
    }
}

// A save of single pages ends after the most pages it takes, whose numbered names were checked:
// the stack behind is not fed, and the person is told what was kept.
TEST_F(ScanSaveTest, ASaveOfSinglePagesStopsFeedingAtItsLastNumber) {
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    const int previous = ScanSave::s_maxPagesOfASave;
    ScanSave::s_maxPagesOfASave = 2;
    FeedPages(4, [](unsigned i) { return MakePage(50, 20, static_cast<int>(i)); });
    Scan(kGrey, out_ + "/st", 1);
    ScanSave::s_maxPagesOfASave = previous;
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{"1回の保存で保存できるのは2ページまでです。\n"
                                       "1～2ページ目は\"st.tif\"～\"st2.tif\"に保存しました。\n"
                                       "3ページ目以降は保存されず、残りの原稿はスキャンしていません。"});
    EXPECT_TRUE(fs::exists(out_ + "/st.tif"));
    EXPECT_TRUE(fs::exists(out_ + "/st2.tif"));
    EXPECT_FALSE(fs::exists(out_ + "/st3.tif"));
    EXPECT_EQ(Server().requests("READY_SCANPAGE").size(), 2u) << "no third sheet is fed";
    EXPECT_EQ(lastSave_.pagesSaved, 2);
    EXPECT_EQ(lastSave_.stoppedAt, 3);
    EXPECT_EQ(lastSave_.lastFile, "st2.tif");
}

// A high-compression save writes its pages into a TIFF first; where a TIFF of the person's has the
// name already, it takes "<name>~1.tif", which here is over the file system's limit though the name
// chosen is not. Found before a page is taken, the reason is told and Save As comes back: the
// next name keeps the scan, and the person's TIFF stays as it was.
TEST_F(ScanSaveTest, AFirstFileThatCannotBeMadeBringsSaveAsBackAndTheScanIsKept) {
    fs::copy_file(std::string(SD_LIB_DIR) + "/libcompactpdf.so", root_ + "/libcompactpdf.so");
    const std::string stem(251, 'c'); // "<stem>.tif" is 255 bytes, "<stem>~1.tif" 257
    codec_test::WriteFile(out_ + "/" + stem + ".tif", Bytes{'m', 'i', 'n', 'e'});
    Server().addPlatenPage(MakePage(60, 20, 3));
    Scan(kGrey, out_ + "/" + stem, 5, "", [this] { ScriptedUser::answerNextFileDialog(out_ + "/st", 5); });
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"ファイル名\"" + stem +
                                                       "~1.tif\"は長すぎます。短い名前を付けてください。"});
    EXPECT_EQ(CountOf(TranscriptEntry::Kind::FileDialog), 2) << "Save As came back for another name";
    EXPECT_EQ(Tool("qpdf --show-npages '" + out_ + "/st.pdf'", dir_.File("tool.txt")), "1\n");
    EXPECT_EQ(codec_test::ReadFile(out_ + "/" + stem + ".tif"), (Bytes{'m', 'i', 'n', 'e'}));
}

// Where the TIFF's name and every "~<n>" name beside it are taken, the high-compression save has
// no name of its own for its TIFF: it says so with the create's own answer and Save As comes back,
// and the person's TIFF is neither written into nor deleted with the conversion.
TEST_F(ScanSaveTest, AHighCompressionSaveWithEveryTiffNameTakenLeavesThePersonsFileAlone) {
    fs::copy_file(std::string(SD_LIB_DIR) + "/libcompactpdf.so", root_ + "/libcompactpdf.so");
    codec_test::WriteFile(out_ + "/mine.tif", Bytes{'m', 'i', 'n', 'e'});
    for (int n = 1; n < 10000; ++n)
        codec_test::WriteFile(out_ + "/mine~" + std::to_string(n) + ".tif", Bytes{});
    Server().addPlatenPage(MakePage(60, 20, 3));
    Scan(kGrey, out_ + "/mine", 5, "", [this] { ScriptedUser::answerNextFileDialog(out_ + "/st", 5); });
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{
                  "\"mine.tif\"という名前のものが既にあるため、作成できません。別の名前を付けてください。"});
    EXPECT_EQ(CountOf(TranscriptEntry::Kind::FileDialog), 2) << "Save As came back for another name";
    EXPECT_EQ(codec_test::ReadFile(out_ + "/mine.tif"), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_FALSE(fs::exists(out_ + "/mine.pdf"));
    EXPECT_EQ(Tool("qpdf --show-npages '" + out_ + "/st.pdf'", dir_.File("tool.txt")), "1\n");
}

/// A disk of `g_diskBytes` that holds the files of `g_diskFolder`: what they take is not free.
std::string g_diskFolder;
uint64_t g_diskBytes = 0;

bool FreeSpaceOfASmallDisk(const std::string&, uint64_t* freeBytes) {
    uint64_t used = 0;
    for (const auto& entry : fs::directory_iterator(g_diskFolder))
        used += entry.is_regular_file() ? entry.file_size() : 0;
    *freeBytes = used < g_diskBytes ? g_diskBytes - used : 0;
    return true;
}

// A feeder that always has another page fills no disk: before each page the save makes sure its
// rows fit the free space, and where they do not it stops with the full-disk message, the pages
// before kept and the rest of the stack left with the source.
TEST_F(ScanSaveTest, APageThatDoesNotFitTheFreeSpaceStopsTheSave) {
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    const struct {
        int type;
        const char* named;                // in the message
        std::vector<const char*> singles; // single-page files holding pages 1 and 2
        const char* multi;                // the file holding pages 1 and 2, or null
        const char* kept;                 // told after the reason
    } cases[] = {
        {1,
         "st3.tif",
         {"st.tif", "st2.tif"},
         nullptr,
         "1～2ページ目は\"st.tif\"～\"st2.tif\"に保存しました。"},
        {3, "st.tif", {}, "st.tif", "1～2ページ目は\"st.tif\"に保存しました。"},
        {4, "st.pdf", {}, "st.pdf", "1～2ページ目は\"st.pdf\"に保存しました。"},
        {5, "st.pdf", {}, "st.pdf", "1～2ページ目は\"st.pdf\"に保存しました。"},
    };
    fs::copy_file(std::string(SD_LIB_DIR) + "/libcompactpdf.so", root_ + "/libcompactpdf.so");
    const ScanSave::FreeSpaceQuery previous = ScanSave::s_freeSpaceQuery;
    ScanSave::s_freeSpaceQuery = &FreeSpaceOfASmallDisk;
    g_diskFolder = out_;
    // Pages of 3,600 bytes of grey: two and their headers fit, a third does not.
    g_diskBytes = 9000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        NewServerAndOutput();
        const std::vector<scanserver::Page> feeder =
            FeedPages(8, [](unsigned i) { return MakePage(120, 30, static_cast<int>(i)); });
        Scan(kGrey, out_ + "/st", c.type);
        EXPECT_EQ(MessageTexts(),
                  std::vector<std::string>{"ディスクの空き容量が足りないため、\"" + std::string(c.named) +
                                           "\"を保存できません。\n" + c.kept + "\n3" + kRestNotScanned});
        for (size_t i = 0; i < c.singles.size(); ++i) {
            const std::vector<Bytes> pages = ReadTiffPages(out_ + "/" + c.singles[i]);
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0], scanserver::pageBytes(feeder[i], kGrey));
        }
        EXPECT_FALSE(fs::exists(out_ + "/st3.tif"));
        if (c.type == 3) {
            const std::vector<Bytes> pages = ReadTiffPages(out_ + "/st.tif");
            ASSERT_EQ(pages.size(), 2u);
            EXPECT_EQ(pages[1], scanserver::pageBytes(feeder[1], kGrey));
        } else if (c.type >= 4) {
            EXPECT_EQ(Tool("qpdf --show-npages '" + out_ + "/st.pdf'", dir_.File("tool.txt")), "2\n");
        }
        EXPECT_FALSE(fs::exists(out_ + "/st.tif") && c.type == 5) << "the high-compression save's TIFF goes";
        // Page 3 was made ready and refused unread; no sheet is fed after it.
        EXPECT_EQ(Server().requests("READY_SCANPAGE").size(), 3u) << "the stack is left with the source";
        EXPECT_EQ(lastSave_.pagesSaved, 2);
        EXPECT_EQ(lastSave_.stoppedAt, 3);
        ScriptedUser::reset();
    }
    ScanSave::s_freeSpaceQuery = previous;
}

/// A disk whose free space is told page by page: the n-th question is answered with the n-th
/// value, the last one repeated.
std::vector<uint64_t> g_freeAnswers;
size_t g_freeQuestions = 0;

bool FreeSpaceTold(const std::string&, uint64_t* freeBytes) {
    *freeBytes = g_freeAnswers[std::min(g_freeQuestions++, g_freeAnswers.size() - 1)];
    return true;
}

// Pages written as they come need their rows free: three quarters of a page stop the save there,
// the pages before kept; where even the first page does not fit, no file is left, not even the
// empty start of a multipage one. Exactly the rows free is enough: the bound is the page's need.
TEST_F(ScanSaveTest, APageWrittenAsItComesNeedsAllItsRowsFree) {
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    constexpr uint64_t kPage = 3600; // 120 x 30 grey
    const struct {
        int type;
        std::vector<uint64_t> free; // before each page
        const char* named;
        size_t pagesKept;
        std::string kept; // told after the reason
    } cases[] = {
        {1,
         {1u << 20, 1u << 20, kPage * 3 / 4},
         "st3.tif",
         2,
         "\n1～2ページ目は\"st.tif\"～\"st2.tif\"に保存しました。\n3" + std::string(kRestNotScanned)},
        {3,
         {1u << 20, 1u << 20, kPage * 3 / 4},
         "st.tif",
         2,
         "\n1～2ページ目は\"st.tif\"に保存しました。\n3" + std::string(kRestNotScanned)},
        {4,
         {1u << 20, 1u << 20, kPage * 3 / 4},
         "st.pdf",
         2,
         "\n1～2ページ目は\"st.pdf\"に保存しました。\n3" + std::string(kRestNotScanned)},
        {5,
         {1u << 20, 1u << 20, kPage * 3 / 4},
         "st.pdf",
         2,
         "\n1～2ページ目は\"st.pdf\"に保存しました。\n3" + std::string(kRestNotScanned)},
        {1, {kPage - 1}, "st.tif", 0, kNoneKept},
        {3, {kPage - 1}, "st.tif", 0, kNoneKept},
        {4, {kPage - 1}, "st.pdf", 0, kNoneKept},
        {5, {kPage - 1}, "st.pdf", 0, kNoneKept},
        // Exactly the rows of a page free before every page: each fits, none is refused.
        {1, {kPage}, nullptr, 4, ""},
        {3, {kPage}, nullptr, 4, ""},
        {4, {kPage}, nullptr, 4, ""},
        {5, {kPage}, nullptr, 4, ""},
    };
    fs::copy_file(std::string(SD_LIB_DIR) + "/libcompactpdf.so", root_ + "/libcompactpdf.so");
    const ScanSave::FreeSpaceQuery previous = ScanSave::s_freeSpaceQuery;
    ScanSave::s_freeSpaceQuery = &FreeSpaceTold;
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", free " + std::to_string(c.free.back()) +
                     ", pages kept " + std::to_string(c.pagesKept));
        g_freeAnswers = c.free;
        g_freeQuestions = 0;
        NewServerAndOutput();
        FeedPages(4, [](unsigned i) { return MakePage(120, 30, static_cast<int>(i)); });
        Scan(kGrey, out_ + "/st", c.type);
        if (c.named != nullptr) {
            EXPECT_EQ(MessageTexts(),
                      std::vector<std::string>{"ディスクの空き容量が足りないため、\"" + std::string(c.named) +
                                               "\"を保存できません。" + c.kept});
        } else {
            EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
        }
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(out_))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        if (c.pagesKept == 0) {
            EXPECT_EQ(left, std::vector<std::string>{}) << "no file without a page";
        } else if (c.type == 1) {
            std::vector<std::string> expected{"st.tif"};
            for (size_t n = 2; n <= c.pagesKept; ++n)
                expected.push_back("st" + std::to_string(n) + ".tif");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(left, expected);
        } else if (c.type == 3) {
            EXPECT_EQ(ReadTiffPages(out_ + "/st.tif").size(), c.pagesKept);
        } else {
            EXPECT_EQ(left, std::vector<std::string>{"st.pdf"});
            EXPECT_EQ(Tool("qpdf --show-npages '" + out_ + "/st.pdf'", dir_.File("tool.txt")),
                      std::to_string(c.pagesKept) + "\n");
        }
        ScriptedUser::reset();
    }
    ScanSave::s_freeSpaceQuery = previous;
}

// A coded page takes far less than its rows: a disk with less free than the rows of one page, as
// an A4 colour page of 26 MB that is 1 MB as JPEG, still takes every page that fits in the chosen
// format, and they do fit it.
TEST_F(ScanSaveTest, ACodedPageThatFitsIsSavedWithLessThanItsRowsFree) {
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    constexpr unsigned kWidth = 240, kHeight = 100; // 24,000 bytes of grey rows
    const struct {
        int type;
        const char* settings;
        std::vector<const char*> files;
    } cases[] = {
        {2, "", {"flat.jpg", "flat2.jpg", "flat3.jpg"}},
        {1, "Compression=1\n", {"flat.tif", "flat2.tif", "flat3.tif"}},
        {3, "Compression=1\n", {"flat.tif"}},
        {4, "Gray Image Compression=1\n", {"flat.pdf"}},
    };
    const ScanSave::FreeSpaceQuery previous = ScanSave::s_freeSpaceQuery;
    ScanSave::s_freeSpaceQuery = &FreeSpaceOfASmallDisk;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files[0]);
        NewServerAndOutput();
        g_diskFolder = out_;
        g_diskBytes = 20000;
        FeedPages(3, [](unsigned i) {
            scanserver::Page page;
            page.width = kWidth;
            page.height = kHeight;
            page.rgb.assign(kWidth * kHeight * 3, static_cast<uint8_t>(100 + 20 * i));
            return page;
        });
        Scan(kGrey, out_ + "/flat", c.type, c.settings);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
        uint64_t used = 0;
        for (const char* name : c.files) {
            ASSERT_TRUE(fs::exists(out_ + "/" + name)) << name;
            used += fs::file_size(out_ + "/" + name);
        }
        EXPECT_LT(used, g_diskBytes) << "the pages fit the disk";
        if (c.type == 3) {
            EXPECT_EQ(ReadTiffPages(out_ + "/flat.tif").size(), 3u);
        }
        if (c.type == 4) {
            EXPECT_EQ(Tool("qpdf --show-npages '" + out_ + "/flat.pdf'", dir_.File("tool.txt")), "3\n");
        }
        ScriptedUser::reset();
    }
    ScanSave::s_freeSpaceQuery = previous;
}

/// The name whose size the stand-in below reports as 3 GiB (low 32 bits 0xC0000000).
std::string g_hugeFileName;

BOOL AttributesWithOneHugeFile(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
    if (!GetFileAttributesExA(name, level, info))
        return FALSE;
    if (fs::path(name).filename() == g_hugeFileName) {
        auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
        data->nFileSizeHigh = 0;
        data->nFileSizeLow = 0xC0000000u;
    }
    return TRUE;
}

TEST_F(ScanSaveTest, FileOverTheSizeLimitIsNamedAndRemovedAlone) {
    setenv("SD_TEST_PAPER_PLACE", "1", 1);
    struct Case {
        const char* why;
        int type;
        const char* huge;                // the file reported as 3 GiB
        std::vector<const char*> kept;   // files that hold their page afterwards
        std::vector<const char*> absent; // files that are gone
        std::string told;                // after the reason: what the stopped batch kept
    } cases[] = {
        {"single pages: page 2's own file goes, page 1's stays",
         1,
         "a2.tif",
         {"a.tif"},
         {"a2.tif"},
         "\n1ページ目は\"a.tif\"に保存しました。\n2" + std::string(kRestNotScanned)},
        {"multipage: the one file goes", 3, "a.tif", {}, {"a.tif"}, kNoneKept},
        {"high compression: the TIFF goes and nothing is converted",
         5,
         "a.tif",
         {},
         {"a.tif", "a.pdf"},
         kNoneKept},
    };
    // The compression library is there: a conversion after the refusal would leave its calls.
    fs::copy_file(std::string(SD_LIB_DIR) + "/libcompactpdf_standin.so", root_ + "/libcompactpdf.so");
    setenv("SD_COMPACTPDF_RECORD", dir_.File("calls.txt").c_str(), 1);
    const ScanSave::FileAttributesQuery previous = ScanSave::s_fileAttributesQuery;
    ScanSave::s_fileAttributesQuery = &AttributesWithOneHugeFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        NewServerAndOutput();
        const std::vector<scanserver::Page> feeder =
            FeedPages(2, [](unsigned i) { return MakePage(20, 6, static_cast<int>(i)); });
        g_hugeFileName = c.huge;
        Scan(kGrey, out_ + "/a.tif", c.type);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{std::string(c.huge) +
                                                           "がファイルサイズの上限を超えました。" + c.told});
        for (const char* name : c.kept) {
            SCOPED_TRACE(name);
            const std::vector<Bytes> pages = ReadTiffPages(out_ + "/" + name);
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0], scanserver::pageBytes(feeder[0], kGrey));
        }
        for (const char* name : c.absent)
            EXPECT_FALSE(fs::exists(out_ + "/" + name)) << name;
        EXPECT_FALSE(fs::exists(dir_.File("calls.txt"))) << "the library is not called";
        ScriptedUser::reset();
    }
    ScanSave::s_fileAttributesQuery = previous;
}

} // namespace
} // namespace app_test
