#pragma once
// The name of a disk file kept in both UTF-16 and the ANSI code page, as ComMem strings.

#include "platform/base/WinTypes.h"

class FileNames {
public:
    FileNames() = default;
    ~FileNames() { Clear(); }
    FileNames(const FileNames&) = delete;
    FileNames& operator=(const FileNames&) = delete;

    /// Stores the name and its ANSI form; null clears both. Conversion failures throw the system
    /// error value, out of memory throws 8; the old names are kept then.
    void SetW(const WCHAR* name);
    /// Stores the name and its UTF-16 form; null clears both.
    void SetA(const char* name);
    void Clear();
    const WCHAR* W() const { return m_wide; }
    const char* A() const { return m_ansi; }
    /// Copies the names with their terminators ("" when there is none).
    void CopyA(char* destination) const;
    void CopyW(WCHAR* destination) const;

private:
    WCHAR* m_wide = nullptr;
    char* m_ansi = nullptr;
};

/// Converts ANSI text into a buffer of MAX_PATH UTF-16 characters; throws the system error value.
void FileNames_AnsiToWidePath(const char* ansi, WCHAR* wide);
