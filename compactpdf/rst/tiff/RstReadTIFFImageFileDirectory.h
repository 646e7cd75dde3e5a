#pragma once

#include "compactpdf/rst/tiff/RstReadTIFFIFDEntry.h"

#include <cstdint>
#include <vector>

/// The entries of one image file directory, as read, with the offset of the next directory.
template <class Entry> class RstTIFFImageFileDirectory {
public:
    virtual ~RstTIFFImageFileDirectory() = default;
    std::vector<Entry> entries;
};

/// An image file directory read from a file.
class RstReadTIFFImageFileDirectory : public RstTIFFImageFileDirectory<RstReadTIFFIFDEntry> {
public:
    static constexpr uint32_t kMaxEntries = 1024;

    /// Reads the entry count, the entries and the next-directory offset from the reader's position;
    /// answers the number of entries, 0 when the directory cannot be read (a count of 0 or above 1024, an
    /// entry that cannot be read; the entry list is then empty). With report set the failures are reported as -11.
    uint32_t read(RstTIFFDataInput& in, bool report);

    uint32_t next_ifd_offset = 0;
};
