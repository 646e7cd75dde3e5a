/*
 * Each constructor starts one way of reading from its body, where the RstReadTIFFFXHeader
 * overrides that the reading calls, such as target_header, are already in place.
 */
#include "compactpdf/rst/tiff/RstReadTIFFHeader.h"

RstReadTIFFHeader::RstReadTIFFHeader(InputStorage* storage, uint8_t flags) {
    read_all_pages(storage, flags, Chain::PagesOnly);
}

RstReadTIFFHeader::RstReadTIFFHeader(InputStorage* storage, uint32_t page, bool children, uint8_t flags) {
    read_page(storage, page, children, flags);
}

RstReadTIFFHeader::RstReadTIFFHeader(InputStorage* storage, uint32_t mark, uint32_t offset, bool children,
                                     uint8_t flags) {
    read(storage, mark, offset, children, flags);
}
