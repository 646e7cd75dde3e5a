/*
 * Answers the requests a TWAIN application sends, each named by a data group, a data type and a
 * message. DsEntry either hands a window message to the open source's dialog or passes the request
 * to Dispatch, which serves identity and status here and forwards the rest to the CDataSource.
 * Failures travel up as TwainFailure exceptions, and DsEntry turns them into a return code plus a
 * condition code that the status request reads later. InitInstance must run first to fill the
 * identity. At most one source is open at a time, and closing or disabling it is refused while its
 * dialog has a handler on the stack.
 */
#include "netsource/core/CTwainSrcApp.h"

#include <cstring>

#include "netsource/core/CDataSource.h"
#include "netsource/core/CSourceStrings.h"
#include "netsource/core/ProductDependentData.h"
#include "netsource/core/TwainContainers.h"
#include "platform/windows.h"

namespace {

// The array parameter is really a pointer, so the size is taken from the type TW_STR32 and not
// from `field`. Longer text is cut, and clearing the field first guarantees the ending zero.
void copyString(TW_STR32 field, const std::string& text) {
    std::memset(field, 0, sizeof(TW_STR32));
    std::memcpy(field, text.data(), std::min(text.size(), sizeof(TW_STR32) - 1));
}

// Copies the id byte by byte, so the caller's structure need not be aligned for a 32-bit read.
TW_UINT32 idOf(const pTW_IDENTITY identity) {
    TW_UINT32 id;
    std::memcpy(&id, &identity->Id, sizeof id);
    return id;
}

// One string for the whole module. ProfileName hands out a reference to it, so a holder sees the
// new value after InitInstance runs again.
std::string gProfileName;

// The deliverable's base name; the profile is named after it.
constexpr const char* kModuleBaseName = "netsource";

std::string makeProfileName() {
    char folder[MAX_PATH + 1] = {};
    std::string name = std::string(kModuleBaseName) + ".INI";
    // Without the common folder the result is the bare name netsource.INI, with no path in front.
    if (SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder) != S_OK)
        return name;
    std::string path = std::string(folder) + "\\" + CSourceStrings::Get(31);
    CreateDirectoryA(path.c_str(), nullptr); // an existing folder is fine
    return path + "\\" + name;
}

} // namespace

const std::string& CTwainSrcApp::ProfileName() {
    return gProfileName;
}

// Constructor and destructor are defined here because the header only declares CDataSource, and
// the unique_ptr needs the full type to delete it.
CTwainSrcApp::CTwainSrcApp() = default;
CTwainSrcApp::~CTwainSrcApp() = default;

// Builds the identity in a local and stores it whole at the end. Any source still open is dropped,
// so a second call starts from a clean state.
bool CTwainSrcApp::InitInstance() {
    gProfileName = makeProfileName();
    m_nCondition = TWCC_SUCCESS;
    m_pDataSource.reset();
    TW_IDENTITY identity{};
    // In TWAIN the Source Manager assigns identity ids, so the source leaves its own at 0.
    identity.Id = 0;
    unsigned major = 0, minor = 0;
    netsource_app::ProductDependentData::GetVersion(&major, &minor);
    identity.Version.MajorNum = static_cast<TW_UINT16>(major);
    identity.Version.MinorNum = static_cast<TW_UINT16>(minor);
    identity.Version.Language = TWLG_USA;
    identity.Version.Country = TWCY_USA;
    copyString(identity.Version.Info, CSourceStrings::Get(1));
    identity.ProtocolMajor = TWON_PROTOCOLMAJOR;
    identity.ProtocolMinor = TWON_PROTOCOLMINOR;
    // These are the two groups Dispatch has branches for; a group added here needs a branch there
    // as well.
    identity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    copyString(identity.Manufacturer, CSourceStrings::Get(2));
    netsource_app::ProductDependentData::GetProductFamily(identity.ProductFamily,
                                                          sizeof identity.ProductFamily);
    netsource_app::ProductDependentData::GetProductName(identity.ProductName, sizeof identity.ProductName);
    m_Identity = identity;
    return true;
}

