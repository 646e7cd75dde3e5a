#pragma once
// Reader of a module's version resource: the fixed file information and the texts of the first
// translation ("FileVersion", "LegalCopyright", …).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/windows.h"
#include "platform/modules/modules.h"

class CQVRN_ModuleVersion {
public:
    CQVRN_ModuleVersion();
    virtual ~CQVRN_ModuleVersion();
    CQVRN_ModuleVersion(const CQVRN_ModuleVersion&) = delete;
    CQVRN_ModuleVersion& operator=(const CQVRN_ModuleVersion&) = delete;

    /// Reads the version block of the module file at `path`, replacing what was loaded before.
    /// False when the file has no version block or its fixed information lacks the signature.
    bool LoadFromFile(LPCSTR path);
    /// As LoadFromFile for a loaded module by name (null: the running program).
    bool LoadFromModule(LPCSTR moduleName);
    /// Copies the text `valueName` of the block's translation into `out` (`outSize` bytes with the
    /// terminator). False with an empty `out` when nothing is loaded, the block does not hold the
    /// value, or the value does not fit; the buffer is never written past outSize.
    bool GetString(LPCSTR valueName, LPSTR out, size_t outSize) const;

    const VS_FIXEDFILEINFO& FixedInfo() const { return m_fixedInfo; }
    WORD Language() const { return m_language; }
    WORD CodePage() const { return m_codePage; }

private:
    VS_FIXEDFILEINFO m_fixedInfo;
    std::unique_ptr<uint8_t[]> m_versionBlock;
    WORD m_language;
    WORD m_codePage;
};
