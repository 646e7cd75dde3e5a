/*
 * Gives the shared reading code what it needs for a TIFF-FX page: a tag reader bound to this
 * header, empty headers for further directories, and the row count of each strip.
 */
#include "compactpdf/rst/tiff/RstReadTIFFFXHeader.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <new>

bool RstReadTIFFFXHeader::strip_rows(std::vector<uint32_t>& rows) {
    if (!strip_row_counts.empty()) {
        const std::size_t n = strip_offsets.size();
        if (strip_row_counts.size() < n)
            RstEnvironment::instance()->report(nullptr, REC_INVALID_ATTRIBUTE,
                                               "RstReadTIFFHeader::tile_specs() - strip_row_counts has fewer "
                                               "entries than strip_offsets.");
        // The shorter list sets the length: 5 offsets with 3 counts give 3 rows, and so do 3
        // offsets with 5 counts.
        rows.assign(strip_row_counts.begin(),
                    strip_row_counts.begin() + std::ptrdiff_t(std::min(n, strip_row_counts.size())));
        return true;
    }
    return RstTIFF6Header::strip_rows(rows);
}

RstTIFFIFDReader* RstReadTIFFFXHeader::reader() {
    if (!m_reader) {
        m_reader.reset(new (std::nothrow) RstTIFFFXIFDReader(this, &m_directory));
        if (!m_reader)
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                               "RstReadTIFFFXHeader::RstReadTIFFFXHeader()");
    }
    return m_reader.get();
}

// Must return this very type, since next_page_header casts the next page to it without a check.
RstReadTIFFHeaderBase* RstReadTIFFFXHeader::new_header() {
    return new (std::nothrow) RstReadTIFFFXHeader();
}
