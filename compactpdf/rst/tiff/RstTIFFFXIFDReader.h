#pragma once

#include "compactpdf/rst/tiff/RstTIFF6IFDReader.h"
#include "compactpdf/rst/tiff/RstTIFFFXHeader.h"

/// The tag reader of TIFF-FX directories: the TIFF 6.0 tags plus the RFC 2301 tags (fax line counts,
/// Decode, DefaultImageColor, StripRowCounts, ImageLayer, GlobalParametersIFD).
class RstTIFFFXIFDReader : public RstTIFF6IFDReader {
public:
    RstTIFFFXIFDReader(RstTIFFFXHeader* target, RstReadTIFFImageFileDirectory* directory)
        : RstTIFF6IFDReader(target, directory), m_fxTarget(target)
    {
    }

    bool read_tag(const RstReadTIFFIFDEntry& entry, RstTIFFDataInput& in) override;

    /// Reads count / 2 Decode ranges (pairs of signed rationals) from the entry's offset.
    static bool read_decode_values(RstTIFFDataInput& in, const RstReadTIFFIFDEntry& entry,
                                   std::vector<RstTIFFDecodeRange>& decode);

private:
    RstTIFFFXHeader* m_fxTarget;
};
