/*
 * Offers each tag to the TIFF 6.0 reader first and handles just the two Exif pointers itself; for
 * a directory with an embedded JPEG, the closing step then overwrites the image attributes from
 * the parsed stream.
 */
#include "compactpdf/rst/tiff/RstExifTIFFIFDReader.h"

bool RstExifTIFFIFDReader::read_tag(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in) {
    if (RstTIFF6IFDReader::read_tag(e, in))
        return true;
    switch (e.tag) {
    case 34665:
        expect_long(e);
        m_exifTarget->exif_ifd_offset = e.value();
        break;
    case 34853:
        expect_long(e);
        m_exifTarget->gps_ifd_offset = e.value();
        break;
    default:
        return false;
    }
    return true;
}

bool RstExifTIFFIFDReader::validate_consistency(uint8_t flags, RstTIFFDataInput& in) {
    RstExifTIFFHeader& h = *m_exifTarget;
    if (flags == 0xFF || h.jpeg_interchange_format == 0)
        return true;
    if (!create_nested_info(flags, in) || !m_nested)
        return false;
    const RstHeader& n = m_nested->header;
    h.image_width = static_cast<uint32_t>(n.width > 0 ? n.width : 0);
    h.image_length = static_cast<uint32_t>(n.height > 0 ? n.height : 0);
    h.bits_per_sample = {8};
    h.set_compression(6);
    h.samples_per_pixel = 3;
    // The whole JPEG stream counts as one strip, so code that works by strips finds it at this
    // offset.
    h.strip_offsets = {h.jpeg_interchange_format};
    h.photometric_interpretation = 6;
    return true;
}
