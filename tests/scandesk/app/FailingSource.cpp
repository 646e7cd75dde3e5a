// A data source of the application's product family that fails the step it is told to, for the
// tests of the application's TWAIN messages. SD_FAKE_FAIL names the step ("open", "enable",
// "enable-nostatus", "disable", "close"), SD_FAKE_CONDITION the condition code it reports.
// On MSG_PROCESSEVENT with WM_APP + 2 it asks the application, through the manager, to close it.

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/windows.h"
#include "platform/twain/twain.h"

namespace {

constexpr UINT kAskToClose = WM_APP + 2;

TW_IDENTITY gSelf{};
TW_IDENTITY gApp{};
bool gOpen = false;
bool gEnabled = false;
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

void askToClose() {
    HMODULE manager = LoadLibraryA("TWAIN_32.DLL");
    if (manager == nullptr)
        return;
    auto entry =
        reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void (*)()>(GetProcAddress(manager, "DSM_Entry")));
    if (entry != nullptr)
        entry(&gSelf, &gApp, DG_CONTROL, DAT_NULL, MSG_CLOSEDSREQ, nullptr);
    FreeLibrary(manager);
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
            askToClose();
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
    if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) {
        if (msg == MSG_ENABLEDS) {
            if (step == "enable" || step == "enable-nostatus")
                return fail();
            gEnabled = true;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_DISABLEDS) {
            if (step == "disable")
                return fail();
            gEnabled = false;
            return TWRC_SUCCESS;
        }
    }
    return TWRC_FAILURE;
}
