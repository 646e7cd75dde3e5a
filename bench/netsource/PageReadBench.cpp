// How fast the data source takes a page's bytes from the scan server: a 300-dpi A4-like colour page
// (2550 x 3300 pixels, 25 MB) served by the simulator on loopback, read through the scan job as a
// prescan and as a scan by each transfer an application may ask for (native, memory with the
// preferred buffer and with a buffer of one row, file). Each figure is the whole job as the person
// waits for it (its commands, the image answer, its end), in megabytes of page a second; the
// simulator sends such a page in well under a second.
//
//   bench_page_read [--runs N] [--width W --height H] [--mode 0|1|2] [--look-us N]
//                   [--read prescan|native|memory|row|file ...]
//
// The figures to compare are the MB/s of each line between two builds. A window stands for the
// source's dialog: with SD_SHOW=1 and a display (Xvfb will do) it is shown. Each look of the job at
// the windows (the message loops' idle point, where a display's input is taken and its pictures
// drawn) costs --look-us microseconds more, 500 unless told: what a display's round trip costs a
// person's run; the job's bytes should not wait for the windows, so the figure should hardly move
// with it. The number of looks is printed too.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netsource/core/CDataSource.h"
#include "netsource/core/CScanDialogLink.h"
#include "netsource/core/CScanJob.h"
#include "netsource/core/CTwainSrcApp.h"
#include "platform/memory/memory.h"
#include "platform/twain/twain.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"
#include "tools/scanserver/ScanServer.h"

namespace {

namespace fs = std::filesystem;

long gLookMicroseconds = 500;
unsigned long gLooks = 0;

void costlyLook() {
    ++gLooks;
    sdui::Presenter::idle();
    if (gLookMicroseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(gLookMicroseconds));
}

class QuietProgress : public CScanProgress {
public:
    void SetPage(int) override {}
    void SetProgress(unsigned, unsigned) override {}
    bool RestoreText() override { return false; }
    bool ShowStopping(const std::string&, const std::string&) override { return true; }
    void Repaint() override {}
    void EnableWindow(bool) override {}
    void SetStatusLine(const std::string&) override {}
};

// The scan dialog as the job sees it, with no window: the whole page in the chosen mode, no held
// prescan image (so every scan reads the server's page), and any message written out.
class BenchDialog : public CScanDialogLink {
public:
    explicit BenchDialog(const CScanArea& area) : area_(area) {}
    bool Open(HWND) override { return created_ = true; }
    bool HasWindow() const override { return created_; }
    void Show() override {}
    void Destroy() override { created_ = false; }
    void Enable(bool) override {}
    void SetScanButtonText(const std::string&) override {}
    bool IsDialogMessage(MSG*) override { return false; }
    void OnCtrlKeyDown() override {}
    void OnCtrlKeyUp() override {}
    bool HasPrescanImage() const override { return false; }
    HGLOBAL PrescanDib() const override { return nullptr; }
    bool IsPlatenGlass() const override { return true; }
    void DiscardPreview() override {}
    CScanArea GetScanArea() const override { return area_; }
    CScanProgress* CreateProgress(bool, CScanJob*) override { return new QuietProgress; }
    void ShowMessage(const std::string& text) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
    }
    void ShowCancelNotice(bool) override {}

private:
    CScanArea area_;
    bool created_ = false;
};

struct Options {
    int runs = 1;
    unsigned width = 2550, height = 3300;
    int mode = 0;                  // 0 colour, 1 grey, 2 black and white
    std::vector<std::string> only; // the reads asked for by name; all when empty
    long lookMicroseconds = 500;
};

class Bench {
public:
    explicit Bench(const Options& options) : options_(options) {
        data_ = fs::temp_directory_path() / ("sd_bench_page_read_" + std::to_string(getpid()));
        fs::create_directories(data_);
        setenv("XDG_DATA_HOME", data_.string().c_str(), 1);
        area_.resolution = 300;
        area_.colorMode = options.mode;
        area_.paperPlace = 0;
        CDataSource::SetMutexName("sd-bench-page-read-" + std::to_string(getpid()));
        CDataSource::SetDialogFactory([this](CDataSource*) { return std::make_unique<BenchDialog>(area_); });
        app_.InitInstance();
        appId_.Id = 7;
        std::strcpy(appId_.ProductName, "Bench");
        srcId_.Id = 9;
    }
    ~Bench() {
        CDataSource::SetDialogFactory(nullptr);
        server_.stop();
        std::error_code ec;
        fs::remove_all(data_, ec);
    }

