// A session that ends under scandesk while it saves a multipage file: the person logs out (the
// session's programs get SIGHUP and SIGTERM), presses Ctrl+C in the terminal it was started from
// (SIGINT), or the display goes away (the X server ends or crashes, an ssh -X connection drops).
//
// scandesk runs as a person starts it, its windows on an X server of the test's own, the
// repository's kind of scripted session playing the person: Scan, the simulator chosen as the
// server, the feeder, a multipage PDF or TIFF. The simulator hands the pages over slowly, so the
// session's end comes while the second page is written. Whatever the end, scandesk must be gone
// within seconds with a status that tells it, the file must read clean with the first page whole
// (qpdf, pdfinfo, tiffinfo), the scanner's job must be ended (the simulator's log ends with
// END_JOB, no further sheet asked for), and the settings must be written.

#include <gtest/gtest.h>

#include "tests/platform/ui/DisplayHarness.h"
#include "tests/scandesk/app/TiffPages.h"
#include "tools/scanserver/Page.h"
#include "tools/scanserver/ScanServer.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

// SDL's display libraries (D-Bus, Xlib) keep some memory to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n";
}

namespace {

namespace fs = std::filesystem;
using namespace display;

constexpr unsigned kPageWidth = 400;
constexpr unsigned kPageHeight = 300;
// About 1.5 s a page: the end comes well inside the second one.
constexpr size_t kImageBytesPerSecond = kPageWidth * kPageHeight * 3 * 2 / 3;
// How long scandesk may take to end once the session ended: the page's cancel, the job's end, the
// file's end, the settings.
constexpr int kEndSeconds = 20;

scanserver::Page rampPage(unsigned seed) {
    scanserver::Page page;
    page.width = kPageWidth;
    page.height = kPageHeight;
    for (unsigned y = 0; y < kPageHeight; ++y) {
        for (unsigned x = 0; x < kPageWidth; ++x) {
            page.rgb.push_back(static_cast<uint8_t>((x + seed * 70) % 256));
            page.rgb.push_back(static_cast<uint8_t>((y * 3 + seed * 20) % 256));
            page.rgb.push_back(static_cast<uint8_t>(90 + seed * 40));
        }
    }
    return page;
}

enum class Format { Pdf, Tiff };

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// The [Settings] values of a profile.
std::map<std::string, std::string> profileValues(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

/// Where the last byte a classic TIFF's directories name ends: the directories, the values they
/// hold apart, and the strips. 0 when the file is not one. Bytes past it belong to no page (the
/// rows of a page whose directory was never written).
uint64_t tiffExtent(const std::string& path) {
    const std::string b = readText(path);
    if (b.size() < 8 ||
        (b.compare(0, 4, std::string("II*\0", 4)) != 0 && b.compare(0, 4, std::string("MM\0*", 4)) != 0))
        return 0;
    const bool little = b[0] == 'I';
    auto number = [&](uint64_t at, int bytes) -> uint64_t {
        uint64_t v = 0;
        for (int i = 0; i < bytes && at + i < b.size(); ++i) {
            const uint64_t byte = static_cast<uint8_t>(b[at + i]);
            v |= little ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
        }
        return v;
    };
    constexpr int kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    uint64_t extent = 8;
    std::vector<uint64_t> offsets, counts;
    for (uint64_t dir = number(4, 4), seen = 0; dir != 0 && dir + 2 <= b.size() && seen < 100; ++seen) {
        const uint64_t entries = number(dir, 2);
        extent = std::max(extent, dir + 2 + 12 * entries + 4);
        for (uint64_t e = 0; e < entries; ++e) {
            const uint64_t at = dir + 2 + 12 * e;
            const uint64_t tag = number(at, 2), type = number(at + 2, 2), count = number(at + 4, 4);
            const uint64_t size = (type < 13 ? kTypeBytes[type] : 1) * count;
            const uint64_t valueAt = size > 4 ? number(at + 8, 4) : at + 8;
            if (size > 4)
                extent = std::max(extent, valueAt + size);
            if (tag == 273 || tag == 279) {
                std::vector<uint64_t>& into = tag == 273 ? offsets : counts;
                for (uint64_t i = 0; i < count; ++i)
                    into.push_back(type == 3 ? number(valueAt + 2 * i, 2) : number(valueAt + 4 * i, 4));
            }
        }
        dir = number(dir + 2 + 12 * entries, 4);
    }
    for (size_t i = 0; i < offsets.size() && i < counts.size(); ++i)
        extent = std::max(extent, offsets[i] + counts[i]);
    return extent;
}

class DisplaySessionEndTest : public ScreenTest {
protected:
    DisplaySessionEndTest() : ScreenTest((fs::temp_directory_path() / "sd-session-end-XXXXXX").string()) {}

    /// Starts scandesk in a fresh folder under the test's with the simulator's feeder full, and
    /// waits until the second page is on its way; false (with a failure) when it never comes.
    bool scanUntilThePage2(const std::string& folder, Format format, ScandeskProcess& app) {
        fs::create_directories(folder);
        server_ = std::make_unique<scanserver::ScanServer>();
        if (!server_->start(0)) {
            ADD_FAILURE() << "the simulator does not start";
            return false;
        }
        for (unsigned i = 0; i < 4; ++i) {
            feeder_.push_back(rampPage(i));
            server_->addFeederPage(feeder_.back());
        }
        server_->setImagePace(kImageBytesPerSecond);
        const std::string file = format == Format::Pdf ? "pages.pdf 4" : "pages.tif 3";
        std::ofstream(folder + "/session.txt") << "window Scandesk\n"
                                                  "menu スキャン(S)\n"
                                                  "window \"Lumora スキャン\"\n"
                                                  "click #1056\n"
                                                  "window ホスト選択\n"
                                                  "type #1069 127.0.0.1\n"
                                                  "click OK\n"
                                                  "window \"Lumora スキャン\"\n"
                                                  "click 原稿送り装置\n"
                                                  "file "
                                               << file << "\nclick スキャン\n";
        if (!app.start(folder, server_->port(), "SD_SCRIPTED_SESSION='" + folder + "/session.txt'")) {
            ADD_FAILURE() << "scandesk does not start";
            return false;
        }
        const bool second =
            waitFor([&] { return app.ended() || server_->requests("GET_IMAGE").size() >= 2; }, 120);
        if (!second || app.ended()) {
            ADD_FAILURE() << "the second page never came\n" << app.log();
            return false;
        }
        // Some rows of it are written.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return true;
    }

    /// The sheets asked for as the session ends: a busy machine may be past the second by then.
    void noteSheetsAsked() {
        imagesAtEnd_ = server_->requests("GET_IMAGE").size();
        startsAtEnd_ = server_->requests("BEGIN_GET_IMAGE").size();
    }

    /// What must hold once the session ended during the second page: scandesk gone with the
    /// status, the file clean with the first page whole, the job ended, the settings written.
    void expectEndedWell(const std::string& folder, Format format, ScandeskProcess& app, int status,
                         const std::string& said) {
        ASSERT_TRUE(waitFor([&] { return app.ended(); }, kEndSeconds))
            << "scandesk runs on after the session ended\n"
            << app.log();
        ASSERT_TRUE(WIFEXITED(app.status())) << "ended by signal " << WTERMSIG(app.status()) << "\n"
                                             << app.log();
        EXPECT_EQ(WEXITSTATUS(app.status()), status) << app.log();
        EXPECT_NE(app.log().find(said), std::string::npos) << app.log();
        // A sanitizer's report ends the program with status 1 too: the status alone does not tell.
        EXPECT_EQ(app.log().find("Sanitizer"), std::string::npos) << app.log();
        EXPECT_EQ(app.log().find("runtime error"), std::string::npos) << app.log();

        // No sheet was asked for after the end, and the job was ended.
        const std::vector<scanserver::LoggedRequest> all = server_->requests();
        std::string commands;
        for (const scanserver::LoggedRequest& r : all)
            commands += r.command() + " ";
        EXPECT_EQ(server_->requests("GET_IMAGE").size(), imagesAtEnd_) << commands;
        EXPECT_EQ(server_->requests("BEGIN_GET_IMAGE").size(), startsAtEnd_) << commands;
        EXPECT_EQ(server_->requests("END_JOB").size(), 1u) << commands;
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back().command(), "END_JOB") << commands;

        const std::string out = folder + "/out/";
        if (format == Format::Pdf) {
            const std::string pdf = out + "pages.pdf";
            std::string qpdf = shell("qpdf --check '" + pdf + "' 2>&1; echo status $?");
            EXPECT_NE(qpdf.find("No syntax or stream encoding errors"), std::string::npos) << qpdf;
            EXPECT_NE(qpdf.find("status 0"), std::string::npos) << qpdf;
            const std::string info = shell("pdfinfo '" + pdf + "' 2>&1");
            EXPECT_EQ(info.find("Syntax Error"), std::string::npos) << info;
            const std::string images = shell("pdfimages -list '" + pdf + "' 2>&1");
            // The first page's image at its scanned size.
            EXPECT_NE(images.find(std::to_string(kPageWidth) + "   " + std::to_string(kPageHeight)),
                      std::string::npos)
                << images;
            // The first page whole, the one cut short perhaps: no more than the sheets asked for.
            const size_t pagesAt = info.find("Pages:");
            ASSERT_NE(pagesAt, std::string::npos) << info;
            const long pagesInPdf = std::strtol(info.c_str() + pagesAt + 6, nullptr, 10);
            EXPECT_GE(pagesInPdf, 1) << info;
            EXPECT_LE(pagesInPdf, static_cast<long>(imagesAtEnd_)) << info;
        } else {
            const std::string tif = out + "pages.tif";
            const std::string info = shell("tiffinfo -D '" + tif + "' > /dev/null 2>&1; echo status $?");
            EXPECT_NE(info.find("status 0"), std::string::npos) << shell("tiffinfo -D '" + tif + "' 2>&1");
            const std::vector<codec_test::Bytes> pages = app_test::ReadTiffPages(tif);
            ASSERT_GE(pages.size(), 1u);
            ASSERT_LE(pages.size(), imagesAtEnd_);
            EXPECT_EQ(pages[0], scanserver::pageBytes(feeder_[0], 0)) << "the first page is not whole";
            EXPECT_EQ(fs::file_size(tif), tiffExtent(tif)) << "rows of no page at the file's end";
        }
        // The settings of the save were written on the way out.
        const std::map<std::string, std::string> profile =
            profileValues(folder + "/data/Lumora Grand/scandesk.INI");
        const auto type = profile.find("Type");
        ASSERT_TRUE(type != profile.end()) << readText(folder + "/data/Lumora Grand/scandesk.INI");
        EXPECT_EQ(type->second, format == Format::Pdf ? "4" : "3");
        const auto path = profile.find("Path");
        ASSERT_TRUE(path != profile.end());
        EXPECT_NE(path->second.find(folder + "/out"), std::string::npos) << path->second;
        server_->stop();
        server_.reset();
        feeder_.clear();
    }

    std::unique_ptr<scanserver::ScanServer> server_;
    std::vector<scanserver::Page> feeder_;
    size_t imagesAtEnd_ = 0, startsAtEnd_ = 0;
};

// A logout, a closed terminal and Ctrl+C end scandesk as the close of its main window does.
TEST_F(DisplaySessionEndTest, ASignalDuringTheSecondPageEndsScandeskAsItsWindowsCloseDoes) {
    struct Case {
        const char* why;
        int signal;
        Format format;
    } cases[] = {
        {"a logout's SIGHUP during a PDF", SIGHUP, Format::Pdf},
        {"a logout's SIGTERM during a PDF", SIGTERM, Format::Pdf},
        {"Ctrl+C during a PDF", SIGINT, Format::Pdf},
        {"a logout's SIGHUP during a multipage TIFF", SIGHUP, Format::Tiff},
        {"a logout's SIGTERM during a multipage TIFF", SIGTERM, Format::Tiff},
        {"Ctrl+C during a multipage TIFF", SIGINT, Format::Tiff},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string folder = dir_ + "/" + std::to_string(++n);
        ScandeskProcess app;
        if (!scanUntilThePage2(folder, c.format, app))
            continue;
        noteSheetsAsked();
        ASSERT_EQ(kill(app.pid(), c.signal), 0);
        expectEndedWell(folder, c.format, app, 128 + c.signal, "signal " + std::to_string(c.signal));
    }
}

// The display goes away: the X server ends (a logout) or crashes. scandesk ends on its own, saying
// so, with a status that is not 0, and leaves its file and the server's job as a signal does.
TEST_F(DisplaySessionEndTest, TheDisplayGoingAwayDuringTheSecondPageEndsScandesk) {
    struct Case {
        const char* why;
        int serverSignal;
        Format format;
    } cases[] = {
        {"the X server ends during a multipage TIFF", SIGTERM, Format::Tiff},
        {"the X server crashes during a PDF", SIGKILL, Format::Pdf},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (n > 0)
            ASSERT_TRUE(x_.start()) << x_.failure();
        const std::string folder = dir_ + "/" + std::to_string(++n);
        ScandeskProcess app;
        if (!scanUntilThePage2(folder, c.format, app))
            continue;
        noteSheetsAsked();
        x_.end(c.serverSignal);
        expectEndedWell(folder, c.format, app, 1, "display");
    }
}

} // namespace
