// A data source for the manager tests. It records every triplet, answers its identity under the
// product name FAKE_PRODUCT_NAME, opens and closes, and on MSG_PROCESSEVENT can send a DAT_NULL
// notification back through the manager's DSM_Entry, taken as a source takes it: by loading
// "TWAIN_32.DLL" by name.

#include <cstring>
#include <vector>

#include "platform/windows.h"
#include "platform/twain/twain.h"
#include "tests/platform/twain/FakeSource.h"

namespace {

std::vector<FakeCall> gCalls;
TW_IDENTITY gSelf{}; // as the manager gave it at open
TW_IDENTITY gApp{};
bool gOpen = false;
TW_UINT16 gCondition = TWCC_SUCCESS;
TW_UINT16 gOpenFailure = TWCC_SUCCESS;
TW_UINT16 gOpenAnswer = TWRC_SUCCESS; // when the open succeeds
FakeEventRule gRule{};
struct {
    TW_UINT16 dat;
    TW_UINT16 notify;
    FakeHook hook;
    void* context;
} gImageHook{};

#ifndef FAKE_WITHOUT_ENTRY
void copyName(TW_STR32 to, const char* from) {
    std::memset(to, 0, sizeof(TW_STR32));
    std::strncpy(to, from, sizeof(TW_STR32) - 1);
}

TW_UINT16 notifyManager(TW_UINT16 message) {
    HMODULE manager = LoadLibraryA("TWAIN_32.DLL");
    if (manager == nullptr)
        return 0xffff;
    auto entry = procAs<DSMENTRYPROC>(manager, "DSM_Entry");
    TW_UINT16 rc = entry ? entry(&gSelf, &gApp, DG_CONTROL, DAT_NULL, message, nullptr) : 0xfffe;
    FreeLibrary(manager);
    return rc;
}

TW_UINT16 failWith(TW_UINT16 condition) {
    gCondition = condition;
    return TWRC_FAILURE;
}
#endif

} // namespace

extern "C" {

#ifndef FAKE_WITHOUT_ENTRY
TW_UINT16 DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF pData) {
    FakeCall call{};
    call.originId = pOrigin ? pOrigin->Id : 0xffffffffu;
    if (pOrigin)
        std::memcpy(call.originName, pOrigin->ProductName, sizeof(call.originName));
    call.dg = dg;
    call.dat = dat;
    call.msg = msg;
    if (msg == MSG_PROCESSEVENT) {
        auto* event = static_cast<TW_EVENT*>(pData);
        const auto* message = static_cast<const MSG*>(event->pEvent);
        call.eventMessage = message ? message->message : 0;
        event->TWMessage = MSG_NULL;
        TW_UINT16 answer = TWRC_NOTDSEVENT;
        if (message && gRule.windowMessage != 0 && message->message == gRule.windowMessage) {
            if (gRule.notify != MSG_NULL)
                call.notifyRc = notifyManager(gRule.notify);
            answer = gRule.answer;
        }
        gCalls.push_back(call);
        return answer;
    }
    gCalls.push_back(call);

    if (dg == DG_CONTROL && dat == DAT_STATUS) {
        auto* status = static_cast<TW_STATUS*>(pData);
        status->ConditionCode = gCondition;
        status->Reserved = 0;
        return TWRC_SUCCESS;
    }
    gCondition = TWCC_SUCCESS;
    if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
        auto* identity = static_cast<TW_IDENTITY*>(pData);
        switch (msg) {
        case MSG_GET:
            std::memset(identity, 0, sizeof(TW_IDENTITY));
            identity->Version.MajorNum = 1;
            identity->ProtocolMajor = 1;
            identity->ProtocolMinor = 8;
            identity->SupportedGroups = DG_CONTROL | DG_IMAGE;
            copyName(identity->Manufacturer, "Test Maker");
            copyName(identity->ProductFamily, "Fakes");
            copyName(identity->ProductName, FAKE_PRODUCT_NAME);
            return TWRC_SUCCESS;
        case MSG_OPENDS:
            if (gOpen)
                return failWith(TWCC_SEQERROR);
            if (gOpenFailure != TWCC_SUCCESS)
                return failWith(gOpenFailure);
            gSelf = *identity;
            gApp = *pOrigin;
            gOpen = true;
            return gOpenAnswer;
        case MSG_CLOSEDS:
            if (!gOpen)
                return failWith(TWCC_SEQERROR);
            gOpen = false;
            return TWRC_SUCCESS;
        default:
            return failWith(TWCC_BADPROTOCOL);
        }
    }
    if (!gOpen || pOrigin == nullptr || pOrigin->Id != gApp.Id)
        return failWith(TWCC_BADPROTOCOL);
    if (dg == DG_IMAGE && gImageHook.hook != nullptr && dat == gImageHook.dat) {
        FakeCall& recorded = gCalls.back();
        if (gImageHook.notify != MSG_NULL)
            recorded.notifyRc = notifyManager(gImageHook.notify);
        gImageHook.hook(gImageHook.context);
        // Still inside the source after the pump: its code and data must still be there.
        gCalls.push_back(gCalls.back());
    }
    return TWRC_SUCCESS;
}
#endif

int FakeSource_CallCount() {
    return static_cast<int>(gCalls.size());
}

void FakeSource_CallAt(int index, FakeCall* out) {
    *out = gCalls.at(static_cast<size_t>(index));
}

void FakeSource_Reset() {
    gCalls.clear();
    gOpen = false;
    gCondition = TWCC_SUCCESS;
    gOpenFailure = TWCC_SUCCESS;
    gOpenAnswer = TWRC_SUCCESS;
    gRule = FakeEventRule{};
    gImageHook = {};
}

void FakeSource_SetImageHook(TW_UINT16 dat, TW_UINT16 notify, FakeHook hook, void* context) {
    gImageHook = {dat, notify, hook, context};
}

void FakeSource_SetOpenFailure(TW_UINT16 condition) {
    gOpenFailure = condition;
}

void FakeSource_SetOpenAnswer(TW_UINT16 rc) {
    gOpenAnswer = rc;
}

void FakeSource_SetEventRule(const FakeEventRule* rule) {
    gRule = *rule;
}

void FakeSource_GetIdentity(TW_IDENTITY* self, TW_IDENTITY* app) {
    *self = gSelf;
    *app = gApp;
}
}
