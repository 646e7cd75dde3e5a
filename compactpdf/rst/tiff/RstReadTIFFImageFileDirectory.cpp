/*
 * Reads one directory in file order: count, entries, then the link to the next directory, relying
 * on each entry to leave the reader at the following one.
 */
#include "compactpdf/rst/tiff/RstReadTIFFImageFileDirectory.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

uint32_t RstReadTIFFImageFileDirectory::read(RstTIFFDataInput& in, bool report) {
    uint16_t count = 0;
    if (!in.read_exact(&count, 2))
        count = 0;
    // Cleared before the count is judged, so a failed call leaves nothing from an earlier read.
    entries.clear();
    next_ifd_offset = 0;
    if (count == 0 || count > kMaxEntries) {
        if (report)
            RstEnvironment::instance()->report(nullptr, IO_ERROR,
                                               "RstReadTIFFImageFileDirectory::read() - can't get # of IFD");
        return 0;
    }
    entries.assign(count, RstReadTIFFIFDEntry{});
    for (auto& e : entries)
        if (!e.read(in, report)) {
            entries.clear();
            return 0;
        }
    // A missing link does not fail the directory: its entries stay valid and the offset becomes 0.
    uint32_t next = 0;
    if (!in.read_exact(&next, 4)) {
        if (report)
            RstEnvironment::instance()->report(
                nullptr, IO_ERROR, "RstReadTIFFImageFileDirectory::read() - can't get Next IFD Offset.");
        next = 0;
    }
    next_ifd_offset = next;
    return count;
}
