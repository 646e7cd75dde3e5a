/*
 * Builds an Exif header by following offsets. The directory chain is read first, IFD0 then gives
 * the places of the private and GPS directories, and the private directory gives that of the
 * interoperability directory. create_reader later turns IFD0 into an image reader.
 */
#include "compactpdf/rst/tiff/RstReadExifTIFFHeader.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"

#include <new>

RstReadExifTIFFHeader::RstReadExifTIFFHeader(InputStorage* storage, uint8_t flags, RstExifIFD exifIFD) {
    read_all_pages(storage, flags);
    if (read_status <= 0)
        return;
    if (exif_ifd_offset == 0) {
        if (exifIFD == RstExifIFD::Required)
            read_status = UNKNOWN_FORMAT;
        return;
    }
    if (private_tags.read_ifd(storage, byte_order, exif_ifd_offset, flags) == 0)
        return;
    // This offset is known only once the private directory has been read.
    if (private_tags.interoperability_ifd_offset != 0)
        private_tags.interoperability.read_entries(storage, byte_order,
                                                   private_tags.interoperability_ifd_offset);
    if (gps_ifd_offset != 0)
        gps_info.read_entries(storage, byte_order, gps_ifd_offset);
}

RstTIFFIFDReader* RstReadExifTIFFHeader::reader() {
    if (!m_reader) {
        m_reader.reset(new (std::nothrow) RstExifTIFFIFDReader(this, &m_directory));
        if (!m_reader)
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstReadExifTIFFHeader::reader()");
    }
    return m_reader.get();
}

// Called while the chain is read, so the object must be empty; the constructor with a storage
// would start another reading.
RstReadTIFFHeaderBase* RstReadExifTIFFHeader::new_header() {
    return new (std::nothrow) RstReadExifThumbHeader();
}

RstRead* RstReadExifTIFFHeader::create_reader(InputStorage* storage) {
    // The page reader works on the TIFF-FX model; IFD0 carries none of the TIFF-FX attributes.
    RstTIFFFXHeader page(byte_order);
    // Assigns the RstTIFF6Header part alone, leaving the other fields of page as constructed.
    static_cast<RstTIFF6Header&>(page) = static_cast<const RstTIFF6Header&>(*this);
    return RstReadTIFF::create_one_ifd(storage, &page);
}