    bool start() {
        scanserver::Page page;
        page.width = options_.width;
        page.height = options_.height;
        page.rgb.resize(static_cast<size_t>(page.width) * page.height * 3);
        for (size_t i = 0; i < page.rgb.size(); ++i)
            page.rgb[i] = static_cast<uint8_t>((i * 7 + i / 3) & 0xFF);
        pageBytes_ = scanserver::rowBytes(page.width, options_.mode) * page.height;
        server_.addPlatenPage(std::move(page));
        std::string error;
        if (!server_.start(0, &error)) {
            std::fprintf(stderr, "the simulator does not start: %s\n", error.c_str());
            return false;
        }
        return call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &srcId_) == TWRC_SUCCESS && configure() && enable();
    }
    void stop() { call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &srcId_); }

    // Each answers the bytes of page it took (0 when the job failed).
    size_t prescan() {
        HGLOBAL dib = app_.DataSource()->Prescan();
        if (dib == nullptr)
            return 0;
        GlobalFree(dib);
        return pageBytes_;
    }
    size_t native() {
        if (!startScan())
            return 0;
        TW_HANDLE handle = nullptr;
        const bool done = call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle) == TWRC_XFERDONE;
        if (handle != nullptr)
            GlobalFree(handle);
        return endTransfer() && done ? pageBytes_ : 0;
    }
    size_t memory(bool oneRow) {
        if (!startScan())
            return 0;
        TW_SETUPMEMXFER setup{};
        if (call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) != TWRC_SUCCESS)
            return 0;
        const unsigned room = oneRow ? setup.MinBufSize : setup.Preferred;
        std::vector<uint8_t> buffer(room);
        size_t bytes = 0;
        for (;;) {
            TW_IMAGEMEMXFER xfer{};
            xfer.Memory.Length = room;
            xfer.Memory.TheMem = buffer.data();
            const TW_UINT16 rc = call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
            if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE)
                return 0;
            bytes += xfer.BytesWritten;
            if (rc == TWRC_XFERDONE)
                break;
        }
        return endTransfer() ? bytes : 0;
    }
    size_t file() {
        if (!startScan())
            return 0;
        const fs::path path = data_ / "page.bmp";
        TW_SETUPFILEXFER setup{};
        std::strcpy(setup.FileName, path.string().c_str());
        setup.Format = TWFF_BMP;
        if (call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup) != TWRC_SUCCESS)
            return 0;
        const bool done = call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr) == TWRC_XFERDONE;
        std::error_code ec;
        fs::remove(path, ec);
        return endTransfer() && done ? pageBytes_ : 0;
    }

private:
    TW_UINT16 call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return app_.DsEntry(&appId_, dg, dat, msg, data);
    }
    bool configure() {
        CSourceSettings& s = app_.DataSource()->Settings();
        s.server = "127.0.0.1";
        s.httpPort = server_.port();
        s.colorMode = options_.mode;
        s.paperPlace = 0;
        return true;
    }
    bool enable() {
        TW_USERINTERFACE ui{};
        ui.ShowUI = TRUE;
        return call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) == TWRC_SUCCESS;
    }
    bool startScan() {
        app_.DataSource()->StartScan();
        return app_.DataSource()->State() == CDataSource::STATE6;
    }
    bool endTransfer() {
        TW_PENDINGXFERS pending{};
        return call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) == TWRC_SUCCESS;
    }

    Options options_;
    fs::path data_;
    CScanArea area_;
    scanserver::ScanServer server_;
    CTwainSrcApp app_;
    TW_IDENTITY appId_{};
    TW_IDENTITY srcId_{};
    size_t pageBytes_ = 0;
};

bool parse(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--runs" && hasValue)
            options->runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--width" && hasValue)
            options->width = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (arg == "--height" && hasValue)
            options->height = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (arg == "--mode" && hasValue)
            options->mode = std::clamp(std::atoi(argv[++i]), 0, 2);
        else if (arg == "--look-us" && hasValue)
            options->lookMicroseconds = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--read" && hasValue)
            options->only.push_back(argv[++i]);
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, &options)) {
        std::fprintf(
            stderr,
            "usage: %s [--runs N] [--width W --height H] [--mode 0|1|2] [--look-us N] [--read NAME ...]\n",
            argv[0]);
        return 2;
    }
    sdui::Presenter::handIn();
    gLookMicroseconds = options.lookMicroseconds;
    sdui::setIdleHook(&costlyLook);
    HWND window = CreateWindowExA(0, "Static", "bench_page_read", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                  nullptr, nullptr, nullptr, nullptr);
    Bench bench(options);
    if (!bench.start())
        return 1;
    struct Read {
        const char* key;
        const char* name;
        std::function<size_t()> run;
    } reads[] = {
        {"native", "scan, native", [&] { return bench.native(); }},
        {"memory", "scan, memory (preferred buffer)", [&] { return bench.memory(false); }},
        {"row", "scan, memory (one row a call)", [&] { return bench.memory(true); }},
        {"file", "scan, file", [&] { return bench.file(); }},
        // Last: the job a prescan leaves is kept for a scan cut from the image the dialog holds.
        {"prescan", "prescan", [&] { return bench.prescan(); }},
    };
    std::printf(
        "page %ux%u, colour mode %d, from the simulator on loopback, a look at the windows %ld us; best of "
        "%d run(s)\n",
        options.width, options.height, options.mode, options.lookMicroseconds, options.runs);
    int status = 0;
    for (const Read& read : reads) {
        if (!options.only.empty() &&
            std::find(options.only.begin(), options.only.end(), read.key) == options.only.end())
            continue;
        double best = 0;
        size_t bytes = 0;
        gLooks = 0;
        for (int run = 0; run < options.runs; ++run) {
            const auto started = std::chrono::steady_clock::now();
            bytes = read.run();
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (bytes == 0)
                break;
            best = std::max(best, static_cast<double>(bytes) / 1e6 / seconds);
        }
        if (bytes == 0) {
            std::printf("%-34s failed\n", read.name);
            status = 1;
            continue;
        }
        std::printf("%-34s %8.1f MB/s  (%.1f MB in %.2f s; %lu looks a run)\n", read.name, best,
                    static_cast<double>(bytes) / 1e6, static_cast<double>(bytes) / 1e6 / best,
                    gLooks / static_cast<unsigned long>(options.runs));
        std::fflush(stdout);
    }
    bench.stop();
    DestroyWindow(window);
    sdui::Presenter::stop();
    return status;
}
