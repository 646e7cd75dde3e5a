#pragma once

#include "compactpdf/rst/tiff/RstTIFF6IFDReader.h"
#include "compactpdf/rst/tiff/RstReadTIFFGlobalParameters.h"
#include "compactpdf/rst/tiff/RstTIFFFXHeader.h"

#include <memory>

/// The tag reader of TIFF-FX directories: the TIFF 6.0 tags plus the RFC 2301 tags (fax line counts,
/// Decode, DefaultImageColor, StripRowCounts, ImageLayer, GlobalParametersIFD).
class RstTIFFFXIFDReader : public RstTIFF6IFDReader {
public:
    RstTIFFFXIFDReader(RstTIFFFXHeader* target, RstReadTIFFImageFileDirectory* directory)
        : RstTIFF6IFDReader(target, directory), m_fxTarget(target) {}

    /// The directory and its tags; then, when the page points to one, its global parameters directory.
    bool read(RstTIFFDataInput& in, uint8_t flags) override;
    /// The TIFF 6.0 tags, then global parameters (401-405) once GlobalParametersIFD was met, then the
    /// TIFF-FX tags; false for a tag none of them knows.
    bool read_tag(const RstReadTIFFIFDEntry& entry, RstTIFFDataInput& in) override;

    /// Reads the global parameters directory at offset into the target's global_parameters, which is
    /// emptied when the directory cannot be read; false only when no record can be had.
    bool read_global_parameters(RstTIFFDataInput& in, uint32_t offset);
    /// The reader of global parameters written into the page's own directory, over the target's record
    /// (made when absent); null after a report of -1.
    RstTIFFGlobalParameteresReader* globalparam_reader();

    /// Reads count / 2 Decode ranges (pairs of signed rationals) from the entry's offset.
    static bool read_decode_values(RstTIFFDataInput& in, const RstReadTIFFIFDEntry& entry,
                                   std::vector<RstTIFFDecodeRange>& decode);

private:
    RstTIFFFXHeader* m_fxTarget;
    std::unique_ptr<RstTIFFGlobalParameteresReader> m_globalReader;
};
