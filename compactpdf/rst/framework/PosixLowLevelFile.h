#pragma once

#include <string>

#include "compactpdf/rst/framework/PosixLowLevelIO.h"

/// A file opened by path (UTF-8 bytes) through a POSIX descriptor.
class PosixLowLevelFile : public PosixLowLevelIO {
public:
    /// Closes the current descriptor, stores path and opens it for reading. The path must name
    /// something that exists. True when a descriptor was obtained.
    bool open_for_reading(const std::string& path);

    /// Closes the current descriptor, stores path and creates or truncates it for writing (mode 0644).
    /// True when a descriptor was obtained.
    bool open_for_writing(const std::string& path);

protected:
    std::string m_path;
};
