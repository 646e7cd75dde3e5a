#include "platform/sync/SyncObjects.h"

#include <fcntl.h>
#include <sys/file.h>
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

std::string runtimeFolder() {
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != 0 && access(value, W_OK) == 0)
            return value;
    }
    return "/tmp";
}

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

MutexObject::MutexObject(const std::string& name, bool& existedElsewhere) : Waitable(Kind::Mutex) {
    existedElsewhere = false;
    if (name.empty())
        return;
    std::string base =
        runtimeFolder() + "/sdplatform-" + std::to_string(getuid()) + "-mutex-" + fileNameOf(name);
    lockFd_ = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    presenceFd_ = open((base + ".open").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (presenceFd_ >= 0) {
        // An exclusive lock succeeds only when no other process has the mutex open.
        if (flock(presenceFd_, LOCK_EX | LOCK_NB) != 0)
            existedElsewhere = true;
        flock(presenceFd_, LOCK_SH);
    }
}

MutexObject::~MutexObject() {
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
    if (flock(lockFd_, LOCK_EX | LOCK_NB) == 0)
        flockHeld_ = true;
    return flockHeld_;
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
