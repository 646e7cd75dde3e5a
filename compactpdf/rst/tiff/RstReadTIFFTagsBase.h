#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/tiff/RstReadTIFFImageFileDirectory.h"
#include "compactpdf/rst/tiff/RstTIFFIFDReader.h"

#include <cstdint>

/// The file header of a TIFF file: byte-order mark, version and the offset of the first directory.
struct RstTIFFFileHeader {
    uint32_t byte_order = 0x4949;
    uint16_t version = 42;
    uint32_t first_ifd = 8;
};

/// Reads the file header from the storage's position; false when it is not "II" or "MM" or is short.
/// The version is not compared with 42.
bool read_file_header(InputStorage* storage, RstTIFFFileHeader& record);

/// A record filled from one image file directory through its tag reader.
class RstReadTIFFTagsBase {
public:
    RstReadTIFFTagsBase() = default;
    RstReadTIFFTagsBase(const RstReadTIFFTagsBase&) = delete;
    RstReadTIFFTagsBase& operator=(const RstReadTIFFTagsBase&) = delete;
    virtual ~RstReadTIFFTagsBase() = default;

    /// The tag reader that fills this record (null when it cannot be made).
    virtual RstTIFFIFDReader* reader() = 0;

    /// Reads the directory at offset with the tag reader; answers the bytes the position advanced from
    /// the directory's start, 0 when the directory or a tag could not be read.
    int32_t read_ifd(InputStorage* storage, uint32_t mark, uint32_t offset, uint8_t flags);

    RstReadTIFFImageFileDirectory& directory() { return m_directory; }

protected:
    RstReadTIFFImageFileDirectory m_directory;
};
