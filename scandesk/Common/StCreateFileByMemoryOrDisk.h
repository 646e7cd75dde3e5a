#pragma once
// Scoped setters of the process-wide create-file policy: install a policy for the life of a
// block and restore the one found.

#include "scandesk/Common/CreateFilePolicy.h"

class StCreateFileByMemoryOrDisk {
public:
    explicit StCreateFileByMemoryOrDisk(CreateFilePolicyFn policy)
        : m_saved(CreateFilePolicy_Install(policy)) {}
    ~StCreateFileByMemoryOrDisk() { CreateFilePolicy_Install(m_saved); }
    StCreateFileByMemoryOrDisk(const StCreateFileByMemoryOrDisk&) = delete;
    StCreateFileByMemoryOrDisk& operator=(const StCreateFileByMemoryOrDisk&) = delete;

private:
    CreateFilePolicyFn m_saved;
};

/// Installs the memory policy for the life of a block.
class StCreateFileByMemory : public StCreateFileByMemoryOrDisk {
public:
    StCreateFileByMemory() : StCreateFileByMemoryOrDisk(&CreateFilePolicy_Memory) {}
};

/// Installs the disk policy for the life of a block.
class StCreateFileByDisk : public StCreateFileByMemoryOrDisk {
public:
    StCreateFileByDisk() : StCreateFileByMemoryOrDisk(&CreateFilePolicy_Disk) {}
};
