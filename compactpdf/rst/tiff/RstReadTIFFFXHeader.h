#pragma once

#include "compactpdf/rst/tiff/RstReadTIFFHeaderBase.h"
#include "compactpdf/rst/tiff/RstTIFFFXHeader.h"
#include "compactpdf/rst/tiff/RstTIFFFXIFDReader.h"

#include <memory>

/// A TIFF-FX page header read from a file: the header model filled by its own tag reader, with the
/// SubIFD headers and the next page of the chain.
class RstReadTIFFFXHeader : public RstTIFFFXHeader, public RstReadTIFFHeaderBase {
public:
    RstReadTIFFFXHeader() : RstTIFFFXHeader(RstTIFF6Types::kLittleEndian) {}
    ~RstReadTIFFFXHeader() override = default;

    /// Rows of each strip: the StripRowCounts when given, else rows per strip with the remainder last.
    bool strip_rows(std::vector<uint32_t>& rows) override;

    RstTIFFIFDReader* reader() override;
    RstReadTIFFHeaderBase* new_header() override;
    RstTIFF6Header* target_header() override { return this; }

    /// The header of the next page of the chain, or null.
    RstReadTIFFFXHeader* next_page_header() const { return static_cast<RstReadTIFFFXHeader*>(next_page()); }

private:
    std::unique_ptr<RstTIFFFXIFDReader> m_reader;
};
