// Version resources: the block a module's table carries, handed out and searched as the
// version functions do. The block's layout is described in platform/rc/RcVersionBlock.h: nodes of
// (WORD length, WORD value length, NUL-terminated key, value, children), 4-byte aligned.

#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/modules/ModuleRegistry_internal.h"
#include "platform/modules/modules.h"

namespace {

const sdres::DataResource* versionResource(const sdres::ModuleResourceTable* table) {
    if (!table)
        return nullptr;
    for (uint32_t i = 0; i < table->dataCount; ++i)
        if (table->data[i].typeId == 16 && table->data[i].id == VS_VERSION_INFO)
            return &table->data[i];
    return nullptr;
}

// Reads the version block of the module file at `fileName`: from the loaded module when it is
// mapped, else by mapping the file for the moment. Sets the last error and answers false on failure.
bool readVersionBlock(LPCSTR fileName, std::vector<uint8_t>& block) {
    if (fileName == nullptr || fileName[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string path = sdmod::unixPath(fileName);
    char resolved[PATH_MAX];
    struct stat st;
    if (!realpath(path.c_str(), resolved) || stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    for (const sdmod::LoadedObject& o : sdmod::listLoadedObjects()) {
        if (o.path != resolved)
            continue;
        const sdres::DataResource* r = versionResource(sdmod::resourceTable(o.base));
        if (!r) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return false;
        }
        block.assign(r->data, r->data + r->size);
        return true;
    }
    void* handle = dlopen(resolved, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return false;
    }
    HMODULE module = nullptr;
    for (const sdmod::LoadedObject& o : sdmod::listLoadedObjects())
        if (o.path == resolved)
            module = o.base;
    const sdres::DataResource* r = versionResource(sdmod::resourceTable(module));
    if (r)
        block.assign(r->data, r->data + r->size);
    dlclose(handle);
    if (!r) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    return true;
}

uint16_t read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
size_t align4(size_t v) {
    return (v + 3) & ~static_cast<size_t>(3);
}

// One node of the block, every offset checked against the node's parent.
struct Node {
    size_t start = 0; // offset of the node
    size_t end = 0;   // offset just after the node
    std::string key;
    size_t valueOffset = 0;
    size_t valueLength = 0;
    size_t childrenOffset = 0;
};

bool readNode(const uint8_t* block, size_t start, size_t limit, Node& node) {
    if (start + 4 > limit)
        return false;
    const size_t length = read16(block + start);
    const size_t valueLength = read16(block + start + 2);
    if (length < 4 || start + length > limit)
        return false;
    node.start = start;
    node.end = start + length;
    const void* nul = std::memchr(block + start + 4, '\0', node.end - (start + 4));
    if (!nul)
        return false;
    const size_t keyEnd = static_cast<const uint8_t*>(nul) - block;
    node.key.assign(reinterpret_cast<const char*>(block + start + 4), keyEnd - (start + 4));
    node.valueOffset = align4(keyEnd + 1);
    node.valueLength = valueLength;
    if (node.valueOffset + valueLength > node.end)
        return false;
    node.childrenOffset = align4(node.valueOffset + valueLength);
    return true;
}

} // namespace

extern "C" {

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
    if (handle)
        *handle = 0;
    std::vector<uint8_t> block;
    if (!readVersionBlock(fileName, block))
        return 0;
    return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD length, LPVOID data) {
    std::vector<uint8_t> block;
    if (!readVersionBlock(fileName, block))
        return FALSE;
    if (data == nullptr || length < block.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, block.data(), block.size());
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length) {
    if (buffer)
        *buffer = nullptr;
    if (length)
        *length = 0;
    if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* bytes = static_cast<const uint8_t*>(block);
    const size_t total = read16(bytes);
    Node node;
    if (!readNode(bytes, 0, total, node)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // Walk the path one name at a time; empty names (leading or doubled "\") are skipped.
    const std::string path = subBlock;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('\\', pos);
        if (next == std::string::npos)
            next = path.size();
        const std::string name = sdmod::lowerAscii(path.substr(pos, next - pos));
        pos = next + 1;
        if (name.empty())
            continue;
        bool found = false;
        for (size_t child = node.childrenOffset; child < node.end;) {
            Node c;
            if (!readNode(bytes, child, node.end, c))
                break;
            if (sdmod::lowerAscii(c.key) == name) {
                node = c;
                found = true;
                break;
            }
            child = align4(c.end);
        }
        if (!found) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
    }
    *buffer = const_cast<uint8_t*>(bytes + node.valueOffset);
    *length = static_cast<UINT>(node.valueLength);
    return TRUE;
}

} // extern "C"
