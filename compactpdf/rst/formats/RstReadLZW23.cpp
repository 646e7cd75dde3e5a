/*
 * Checks the parameters of a bare LZW image and wraps its storage in a reader that yields
 * uncompressed lines. create() validates and constructs, then the base class obtains the decoder
 * through create_stage() and the description of the output through fill_header(). The TIFF reader
 * gets at this class through a factory function installed once, which fixes the parameters for
 * TIFF strips.
 */
#include "compactpdf/rst/formats/RstReadLZW23.h"

#include "compactpdf/rst/formats/Formats_internal.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/tiff/RstReadAndDecodeCodeTiles.h"

#include <new>

RstReadLZW23* RstReadLZW23::create(InputStorage* storage, const RstHeader& header, int32_t lineBytes,
                                   int32_t minCodeSize, int32_t bitOrder, int32_t tiffVariant) {
    const char* const text = "RstReadLZW23::create()";
    int32_t status = RST_TRUE;
    // The order matters: the header's fields are known to be positive before raw_line_bytes() is
    // computed from them, and the first failing test decides the status.
    if (storage == nullptr || storage->bad() || lineBytes <= 0 || minCodeSize < 1 || minCodeSize > 8 ||
        (bitOrder != 0 && bitOrder != 1))
        status = INVALID_PARAM;
    else if (header.width <= 0 || header.height <= 0 || header.bits_per_sample <= 0 ||
             header.samples_per_pixel <= 0 || header.color_type == nullptr)
        status = INVALID_DATA;
    else if (lineBytes < header.raw_line_bytes())
        status = INVALID_PARAM;
    else if (header.coding != RstHeader::CODING_GIF_LZW && header.coding != RstHeader::CODING_TIFF_LZW)
        status = INVALID_DATA;
    if (status != RST_TRUE) {
        rst_formats_internal::report(status, text);
        return nullptr;
    }
    // The code variant follows tiffVariant alone; the header's coding is only checked to be one of
    // the two LZW kinds and does not select between them.
    RstRootPtr reader(new (std::nothrow)
                          RstReadLZW23(storage, header, lineBytes, minCodeSize,
                                       bitOrder == 1 ? LZWBitOrder::LSB_FIRST : LZWBitOrder::MSB_FIRST,
                                       tiffVariant != 0 ? LZWVariant::TIFF : LZWVariant::GIF));
    return rst_create_end_owned<RstReadLZW23>(reader);
}

// A minimum code size of 8 means 256 literals, clear code 256 and end code 257, so codes start at
// 9 bits. The lines carry no padding beyond the header's raw line.
RstRead* RstReadLZW23::create_tiff_strip_reader(InputStorage* strip, const RstHeader& tileHeader) {
    return create(strip, tileHeader, tileHeader.raw_line_bytes(), 8, 0, 1);
}

void RstReadLZW23::install_in_tiff_reader() {
    RstReadAndDecodeCodeTiles::set_lzw_reader_factory(&RstReadLZW23::create_tiff_strip_reader);
}

RstReadLZW23::RstReadLZW23(InputStorage* storage, const RstHeader& header, int32_t lineBytes,
                           int32_t minCodeSize, LZWBitOrder bitOrder, LZWVariant variant)
    : RstReadRasterVantle(storage), m_own(header), m_lineBytes(lineBytes), m_minCodeSize(minCodeSize),
      m_bitOrder(bitOrder), m_variant(variant) {
    // Consumers see decoded lines, so the copy must not keep the LZW coding that create() required
    // of the caller's header.
    m_own.coding = RstHeader::CODING_RAW;
}

VantleStage* RstReadLZW23::create_stage() {
    RillowStream* s = stream();
    if (s == nullptr)
        return nullptr;
    // The braces zero every field; only the size is filled in, and the line length travels
    // separately as m_lineBytes.
    VantleImageInfo info{};
    info.width = m_own.width;
    info.height = m_own.height;
    return rstCreateLZWDecoder(s, 0, m_own.height, info, m_lineBytes, m_minCodeSize, m_variant, m_bitOrder);
}

// The stage's own info is ignored, so bits, samples and colour type come from the header given to
// create().
void RstReadLZW23::fill_header(const VantleImageInfo&, RstHeader& out) {
    out = m_own;
}
