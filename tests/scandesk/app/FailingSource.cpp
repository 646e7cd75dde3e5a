// A data source of the application's product family that fails the step it is told to, for the
// tests of the application's TWAIN messages. SD_FAKE_FAIL names the step ("open", "enable",
// "enable-nostatus", "disable", "close"), SD_FAKE_CONDITION the condition code it reports.
// On MSG_PROCESSEVENT with WM_APP + 2 it asks the application, through the manager, to close it,
// and every event it is handed after that, while still enabled, is appended to SD_FAKE_LOG;
// with WM_APP + 3 it announces a transfer of one 8 x 4 grey page (two pending) whose second memory
// transfer answers TWRC_CANCEL; with SD_FAKE_OVERREPORT set, the first memory transfer instead
// fills the buffer and claims 16 bytes more than it holds, as the page's last strip. With SD_FAKE_FAIL
// "xfer", SD_FAKE_PAGES pages are pending (default 2), each of two 16-byte strips of the value
// 0x40 + 0x10 x its number, and page SD_FAKE_FAIL_PAGE (default 1) fails its strip SD_FAKE_FAIL_STRIP
// (default 2) with the condition code, and with SD_FAKE_CLOSE_AT_FAIL set asks to be closed as it
// fails. SD_FAKE_PREFERRED sets the preferred buffer size; every pending
// transfers call, and every disable the "disable" step refuses, is appended to the file SD_FAKE_LOG. With
// SD_FAKE_DIALOG set, enabling shows a dialog window of the source's own, owned by the application's window,
// and disabling destroys it. With SD_FAKE_FAIL "cancel", SD_FAKE_PAGES pages (default 2) of SD_FAKE_KIND (1
// bilevel, 2 grey, 3 RGB; default 2) and SD_FAKE_WIDTH x SD_FAKE_HEIGHT pixels are pending, their bytes those
// of app_test::FakePageByte, eight rows to a transfer; page SD_FAKE_FAIL_PAGE (default 1) is cancelled by the
// user after SD_FAKE_CANCEL_ROWS rows, as the progress dialog's Cancel does during the transfer. With
// SD_FAKE_LIMIT_PAGE set, the disk takes only 1 KiB more once that page is asked about: the process's
// file-size limit becomes the size of the file SD_FAKE_LIMIT_FILE and 1024 bytes.

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/windows.h"
#include "platform/twain/twain.h"
#include "tests/scandesk/app/FakePages.h"

namespace {

constexpr UINT kAskToClose = WM_APP + 2;
constexpr UINT kAnnounceTransfer = WM_APP + 3;

TW_IDENTITY gSelf{};
TW_IDENTITY gApp{};
bool gOpen = false;
bool gEnabled = false;
bool gCloseAsked = false; // it asked the application to close it
HWND gDialog = nullptr;   // the source's own dialog, with SD_FAKE_DIALOG
TW_UINT16 gCondition = TWCC_SUCCESS;

std::string failingStep() {
    const char* step = std::getenv("SD_FAKE_FAIL");
    return step ? step : "";
}

TW_UINT16 fail() {
    const char* code = std::getenv("SD_FAKE_CONDITION");
    gCondition = static_cast<TW_UINT16>(code ? std::atoi(code) : TWCC_BUMMER);
    return TWRC_FAILURE;
}

void copyName(TW_STR32 to, const char* from) {
    std::memset(to, 0, sizeof(TW_STR32));
    std::strncpy(to, from, sizeof(TW_STR32) - 1);
}

void notify(TW_UINT16 message) {
    HMODULE manager = LoadLibraryA("TWAIN_32.DLL");
    if (manager == nullptr)
        return;
    auto entry =
        reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void (*)()>(GetProcAddress(manager, "DSM_Entry")));
    if (entry != nullptr)
        entry(&gSelf, &gApp, DG_CONTROL, DAT_NULL, message, nullptr);
    FreeLibrary(manager);
}

int gPending = 0;
int gTransfers = 0;
int gPage = 1; // the page being transferred, counted from 1

int envNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

void log(const char* text) {
    const char* path = std::getenv("SD_FAKE_LOG");
    if (path == nullptr)
        return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", text);
        std::fclose(f);
    }
}

// The pages of the "cancel" mode.
struct CancelPages {
    int kind, width, height, cancelPage, cancelRows;
    int bitsPerPixel() const { return kind == 1 ? 1 : kind == 2 ? 8 : 24; }
    int rowBytes() const { return (bitsPerPixel() * width + 7) / 8; }
};
CancelPages cancelPages() {
    return {envNumber("SD_FAKE_KIND", 2), envNumber("SD_FAKE_WIDTH", 64), envNumber("SD_FAKE_HEIGHT", 64),
            envNumber("SD_FAKE_FAIL_PAGE", 1), envNumber("SD_FAKE_CANCEL_ROWS", 0)};
}
int gRowsSent = 0; // rows of the page being transferred, in the "cancel" mode

