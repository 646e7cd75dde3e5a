/*
 * Passes opening, creating, deleting, closing and buffer sizing on to a list of files, while
 * reads, writes and lengths stay with the inherited memory contents. The list holds plain
 * pointers, so members must outlive their use through it. The forwarded calls do not touch the
 * object's own block, which a first write or SetLength creates.
 */
#include "scandesk/Common/CUnifiedFile.h"

#include <cstring>

namespace {
constexpr int kUnifiedFileRefused = -100;
constexpr char kUnifiedFileName[] = "CUnifiedFile";
constexpr WCHAR kUnifiedFileNameW[] = u"CUnifiedFile";
} // namespace

CUnifiedFile::CUnifiedFile() : CMemoryFile(1u), m_members(sizeof(CComFile*), nullptr, 0, 0) {}

CUnifiedFile::CUnifiedFile(CComFile* const* members) : CUnifiedFile() {
    // A null list is accepted and adds nothing.
    for (; members != nullptr && *members != nullptr; ++members)
        AddMember(*members);
}

// Runs from index 1 up to the count. An exception from one member ends the loop: if the second of
// three throws, the first stays changed and the third is not reached.
template <typename Action> void CUnifiedFile::ForEachMember(Action action) {
    for (int32_t i = 1; i <= m_members.Count(); ++i)
        action(Member(i));
}

void CUnifiedFile::OpenAlways(int mode) {
    ForEachMember([mode](CComFile* f) { f->OpenAlways(mode); });
}

void CUnifiedFile::OpenExisting(int mode) {
    ForEachMember([mode](CComFile* f) { f->OpenExisting(mode); });
}

void CUnifiedFile::CreateEmpty() {
    ForEachMember([](CComFile* f) { f->CreateEmpty(); });
}

void CUnifiedFile::Delete() {
    ForEachMember([](CComFile* f) { f->Delete(); });
}

void CUnifiedFile::Close() {
    ForEachMember([](CComFile* f) { f->Close(); });
}

void CUnifiedFile::SetBufferSize(int32_t size) {
    ForEachMember([size](CComFile* f) { f->SetBufferSize(size); });
}

void CUnifiedFile::CopyNameA(char* destination) {
    std::memcpy(destination, kUnifiedFileName, sizeof kUnifiedFileName);
}

void CUnifiedFile::CopyNameW(WCHAR* destination) {
    std::memcpy(destination, kUnifiedFileNameW, sizeof kUnifiedFileNameW);
}

const WCHAR* CUnifiedFile::NameW() {
    return kUnifiedFileNameW;
}

const char* CUnifiedFile::NameA() {
    return kUnifiedFileName;
}

// Throws an `int`, so a handler for the `long` codes of the memory file does not catch it.
void CUnifiedFile::Attach(void*, uint32_t) {
    throw kUnifiedFileRefused;
}

void CUnifiedFile::Reset(uint32_t) {
    throw kUnifiedFileRefused;
}

void CUnifiedFile::InsertMember(CComFile* file, int32_t position) {
    // The array's elements are pointers, so it is given the address of the pointer, not the file
    // itself.
    m_members.Insert(1, position, &file, 0);
}

void CUnifiedFile::AddMember(CComFile* file) {
    m_members.Add(&file, 0);
}

CComFile* CUnifiedFile::Member(int32_t index) const {
    CComFile* file = nullptr;
    if (!m_members.GetAt(index, &file))
        return nullptr;
    return file;
}
