#pragma once

#include "compactpdf/rst/tiff/RstExifPrivateTags.h"
#include "compactpdf/rst/tiff/RstTIFFIFDReader.h"

/// The tag reader of the Exif private directory (Exif 2.2, section 4.6.5) into an RstExif22PrivateTags
/// record (not owned). After the tags, some attributes still absent take the standard's defaults.
class RstExifPrivateTagsReader : public RstTIFFIFDReader {
public:
    RstExifPrivateTagsReader(RstExif22PrivateTags* target, RstReadTIFFImageFileDirectory* directory)
        : RstTIFFIFDReader(directory), m_target(target) {}

    bool read_tag(const RstReadTIFFIFDEntry& entry, RstTIFFDataInput& in) override;
    /// ColorSpace 1, FocalPlaneResolutionUnit 2, FileSource 3, SceneType 1 and 0 for the modes and settings
    /// that were not given; nothing with flags 0xFF.
    bool validate_consistency(uint8_t flags, RstTIFFDataInput& in) override;

private:
    RstExif22PrivateTags* m_target;
};
