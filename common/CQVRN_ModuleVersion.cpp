#include "common/CQVRN_ModuleVersion.h"

#include <cstdio>
#include <cstring>

namespace {
// When the block has no translation entry, texts are looked up as U.S. English in code page 1252.
constexpr WORD kDefaultLanguage = 0x0409;
constexpr WORD kDefaultCodePage = 1252;
} // namespace

CQVRN_ModuleVersion::CQVRN_ModuleVersion()
    : m_fixedInfo{}, m_language(kDefaultLanguage), m_codePage(kDefaultCodePage) {}

CQVRN_ModuleVersion::~CQVRN_ModuleVersion() = default;

bool CQVRN_ModuleVersion::LoadFromFile(LPCSTR path) {
    m_versionBlock.reset();
    m_language = kDefaultLanguage;
    m_codePage = kDefaultCodePage;
    std::memset(&m_fixedInfo, 0, sizeof m_fixedInfo);

    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0)
        return false;
    std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
    if (!GetFileVersionInfoA(path, handle, size, block.get()))
        return false;
    m_versionBlock = std::move(block);

    LPVOID value = nullptr;
    UINT length = 0;
    if (VerQueryValueA(m_versionBlock.get(), "\\", &value, &length) && length >= sizeof m_fixedInfo)
        std::memcpy(&m_fixedInfo, value, sizeof m_fixedInfo);
    if (VerQueryValueA(m_versionBlock.get(), "\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
        const auto* pair = static_cast<const uint8_t*>(value);
        m_language = static_cast<WORD>(pair[0] | (pair[1] << 8));
        m_codePage = static_cast<WORD>(pair[2] | (pair[3] << 8));
    }
    return m_fixedInfo.dwSignature == VS_FFI_SIGNATURE;
}

bool CQVRN_ModuleVersion::LoadFromModule(LPCSTR moduleName) {
    HMODULE module = GetModuleHandleA(moduleName);
    if (moduleName != nullptr && module == nullptr)
        return false;
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return false;
    return LoadFromFile(path);
}

bool CQVRN_ModuleVersion::GetString(LPCSTR valueName, LPSTR out, size_t outSize) const {
    if (out == nullptr || outSize == 0)
        return false;
    out[0] = '\0';
    if (!m_versionBlock || valueName == nullptr)
        return false;
    char query[256];
    const int n = std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", m_language, m_codePage,
                                valueName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof query)
        return false;
    LPVOID value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(m_versionBlock.get(), query, &value, &length) || value == nullptr)
        return false;
    const char* text = static_cast<const char*>(value);
    const size_t textLength = strnlen(text, length);
    if (textLength + 1 > outSize)
        return false;
    std::memcpy(out, text, textLength);
    out[textLength] = '\0';
    return true;
}