// Events are taken out before the condition code is reset, so passing messages to the source does
// not by itself wipe a failure the application has yet to ask about.
TW_UINT16 CTwainSrcApp::DsEntry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                TW_MEMREF data) {
    if (msg == MSG_PROCESSEVENT) {
        // The dialog's handlers run under this call and may wait in a loop of their own (a message
        // box, the scan job); the application can call again from that loop.
        struct InHand {
            // Refers to the member count, so the destructor lowers it on each way out of
            // ProcessEvent, an exception included.
            int& depth;
            explicit InHand(int& d) : depth(d) { ++depth; }
            ~InHand() { --depth; }
        } inHand(m_nEventsInHand);
        return ProcessEvent(static_cast<TW_EVENT*>(data));
    }
    // The status request must not clear the code it is about to report; any other request starts
    // with success.
    if (!(dg == DG_CONTROL && dat == DAT_STATUS))
        m_nCondition = TWCC_SUCCESS;
    try {
        return Dispatch(origin, dg, dat, msg, data);
    } catch (const TwainFailure& failure) {
        m_nCondition = failure.code;
        return TWRC_FAILURE;
    }
}

TW_UINT16 CTwainSrcApp::ProcessEvent(TW_EVENT* event) {
    if (event == nullptr || event->pEvent == nullptr)
        return TWRC_NOTDSEVENT;
    MSG* message = static_cast<MSG*>(event->pEvent);
    // DsEntry has already counted this event, so a count of 1 means no other event is in progress.
    // A call from a loop beneath another handler sees 2 or more, and the source is kept.
    if (message->message == WM_QUERYENDSESSION && m_pDataSource) {
        // Windows is shutting down; a job working messages is cancelled instead and the source
        // goes with the program. Under a handler of the dialog the source stays for that handler
        // to return to.
        if (!m_pDataSource->CancelPumpingJob() && m_nEventsInHand == 1)
            m_pDataSource.reset();
    } else if (m_pDataSource && m_pDataSource->Dialog() && m_pDataSource->Dialog()->HasWindow() &&
               message->wParam == VK_CONTROL) {
        // The Ctrl key is only noted here; the message still goes on to IsDialogMessage below.
        if (message->message == WM_KEYDOWN)
            m_pDataSource->Dialog()->OnCtrlKeyDown();
        else if (message->message == WM_KEYUP)
            m_pDataSource->Dialog()->OnCtrlKeyUp();
    }
    // The source is tested again because the branch above may have just released it.
    if (m_pDataSource && m_pDataSource->Dialog() && m_pDataSource->Dialog()->HasWindow() &&
        m_pDataSource->Dialog()->IsDialogMessage(message)) {
        // The dialog took the message, and MSG_NULL tells the application that no TWAIN message
        // comes with it.
        event->TWMessage = MSG_NULL;
        return TWRC_DSEVENT;
    }
    return TWRC_NOTDSEVENT;
}

// Compares only the id of the caller with the id stored at opening. With no source open, a null
// origin or another id it throws, so the handlers behind it run only for the application that
// opened the source.
CDataSource& CTwainSrcApp::CheckCaller(pTW_IDENTITY origin) {
    if (!m_pDataSource || origin == nullptr || idOf(origin) != m_pDataSource->ApplicationIdentity().Id)
        ThrowTwainFailure(TWCC_BADPROTOCOL);
    return *m_pDataSource;
}

