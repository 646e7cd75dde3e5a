/*
 * Answers TWAIN triplets on behalf of loaded sources: entry sorts a call by destination and data
 * type, then either handles it here or passes it to a source's DS_Entry. An application gets its
 * Id from openManager, opens a source through identity and openSource, and then reaches it through
 * route. What a source reports back goes through notify into a queue, and processEvent hands it
 * out while the application pumps its messages. One non-recursive mutex guards the shared state;
 * it is released before a source is called, because a source can re-enter entry on the same
 * thread. That is why methods look up the application again after such a call instead of keeping
 * an iterator.
 */
#include "platform/twain/DataSourceManager.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/files/KnownFolders.h"
#include "platform/files/PathMapping.h"
#include "platform/modules/modules.h"
#include "platform/ui/ui.h"

namespace sdtwain {

namespace {

// DS_Entry of a loaded source, or null. The cast goes through void (*)(), the generic function type.
DSENTRYPROC entryOf(HMODULE module) {
    return reinterpret_cast<DSENTRYPROC>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DS_Entry")));
}

// The messages a source may send through DAT_NULL; notify refuses others before anything is
// queued.
bool isNotification(TW_UINT16 msg) {
    return msg == MSG_XFERREADY || msg == MSG_CLOSEDSREQ || msg == MSG_CLOSEDSOK;
}

// The extension is lowered before the comparison, so SCAN.DS counts as well as scan.ds. A file
// named just ".ds" has no extension for std::filesystem and is not taken.
bool hasDsSuffix(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // tolower is undefined for negative values, so the characters are taken as unsigned char; a
    // plain char may be negative for bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".ds";
}

// The "*.ds" files of the sources folder and of its immediate subfolders, in path order.
std::vector<std::string> sourceFiles() {
    char windows[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    // GetWindowsDirectoryA answers 0 on failure and the needed size when the buffer is too small,
    // so both results mean that the buffer holds no usable path.
    if (n == 0 || n >= MAX_PATH)
        return {};
    const std::filesystem::path folder = std::filesystem::path(SdNativePath(windows)) / "twain_32";
    std::vector<std::string> files;
    std::error_code ec;
    // With a missing or unreadable folder the constructor sets ec and the loop does not run, which
    // gives an empty list rather than an exception.
    std::filesystem::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Depth is 0 for entries of twain_32 itself and 1 for those of its subfolders:
        // twain_32/a.ds and twain_32/x/a.ds are taken, twain_32/x/y/a.ds is skipped.
        if (it.depth() > 1)
            continue;
        // A separate error code, so that one entry whose type cannot be read is passed over
        // without ending the whole scan through ec.
        std::error_code typeError;
        if (it->is_regular_file(typeError) && hasDsSuffix(it->path()))
            files.push_back(it->path().string());
    }
    // Directory iteration has no defined order. Sorting makes the listing repeatable, and with it
    // the source that defaultSource falls back to and the order in which new Ids are given.
    std::sort(files.begin(), files.end());
    return files;
}

// Copies a manager's identity record into the caller's, keeping nothing but the record.
void copyIdentity(pTW_IDENTITY to, const TW_IDENTITY& from) {
    std::memcpy(to, &from, sizeof(TW_IDENTITY));
}

// The comparison is bounded by the field size, so a name that fills the whole field without a
// terminator is not read past its end.
bool sameName(const TW_STR32 a, const TW_STR32 b) {
    return std::strncmp(a, b, sizeof(TW_STR32)) == 0;
}

} // namespace

DataSourceManager& DataSourceManager::instance() {
    static DataSourceManager manager;
    return manager;
}

// Records the condition under the caller's Id for a later DAT_STATUS. It takes mutex_ itself, so
// it must not be called with the lock held; code that already holds the lock writes conditions_
// directly.
TW_UINT16 DataSourceManager::fail(TW_UINT32 key, TW_UINT16 condition) {
    std::lock_guard<std::mutex> lock(mutex_);
    conditions_[key] = condition;
    return TWRC_FAILURE;
}

// The counterpart of fail, with the same locking rule. It clears an earlier condition, so
// DAT_STATUS does not report a stale failure after a call that worked.
TW_UINT16 DataSourceManager::succeed(TW_UINT32 key, TW_UINT16 rc) {
    std::lock_guard<std::mutex> lock(mutex_);
    conditions_[key] = TWCC_SUCCESS;
    return rc;
}

// Registers the message on first use and caches its number. Registration runs outside the lock;
// two threads may both get that far, but the system gives the same number for the same name. A
// result of 0 is not treated as cached, so the next call tries again.
UINT DataSourceManager::wakeMessage() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (wakeMessage_ != 0)
            return wakeMessage_;
    }
    UINT registered = RegisterWindowMessageA(kWakeMessageName);
    std::lock_guard<std::mutex> lock(mutex_);
    wakeMessage_ = registered;
    return wakeMessage_;
}

