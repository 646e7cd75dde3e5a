#pragma once

#include <cstdint>
#include <string>

#include "compactpdf/rst/framework/PosixLowLevelIO.h"

/// A file opened by path (UTF-8 bytes) through a POSIX descriptor.
class PosixLowLevelFile : public PosixLowLevelIO {
public:
    /// Closes the current descriptor, stores path and opens it for reading. The path must name
    /// something that exists. True when a descriptor was obtained.
    bool open_for_reading(const std::string& path);

    /// Closes the current descriptor, stores path and creates or truncates it for writing (mode 0644).
    /// Only a regular file (or a new name) is written: a path naming a device, a FIFO or a folder, also
    /// through symbolic links, is refused and left as it is. True when a descriptor was obtained.
    bool open_for_writing(const std::string& path);

    /// The device and inode of the file open_for_writing opened (0 and 0 before): what it created or
    /// truncated, whatever its path names later.
    uint64_t written_device() const { return m_writtenDevice; }
    uint64_t written_inode() const { return m_writtenInode; }

protected:
    std::string m_path;

private:
    uint64_t m_writtenDevice = 0;
    uint64_t m_writtenInode = 0;
};
