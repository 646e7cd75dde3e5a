#pragma once
// The process's view of its modules: which objects are mapped, what LoadLibraryA has loaded and
// which resource table belongs to which module. Used by the modules folder only.

#include <string>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/modules/ResourceTable.h"

namespace sdmod {

/// A module mapped into the process.
struct LoadedObject {
    HMODULE base;     // start of the first mapped segment: the module handle
    std::string path; // absolute path of the file
};

/// All modules mapped now (the program first).
std::vector<LoadedObject> listLoadedObjects();

/// The handle of the module containing `address`, or null.
HMODULE moduleContaining(const void* address);

/// The program's own handle.
HMODULE programModule();

/// The path of a mapped module's file; empty when `module` is no mapped module.
std::string modulePath(HMODULE module);

/// The resource table of a module (null: the program); null when it carries none.
const sdres::ModuleResourceTable* resourceTable(HMODULE module);

/// Records one LoadLibraryA of `module` made through `dlHandle`.
void noteLoad(HMODULE module, void* dlHandle);

/// Takes back one LoadLibraryA of `module`: answers the dl handle to close, or null when the
/// module was not loaded by LoadLibraryA.
void* takeLoad(HMODULE module);

/// Converts `\` to `/`.
std::string unixPath(const char* path);

/// Lower-case ASCII copy.
std::string lowerAscii(std::string s);

} // namespace sdmod