// The order of the tests matters. In a DAT_NULL call the origin is a source and the destination an
// application, so it must be caught before route, which would look up the origin as an
// application. MSG_CLOSEDS is caught even when addressed to a source, because the manager has to
// drop its own record; other identity messages with a destination go on to the source.
TW_UINT16 DataSourceManager::entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                                   TW_UINT16 msg, TW_MEMREF data) {
    if (origin == nullptr)
        return fail(0, TWCC_BADPROTOCOL);
    const TW_UINT32 key = origin->Id;

    if (dg == DG_CONTROL && dat == DAT_NULL)
        return notify(origin, dest, msg);
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && (msg == MSG_CLOSEDS || dest == nullptr))
        return identity(origin, dest, msg, static_cast<pTW_IDENTITY>(data));
    if (dest != nullptr)
        return route(origin, dest, dg, dat, msg, data);

    if (dg != DG_CONTROL)
        return fail(key, TWCC_BADPROTOCOL);
    switch (dat) {
    case DAT_PARENT:
        if (msg == MSG_OPENDSM)
            return openManager(origin, data);
        if (msg == MSG_CLOSEDSM)
            return closeManager(origin);
        return fail(key, TWCC_BADPROTOCOL);
    case DAT_STATUS: {
        if (msg != MSG_GET)
            return fail(key, TWCC_BADPROTOCOL);
        if (data == nullptr)
            return fail(key, TWCC_BADVALUE);
        auto* status = static_cast<pTW_STATUS>(data);
        // Reading the condition leaves it in place, so asking twice gives the same answer. A
        // caller with nothing recorded gets TWCC_SUCCESS.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = conditions_.find(key);
        status->ConditionCode = it == conditions_.end() ? TWCC_SUCCESS : it->second;
        status->Reserved = 0;
        return TWRC_SUCCESS;
    }
    case DAT_EVENT:
        return fail(key, TWCC_BADDEST); // an event goes to a source
    default:
        return fail(key, TWCC_BADPROTOCOL);
    }
}

