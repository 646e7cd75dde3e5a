#pragma once
// The process-wide create-file policy (whether new image files should live in memory or on
// disk) and the image-file creation of the save flow. The policies carry no behaviour: image
// files are always disk files.

#include <cstdint>

class CComFile;

using CreateFilePolicyFn = int (*)();

/// The memory policy and the disk policy; both answer 1.
int CreateFilePolicy_Memory();
int CreateFilePolicy_Disk();
/// The installed policy (initially the memory policy).
CreateFilePolicyFn CreateFilePolicy_Current();
/// Installs a policy and answers the one it replaces.
CreateFilePolicyFn CreateFilePolicy_Install(CreateFilePolicyFn policy);
/// The policy value the save flow passes to CreateImageFile: always 0.
int GetCreateFilePolicy();

/// A new CWinFile for the ANSI path, not opened; the policy and expected size are not
/// consulted. Throws 8 when out of memory. The caller owns the file.
CComFile* CreateImageFile(const char* path, int policy, uint32_t expectedSize);
