#pragma once

#include "compactpdf/rst/tiff/RstReadTIFFFXHeader.h"

/// The header of a TIFF page read from a storage; the three constructors are the three ways of reading.
/// Following pages and SubIFDs are RstReadTIFFFXHeader objects. The result of the reading is in
/// read_status (1 good, above 1 repaired, below 1 refused).
class RstReadTIFFHeader : public RstReadTIFFFXHeader {
public:
    /// Page 1 with its SubIFDs, then every following page of the chain (the directories that are no pages
    /// passed over: reduced-resolution copies and transparency masks).
    RstReadTIFFHeader(InputStorage* storage, uint8_t flags);
    /// Page n alone (1-based; 0 taken as 1).
    RstReadTIFFHeader(InputStorage* storage, uint32_t page, bool children, uint8_t flags);
    /// The directory at offset in a file of the given byte-order mark.
    RstReadTIFFHeader(InputStorage* storage, uint32_t mark, uint32_t offset, bool children, uint8_t flags);
    ~RstReadTIFFHeader() override = default;
};
