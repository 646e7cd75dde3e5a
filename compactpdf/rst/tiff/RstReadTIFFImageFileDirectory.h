#pragma once

#include "compactpdf/rst/tiff/RstReadTIFFIFDEntry.h"
#include "compactpdf/rst/tiff/RstTIFFImageFileDirectory.h"

#include <cstdint>
#include <vector>

/// An image file directory read from a file.
class RstReadTIFFImageFileDirectory : public RstTIFFImageFileDirectory<RstReadTIFFIFDEntry> {
public:
    static constexpr uint32_t kMaxEntries = 1024;

    /// Reads the entry count, the entries and the next-directory offset from the reader's position;
    /// answers the number of entries, 0 when the directory cannot be read (a count of 0 or above 1024, an
    /// entry that cannot be read; the entry list is then empty). With report set the failures are reported as
    /// -11.
    uint32_t read(RstTIFFDataInput& in, bool report);
};
