// Resources of a module's table: strings, binary resources and the class library's resource handle.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/base/LastError.h"
#include "platform/base/SystemInfo.h"
#include "platform/base/WinError.h"
#include "platform/modules/ModuleRegistry_internal.h"
#include "platform/modules/modules.h"

namespace {

// Stays null until AfxSetResourceHandle stores a module; while it is null, AfxGetResourceHandle
// answers with the program's own module. It is atomic, so one thread may store it while another
// reads it.
std::atomic<HINSTANCE> g_resourceHandle{nullptr};

// True when the resource reference (number or name, "#123" standing for 123) names the entry.
bool matches(LPCSTR ref, uint16_t id, const char* name) {
    // A numeric reference carries its number in the pointer value itself, so this test must come
    // before ref[0] is read. An id of 0 never matches, here or in the "#" form.
    if (IS_INTRESOURCE(ref))
        return id != 0 && id == static_cast<uint16_t>(reinterpret_cast<uintptr_t>(ref));
    if (ref[0] == '#') {
        char* end = nullptr;
        unsigned long v = std::strtoul(ref + 1, &end, 10);
        // The digits must run to the end of the string, so "#" and "#12x" match nothing. The value
        // is compared unnarrowed: "#65636" does not wrap round to id 100.
        return end != ref + 1 && *end == '\0' && id != 0 && v == id;
    }
    return name != nullptr && sdmod::lowerAscii(ref) == sdmod::lowerAscii(name);
}

// The format with "%s" replaced by the abbreviation and "%%" by "%"; other text stays as it is.
std::string fillAbbreviation(const std::string& format, const std::string& abbreviation) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // Each pair is consumed whole, so "%%s" comes out as "%s" and not as an abbreviation. A
        // lone "%" at the end of the format is copied.
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == '%')) {
            out += format[i + 1] == 's' ? abbreviation : std::string("%");
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace

extern "C" {

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax) {
    if (buffer == nullptr || bufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = '\0';
    const sdres::ModuleResourceTable* table = sdmod::resourceTable(instance);
    if (table == nullptr || table->stringCount == 0) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    const sdres::StringResource* first = table->strings;
    const sdres::StringResource* last = table->strings + table->stringCount;
    // The binary search needs the table's strings in ascending id order; an entry out of order
    // could be missed.
    const sdres::StringResource* it = std::lower_bound(
        first, last, id, [](const sdres::StringResource& s, UINT wanted) { return s.id < wanted; });
    if (it == last || it->id != id || it->length == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // One byte is held back for the terminator: a buffer of 10 passes 9 as the limit, a buffer of
    // 1 passes 0. The result counts bytes without the terminator.
    size_t n = SdUtf8CutLength(std::string_view(it->text, it->length), static_cast<size_t>(bufferMax) - 1);
    std::memcpy(buffer, it->text, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    const sdres::ModuleResourceTable* table = sdmod::resourceTable(module);
    if (table == nullptr || name == nullptr || type == nullptr) {
        SetLastError(table == nullptr ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool typeFound = false;
    for (uint32_t i = 0; i < table->dataCount; ++i) {
        const sdres::DataResource& r = table->data[i];
        if (!matches(type, r.typeId, r.typeName))
            continue;
        typeFound = true;
        // The handle is the address of the table entry itself, which LoadResource and
        // SizeofResource cast back. Nothing is allocated, and the first match in table order wins.
        if (matches(name, r.id, r.name))
            return reinterpret_cast<HRSRC>(const_cast<sdres::DataResource*>(&r));
    }
    SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (resource == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto* r = reinterpret_cast<const sdres::DataResource*>(resource);
    return const_cast<unsigned char*>(r->data);
}

LPVOID LockResource(HGLOBAL resourceData) {
    return resourceData;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    if (resource == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const sdres::DataResource*>(resource)->size;
}

// LoadResource hands out the table's own bytes, so there is nothing to release; FALSE is this
// call's success value.
BOOL FreeResource(HGLOBAL) {
    return FALSE;
}

HINSTANCE AfxGetResourceHandle() {
    HINSTANCE h = g_resourceHandle.load();
    return h ? h : sdmod::programModule();
}

void AfxSetResourceHandle(HINSTANCE resource) {
    g_resourceHandle.store(resource);
}

HINSTANCE AfxLoadLangResourceDLL(LPCSTR format) {
    if (format == nullptr)
        return nullptr;
    const std::string pattern = format;
    if (pattern.find("%s") == std::string::npos)
        return nullptr;
    const LANGID user = GetUserDefaultUILanguage();
    const LANGID system = GetSystemDefaultUILanguage();
    // Candidates run from most to least wanted: the user's language, its primary language with the
    // default sublanguage, then the same pair for the system.
    const LANGID languages[] = {user, MAKELANGID(PRIMARYLANGID(user), SUBLANG_DEFAULT), system,
                                MAKELANGID(PRIMARYLANGID(system), SUBLANG_DEFAULT)};
    std::vector<std::string> abbreviations;
    for (LANGID lang : languages) {
        char abbreviation[16] = {};
        if (GetLocaleInfoA(MAKELCID(lang, 0), LOCALE_SABBREVLANGNAME, abbreviation, sizeof abbreviation) > 0)
            abbreviations.push_back(abbreviation);
    }
    abbreviations.push_back("LOC");

    std::vector<std::string> tried;
    for (const std::string& abbreviation : abbreviations) {
        // When the user's and the system's languages agree, the list repeats itself; each
        // abbreviation is tried once.
        if (std::find(tried.begin(), tried.end(), abbreviation) != tried.end())
            continue;
        tried.push_back(abbreviation);
        const std::string name = fillAbbreviation(pattern, abbreviation);
        // With "app%s.dll" and the abbreviation "ENU" this tries "appENU.dll". The first library
        // that loads is returned still loaded, so the caller holds it.
        if (HMODULE library = LoadLibraryA(name.c_str()))
            return library;
    }
    return nullptr;
}

} // extern "C"
