#pragma once

#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"

/// A JPEG file of no particular kind (no JFIF segment, no readable Exif block, no fax): read as decoders
/// read such files, its colours told by its Adobe segment and its components' names.
class RstReadJPEGFileHeader : public RstReadJPEGHeader {
public:
    explicit RstReadJPEGFileHeader(InputStorage* storage) : RstReadJPEGHeader(storage, /*complete=*/true) {}
    const RstColorType* color_type() const override { return file_color_type(); }
};