TW_UINT16 image(TW_UINT16 dat, TW_MEMREF data) {
    if (dat == DAT_IMAGEINFO && failingStep() == "cancel") {
        const CancelPages pages = cancelPages();
        if (gPage == envNumber("SD_FAKE_LIMIT_PAGE", 0)) {
            struct stat file {};
            const char* path = std::getenv("SD_FAKE_LIMIT_FILE");
            struct rlimit limit {};
            if (path != nullptr && stat(path, &file) == 0 && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
                limit.rlim_cur = static_cast<rlim_t>(file.st_size) + 1024;
                setrlimit(RLIMIT_FSIZE, &limit);
            }
        }
        auto* info = static_cast<TW_IMAGEINFO*>(data);
        std::memset(info, 0, sizeof *info);
        info->XResolution.Whole = 100;
        info->YResolution.Whole = 100;
        info->ImageWidth = pages.width;
        info->ImageLength = pages.height;
        info->SamplesPerPixel = pages.kind == 3 ? 3 : 1;
        for (int s = 0; s < info->SamplesPerPixel; ++s)
            info->BitsPerSample[s] = static_cast<TW_INT16>(pages.kind == 1 ? 1 : 8);
        info->BitsPerPixel = static_cast<TW_INT16>(pages.bitsPerPixel());
        return TWRC_SUCCESS;
    }
    if (dat == DAT_IMAGEMEMXFER && failingStep() == "cancel") {
        const CancelPages pages = cancelPages();
        auto* xfer = static_cast<TW_IMAGEMEMXFER*>(data);
        const int rowBytes = pages.rowBytes();
        const int end = gPage == pages.cancelPage ? pages.cancelRows : pages.height;
        int rows = 0;
        auto* to = static_cast<uint8_t*>(xfer->Memory.TheMem);
        while (gRowsSent < end && rows < 8 &&
               (rows + 1) * rowBytes <= static_cast<int>(xfer->Memory.Length)) {
            for (int at = 0; at < rowBytes; ++at)
                *to++ = app_test::FakePageByte(gPage, gRowsSent, at);
            ++gRowsSent;
            ++rows;
        }
        xfer->BytesWritten = static_cast<TW_UINT32>(rows * rowBytes);
        if (rows > 0)
            return gRowsSent == pages.height ? TWRC_XFERDONE : TWRC_SUCCESS;
        if (gRowsSent < pages.height)
            return TWRC_CANCEL; // the user's Cancel: the rest of this page never comes
        return TWRC_XFERDONE;
    }
    if (dat == DAT_IMAGEINFO) {
        auto* info = static_cast<TW_IMAGEINFO*>(data);
        std::memset(info, 0, sizeof *info);
        info->XResolution.Whole = 100;
        info->YResolution.Whole = 100;
        info->ImageWidth = 8;
        info->ImageLength = 4;
        info->SamplesPerPixel = 1;
        info->BitsPerSample[0] = 8;
        info->BitsPerPixel = 8;
        return TWRC_SUCCESS;
    }
    if (dat == DAT_IMAGEMEMXFER) {
        auto* xfer = static_cast<TW_IMAGEMEMXFER*>(data);
        if (failingStep() == "xfer") {
            // Two strips per page; the failing page's strip SD_FAKE_FAIL_STRIP fails (the second by
            // default; the first for a page that ends without data).
            xfer->BytesWritten = 0;
            if (++gTransfers == envNumber("SD_FAKE_FAIL_STRIP", 2) &&
                gPage == envNumber("SD_FAKE_FAIL_PAGE", 1)) {
                if (std::getenv("SD_FAKE_CLOSE_AT_FAIL") != nullptr) {
                    // The source gives up and asks to be closed while the application is still
                    // in its save: the request arrives in the loop of the box that tells the failure.
                    notify(MSG_CLOSEDSREQ);
                    gCloseAsked = true;
                }
                return fail();
            }
            std::memset(xfer->Memory.TheMem, 0x40 + 0x10 * gPage, 16);
            xfer->BytesWritten = 16;
            return gTransfers == 1 ? TWRC_SUCCESS : TWRC_XFERDONE;
        }
        if (std::getenv("SD_FAKE_OVERREPORT") != nullptr) {
            std::memset(xfer->Memory.TheMem, 0x5A, xfer->Memory.Length);
            xfer->BytesWritten = xfer->Memory.Length + 16;
            return TWRC_XFERDONE;
        }
        if (++gTransfers == 1) {
            // Two rows of the page, then the user cancels.
            std::memset(xfer->Memory.TheMem, 0x5A, 16);
            xfer->BytesWritten = 16;
            return TWRC_SUCCESS;
        }
        xfer->BytesWritten = 0;
        return TWRC_CANCEL;
    }
    return TWRC_FAILURE;
}

} // namespace

