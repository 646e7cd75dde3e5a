#include "platform/sync/SyncObjects.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/base/SystemInfo.h"

#include "platform/base/LastError.h"

namespace {

// A file name that keeps letters, digits, '.', '-' and '_' and escapes the rest as %XX,
// so that different object names never share a lock file.
std::string fileNameOf(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::map<std::string, std::weak_ptr<Waitable>>& names() {
    static auto* registry = new std::map<std::string, std::weak_ptr<Waitable>>;
    return *registry;
}

} // namespace

std::string SdObjectName(const std::string& name) {
    for (const char* prefix : {"Global\\", "Local\\"})
        if (name.rfind(prefix, 0) == 0)
            return name.substr(std::char_traits<char>::length(prefix));
    return name;
}

namespace {

// True while `path` still names the file open on `fd`: a file that was unlinked (and perhaps
// made anew under the same name) by the last holder of a mutex no longer counts.
bool namesOpenFile(int fd, const std::string& path) {
    struct stat opened, named;
    if (fstat(fd, &opened) != 0 || stat(path.c_str(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

// The two files of a named mutex live while some process has it open. Whoever holds the shared
// flock of the presence file keeps both files in place: they are removed only by a process that
// holds the presence file's exclusive flock, i.e. the last one to close the mutex. A process that
// opened a file just before it was removed notices, once its lock is in place, that the name no
// longer leads to that file and opens it again, so that all holders always lock the same files.
// Every handle opens the owner file under its shared presence lock and closes it before letting
// that lock go, so a process holding the exclusive presence lock knows that no handle anywhere has
// an owner file of this mutex open: whatever file the owner name leads to then is nobody's.
MutexObject::MutexObject(const std::string& name, bool& existedElsewhere) : Waitable(Kind::Mutex) {
    existedElsewhere = false;
    if (name.empty())
        return;
    const std::string base =
        SdRuntimeFolder() + "/sdplatform-" + std::to_string(getuid()) + "-mutex-" + fileNameOf(name);
    lockPath_ = base + ".lock";
    presencePath_ = base + ".open";
    for (;;) {
        presenceFd_ = open(presencePath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (presenceFd_ < 0)
            break;
        // An exclusive lock succeeds only when no other process has the mutex open.
        const bool alone = flock(presenceFd_, LOCK_EX | LOCK_NB) == 0;
        while (flock(presenceFd_, LOCK_SH) != 0 && errno == EINTR) {
        }
        if (namesOpenFile(presenceFd_, presencePath_)) {
            existedElsewhere = !alone;
            break;
        }
        close(presenceFd_);
        presenceFd_ = -1;
    }
    // Opened only under the presence lock: the owner file cannot be removed from now on.
    lockFd_ = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

MutexObject::~MutexObject() {
    if (presenceFd_ >= 0) {
        // The last process to close the mutex removes its files. The presence file is checked to be
        // the one the name leads to: if it was replaced under this handle, the names belong to a newer
        // generation that other processes hold, and both files stay. Otherwise nobody else has the
        // mutex open (see above), so the owner file the name leads to goes whichever file it is; it
        // goes first, so that a presence file that exists always comes with its owner file.
        if (flock(presenceFd_, LOCK_EX | LOCK_NB) == 0 && namesOpenFile(presenceFd_, presencePath_)) {
            unlink(lockPath_.c_str());
            unlink(presencePath_.c_str());
        }
    }
    if (lockFd_ >= 0)
        close(lockFd_); // closing drops the flock of an owner that never released
    if (presenceFd_ >= 0)
        close(presenceFd_);
}

bool MutexObject::signaled(DWORD threadId) {
    if (owner_ != 0)
        return owner_ == threadId;
    if (lockFd_ < 0 || flockHeld_)
        return true;
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
        return false;
    if (!namesOpenFile(lockFd_, lockPath_)) {
        // The owner file was removed under this handle (by whatever cleans the runtime folder), and
        // other processes may lock the one now made under its name: a lock on the old file excludes
        // nobody. Open the name again (the shared presence lock keeps it from going meanwhile) and
        // take the lock that the others meet.
        // When the name cannot be opened, the old file is kept and the next poll tries again.
        const int current = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        flock(lockFd_, LOCK_UN);
        if (current < 0)
            return false;
        close(lockFd_);
        lockFd_ = current;
        if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
            return false;
    }
    flockHeld_ = true;
    return true;
}

namespace {

// The mutexes a thread has acquired; when the thread ends, those it still owns are abandoned
// so that a waiting thread gets them (with WAIT_ABANDONED) instead of waiting forever.
struct OwnedMutexes {
    std::vector<std::weak_ptr<MutexObject>> mutexes;
    void abandonAll() {
        if (mutexes.empty())
            return;
        DWORD self = GetCurrentThreadId();
        {
            std::lock_guard<std::mutex> guard(SyncState::lock());
            for (const auto& weak : mutexes)
                if (auto mutex = weak.lock())
                    mutex->abandonIfOwnedBy(self);
            mutexes.clear();
        }
        SyncState::notify();
    }
    ~OwnedMutexes() { abandonAll(); }
};

thread_local OwnedMutexes t_owned;

} // namespace

void SdAbandonOwnedMutexes() {
    t_owned.abandonAll();
}

void MutexObject::acquire(DWORD threadId) {
    if (recursion_ == 0) {
        // Forget mutexes this thread no longer owns, then remember this one.
        auto& list = t_owned.mutexes;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const std::weak_ptr<MutexObject>& w) {
                                      auto m = w.lock();
                                      return !m || m->owner_ != threadId || m.get() == this;
                                  }),
                   list.end());
        list.push_back(weak_from_this());
    }
    owner_ = threadId;
    ++recursion_;
}

bool MutexObject::takeAbandoned() {
    bool was = abandoned_;
    abandoned_ = false;
    return was;
}

void MutexObject::abandonIfOwnedBy(DWORD threadId) {
    if (owner_ != threadId || recursion_ == 0)
        return;
    owner_ = 0;
    recursion_ = 0;
    abandoned_ = true;
    settle();
}

void MutexObject::settle() {
    if (owner_ == 0 && flockHeld_) {
        flock(lockFd_, LOCK_UN);
        flockHeld_ = false;
    }
}

bool MutexObject::release(DWORD threadId) {
    if (owner_ != threadId || recursion_ == 0)
        return false;
    if (--recursion_ == 0) {
        owner_ = 0;
        settle();
    }
    return true;
}

std::shared_ptr<Waitable> ObjectNames::find(const std::string& name) {
    auto& registry = names();
    auto it = registry.find(name);
    if (it == registry.end())
        return nullptr;
    auto object = it->second.lock();
    if (!object)
        registry.erase(it);
    return object;
}

void ObjectNames::add(const std::string& name, const std::shared_ptr<Waitable>& object) {
    names()[name] = object;
}
