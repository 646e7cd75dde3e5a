/*
 * Keeps the two encodings of a file name in step. Each setter copies the given form, converts the
 * other, and replaces the stored pair once both exist, so W() and A() are either both null or both
 * describe the same name.
 */
#include "scandesk/Common/FileNames_internal.h"

#include <cstring>

#include "platform/base/CodePage.h"
#include "platform/base/LastError.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"

// ComMem_Free answers null, so clearing twice, or destroying after a clear, frees nothing again.
void FileNames::Clear() {
    m_wide = static_cast<WCHAR*>(ComMem_Free(m_wide));
    m_ansi = static_cast<char*>(ComMem_Free(m_ansi));
}

void FileNames::SetW(const WCHAR* name) {
    if (name == nullptr) {
        Clear();
        return;
    }
    WCHAR* wide = ComMem_DupW(name);
    char* ansi = nullptr;
    try {
        ansi = ComMem_WideToAnsi(name);
    } catch (...) {
        ComMem_Free(wide);
        throw;
    }
    // The old names go last; this also lets a caller pass the pointer W() answered, as it is
    // copied before being freed.
    Clear();
    m_wide = wide;
    m_ansi = ansi;
}

void FileNames::SetA(const char* name) {
    if (name == nullptr) {
        Clear();
        return;
    }
    char* ansi = ComMem_DupA(name);
    WCHAR* wide = nullptr;
    try {
        wide = ComMem_AnsiToWide(name);
    } catch (...) {
        ComMem_Free(ansi);
        throw;
    }
    Clear();
    m_wide = wide;
    m_ansi = ansi;
}

// The destination must have room for the name and its terminator; no length is checked here.
void FileNames::CopyA(char* destination) const {
    const char* name = m_ansi != nullptr ? m_ansi : "";
    std::memcpy(destination, name, std::strlen(name) + 1);
}

void FileNames::CopyW(WCHAR* destination) const {
    static const WCHAR kEmpty[1] = {0};
    const WCHAR* name = m_wide != nullptr ? m_wide : kEmpty;
    size_t i = 0;
    do {
        // The unit is copied before it is tested, so the terminator arrives too.
        destination[i] = name[i];
    } while (name[i++] != 0);
}

void FileNames_AnsiToWidePath(const char* ansi, WCHAR* wide) {
    // MAX_PATH includes the terminator. Longer text makes the conversion fail, and nothing is cut
    // silently.
    if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, static_cast<int>(MAX_PATH)) <= 0)
        ComThrow(GetLastError());
}
