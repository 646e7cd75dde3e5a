#pragma once
// Memory file that also carries member files (not owned) and passes opening, creating,
// deleting, closing and buffering on to every member, in order. Its own contents cannot be
// attached or reset: Attach and Reset throw `int` -100.

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/LArray.h"

class CUnifiedFile : public CMemoryFile {
public:
    CUnifiedFile();
    /// Appends the members of a null-terminated list in order.
    explicit CUnifiedFile(CComFile* const* members);

    void OpenAlways(int mode) override;
    void OpenExisting(int mode) override;
    void CreateEmpty() override;
    void Delete() override;
    void Close() override;
    int FileType() override { return 5; }
    void CopyNameA(char* destination) override;
    void CopyNameW(WCHAR* destination) override;
    const WCHAR* NameW() override;
    const char* NameA() override;
    void SetBufferSize(int32_t size) override;
    void Attach(void* block, uint32_t length) override;
    void Reset(uint32_t length) override;
    /// Inserts a member at a 1-based position (clamped to the ends).
    virtual void InsertMember(CComFile* file, int32_t position);

    void AddMember(CComFile* file);
    /// The member at a 1-based index, or null beyond the members.
    CComFile* Member(int32_t index) const;
    int32_t MemberCount() const { return m_members.Count(); }

private:
    template <typename Action> void ForEachMember(Action action);
    LArray m_members;
};
