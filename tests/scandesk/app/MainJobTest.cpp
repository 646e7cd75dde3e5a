// The main job as scripts/run.sh runs it, on a short stack: the scandesk program started as a
// process of its own in an output folder, the real data source manager with netsource.ds and the
// compression library in its Windows folder, the scan-server simulator on loopback, and the
// repository's scripted session playing the person. The files are read back with libtiff, qpdf
// and poppler and compared with the simulator's pages; the pictures are decoded by netpbm.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/scandesk/app/TiffPages.h"
#include "tests/scandesk/codecs/CodecTestSupport.h"
#include "tools/scanserver/Page.h"
#include "tools/scanserver/ScanServer.h"

namespace {

namespace fs = std::filesystem;
using codec_test::Bytes;

const std::string kRepository = std::string(SD_TEST_DATA_DIR) + "/../..";

/// A colour page of smooth ramps with a dark band, different per seed.
scanserver::Page rampPage(unsigned width, unsigned height, unsigned seed) {
    scanserver::Page page;
    page.width = width;
    page.height = height;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const bool band = (y / 20 + seed) % 5 == 0;
            page.rgb.push_back(static_cast<uint8_t>(band ? 30 : (x * 255 / width + seed * 50) % 256));
            page.rgb.push_back(static_cast<uint8_t>(band ? 30 : (y * 255 / height) % 256));
            page.rgb.push_back(static_cast<uint8_t>(band ? 90 : 128 + seed * 40));
        }
    }
    return page;
}

/// A page the colour of nothing else in the dialog: magenta, to find the prescan in the picture.
scanserver::Page magentaPage(unsigned width, unsigned height) {
    scanserver::Page page;
    page.width = width;
    page.height = height;
    for (unsigned i = 0; i < width * height; ++i) {
        page.rgb.push_back(255);
        page.rgb.push_back(0);
        page.rgb.push_back(255);
    }
    return page;
}

class MainJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.File("");
        for (const char* folder :
             {"windows/twain_32", "data/Lumora Hub", "data/Lumora Grand", "documents", "runtime", "out"})
            fs::create_directories(root_ + "/" + folder);
        const std::string lib = SD_LIB_DIR;
        fs::copy_file(lib + "/libtwain_32.so", root_ + "/windows/TWAIN_32.dll");
        fs::copy_file(lib + "/netsource.ds", root_ + "/windows/twain_32/netsource.ds");
        for (const char* name :
             {"libcompactpdf.so", "compactpdf.ini", "nlay200.cfg", "nlay300.cfg", "nlay400.cfg"})
            fs::copy_file(lib + "/" + name, root_ + "/windows/" + name);
        ASSERT_TRUE(server_.start(0));
        std::ofstream(root_ + "/data/Lumora Hub/netsource.INI")
            << "[Debug]\nhttp port=" << server_.port() << "\n";
        std::ofstream(root_ + "/data/Lumora Grand/scandesk.INI") << "[Settings]\nStartup=0\n";
    }
    void TearDown() override { server_.stop(); }

    /// Runs scandesk in the output folder with a session (the repository's unless named) and a
    /// time for each step; answers its exit status.
    int runSession(const std::string& session = kRepository + "/scripts/scan-session.txt",
                   int stepSeconds = 120) {
        const std::string command = "cd '" + out() + "' && SD_WINDOWS_DIR='" + root_ +
                                    "/windows' XDG_DATA_HOME='" + root_ + "/data' XDG_DOCUMENTS_DIR='" +
                                    root_ + "/documents' XDG_RUNTIME_DIR='" + root_ +
                                    "/runtime' SD_SCRIPTED_SESSION='" + session +
                                    "' SD_SCRIPTED_STEP_SECONDS=" + std::to_string(stepSeconds) + " '" +
                                    SD_BIN_DIR + "/scandesk' > '" + root_ + "/scandesk.txt' 2>&1";
        const int status = codec_test::Run(command);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string out() const { return root_ + "/out"; }
    std::string tool(const std::string& command) {
        const std::string text = root_ + "/tool.txt";
        EXPECT_EQ(codec_test::Run(command + " > '" + text + "' 2>&1"), 0) << command << "\n"
                                                                          << codec_test::ReadText(text);
        return codec_test::ReadText(text);
    }
    /// Pixels of a PNG as netpbm decodes it.
    codec_test::Pnm png(const std::string& name) {
        const std::string ppm = root_ + "/picture.ppm";
        EXPECT_EQ(codec_test::Run("pngtopnm '" + out() + "/" + name + "' > '" + ppm + "' 2> /dev/null"), 0)
            << name;
        return codec_test::ReadPnm(ppm);
    }

    codec_test::TempDir dir_;
    std::string root_;
    scanserver::ScanServer server_;
};

