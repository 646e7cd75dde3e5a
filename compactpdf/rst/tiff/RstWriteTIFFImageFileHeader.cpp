/*
 * Writes the eight bytes that open a TIFF file, in the byte order that the mark announces.
 */
#include "compactpdf/rst/tiff/RstWriteTIFFImageFileHeader.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/tiff/RstTIFFIFDEntry.h"

int32_t RstWriteTIFFImageFileHeader::write(OutputStorage* storage) const {
    const int32_t s = storage->tell();
    // A byte order other than 0x4D4D counts as little-endian here and in the mark below; the two
    // tests must agree, or readers would decode the fields wrongly.
    RstTIFFDataOutput out(storage, byte_order == 0x4D4D ? 0 : 1);
    uint16_t mark = static_cast<uint16_t>(byte_order == 0x4D4D ? 0x4D4D : 0x4949);
    uint16_t m = static_cast<uint16_t>(magic);
    uint32_t first = first_ifd_offset;
    // The mark reads the same in both orders.
    const bool ok = out.write(&mark, 2) == 2 && out.write_exact(&m, 2) && out.write_exact(&first, 4);
    if (!ok) {
        RstEnvironment::instance()->report(nullptr, IO_ERROR, "RstWriteTIFFImageFileHeader::write()");
        return 0;
    }
    return storage->tell() - s;
}
