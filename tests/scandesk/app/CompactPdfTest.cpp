// The high-compression save: pages go into a TIFF, then the compression library is loaded by
// name and called. A stand-in library records the calls; without a library the user is told.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/LogWriter.h"
#include "resources/scandesk/resource.h"
#include "tests/scandesk/app/AppHarness.h"
#include "tools/scanserver/Page.h"

namespace app_test {
namespace {

scanserver::Page GreyPage() {
    scanserver::Page page;
    page.width = 20;
    page.height = 6;
    for (unsigned i = 0; i < 20 * 6; ++i) {
        const uint8_t v = static_cast<uint8_t>(i * 2);
        page.rgb.insert(page.rgb.end(), {v, v, v});
    }
    return page;
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = codec_test::ReadText(path), line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

class CompactPdfTest : public AppHarness {
protected:
    void SetUp() override {
        AppHarness::SetUp();
        InstallTwain({"netsource_test.ds"});
        Server().addPlatenPage(GreyPage());
        setenv("SD_TEST_COLOR_MODE", "1", 1);
        WriteProfile("[Settings]\nStartup=1\n");
    }
    void TearDown() override {
        unsetenv("SD_COMPACTPDF_WATCH");
        AppHarness::TearDown();
    }
    void InstallStandIn() {
        fs::copy_file(std::string(SD_LIB_DIR) + "/libcompactpdf_standin.so", root_ + "/libcompactpdf.so");
        setenv("SD_COMPACTPDF_RECORD", dir_.File("calls.txt").c_str(), 1);
    }
    void Save(const std::function<void()>& duringSave = nullptr) {
        ScriptedUser::answerNextFileDialog(out_ + "/hc", 5);
        PressScanWhenEnabled();
        if (duringSave)
            duringSave();
        CloseAndQuitAfterSave();
        RunApp();
    }
    /// Saves, answering the overwrite question with `button`; answers the texts of the questions
    /// asked.
    std::vector<std::string> SaveAnswering(int button) {
        std::vector<std::string> questions;
        Save([button, &questions] {
            ScriptedUser::whenIdle(
                [button, &questions](HWND dialog) {
                    char text[512] = {};
                    GetDlgItemTextA(dialog, IDC_OVERWRITE_TEXT, text, sizeof text);
                    questions.push_back(text);
                    ScriptedUser::clickItem(dialog, button);
                },
                "上書き確認");
        });
        return questions;
    }
};

TEST_F(CompactPdfTest, LibraryReceivesItsArgumentsAndTheTiffGoes) {
    InstallStandIn();
    codec_test::WriteFile(root_ + "/compactpdf.log", {'x'});
    Save();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
    const std::vector<std::string> expected = {
        "Init " + out_ + "/hc.pdf.tmp 1 {1,'','','','',-1,-1} {2,'" + std::string(SD_BIN_DIR) + "'}",
        "File " + out_ + "/hc.tif null {0,-1,-1,-1,-1,-1}",
        "End",
    };
    EXPECT_EQ(Lines(dir_.File("calls.txt")), expected);
    EXPECT_FALSE(fs::exists(out_ + "/hc.tif")) << "the TIFF is deleted after the conversion";
    EXPECT_TRUE(fs::exists(out_ + "/hc.pdf"));
    EXPECT_FALSE(fs::exists(out_ + "/hc.pdf.tmp")) << "the PDF took its name";
    EXPECT_FALSE(fs::exists(root_ + "/compactpdf.log")) << "the library's log is deleted on success";
}

// The PDF is written under a working name beside the chosen one and takes the chosen name only
// when it is whole: while the library writes, the chosen name holds nothing, or the PDF that was
// there, untouched (an end of the program then leaves no part of a PDF under it). The settings of
// the save are written before the conversion begins. The stand-in looks while it writes.
TEST_F(CompactPdfTest, ThePdfTakesTheChosenNameOnlyWhenWholeAndTheSettingsAreWrittenFirst) {
    InstallStandIn();
    const std::string chosen = out_ + "/hc.pdf";
    setenv("SD_COMPACTPDF_WATCH", (chosen + "|" + ProfilePath()).c_str(), 1);
    const struct {
        const char* why;
        const char* before; // under the chosen name before the save, or null
        const char* seen;   // what the library sees there while it writes
    } cases[] = {
        {"a new name", nullptr, "absent"},
        {"over a PDF of the person's, after Yes", "%PDF-1.4\nmine\n", "%PDF-1.4\\nmine\\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        NewServer();
        Server().addPlatenPage(GreyPage());
        fs::remove(dir_.File("calls.txt"));
        fs::remove(chosen);
        WriteProfile("[Settings]\nStartup=1\nType=1\n");
        if (c.before != nullptr) {
            codec_test::WriteFile(chosen, codec_test::Bytes(c.before, c.before + std::strlen(c.before)));
            EXPECT_EQ(SaveAnswering(IDOK).size(), 1u);
        } else {
            Save();
        }
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
        const std::vector<std::string> calls = Lines(dir_.File("calls.txt"));
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[2], "Sees " + chosen + " " + c.seen);
        const std::string profile = calls[3];
        EXPECT_NE(profile.find("Type=5"), std::string::npos) << "the settings are written: " << profile;
        EXPECT_NE(profile.find("Path=" + out_ + "/"), std::string::npos) << profile;
        EXPECT_EQ(codec_test::ReadText(chosen), "%PDF-1.4\n1 0 obj\n%%EOF\n") << "the new PDF, whole";
        EXPECT_FALSE(fs::exists(chosen + ".tmp"));
        EXPECT_FALSE(fs::exists(out_ + "/hc.tif"));
        ScriptedUser::reset();
    }
}

// A working name already taken (by a file of the person's, or what a conversion ended by force left)
// is left alone: the next free one is written.
TEST_F(CompactPdfTest, AWorkingNameThatIsTakenIsLeftAlone) {
    InstallStandIn();
    const std::string left = "what an earlier conversion left";
    codec_test::WriteFile(out_ + "/hc.pdf.tmp", codec_test::Bytes(left.begin(), left.end()));
    Save();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
    const std::vector<std::string> calls = Lines(dir_.File("calls.txt"));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].substr(0, calls[0].find(' ', 5)), "Init " + out_ + "/hc.pdf~1.tmp");
    EXPECT_EQ(codec_test::ReadText(out_ + "/hc.pdf.tmp"), left);
    EXPECT_EQ(codec_test::ReadText(out_ + "/hc.pdf"), "%PDF-1.4\n1 0 obj\n%%EOF\n");
    EXPECT_FALSE(fs::exists(out_ + "/hc.pdf~1.tmp"));
}

// The high-compression save asks about the PDF it makes, as the other types ask about theirs: No
// keeps the PDF that is there byte for byte (and converts nothing), Yes has it replaced.
TEST_F(CompactPdfTest, SaveOverAnExistingPdfAsksAboutThePdf) {
    InstallStandIn();
    const std::string old = "%PDF-1.4\nthe user's own document\n";
    struct Case {
        const char* why;
        int button;
        bool replaced;
    } cases[] = {
        {"No keeps the PDF that is there", IDCANCEL, false},
        {"Yes replaces it", IDOK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        NewServer();
        Server().addPlatenPage(GreyPage());
        fs::remove(dir_.File("calls.txt"));
        codec_test::WriteFile(out_ + "/hc.pdf", codec_test::Bytes(old.begin(), old.end()));
        const std::vector<std::string> questions = SaveAnswering(c.button);
        ASSERT_EQ(questions.size(), 1u) << "the question comes before anything is written";
        EXPECT_NE(questions[0].find("hc.pdf"), std::string::npos) << questions[0];
        EXPECT_EQ(questions[0].find("hc.tif"), std::string::npos) << questions[0];
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
        const std::string now = codec_test::ReadText(out_ + "/hc.pdf");
        if (c.replaced) {
            EXPECT_NE(now, old);
            EXPECT_EQ(now.rfind("%PDF-1.4\n1 0 obj\n", 0), 0u) << "the library wrote the PDF: " << now;
        } else {
            EXPECT_EQ(now, old) << "the PDF is untouched";
            EXPECT_FALSE(fs::exists(dir_.File("calls.txt"))) << "nothing is converted";
        }
        EXPECT_FALSE(fs::exists(out_ + "/hc.tif")) << "no TIFF is left behind";
        ScriptedUser::reset();
    }
}

// The TIFF that the high-compression save writes before the conversion never takes the name of a
// file of the user's: a TIFF already under the PDF's name stays, unasked and untouched.
TEST_F(CompactPdfTest, TiffOfTheUserUnderThePdfsNameIsLeftAlone) {
    InstallStandIn();
    const std::string mine = "the user's own TIFF";
    codec_test::WriteFile(out_ + "/hc.tif", codec_test::Bytes(mine.begin(), mine.end()));
    Save();
    EXPECT_EQ(CountOf(TranscriptEntry::Kind::Dialog), 0) << "no question: no file of the user's is written";
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(codec_test::ReadText(out_ + "/hc.tif"), mine);
    const std::vector<std::string> calls = Lines(dir_.File("calls.txt"));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "File " + out_ + "/hc~1.tif null {0,-1,-1,-1,-1,-1}");
    EXPECT_FALSE(fs::exists(out_ + "/hc~1.tif")) << "the TIFF of the save goes after the conversion";
    EXPECT_TRUE(fs::exists(out_ + "/hc.pdf"));
}

TEST_F(CompactPdfTest, FailedConversionEndsTheLibraryRemovesThePdfAndKeepsTheTiff) {
    InstallStandIn();
    struct Case {
        const char* failing;
        std::vector<std::string> calls; // first words
    } cases[] = {
        {"init", {"Init", "End"}},
        {"file", {"Init", "File", "End"}},
        {"end", {"Init", "File", "End"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        setenv("SD_COMPACTPDF_FAIL", c.failing, 1);
        fs::remove(dir_.File("calls.txt"));
        fs::remove(out_ + "/hc.tif");
        codec_test::WriteFile(root_ + "/compactpdf.log", {'x'});
        Save();
        std::vector<std::string> words;
        for (const std::string& line : Lines(dir_.File("calls.txt")))
            words.push_back(line.substr(0, line.find(' ')));
        EXPECT_EQ(words, c.calls) << "End is called so the library lets go of its output";
        EXPECT_FALSE(fs::exists(out_ + "/hc.pdf")) << "no half-written PDF";
        EXPECT_FALSE(fs::exists(out_ + "/hc.pdf.tmp")) << "nor what the library wrote on the way";
        EXPECT_TRUE(fs::exists(out_ + "/hc.tif")) << "the pages are kept";
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"\"hc.pdf\"の書き込みに失敗しました。"});
        EXPECT_TRUE(fs::exists(root_ + "/compactpdf.log")) << "the library's log of the failure is kept";
        ScriptedUser::reset();
    }
}

// The application's log tells which call failed (the library's own log is off by default), and a
// PDF that was under the chosen name stays as it was, whichever call failed: the library writes
// under a name of its own.
TEST_F(CompactPdfTest, FailedConversionIsLoggedAndThePdfThatWasThereStays) {
    InstallStandIn();
    const std::string log = dir_.File("scandesk.log");
    struct Case {
        const char* failing;
        const char* logged; // what the application's log line says
    } cases[] = {
        {"refuse", "KQMRCPDFInit answered 4098"}, // refused before it made any file
        {"init", "KQMRCPDFInit answered 4097"},   // made its file, then failed
        {"file", "KQMRCPDFFile answered -3"},
        {"end", "KQMRCPDFEnd answered 1"}, // shown, and now written down too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        setenv("SD_COMPACTPDF_FAIL", c.failing, 1);
        fs::remove(out_ + "/hc.tif");
        fs::remove(log);
        codec_test::WriteFile(out_ + "/hc.pdf", {'o', 'l', 'd'});
        ASSERT_TRUE(OpenLogFile(log.c_str()));
        // Yes to the overwrite question: the PDF stays until a new one takes its name.
        EXPECT_EQ(SaveAnswering(IDOK).size(), 1u);
        CloseLogFile();
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"\"hc.pdf\"の書き込みに失敗しました。"});
        EXPECT_TRUE(fs::exists(out_ + "/hc.tif")) << "the pages are kept";
        const std::string text = codec_test::ReadText(log);
        EXPECT_NE(text.find("CScanAppDlg::ConvertToMrcPdf# " + std::string(c.logged) + " for " + out_ +
                            "/hc.pdf: the pages stay in " + out_ + "/hc.tif"),
                  std::string::npos)
            << text;
        EXPECT_EQ(codec_test::ReadText(out_ + "/hc.pdf"), "old") << "the PDF the person had is untouched";
        EXPECT_FALSE(fs::exists(out_ + "/hc.pdf.tmp"));
        ScriptedUser::reset();
    }
}

TEST_F(CompactPdfTest, MissingLibraryIsReportedAndNoPdfIsLeft) {
    const std::string log = dir_.File("scandesk.log");
    ASSERT_TRUE(OpenLogFile(log.c_str()));
    Save();
    CloseLogFile();
    EXPECT_NE(
        codec_test::ReadText(log).find("CScanAppDlg::ConvertToMrcPdf# compactpdf.dll could not be loaded"),
        std::string::npos);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"compactpdf.dllが見つかりません。"});
    EXPECT_FALSE(fs::exists(out_ + "/hc.pdf"));
    EXPECT_TRUE(fs::exists(out_ + "/hc.tif")) << "the pages stay in the TIFF";
}

} // namespace
} // namespace app_test