// Registers the application and writes the new Id into the caller's own identity record. Later
// calls must pass that record, since its Id is the key for apps_ and conditions_. An Id left over
// from a closed session is not in apps_, so it does not block opening again.
TW_UINT16 DataSourceManager::openManager(pTW_IDENTITY origin, TW_MEMREF data) {
    const TW_UINT32 key = origin->Id;
    if (data == nullptr)
        return fail(key, TWCC_BADVALUE);
    // pData points to the window handle; an application that passes the handle itself is
    // understood too rather than read through.
    HWND window = IsWindow(static_cast<HWND>(data)) ? static_cast<HWND>(data) : *static_cast<HWND*>(data);
    std::lock_guard<std::mutex> lock(mutex_);
    if (key != 0 && apps_.count(key) != 0) {
        conditions_[key] = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    const TW_UINT32 id = nextId_++;
    Application& app = apps_[id];
    app.identity = *origin;
    app.identity.Id = id;
    app.window = window;
    origin->Id = id;
    conditions_[id] = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

// Refuses while sources are open, since their records live inside the application's entry. The
// condition is stored apart from that entry, so DAT_STATUS still answers after the close.
TW_UINT16 DataSourceManager::closeManager(pTW_IDENTITY origin) {
    const TW_UINT32 key = origin->Id;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = apps_.find(key);
    if (it == apps_.end() || !it->second.sources.empty()) {
        conditions_[key] = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    apps_.erase(it);
    conditions_[key] = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

// Gives the sources that load and answer MSG_GET, in path order; files that fail either step are
// left out. Must be called without mutex_, because it runs source code and takes the lock itself
// afterwards.
std::vector<DataSourceManager::SourceFile> DataSourceManager::scanSources(pTW_IDENTITY origin) {
    // Each source is loaded only to ask its identity; nothing is held while a source runs.
    std::vector<SourceFile> found;
    for (const std::string& path : sourceFiles()) {
        HMODULE module = LoadLibraryA(path.c_str());
        if (module == nullptr)
            continue;
        auto dsEntry = entryOf(module);
        TW_IDENTITY identity{};
        bool ok = dsEntry != nullptr &&
                  dsEntry(origin, DG_CONTROL, DAT_IDENTITY, MSG_GET, &identity) == TWRC_SUCCESS;
        // The identity was filled into a local record, so it stays valid once the library is
        // unloaded.
        FreeLibrary(module);
        if (ok)
            found.push_back({path, identity});
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (SourceFile& source : found) {
        // A path seen before keeps its Id; a new one draws from the counter shared with
        // applications. If the first application got 1, two new files get 2 and 3, a second
        // application gets 4, and a rescan still answers 2 and 3 for the files.
        auto [it, added] = idsByPath_.emplace(source.path, 0);
        if (added)
            it->second = nextId_++;
        source.identity.Id = it->second;
    }
    return found;
}

// Picks the entry whose path was opened last, or the first in path order when that path is not in
// the list. False means the list is empty, and out is then untouched. The lock is for
// defaultPath_, so callers must not hold it.
bool DataSourceManager::defaultSource(const std::vector<SourceFile>& list, SourceFile& out) {
    if (list.empty())
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it =
        std::find_if(list.begin(), list.end(), [&](const SourceFile& s) { return s.path == defaultPath_; });
    out = it == list.end() ? list.front() : *it;
    return true;
}

// A nonzero Id that matches nothing fails at once, without trying the name. Among sources with the
// same product name the first in path order wins.
bool DataSourceManager::chooseSource(const std::vector<SourceFile>& list, const TW_IDENTITY& wanted,
                                     SourceFile& out) {
    // By Id when one is given, else by product name, else the default source.
    auto it = list.end();
    if (wanted.Id != 0) {
        const TW_UINT32 id = wanted.Id;
        it = std::find_if(list.begin(), list.end(), [&](const SourceFile& s) { return s.identity.Id == id; });
    } else if (wanted.ProductName[0] != '\0') {
        it = std::find_if(list.begin(), list.end(), [&](const SourceFile& s) {
            return sameName(s.identity.ProductName, wanted.ProductName);
        });
    } else {
        return defaultSource(list, out);
    }
    if (it == list.end())
        return false;
    out = *it;
    return true;
}

TW_UINT16 DataSourceManager::identity(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT16 msg,
                                      pTW_IDENTITY data) {
    const TW_UINT32 key = origin->Id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (apps_.count(key) == 0) {
            conditions_[key] = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
    }
    if (msg == MSG_CLOSEDS) {
        // Closed by the identity given as data, or by the destination when it is addressed there.
        TW_UINT32 sourceId = data != nullptr && data->Id != 0 ? data->Id : (dest != nullptr ? dest->Id : 0);
        return closeSource(origin, sourceId);
    }
    if (data == nullptr)
        return fail(key, TWCC_BADVALUE);
    switch (msg) {
    case MSG_GETFIRST: {
        // The scan runs before the lock is taken, as it calls sources and locks on its own. The
        // application may have been closed meanwhile, hence the second lookup.
        std::vector<SourceFile> list = scanSources(origin);
        std::lock_guard<std::mutex> lock(mutex_);
        auto app = apps_.find(key);
        if (app == apps_.end()) {
            conditions_[key] = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
        app->second.list = std::move(list);
        // Set even for an empty list, so a following MSG_GETNEXT answers TWRC_ENDOFLIST and not a
        // sequence error.
        app->second.listed = true;
        app->second.cursor = 0;
        conditions_[key] = TWCC_SUCCESS;
        if (app->second.list.empty())
            return TWRC_ENDOFLIST;
        copyIdentity(data, app->second.list[app->second.cursor++].identity);
        return TWRC_SUCCESS;
    }
    case MSG_GETNEXT: {
        std::lock_guard<std::mutex> lock(mutex_);
        auto app = apps_.find(key);
        if (app == apps_.end() || !app->second.listed) {
            conditions_[key] = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
        conditions_[key] = TWCC_SUCCESS;
        Application& a = app->second;
        // The cursor is the index of the next entry to give. With two sources MSG_GETFIRST gives
        // index 0 and leaves 1, MSG_GETNEXT gives index 1 and leaves 2, and the next call ends the
        // list without touching the caller's record.
        if (a.cursor >= a.list.size())
            return TWRC_ENDOFLIST;
        copyIdentity(data, a.list[a.cursor++].identity);
        return TWRC_SUCCESS;
    }
    case MSG_GETDEFAULT: {
        SourceFile chosen;
        if (!defaultSource(scanSources(origin), chosen))
            return fail(key, TWCC_NODS);
        copyIdentity(data, chosen.identity);
        return succeed(key);
    }
    case MSG_OPENDS:
        return openSource(origin, data);
    default:
        // MSG_USERSELECT needs a selection dialog, which this manager does not offer.
        return fail(key, TWCC_BADPROTOCOL);
    }
}

// Finds the source, loads it, lets it open, and only then records it under the application. The
// caller's record is overwritten with the chosen identity on success, so its Id can serve as the
// destination of later calls.
TW_UINT16 DataSourceManager::openSource(pTW_IDENTITY origin, pTW_IDENTITY data) {
    const TW_UINT32 key = origin->Id;
    // The application's last listing names the sources it saw; a source installed since, or any
    // source when the application never listed, is found by a fresh look at the folder.
    std::vector<SourceFile> list;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto app = apps_.find(key);
        if (app != apps_.end() && app->second.listed)
            list = app->second.list;
    }
    SourceFile chosen;
    bool found = !list.empty() && chooseSource(list, *data, chosen);
    if (!found)
        found = chooseSource(scanSources(origin), *data, chosen);
    if (!found)
        return fail(key, TWCC_NODS);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto app = apps_.find(key);
        // Refused before the library is loaded, so a second open of the same source by this
        // application does not reach its DS_Entry.
        if (app == apps_.end() || app->second.sources.count(chosen.identity.Id) != 0) {
            conditions_[key] = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
    }

    HMODULE module = LoadLibraryA(chosen.path.c_str());
    if (module == nullptr)
        return fail(key, TWCC_NODS);
    auto dsEntry = entryOf(module);
    if (dsEntry == nullptr) {
        FreeLibrary(module);
        return fail(key, TWCC_NODS);
    }
    // The source gets a copy, so whatever it writes there cannot change the Id under which the
    // manager files it.
    TW_IDENTITY sourceIdentity = chosen.identity;
    // Called directly and not through callSource, because there is no OpenSource record yet whose
    // busy count could be held.
    TW_UINT16 rc = dsEntry(origin, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &sourceIdentity);
    if (rc != TWRC_SUCCESS && rc != TWRC_CHECKSTATUS) {
        // The application asks the manager for the reason; keep the source's own condition code.
        TW_STATUS status{};
        TW_UINT16 condition = TWCC_BUMMER;
        if (dsEntry(origin, DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS)
            condition = status.ConditionCode;
        FreeLibrary(module);
        // Only the condition is recorded here; the caller gets the source's own return code, not
        // the TWRC_FAILURE that fail answers.
        fail(key, condition);
        return rc;
    }

    auto source = std::make_shared<OpenSource>();
    source->appId = key;
    source->identity = chosen.identity;
    source->module = module;
    source->dsEntry = dsEntry;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto app = apps_.find(key);
        if (app != apps_.end())
            app->second.sources[chosen.identity.Id] = source;
        defaultPath_ = chosen.path;
        conditions_[key] = TWCC_SUCCESS;
    }
    copyIdentity(data, chosen.identity);
    return rc; // TWRC_CHECKSTATUS: opened, with values of its own choosing
}

// Asks the source to close first and forgets it only if it agrees; on refusal the record, the
// library and the queued notifications stay. The shared pointer keeps the record alive after it
// leaves the map, for calls still running further up the stack.
TW_UINT16 DataSourceManager::closeSource(pTW_IDENTITY origin, TW_UINT32 sourceId) {
    const TW_UINT32 key = origin->Id;
    std::shared_ptr<OpenSource> source;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto app = apps_.find(key);
        if (app != apps_.end()) {
            auto it = app->second.sources.find(sourceId);
            if (it != app->second.sources.end())
                source = it->second;
        }
        if (!source) {
            conditions_[key] = TWCC_BADDEST;
            return TWRC_FAILURE;
        }
    }
    TW_IDENTITY identity = source->identity;
    TW_UINT16 rc = callSource(source, origin, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity);
    if (rc != TWRC_SUCCESS) {
        TW_STATUS status{};
        TW_UINT16 condition = TWCC_BUMMER;
        if (callSource(source, origin, DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS)
            condition = status.ConditionCode;
        fail(key, condition);
        return rc;
    }
    HMODULE unload = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto app = apps_.find(key);
        if (app != apps_.end()) {
            app->second.sources.erase(sourceId);
            std::deque<Notification>& queue = app->second.queue;
            queue.erase(std::remove_if(queue.begin(), queue.end(),
                                       [&](const Notification& n) { return n.sourceId == sourceId; }),
                        queue.end());
        }
        source->closed = true;
        // If the application closes from inside a source call, busy is 1 here: the outer call made
        // it 1, and MSG_CLOSEDS raised it to 2 and back. The module is then left to the outer
        // call's Busy destructor, as unloading now would remove code still on the stack. The swap
        // nulls the module under the lock, so the library is freed once.
        if (source->busy == 0)
            std::swap(unload, source->module);
        conditions_[key] = TWCC_SUCCESS;
    }
    if (unload != nullptr)
        FreeLibrary(unload);
    return TWRC_SUCCESS;
}

// Runs DS_Entry without mutex_ held, so the source may call the manager back. The caller must hold
// its own shared pointer, because a close during the call removes the one in the map.
TW_UINT16 DataSourceManager::callSource(const std::shared_ptr<OpenSource>& source, pTW_IDENTITY origin,
                                        TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    // Leaving the call (also by an exception the source lets out) unloads a source closed
    // meanwhile and wakes the application for notifications that waited for this call.
    struct Busy {
        DataSourceManager& manager;
        const std::shared_ptr<OpenSource>& source;
        Busy(DataSourceManager& m, const std::shared_ptr<OpenSource>& s) : manager(m), source(s) {
            std::lock_guard<std::mutex> lock(manager.mutex_);
            ++source->busy;
        }
        ~Busy() {
            HMODULE unload = nullptr;
            bool wake = false;
            {
                std::lock_guard<std::mutex> lock(manager.mutex_);
                --source->busy;
                // Acts when the outermost call leaves: a nested call that takes busy from 2 to 1
                // neither unloads nor wakes.
                if (source->busy == 0) {
                    if (source->closed)
                        std::swap(unload, source->module);
                    wake = !source->closed && source->wakeDeferred;
                    source->wakeDeferred = false;
                }
            }
            // Both steps wait until the lock is released: postWake takes mutex_ itself, and
            // unloading can run the library's own cleanup code.
            if (unload != nullptr)
                FreeLibrary(unload);
            if (wake)
                manager.postWake(source->appId, source->identity.Id);
        }
    } busy(*this, source);
    return source->dsEntry(origin, dg, dat, msg, data);
}

TW_UINT16 DataSourceManager::route(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                                   TW_UINT16 msg, TW_MEMREF data) {
    const TW_UINT32 key = origin->Id;
    std::shared_ptr<OpenSource> source;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto app = apps_.find(key);
        if (app == apps_.end()) {
            conditions_[key] = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
        auto it = app->second.sources.find(dest->Id);
        if (it == app->second.sources.end()) {
            conditions_[key] = TWCC_BADDEST;
            return TWRC_FAILURE;
        }
        source = it->second;
        // Cleared before the source is called, so a failure reported by the source does not become
        // the manager's condition; the application reads it with a DAT_STATUS addressed to the
        // source.
        conditions_[key] = TWCC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_EVENT && msg == MSG_PROCESSEVENT) {
        if (data == nullptr)
            return fail(key, TWCC_BADVALUE);
        return processEvent(origin, source, dg, dat, static_cast<TW_EVENT*>(data));
    }
    return callSource(source, origin, dg, dat, msg, data);
}

// Gives the event to the source, unless it is the manager's wake-up message, and then hands out at
// most one queued notification for that source. Without one, a wake-up message is still answered
// as consumed, with MSG_NULL.
TW_UINT16 DataSourceManager::processEvent(pTW_IDENTITY origin, const std::shared_ptr<OpenSource>& source,
                                          TW_UINT32 dg, TW_UINT16 dat, TW_EVENT* event) {
    const UINT wake = wakeMessage();
    int depthAtEntry;
    uint64_t sequenceAtEntry;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both values are taken before the source runs. A depth above 0 means this event was
        // pumped inside another call into the same source. The sequence is the number the next
        // notification will get, so it marks off those queued during this call.
        depthAtEntry = source->busy;
        sequenceAtEntry = nextSequence_;
    }
    const auto* message = static_cast<const MSG*>(event->pEvent);
    // The test for 0 matters: if registration failed, an ordinary message numbered 0 would
    // otherwise pass for the wake-up message.
    const bool isWake = message != nullptr && wake != 0 && message->message == wake &&
                        message->wParam == static_cast<WPARAM>(source->appId);

    TW_UINT16 rc;
    if (isWake) {
        rc = TWRC_NOTDSEVENT; // our own message: the source never sees it
        event->TWMessage = MSG_NULL;
    } else {
        rc = callSource(source, origin, dg, dat, MSG_PROCESSEVENT, event);
    }

    std::lock_guard<std::mutex> lock(mutex_);
    auto app = apps_.find(source->appId);
    // The source may have closed itself or its application during the call, so both are checked
    // again under the lock.
    if (!source->closed && app != apps_.end()) {
        std::deque<Notification>& queue = app->second.queue;
        auto waiting = std::find_if(queue.begin(), queue.end(), [&](const Notification& n) {
            // If nextSequence_ was 5 at entry, a notification sent during this call gets 5 and
            // fails 5 < 5. At the next event the mark is 6 and it can be handed out.
            return n.sourceId == source->identity.Id && n.sequence < sequenceAtEntry;
        });
        // An application message the source did not take must reach the application: only the
        // wake-up message or an event the source consumed can carry the notification.
        const bool canCarry = isWake || (rc == TWRC_DSEVENT && event->TWMessage == MSG_NULL);
        if (waiting != queue.end()) {
            if (depthAtEntry > 0) {
                // The notification stays queued; the last running call posts a new wake-up message
                // on its way out.
                source->wakeDeferred = true;
            } else if (canCarry) {
                event->TWMessage = waiting->message;
                queue.erase(waiting);
                rc = TWRC_DSEVENT;
            }
        }
    }
    if (isWake && rc != TWRC_DSEVENT)
        rc = TWRC_DSEVENT; // consumed with MSG_NULL
    return rc;
}

// The roles are reversed here: origin is the source and dest the application, so a refusal is
// recorded under the source's Id. The message is queued before the wake-up is posted, so the
// application finds it when the wake-up arrives.
TW_UINT16 DataSourceManager::notify(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT16 msg) {
    const TW_UINT32 key = origin->Id;
    if (!isNotification(msg))
        return fail(key, TWCC_BADPROTOCOL);
    if (dest == nullptr)
        return fail(key, TWCC_BADDEST);
    TW_UINT32 appId = dest->Id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto app = apps_.find(appId);
        if (app == apps_.end()) {
            conditions_[key] = TWCC_BADDEST;
            return TWRC_FAILURE;
        }
        auto source = app->second.sources.find(key);
        if (source == app->second.sources.end() || source->second->closed) {
            // Only a source the application has open may notify it.
            conditions_[key] = TWCC_BADPROTOCOL;
            return TWRC_FAILURE;
        }
        app->second.queue.push_back({key, msg, nextSequence_++});
        conditions_[key] = TWCC_SUCCESS;
    }
    // Outside the lock, which postWake takes itself.
    postWake(appId, key);
    return TWRC_SUCCESS;
}

// Posts and returns without waiting for the window to handle the message, so it can be used from
// within a source's call. Without a live window or a registered message nothing is posted, and the
// notification stays queued for an event the source consumes.
void DataSourceManager::postWake(TW_UINT32 appId, TW_UINT32 sourceId) {
    HWND window = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto app = apps_.find(appId);
        if (app == apps_.end())
            return;
        window = app->second.window;
    }
    const UINT wake = wakeMessage();
    if (window != nullptr && wake != 0 && IsWindow(window))
        PostMessageA(window, wake, static_cast<WPARAM>(appId), static_cast<LPARAM>(sourceId));
}

} // namespace sdtwain
