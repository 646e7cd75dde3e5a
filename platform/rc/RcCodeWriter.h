#pragma once
// Writes the C++ source that holds a module's resource table (see platform/modules/ResourceTable.h).

#include <string>
#include <vector>

#include "platform/rc/RcScript.h"

namespace sdrc {

class RcCodeWriter {
public:
    /// Returns the generated source. File resources are read from `scriptFolder`; every file read is
    /// appended to `dependencies`. Throws RcError when a file is missing, unreadable or over 16 MiB.
    static std::string write(const RcScript& script, const std::string& scriptFolder,
                             const std::string& scriptName, std::vector<std::string>& dependencies);
};

} // namespace sdrc