extern "C" TW_UINT16 DS_Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                              TW_MEMREF data) {
    if (dg == DG_CONTROL && dat == DAT_STATUS) {
        if (failingStep() == "enable-nostatus")
            return TWRC_FAILURE;
        auto* status = static_cast<TW_STATUS*>(data);
        status->ConditionCode = gCondition;
        status->Reserved = 0;
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_EVENT && msg == MSG_PROCESSEVENT) {
        auto* event = static_cast<TW_EVENT*>(data);
        const auto* message = static_cast<const MSG*>(event->pEvent);
        event->TWMessage = MSG_NULL;
        if (message != nullptr && message->message == kAskToClose) {
            notify(MSG_CLOSEDSREQ);
            gCloseAsked = true;
            return TWRC_DSEVENT;
        }
        if (gCloseAsked && gEnabled)
            log("EVENT after the close request");
        if (message != nullptr && message->message == kAnnounceTransfer) {
            gPending =
                failingStep() == "xfer" || failingStep() == "cancel" ? envNumber("SD_FAKE_PAGES", 2) : 2;
            gTransfers = 0;
            gRowsSent = 0;
            gPage = 1;
            notify(MSG_XFERREADY);
            return TWRC_DSEVENT;
        }
        return TWRC_NOTDSEVENT;
    }
    gCondition = TWCC_SUCCESS;
    const std::string step = failingStep();
    if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
        auto* identity = static_cast<TW_IDENTITY*>(data);
        switch (msg) {
        case MSG_GET:
            std::memset(identity, 0, sizeof(TW_IDENTITY));
            identity->ProtocolMajor = 1;
            identity->ProtocolMinor = 8;
            identity->SupportedGroups = DG_CONTROL | DG_IMAGE;
            copyName(identity->Manufacturer, "Korvalis");
            copyName(identity->ProductFamily, "Lumora Grand");
            copyName(identity->ProductName, "Failing Press");
            return TWRC_SUCCESS;
        case MSG_OPENDS:
            if (step == "open")
                return fail();
            gSelf = *identity;
            gApp = *origin;
            gOpen = true;
            return TWRC_SUCCESS;
        case MSG_CLOSEDS:
            if (step == "close")
                return fail();
            gOpen = false;
            return TWRC_SUCCESS;
        default:
            return TWRC_FAILURE;
        }
    }
    if (dg == DG_IMAGE)
        return image(dat, data);
    if (dg == DG_CONTROL && dat == DAT_SETUPMEMXFER) {
        auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
        const char* preferred = std::getenv("SD_FAKE_PREFERRED");
        const TW_UINT32 fallback =
            step == "cancel" ? static_cast<TW_UINT32>(cancelPages().rowBytes() * 8) : 16u;
        setup->MinBufSize = 16;
        setup->MaxBufSize = fallback;
        setup->Preferred =
            preferred ? static_cast<TW_UINT32>(std::strtoul(preferred, nullptr, 10)) : fallback;
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS) {
        auto* pending = static_cast<TW_PENDINGXFERS*>(data);
        if (msg == MSG_ENDXFER) {
            log("ENDXFER");
            gPending = gPending > 0 ? gPending - 1 : 0;
            ++gPage;
            gTransfers = 0;
            gRowsSent = 0;
        } else if (msg == MSG_RESET) {
            log("RESET");
            gPending = 0;
        }
        pending->Count = static_cast<TW_UINT16>(gPending);
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) {
        if (msg == MSG_ENABLEDS) {
            if (step == "enable" || step == "enable-nostatus")
                return fail();
            gEnabled = true;
            gCloseAsked = false;
            if (std::getenv("SD_FAKE_DIALOG") != nullptr) {
                const auto* ui = static_cast<const TW_USERINTERFACE*>(data);
                gDialog = CreateWindowExA(0, "#32770", "Failing Press",
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 40, 40, 200, 120,
                                          static_cast<HWND>(ui->hParent), nullptr, nullptr, nullptr);
            }
            return TWRC_SUCCESS;
        }
        if (msg == MSG_DISABLEDS) {
            if (step == "disable") {
                log("DISABLEDS refused");
                return fail();
            }
            gEnabled = false;
            if (gDialog != nullptr) {
                DestroyWindow(gDialog);
                gDialog = nullptr;
            }
            return TWRC_SUCCESS;
        }
    }
    return TWRC_FAILURE;
}
