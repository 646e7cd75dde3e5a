#pragma once

#include <cstdint>
#include <vector>

/// The entries of one image file directory with the offset of the next directory (0 for the last), for
/// the entry records of reading and of writing.
template <class Entry> class RstTIFFImageFileDirectory {
public:
    virtual ~RstTIFFImageFileDirectory() = default;

    uint32_t next_ifd_offset = 0;
    std::vector<Entry> entries;
};
