#include "scandesk/Common/CWinFile.h"

#include "platform/base/KernelObject.h"
#include "platform/base/LastError.h"
#include "platform/files/WinFiles.h"
#include "scandesk/Common/ComErrors.h"

// The file is reached by its name in the bytes the file system knows it by (a name given in
// UTF-16 is turned into them): a name that is not UTF-8, as a folder made on another system may
// have, keeps its bytes, where a round trip through UTF-16 would change them.

namespace {

constexpr long kWinFileNotOpen = 2;
constexpr long kWinFileBadArgument = 87;

[[noreturn]] void ThrowLastError() {
    ComThrow(GetLastError());
}

} // namespace

CWinFile::CWinFile() : m_handle(INVALID_HANDLE_VALUE) {}

CWinFile::CWinFile(const WCHAR* path) : m_handle(INVALID_HANDLE_VALUE) {
    m_names.SetW(path);
}

CWinFile::CWinFile(const char* path) : m_handle(INVALID_HANDLE_VALUE) {
    m_names.SetA(path);
}

CWinFile::~CWinFile() {
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
}

HANDLE CWinFile::RequireHandle() const {
    if (m_handle == INVALID_HANDLE_VALUE)
        throw kWinFileNotOpen;
    return m_handle;
}

uint32_t CWinFile::RawRead(void* buffer, uint32_t count) {
    HANDLE handle = RequireHandle();
    if (count == 0)
        return 0;
    DWORD got = 0;
    if (!ReadFile(handle, buffer, count, &got, nullptr))
        ThrowLastError();
    return got;
}

uint32_t CWinFile::RawWrite(const void* buffer, uint32_t count) {
    HANDLE handle = RequireHandle();
    DWORD put = 0;
    if (!WriteFile(handle, buffer, count, &put, nullptr))
        ThrowLastError();
    return count;
}

int32_t CWinFile::RawTell() {
    HANDLE handle = RequireHandle();
    SetLastError(0);
    const DWORD position = SetFilePointer(handle, 0, nullptr, FILE_CURRENT);
    if (position == INVALID_SET_FILE_POINTER && GetLastError() != 0)
        ThrowLastError();
    return static_cast<int32_t>(position);
}

void CWinFile::RawSeek(int32_t offset, int origin) {
    HANDLE handle = RequireHandle();
    DWORD method;
    switch (origin) {
    case 1:
        method = FILE_BEGIN;
        break;
    case 2:
        method = FILE_END;
        break;
    case 3:
        method = FILE_CURRENT;
        break;
    default:
        throw kWinFileBadArgument;
    }
    SetLastError(0);
    if (SetFilePointer(handle, offset, nullptr, method) == INVALID_SET_FILE_POINTER && GetLastError() != 0) {
        ThrowLastError();
    }
}

void CWinFile::OpenWith(int mode, DWORD disposition, bool shareReadInMode1) {
    DWORD access;
    DWORD share = 0;
    switch (mode) {
    case 1:
        access = GENERIC_READ;
        if (shareReadInMode1)
            share = FILE_SHARE_READ;
        break;
    case 2:
        access = GENERIC_WRITE;
        break;
    case 3:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    default:
        throw kWinFileBadArgument;
    }
    if (m_handle != INVALID_HANDLE_VALUE)
        Close();
    HANDLE handle =
        CreateFileA(m_names.A(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        ThrowLastError();
    m_handle = handle;
    m_open = 1;
    ResetBufferForOpen();
}

void CWinFile::OpenAlways(int mode) {
    OpenWith(mode, OPEN_ALWAYS, false);
}

void CWinFile::OpenExisting(int mode) {
    OpenWith(mode, OPEN_EXISTING, true);
}

void CWinFile::CreateEmpty() {
    HANDLE handle =
        CreateFileA(m_names.A(), 0, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        ThrowLastError();
    CloseHandle(handle);
    Close();
}

void CWinFile::Delete() {
    if (m_handle != INVALID_HANDLE_VALUE)
        Close();
    if (m_names.A() == nullptr)
        return;
    if (!DeleteFileA(m_names.A()))
        ThrowLastError();
}

void CWinFile::Close() {
    if (m_handle != INVALID_HANDLE_VALUE)
        CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    m_open = 0;
}

int CWinFile::Exists() {
    if (m_names.A() == nullptr)
        return 0;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(m_names.A(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(find);
    return 1;
}

uint32_t CWinFile::SizeByName() {
    if (m_names.A() == nullptr)
        return 0;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(m_names.A(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(find);
    return data.nFileSizeLow;
}

void CWinFile::RenameA(const char* newName) {
    if (!MoveFileA(m_names.A(), newName))
        ThrowLastError();
    m_names.SetA(newName);
}

void CWinFile::RenameW(const WCHAR* newName) {
    FileNames names;
    names.SetW(newName);
    RenameA(names.A());
}

void CWinFile::SetLength(int32_t length) {
    HANDLE handle = RequireHandle();
    // Bytes waiting in the write buffer at or past the new end would be cut off as soon as they
    // were written: they are dropped instead. A writer cutting back a page whose bytes the disk
    // refused (full, or past the file-size limit) must not have them written again first.
    if (m_buffer != nullptr && m_mode == kModeWrite && m_position > 0 && RawTell() >= length)
        m_position = 0;
    Flush();
    SetLastError(0);
    if (SetFilePointer(handle, length, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != 0) {
        ThrowLastError();
    }
    if (!SetEndOfFile(handle))
        ThrowLastError();
    // The buffer no longer describes the bytes at the new file pointer.
    DropBufferedBytes();
}

uint32_t CWinFile::Length() {
    // Bytes still waiting in the write buffer belong to the file.
    Flush();
    const int32_t current = RawTell();
    SetLastError(0);
    const DWORD end = SetFilePointer(m_handle, 0, nullptr, FILE_END);
    if (end == INVALID_SET_FILE_POINTER && GetLastError() != 0)
        ThrowLastError();
    RawSeek(current, 1);
    return end;
}