size_t magentaPixels(const codec_test::Pnm& picture) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < picture.pixels.size(); i += 3)
        n += picture.pixels[i] == 255 && picture.pixels[i + 1] == 0 && picture.pixels[i + 2] == 255 ? 1 : 0;
    return n;
}

TEST_F(MainJobTest, TheScriptedSessionScansTheStackIntoEverySaveFormat) {
    const std::vector<scanserver::Page> stack = {rampPage(180, 120, 0), rampPage(150, 200, 1)};
    server_.addPlatenPage(magentaPage(160, 120));
    for (const scanserver::Page& page : stack)
        server_.addFeederPage(page);

    ASSERT_EQ(runSession(), 0) << codec_test::ReadText(root_ + "/scandesk.txt");
    EXPECT_EQ(codec_test::ReadText(root_ + "/scandesk.txt").find("scripted session"), std::string::npos)
        << codec_test::ReadText(root_ + "/scandesk.txt");

    // The single-page TIFFs (saved twice, the second time over the first after the overwrite
    // question) and the multipage TIFF hold the pages' pixels.
    const char* singles[] = {"page.tif", "page2.tif"};
    for (size_t i = 0; i < stack.size(); ++i) {
        SCOPED_TRACE(singles[i]);
        const std::vector<Bytes> pages = app_test::ReadTiffPages(out() + "/" + singles[i]);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0], scanserver::pageBytes(stack[i], 0));
    }
    EXPECT_FALSE(fs::exists(out() + "/page3.tif")) << "two pages, two files";
    const std::vector<Bytes> multipage = app_test::ReadTiffPages(out() + "/pages.tif");
    ASSERT_EQ(multipage.size(), stack.size());
    for (size_t i = 0; i < stack.size(); ++i)
        EXPECT_EQ(multipage[i], scanserver::pageBytes(stack[i], 0)) << "page " << i + 1;
    tool("tiffinfo '" + out() + "/pages.tif'");

    // One JPEG a page, each read by djpeg at its page's size.
    const char* jpegs[] = {"page.jpg", "page2.jpg"};
    for (size_t i = 0; i < stack.size(); ++i) {
        SCOPED_TRACE(jpegs[i]);
        const std::string header = tool("djpeg -pnm '" + out() + "/" + jpegs[i] + "' | head -c 20");
        const std::string size =
            std::to_string(stack[i].width) + " " + std::to_string(stack[i].height) + "\n";
        EXPECT_NE(header.find(size), std::string::npos) << header;
    }
    EXPECT_FALSE(fs::exists(out() + "/page3.jpg")) << "two pages, two files";

    // Both PDFs pass qpdf's check and hold the two pages at their scanned sizes.
    for (const char* name : {"pages.pdf", "compact.pdf"}) {
        SCOPED_TRACE(name);
        const std::string pdf = out() + "/" + name;
        EXPECT_NE(tool("qpdf --check '" + pdf + "'").find("No syntax or stream encoding errors"),
                  std::string::npos);
        EXPECT_NE(tool("pdfinfo '" + pdf + "'").find("Pages:           2"), std::string::npos);
    }
    // The multipage PDF's save asked for its options, where ASCII was chosen.
    EXPECT_NE(codec_test::ReadText(out() + "/pages.pdf").find("/ASCII85Decode"), std::string::npos);
    std::istringstream images(tool("pdfimages -list '" + out() + "/pages.pdf'"));
    std::string line;
    std::getline(images, line);
    std::getline(images, line);
    for (const scanserver::Page& page : stack) {
        ASSERT_TRUE(std::getline(images, line));
        std::istringstream fields(line);
        int number = 0, num = 0, width = 0, height = 0;
        std::string type;
        fields >> number >> num >> type >> width >> height;
        EXPECT_EQ(width, static_cast<int>(page.width)) << line;
        EXPECT_EQ(height, static_cast<int>(page.height)) << line;
    }
    // The high-compression PDF renders as the page: Ghostscript at 300 dpi gives the page's size.
    const std::string rendered = root_ + "/compact1.ppm";
    tool("gs -q -dNOPAUSE -dBATCH -dSAFER -r300 -dFirstPage=1 -dLastPage=1 -sDEVICE=ppmraw -o '" + rendered +
         "' '" + out() + "/compact.pdf'");
    const codec_test::Pnm first = codec_test::ReadPnm(rendered);
    EXPECT_NEAR(first.width, static_cast<int>(stack[0].width), 1);
    EXPECT_NEAR(first.height, static_cast<int>(stack[0].height), 1);

    // Every picture decodes; the source's dialog shows the prescan image, the main window does not.
    for (const char* name :
         {"main-window.png", "settings-sheet.png", "server-dialog.png", "source-dialog.png",
          "save-dialog.png", "pdf-options.png", "overwrite-question.png"}) {
        SCOPED_TRACE(name);
        const codec_test::Pnm picture = png(name);
        EXPECT_EQ(picture.kind, '6');
        EXPECT_GT(picture.width, 100);
        EXPECT_GT(picture.height, 30); // the main window is a caption and a menu bar
    }
    EXPECT_GT(magentaPixels(png("source-dialog.png")), 500u) << "the prescan preview";
    EXPECT_EQ(magentaPixels(png("main-window.png")), 0u);

    // The scans came from the feeder at 300 dpi; the prescan from the glass.
    const std::vector<scanserver::LoggedRequest> jobs = server_.requests("BEGIN_JOB");
    ASSERT_EQ(jobs.size(), 7u) << "a prescan and six scans";
    std::string place;
    ASSERT_TRUE(jobs.front().field("X_PAPER_PLACE", &place));
    EXPECT_EQ(place, "0");
    ASSERT_TRUE(jobs.back().field("X_PAPER_PLACE", &place));
    EXPECT_EQ(place, "1");
}

