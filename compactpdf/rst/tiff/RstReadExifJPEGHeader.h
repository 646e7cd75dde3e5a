#pragma once

#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"
#include "compactpdf/rst/tiff/RstReadExifHeader.h"
#include "compactpdf/rst/tiff/RstReadExifTIFFHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <memory>
#include <vector>

/// A JPEG file with an Exif block: the first application segment whose data begins with "Exif" holds a
/// TIFF structure 6 bytes in (Exif 2.2, section 4.5.4). A block whose IFD0 points to no Exif private
/// directory is read too (status 1): its IFD0 gives the page's Orientation, whatever else the block has;
/// the Exif probe does not take such a file for an Exif file. The storage is left where it was.
///
/// It is also the stream's JPEG header, which the JPEG probe hands out: seen as an RstReadJPEGHeader it
/// answers the resolution of the embedded IFD0 and the colours JPEG decoders give the file's samples (grey,
/// YCbCr, or RGB, CMYK and YCCK as its Adobe segment or its components' names say).
class RstReadExifJPEGHeader : public RstReadExifHeader, public RstReadJPEGHeader {
public:
    /// Reads from the storage's position; status -12 for a JPEG without a readable Exif block.
    explicit RstReadExifJPEGHeader(InputStorage* storage);
    ~RstReadExifJPEGHeader() override = default;

    /// The JPEG frame's description, its colour type color_type().
    const RstHeader& header() override;
    int32_t status() const override;
    bool is_tiff() const override { return false; }
    RstReadExifTIFFHeader* exif_tiff_header() override { return m_exif.get(); }
    RstReadJPEGHeader* jpeg_header() override { return this; }
    RstRead* create_reader(InputStorage* storage) override;
    int64_t x_dpi() override { return m_exif ? m_exif->x_dpi() : 0; }
    int64_t y_dpi() override { return m_exif ? m_exif->y_dpi() : 0; }

    int x_resolution() const override;
    int y_resolution() const override;
    double exact_x_resolution() const override;
    double exact_y_resolution() const override;
    const RstColorType* color_type() const override;

private:
    int32_t m_exifStatus = 1;
    std::vector<uint8_t> m_block;
    std::unique_ptr<ByteArrayInputStorage> m_blockStorage;
    RstPrivateHeaderPtr<RstReadExifTIFFHeader> m_exif;
    RstHeader m_header;
};
