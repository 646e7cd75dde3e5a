/*
 * Keeps one process-wide map from module handle to a resource table and a count of outstanding
 * loads, and answers questions about mapped objects by asking the dynamic linker. Tables come and
 * go through the two extern "C" functions, loads through noteLoad and takeLoad, and a record is
 * dropped once it holds neither. The map is touched only under the registry's mutex, while the
 * linker is queried outside it. A handle is an object's base address, so the value collect
 * computes and the one dladdr reports must agree for lookups to meet.
 */
#include "platform/modules/ModuleRegistry_internal.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

namespace sdmod {

namespace {

struct Record {
    const sdres::ModuleResourceTable* table = nullptr;
    void* dlHandle = nullptr; // set while LoadLibraryA loads are outstanding
    int loads = 0;
};

// Never destroyed: modules unloaded during process exit still withdraw their tables here.
struct Registry {
    std::mutex lock;
    std::map<HMODULE, Record> records;
};

Registry& registry() {
    // Built on first use, so a static constructor registering a table finds it ready whatever
    // order initialisers run in.
    static Registry* r = new Registry;
    return *r;
}

// The caller must hold the lock, and must not use an iterator or reference to this record
// afterwards, as it may be gone.
void pruneLocked(Registry& r, HMODULE module) {
    auto it = r.records.find(module);
    if (it != r.records.end() && it->second.table == nullptr && it->second.loads == 0)
        r.records.erase(it);
}

std::string programPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminator, so the returned count sets the string's length.
    return std::string(buf, static_cast<size_t>(n));
}

std::string absolutePath(const char* name) {
    char resolved[PATH_MAX];
    if (realpath(name, resolved))
        return resolved;
    return name;
}

int collect(struct dl_phdr_info* info, size_t, void* data) {
    auto* out = static_cast<std::vector<LoadedObject>*>(data);
    const long page = sysconf(_SC_PAGESIZE);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_LOAD)
            continue;
        // Rounds down to the page where the mapping begins: with 4096-byte pages, a p_vaddr of
        // 0x2d10 gives 0x2000 plus the load address.
        uintptr_t start = info->dlpi_addr + (info->dlpi_phdr[i].p_vaddr & ~static_cast<uintptr_t>(page - 1));
        std::string path =
            out->empty() ? programPath() : (info->dlpi_name ? absolutePath(info->dlpi_name) : "");
        // The program is reported first, and later objects are told from it by the list no longer
        // being empty. The "?" entry keeps that place filled when its path can't be read.
        if (!path.empty())
            out->push_back({reinterpret_cast<HMODULE>(start), path});
        else if (out->empty())
            out->push_back({reinterpret_cast<HMODULE>(start), "?"});
        break;
    }
    return 0;
}

} // namespace

std::vector<LoadedObject> listLoadedObjects() {
    std::vector<LoadedObject> out;
    dl_iterate_phdr(collect, &out);
    return out;
}

HMODULE moduleContaining(const void* address) {
    Dl_info info;
    if (!address || dladdr(address, &info) == 0 || info.dli_fbase == nullptr)
        return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

HMODULE programModule() {
    static HMODULE program = [] {
        std::vector<LoadedObject> all = listLoadedObjects();
        return all.empty() ? nullptr : all.front().base;
    }();
    return program;
}

std::string modulePath(HMODULE module) {
    if (!module)
        return {};
    if (module == programModule())
        return programPath();
    for (const LoadedObject& o : listLoadedObjects())
        if (o.base == module)
            return o.path;
    return {};
}

const sdres::ModuleResourceTable* resourceTable(HMODULE module) {
    if (!module)
        module = programModule();
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.records.find(module);
    return it == r.records.end() ? nullptr : it->second.table;
}

void noteLoad(HMODULE module, void* dlHandle) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // The record often exists already, because a module's static constructors register its table
    // during dlopen, before the load is noted.
    Record& rec = r.records[module];
    rec.dlHandle = dlHandle;
    ++rec.loads;
}

void* takeLoad(HMODULE module) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.records.find(module);
    if (it == r.records.end() || it->second.loads == 0)
        return nullptr;
    // Read before pruning, which may erase the record. The caller closes the handle after the lock
    // is released, since unloading can run SdUnregisterResourceTable, which takes the same mutex.
    void* handle = it->second.dlHandle;
    if (--it->second.loads == 0)
        it->second.dlHandle = nullptr;
    pruneLocked(r, module);
    return handle;
}

std::string unixPath(const char* path) {
    std::string s = path ? path : "";
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace sdmod

extern "C" void SdRegisterResourceTable(const sdres::ModuleResourceTable* table) {
    HMODULE module = sdmod::moduleContaining(table);
    if (!module || !table || table->format != sdres::kResourceTableFormat)
        return;
    sdmod::Registry& r = sdmod::registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.records[module].table = table;
}

extern "C" void SdUnregisterResourceTable(const sdres::ModuleResourceTable* table) {
    sdmod::Registry& r = sdmod::registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto it = r.records.begin(); it != r.records.end(); ++it) {
        // Matches by pointer, so the linker isn't asked about a module that is being unloaded.
        if (it->second.table == table) {
            it->second.table = nullptr;
            sdmod::pruneLocked(r, it->first);
            return;
        }
    }
}