// A session that cannot run to its end ends scandesk with a status that says so, whatever was
// running when the step gave up: here a scan job waiting for the server, whose own message pump
// takes the request to leave the program.
TEST_F(MainJobTest, ASessionThatFailsEndsTheProgramWithAFailureStatus) {
    server_.addPlatenPage(magentaPage(40, 30));
    scanserver::Reply slow;
    slow.delayMs = 4000;
    server_.script("BEGIN_JOB", slow);
    const std::string session = root_ + "/failing-session.txt";
    std::ofstream(session)
        << "window Scandesk\nmenu スキャン(S)\nwindow \"Lumora スキャン\"\nclick #1056\n"
           "window ホスト選択\ntype #1069 127.0.0.1\nclick OK\nwindow \"Lumora スキャン\"\n"
           "click スキャン\nwindow \"a window that never comes\"\n";
    const int status = runSession(session, 1);
    const std::string said = codec_test::ReadText(root_ + "/scandesk.txt");
    EXPECT_NE(status, 0) << said;
    EXPECT_NE(said.find("scripted session"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(out())) << "no scan file";
}

// scandesk started a second time from the same folder while the first one runs: the second finds
// the first one's main window, has it brought forward and ends, whatever the first is doing.
TEST_F(MainJobTest, ASecondStartFromTheSameFolderEndsAndLeavesTheFirstRunning) {
    // The first start takes a picture of its main window, then waits there for a window that does
    // not come in its time.
    const std::string session = root_ + "/waiting-session.txt";
    std::ofstream(session) << "window Scandesk\npicture first-up.png\nwindow \"a window that never comes\"\n";
    const std::string environment = "SD_WINDOWS_DIR='" + root_ + "/windows' XDG_DATA_HOME='" + root_ +
                                    "/data' XDG_DOCUMENTS_DIR='" + root_ + "/documents' XDG_RUNTIME_DIR='" +
                                    root_ + "/runtime' ";
    const std::string program = "'" + std::string(SD_BIN_DIR) + "/scandesk'";
    const std::string firstDone = root_ + "/first-status";
    codec_test::Run("cd '" + out() + "' && (" + environment + "SD_SCRIPTED_SESSION='" + session +
                    "' SD_SCRIPTED_STEP_SECONDS=25 " + program + " > '" + root_ +
                    "/first.txt' 2>&1; echo $? > '" + firstDone + "') > /dev/null 2>&1 &");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(out() + "/first-up.png") && std::chrono::steady_clock::now() < limit &&
           !fs::exists(firstDone))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(out() + "/first-up.png")) << codec_test::ReadText(root_ + "/first.txt");
    // The second start, with a session that pictures its main window if it shows one.
    const std::string secondSession = root_ + "/second-session.txt";
    std::ofstream(secondSession) << "window Scandesk\npicture second-up.png\n";
    const std::string second = root_ + "/second.txt";
    const int status =
        codec_test::Run("cd '" + out() + "' && " + environment + "SD_SCRIPTED_SESSION='" + secondSession +
                        "' SD_SCRIPTED_STEP_SECONDS=10 timeout 30 " + program + " > '" + second + "' 2>&1");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 124)
        << "the second start did not end: " << codec_test::ReadText(second);
    EXPECT_FALSE(fs::exists(out() + "/second-up.png")) << "the second start showed a main window of its own";
    EXPECT_FALSE(fs::exists(firstDone))
        << "the first start ended: " << codec_test::ReadText(root_ + "/first.txt");
    // The first one ends as its session does (the window it waits for never comes).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(firstDone) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(fs::exists(firstDone));
}

