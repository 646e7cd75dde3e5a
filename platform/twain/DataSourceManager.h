#pragma once
// The TWAIN data source manager behind DSM_Entry (module libtwain_32.so, export ordinal 1).
//
// Sources are shared objects named "*.ds" exporting DS_Entry, found in the "twain_32" folder of
// the Windows folder (and one level of subfolders below it), listed in the order of their paths.
// Each source file gets an Id the first time it is listed; it keeps that Id for the life of the
// process. Applications get their Id at MSG_OPENDSM from the same counter, so no application and
// source ever share an Id.
//
// Triplets the manager answers itself (destination null):
//   DAT_PARENT   MSG_OPENDSM (pData points to the application's window handle, as TWAIN on
//                Windows has it; the handle itself is accepted too), MSG_CLOSEDSM
//   DAT_IDENTITY MSG_GETFIRST, MSG_GETNEXT, MSG_GETDEFAULT, MSG_OPENDS, MSG_CLOSEDS
//                (MSG_CLOSEDS is also accepted addressed to the source itself)
//   DAT_STATUS   MSG_GET: the condition code of the caller's last manager call
// Triplets addressed to an open source go to its DS_Entry with the caller's identity as origin.
// A failed MSG_OPENDS that the source refused keeps the source's condition code as the manager's.
//
// Notifications: a source calls DSM_Entry(source, application, DG_CONTROL, DAT_NULL, message,
// null) with MSG_XFERREADY, MSG_CLOSEDSREQ or MSG_CLOSEDSOK. The manager queues the message,
// posts the wake-up message (kWakeMessageName, wParam the application's Id, lParam the source's
// Id) to the application's window and hands the message out in TW_EVENT.TWMessage of a later
// MSG_PROCESSEVENT to that source, answering TWRC_DSEVENT: either the one carrying the wake-up
// message (which the manager consumes without passing it to the source) or one the source
// itself answered with TWRC_DSEVENT and MSG_NULL. A notification is never handed out inside the
// MSG_PROCESSEVENT call during which it was sent, nor while a call into that source is still
// running further up the stack; an application message the source did not take is never
// swallowed. Closing a source drops its queued notifications.
//
// A source closed while one of its calls is still running (the application closed it from a
// message pump inside that call) is unloaded only when that call returns.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/twain/twain.h"

namespace sdtwain {

/// Name of the registered window message that wakes an application with a queued notification.
inline constexpr const char* kWakeMessageName = "SdTwainManagerWakeUp";

class DataSourceManager {
public:
    /// The one manager of the process.
    static DataSourceManager& instance();

    /// Handles one DSM_Entry call. Failures answer TWRC_FAILURE and leave the condition code for
    /// DAT_STATUS: TWCC_BADPROTOCOL (null origin, a triplet the manager does not know),
    /// TWCC_BADVALUE (a required pData is null), TWCC_SEQERROR (manager not open for the caller,
    /// MSG_OPENDSM twice, MSG_CLOSEDSM with sources open, MSG_GETNEXT before MSG_GETFIRST, a
    /// source opened twice by one application), TWCC_BADDEST (no open source of the caller with
    /// the destination's Id), TWCC_NODS (no such source to open, or its file cannot be loaded or
    /// lacks DS_Entry).
    TW_UINT16 entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data);

private:
    struct SourceFile {
        std::string path;
        TW_IDENTITY identity; // as the source gives it, with the manager's Id
    };
    struct OpenSource {
        TW_UINT32 appId = 0;
        TW_IDENTITY identity{};
        HMODULE module = nullptr;
        DSENTRYPROC dsEntry = nullptr;
        int busy = 0;              // calls into the source still running
        bool closed = false;       // closed while busy: unload when the last call returns
        bool wakeDeferred = false; // a notification waits for the running calls to end
    };
    struct Notification {
        TW_UINT32 sourceId;
        TW_UINT16 message;
        uint64_t sequence;
    };
    struct Application {
        TW_IDENTITY identity{};
        HWND window = nullptr;
        std::vector<SourceFile> list;
        size_t cursor = 0;
        bool listed = false; // MSG_GETFIRST was called
        std::map<TW_UINT32, std::shared_ptr<OpenSource>> sources;
        std::deque<Notification> queue;
    };

    DataSourceManager() = default;

    TW_UINT16 fail(TW_UINT32 key, TW_UINT16 condition);
    TW_UINT16 succeed(TW_UINT32 key, TW_UINT16 rc = TWRC_SUCCESS);
    std::vector<SourceFile> scanSources(pTW_IDENTITY origin);
    bool defaultSource(const std::vector<SourceFile>& list, SourceFile& out);
    bool chooseSource(const std::vector<SourceFile>& list, const TW_IDENTITY& wanted, SourceFile& out);

    TW_UINT16 openManager(pTW_IDENTITY origin, TW_MEMREF data);
    TW_UINT16 closeManager(pTW_IDENTITY origin);
    TW_UINT16 identity(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT16 msg, pTW_IDENTITY data);
    TW_UINT16 openSource(pTW_IDENTITY origin, pTW_IDENTITY data);
    TW_UINT16 closeSource(pTW_IDENTITY origin, TW_UINT32 sourceId);
    TW_UINT16 notify(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT16 msg);
    TW_UINT16 route(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data);
    TW_UINT16 processEvent(pTW_IDENTITY origin, const std::shared_ptr<OpenSource>& source, TW_UINT32 dg,
                           TW_UINT16 dat, TW_EVENT* event);
    /// Calls the source's DS_Entry with the busy count held; unloads a source closed meanwhile.
    TW_UINT16 callSource(const std::shared_ptr<OpenSource>& source, pTW_IDENTITY origin, TW_UINT32 dg,
                         TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    void postWake(TW_UINT32 appId, TW_UINT32 sourceId);
    UINT wakeMessage();

    std::mutex mutex_;
    TW_UINT32 nextId_ = 1;
    uint64_t nextSequence_ = 1;
    UINT wakeMessage_ = 0;
    std::map<std::string, TW_UINT32> idsByPath_;
    std::string defaultPath_; // the source opened last, the default for MSG_GETDEFAULT
    std::map<TW_UINT32, Application> apps_;
    std::map<TW_UINT32, TW_UINT16> conditions_; // by the caller's Id (0 before MSG_OPENDSM)
};

} // namespace sdtwain