// The data type decides what `data` points to, hence the cast in each case. Every path returns or
// throws, and unknown groups and types end in TWCC_BADPROTOCOL.
TW_UINT16 CTwainSrcApp::Dispatch(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                 TW_MEMREF data) {
    if (dg == DG_CONTROL) {
        switch (dat) {
        case DAT_IDENTITY:
            return OnIdentity(origin, msg, static_cast<TW_IDENTITY*>(data));
        case DAT_STATUS: {
            if (data == nullptr)
                ThrowTwainFailure(TWCC_BADVALUE);
            // Reading the code does not reset it, so asking twice gives the same answer until
            // another request runs.
            TW_STATUS status{m_nCondition, 0};
            std::memcpy(data, &status, sizeof status);
            return TWRC_SUCCESS;
        }
        case DAT_CAPABILITY:
            return CheckCaller(origin).OnCapability(msg, static_cast<TW_CAPABILITY*>(data));
        case DAT_PENDINGXFERS:
            return CheckCaller(origin).OnPendingXfers(msg, static_cast<TW_PENDINGXFERS*>(data));
        case DAT_SETUPMEMXFER:
            return CheckCaller(origin).OnSetupMemXfer(msg, static_cast<TW_SETUPMEMXFER*>(data));
        case DAT_SETUPFILEXFER:
            return CheckCaller(origin).OnSetupFileXfer(msg, static_cast<TW_SETUPFILEXFER*>(data));
        // CheckCaller runs before the refusal, so a foreign application gets a protocol failure
        // and cannot cancel the job. Only disabling is held back; the other messages go straight
        // to the source.
        case DAT_USERINTERFACE:
            if (msg == MSG_DISABLEDS)
                RefuseUnderTheDialog(CheckCaller(origin));
            return CheckCaller(origin).OnUserInterface(msg, static_cast<TW_USERINTERFACE*>(data));
        case DAT_XFERGROUP:
            return CheckCaller(origin).OnXferGroup(msg, static_cast<TW_UINT32*>(data));
        default:
            ThrowTwainFailure(TWCC_BADPROTOCOL);
        }
    }
    if (dg == DG_IMAGE) {
        switch (dat) {
        case DAT_IMAGEINFO:
            return CheckCaller(origin).OnImageInfo(msg, static_cast<TW_IMAGEINFO*>(data));
        case DAT_IMAGELAYOUT:
            return CheckCaller(origin).OnImageLayout(msg, static_cast<TW_IMAGELAYOUT*>(data));
        case DAT_IMAGEMEMXFER:
            return CheckCaller(origin).OnImageMemXfer(msg, static_cast<TW_IMAGEMEMXFER*>(data));
        case DAT_IMAGENATIVEXFER:
            return CheckCaller(origin).OnImageNativeXfer(msg, static_cast<TW_HANDLE*>(data));
        case DAT_IMAGEFILEXFER:
            return CheckCaller(origin).OnImageFileXfer(msg);
        case DAT_PALETTE8:
            return CheckCaller(origin).OnPalette8(msg);
        default:
            ThrowTwainFailure(TWCC_BADPROTOCOL);
        }
    }
    ThrowTwainFailure(TWCC_BADPROTOCOL);
}

TW_UINT16 CTwainSrcApp::OnIdentity(pTW_IDENTITY origin, TW_UINT16 msg, TW_IDENTITY* identity) {
    switch (msg) {
    case MSG_GET:
        if (identity == nullptr)
            ThrowTwainFailure(TWCC_BADVALUE);
        // Works before a source is open too, answering then with the identity from InitInstance.
        std::memcpy(identity, m_pDataSource ? &m_pDataSource->SourceIdentity() : &m_Identity,
                    sizeof(TW_IDENTITY));
        return TWRC_SUCCESS;
    case MSG_OPENDS:
        return OpenDS(origin, identity);
    case MSG_CLOSEDS:
        return CloseDS();
    default:
        ThrowTwainFailure(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 CTwainSrcApp::OpenDS(pTW_IDENTITY origin, TW_IDENTITY* source) {
    if (origin == nullptr || source == nullptr)
        ThrowTwainFailure(TWCC_BADVALUE);
    // With application 5 connected, a second open from 5 is a sequence error, while one from
    // application 6 finds the single connection taken.
    if (m_pDataSource)
        ThrowTwainFailure(idOf(origin) == m_pDataSource->ApplicationIdentity().Id ? TWCC_SEQERROR
                                                                                  : TWCC_MAXCONNECTIONS);
    TW_IDENTITY application, self;
    std::memcpy(&application, origin, sizeof application);
    std::memcpy(&self, source, sizeof self);
    // The source receives local copies of both identities. If its constructor throws, the pointer
    // stays empty and nothing counts as open.
    m_pDataSource = std::make_unique<CDataSource>(application, self);
    return TWRC_SUCCESS;
}

void CTwainSrcApp::RefuseUnderTheDialog(CDataSource& source) {
    // The count covers messages that came in through DsEntry; IsHandling adds what the dialog
    // itself reports.
    if (m_nEventsInHand == 0 && !(source.Dialog() != nullptr && source.Dialog()->IsHandling()))
        return;
    // A handler of the dialog is on the stack, under a loop that the application called from:
    // taking the window or the source away now would leave that handler on a dialog that is
    // gone. The job it runs stops, and the application asks again once the handler has returned.
    source.CancelPumpingJob();
    // Thrown whether or not there was a job to cancel.
    ThrowTwainFailure(TWCC_SEQERROR);
}

TW_UINT16 CTwainSrcApp::CloseDS() {
    if (!m_pDataSource)
        ThrowTwainFailure(TWCC_SEQERROR);
    // Both checks come before the reset, so a failure thrown by either leaves the source open and
    // usable.
    RefuseUnderTheDialog(*m_pDataSource);
    m_pDataSource->RefuseWhileJobPumps();
    m_pDataSource.reset();
    return TWRC_SUCCESS;
}
