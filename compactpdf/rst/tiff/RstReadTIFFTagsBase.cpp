#include "compactpdf/rst/tiff/RstReadTIFFTagsBase.h"

#include "compactpdf/rst/framework/DataInput.h"

bool read_file_header(InputStorage* storage, RstTIFFFileHeader& record) {
    if (storage == nullptr)
        return false;
    RstTIFFDataInput in(storage, 1);
    uint8_t mark[2] = {0, 0};
    if (in.read(mark, 2) != 2)
        return false;
    const uint32_t m = (uint32_t(mark[0]) << 8) | mark[1];
    if (m != 0x4949 && m != 0x4D4D)
        return false;
    in.set_byte_order(rst_tiff_byte_order_code(m));
    uint16_t version = 0;
    uint32_t first = 0;
    if (!in.read_exact(&version, 2) || !in.read_exact(&first, 4))
        return false;
    record.byte_order = m;
    record.version = version;
    record.first_ifd = first;
    return true;
}

int32_t RstReadTIFFTagsBase::read_ifd(InputStorage* storage, uint32_t mark, uint32_t offset, uint8_t flags) {
    if (storage == nullptr || offset > 0x7FFFFFFFu ||
        storage->seek(static_cast<int32_t>(offset)) != int32_t(offset))
        return 0;
    const int32_t start = storage->tell();
    RstTIFFDataInput in(storage, rst_tiff_byte_order_code(mark));
    RstTIFFIFDReader* r = reader();
    if (r == nullptr || !r->read(in, flags))
        return 0;
    const int32_t advanced = storage->tell() - start;
    return advanced > 0 ? advanced : 1;
}
