#pragma once
// The one table of formats that RstImageInfo::create and RstReadRaster::create ask, each in its own order.

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeader.h"
#include "compactpdf/rst/framework/RstRead.h"

#include <cstdint>
#include <vector>

namespace rst_sniff_internal {

/// What RstImageInfo keeps of a probed page.
struct Description {
    RstHeader header;
    int x = 0;
    int y = 0;
    /// The document's page count when the probe knows it at once (PDF); 0 otherwise.
    int pages = 0;
};

/// One format: its probe, how the image information is taken from the probe's header, and its reader.
struct FormatRow {
    const char* name;
    /// The RstImageFormat code RstImageInfo answers.
    int code;
    /// The environment's format-enable flag that RstImageInfo::create tests before probing.
    int flag;
    /// Place in RstImageInfo::create's order (1 first); 0: not asked there.
    int infoOrder;
    /// Place in RstReadRaster::create's order (1 first); 0: not asked there.
    int readerOrder;
    /// Whether the format has pages above 1 (TIFF and PDF); the others answer page 1 only.
    bool paged;
    /// The format-private header of page (1-based), owned by the caller, or null when the storage does
    /// not hold the format (a malformed file of the format is reported by the probe).
    RstPrivateHeader* (*probe)(InputStorage* storage, uint32_t page);
    /// Fills the description from the probe's header; false when it cannot (after any report).
    bool (*describe)(RstPrivateHeader& header, InputStorage* storage, Description& out);
    /// The reader of the page from the probe's header; the storage stands where the probe left it and
    /// position is where the caller found it. Null for rows the reader factory does not ask.
    RstRead* (*create)(InputStorage* storage, RstPrivateHeader& header, int32_t position);
};

/// The rows that order (FormatRow::infoOrder or FormatRow::readerOrder) asks, in that order.
const std::vector<const FormatRow*>& rows_for_info();
const std::vector<const FormatRow*>& rows_for_reader();

} // namespace rst_sniff_internal
