#pragma once

#include "compactpdf/rst/tiff/RstExifPrivateTags.h"
#include "compactpdf/rst/tiff/RstExifPrivateTagsReader.h"
#include "compactpdf/rst/tiff/RstReadTIFFTagsBase.h"

#include <cstdint>
#include <memory>

/// A directory of an Exif file kept as raw entries, none of them interpreted (the interoperability and
/// GPS directories).
class RstReadExifRawDirectory : public RstReadTIFFTagsBase {
public:
    RstTIFFIFDReader* reader() override { return nullptr; }
    /// Reads the entries of the directory at offset; false when they cannot be read.
    bool read_entries(InputStorage* storage, uint32_t mark, uint32_t offset);
};

/// The interoperability directory of an Exif file.
class RstReadExifInteroperability : public RstReadExifRawDirectory {};

/// The GPS directory of an Exif file.
class RstReadExifGPSInfo : public RstReadExifRawDirectory {};

/// The Exif private directory as read, with its interoperability directory.
class RstReadExifPrivateTags : public RstExif22PrivateTags {
public:
    /// The tag reader over this record; null after -1 "RstReadExifPrivateTags::reader()".
    RstTIFFIFDReader* reader() override;

    RstReadExifInteroperability interoperability;

private:
    std::unique_ptr<RstExifPrivateTagsReader> m_reader;
};
