/*
 * Hands out handle values for shared objects and turns them back into those objects. add stores a
 * shared_ptr under a free 32-bit key, find copies that pointer out so that the object outlives a
 * close on another thread, and remove, which CloseHandle calls, erases the entry. One mutex guards
 * both the map and the next key.
 */
#include "platform/base/KernelObject.h"

#include <mutex>
#include <unordered_map>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"

KernelObject::~KernelObject() = default;

namespace {

// Handle values are multiples of 4 above 0x10000000, never reused while open, and wrap
// inside the 32-bit range so that a handle survives a trip through a 32-bit field.
constexpr uint32_t kFirstHandle = 0x10000000u;
constexpr uint32_t kLastHandle = 0x7FFFFFFCu;

struct Table {
    std::mutex lock;
    std::unordered_map<uint32_t, std::shared_ptr<KernelObject>> objects;
    uint32_t next = kFirstHandle;
};

Table& table() {
    static Table* t =
        new Table; // lives until the process ends; handles may be closed from static destructors
    return *t;
}

// Screens out null, INVALID_HANDLE_VALUE and other values outside the range before the lock is
// taken, and so before the cast to 32 bits could cut them down to a valid key.
bool toKey(HANDLE handle, uint32_t& key) {
    auto value = reinterpret_cast<uintptr_t>(handle);
    if (value < kFirstHandle || value > kLastHandle)
        return false;
    key = static_cast<uint32_t>(value);
    return true;
}

} // namespace

HANDLE KernelHandles::add(std::shared_ptr<KernelObject> object) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    uint32_t key = t.next;
    // After a wrap the counter can meet keys that are still open, so these are skipped.
    while (t.objects.count(key) != 0)
        key = key >= kLastHandle ? kFirstHandle : key + 4;
    // Moving on even when the key is closed soon delays its reuse, so a stale handle is less
    // likely to name a new object.
    t.next = key >= kLastHandle ? kFirstHandle : key + 4;
    t.objects.emplace(key, std::move(object));
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(key));
}

std::shared_ptr<KernelObject> KernelHandles::find(HANDLE handle) {
    uint32_t key = 0;
    if (!toKey(handle, key))
        return nullptr;
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(key);
    return it == t.objects.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> KernelHandles::find(HANDLE handle, KernelObject::Kind kind) {
    auto object = find(handle);
    if (object && object->kind() != kind)
        return nullptr;
    return object;
}

bool KernelHandles::remove(HANDLE handle) {
    uint32_t key = 0;
    if (!toKey(handle, key))
        return false;
    std::shared_ptr<KernelObject> dropped; // destroyed outside the table lock
    Table& t = table();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.objects.find(key);
        if (it == t.objects.end())
            return false;
        dropped = std::move(it->second);
        t.objects.erase(it);
    }
    return true;
}

extern "C" BOOL CloseHandle(HANDLE handle) {
    if (!KernelHandles::remove(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
