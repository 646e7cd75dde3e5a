#pragma once
// Controls of the fake data sources the manager tests load: each source records the triplets it
// receives and can be told to answer in particular ways.

#include "platform/windows.h"
#include "platform/twain/twain.h"

/// One triplet as the fake source received it.
struct FakeCall {
    TW_UINT32 originId;
    char originName[34];
    TW_UINT32 dg;
    TW_UINT16 dat;
    TW_UINT16 msg;
    UINT eventMessage;  // for MSG_PROCESSEVENT: the window message handed over
    TW_UINT16 notifyRc; // for a notification sent from inside the call: DSM_Entry's answer
};

/// What the source does on MSG_PROCESSEVENT with a given window message.
struct FakeEventRule {
    UINT windowMessage; // the message that triggers the rule
    TW_UINT16 notify;   // a DAT_NULL message to send to the manager, or MSG_NULL
    TW_UINT16 answer;   // TWRC_DSEVENT or TWRC_NOTDSEVENT
};

typedef int (*FakeCallCountProc)();
typedef void (*FakeCallAtProc)(int index, FakeCall* out);
typedef void (*FakeResetProc)();
typedef void (*FakeSetOpenFailureProc)(TW_UINT16 condition);
typedef void (*FakeSetOpenAnswerProc)(TW_UINT16 rc);
typedef void (*FakeSetEventRuleProc)(const FakeEventRule* rule);
typedef void (*FakeGetIdentityProc)(TW_IDENTITY* self, TW_IDENTITY* app);
/// Code the source runs inside a call, as a message pump of the source would run the application.
typedef void (*FakeHook)(void* context);
/// On a DG_IMAGE triplet of type `dat`: send `notify` (unless MSG_NULL), run the hook, and go on
/// working in the source before answering TWRC_SUCCESS.
typedef void (*FakeSetImageHookProc)(TW_UINT16 dat, TW_UINT16 notify, FakeHook hook, void* context);

/// An export of a loaded module as the function type it has.
template <typename Proc> Proc procAs(HMODULE module, LPCSTR name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