// A high-compression save whose conversion is ended by SIGKILL half-way (a logout that does not
// wait, a power cut): the chosen name holds no part of a PDF, the TIFF keeps the pages, and the
// settings of the save were written before the conversion began. The conversion is a stand-in
// library that kills its process after writing half a PDF.
TEST_F(MainJobTest, AConversionKilledHalfWayLeavesNothingUnderTheChosenName) {
    fs::copy_file(std::string(SD_LIB_DIR) + "/libcompactpdf_standin.so", root_ + "/windows/libcompactpdf.so",
                  fs::copy_options::overwrite_existing);
    setenv("SD_COMPACTPDF_FAIL", "kill", 1);
    const scanserver::Page page = rampPage(60, 40, 2);
    server_.addPlatenPage(page);
    const std::string session = root_ + "/kill-session.txt";
    std::ofstream(session)
        << "window Scandesk\nmenu スキャン(S)\nwindow \"Lumora スキャン\"\nclick #1056\n"
           "window ホスト選択\ntype #1069 127.0.0.1\nclick OK\nwindow \"Lumora スキャン\"\n"
           "file compact 5\nclick スキャン\nwindow \"a window that never comes\"\n";
    const int status = runSession(session, 60);
    unsetenv("SD_COMPACTPDF_FAIL");
    EXPECT_NE(status, 0) << "the program was killed";
    EXPECT_FALSE(fs::exists(out() + "/compact.pdf")) << "no part of a PDF under the chosen name";
    const std::vector<Bytes> pages = app_test::ReadTiffPages(out() + "/compact.tif");
    ASSERT_EQ(pages.size(), 1u) << "the TIFF keeps the page";
    EXPECT_EQ(pages[0], scanserver::pageBytes(page, 0));
    const std::string settings = codec_test::ReadText(root_ + "/data/Lumora Grand/scandesk.INI");
    EXPECT_NE(settings.find("Type=5"), std::string::npos) << settings;
    EXPECT_NE(settings.find("/out/"), std::string::npos) << "the folder of the save: " << settings;
}

TEST_F(MainJobTest, TheSimulatorRefusesAPortInUseWithAStatus) {
    // scripts/run.sh tells the user to choose another port when the simulator cannot listen.
    const std::string text = root_ + "/server.txt";
    const int status = codec_test::Run("'" + std::string(SD_BIN_DIR) + "/scanserver' --port " +
                                       std::to_string(server_.port()) + " > '" + text + "' 2>&1");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(codec_test::ReadText(text).find("cannot listen"), std::string::npos)
        << codec_test::ReadText(text);
}

} // namespace
