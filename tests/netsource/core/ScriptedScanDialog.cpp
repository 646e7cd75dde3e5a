// A scan dialog for the source built for the manager test: it has no window of its own, takes its
// scan settings from the environment (SD_TEST_SCAN_PORT, SD_TEST_COLOR_MODE, SD_TEST_PAPER_PLACE:
// 0 platen glass, 1 document feeder; SD_TEST_RESOLUTION, 200 unless set) and presses Scan
// when the application hands it the message WM_APP + 1 through MSG_PROCESSEVENT.

#include <cstdlib>
#include <memory>
#include <string>

#include "netsource/core/CDataSource.h"
#include "netsource/core/CScanDialogLink.h"
#include "netsource/core/SourceModule.h"

namespace {

constexpr UINT kPressScan = WM_APP + 1;

int envInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

class ScriptedScanDialog : public CScanDialogLink {
public:
    explicit ScriptedScanDialog(CDataSource* source) : source_(source) {}
    bool Open(HWND) override { return created_ = true; }
    bool HasWindow() const override { return created_; }
    void Show() override {}
    void Destroy() override { created_ = false; }
    void Enable(bool) override {}
    void SetScanButtonText(const std::string&) override {}
    bool IsDialogMessage(MSG* message) override {
        if (message->message != kPressScan)
            return false;
        CSourceSettings& settings = source_->Settings();
        settings.server = "127.0.0.1";
        settings.httpPort = envInt("SD_TEST_SCAN_PORT", 80);
        settings.retryPauseMs = 20;
        settings.paperPlace = envInt("SD_TEST_PAPER_PLACE", 0);
        source_->StartScan();
        return true;
    }
    void OnCtrlKeyDown() override {}
    void OnCtrlKeyUp() override {}
    bool HasPrescanImage() const override { return false; }
    HGLOBAL PrescanDib() const override { return nullptr; }
    bool IsPlatenGlass() const override { return envInt("SD_TEST_PAPER_PLACE", 0) == 0; }
    void DiscardPreview() override {}
    CScanArea GetScanArea() const override {
        CScanArea area;
        area.resolution = envInt("SD_TEST_RESOLUTION", 200);
        area.colorMode = envInt("SD_TEST_COLOR_MODE", 0);
        area.paperPlace = envInt("SD_TEST_PAPER_PLACE", 0);
        return area;
    }
    CScanProgress* CreateProgress(bool, CScanJob*) override { return nullptr; }
    void ShowMessage(const std::string&) override {}
    void ShowCancelNotice(bool) override {}

private:
    CDataSource* source_;
    bool created_ = false;
};

} // namespace

void InstallSourceModule() {
    // A mutex of its own, so that tests running beside each other do not hold each other off.
    CDataSource::SetMutexName("sd-test-netsource-" + std::to_string(GetCurrentProcessId()));
    CDataSource::SetDialogFactory(
        [](CDataSource* source) { return std::make_unique<ScriptedScanDialog>(source); });
}
