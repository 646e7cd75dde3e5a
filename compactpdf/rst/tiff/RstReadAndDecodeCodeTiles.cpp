/*
 * Turns each strip or tile of an image into a reader of decoded lines. For each one next_link()
 * takes the tile's spec and header, moves the input to its bytes and builds the decoder for its
 * coding. PackBits and CCITT decoders draw on a code reader over the shared input, while LZW, JPEG
 * and JBIG decoders get m_window, a storage of their own that must outlive them. Apart from raw
 * strips, a decoder's header is compared with the tile's before the link is handed out. header()
 * and line_bytes() describe the resulting lines, not the stored code.
 */
#include "compactpdf/rst/tiff/RstReadAndDecodeCodeTiles.h"

#include "compactpdf/rst/bilevel/RstDecodeMH.h"
#include "compactpdf/rst/bilevel/RstDecodeMMR.h"
#include "compactpdf/rst/bilevel/RstDecodeMR.h"
#include "compactpdf/rst/bilevel/RstMHOption.h"
#include "compactpdf/rst/bilevel/RstMMROption.h"
#include "compactpdf/rst/bilevel/RstMROption.h"
#include "compactpdf/rst/bilevel/RstReadJBIGT43.h"
#include "compactpdf/rst/bilevel/RstReadJBIGT85.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstReadRaw.h"
#include "compactpdf/rst/framework/RstReinterpret.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/tiff/RstUnPackBits.h"

#include <atomic>
#include <new>

namespace {
// One factory for the whole process, shared by all readers; atomic, so that it can be replaced
// while another thread opens a strip.
std::atomic<RstReadAndDecodeCodeTiles::LZWReaderFactory> g_lzwReader{nullptr};

const char* const kBadTile = "RstReadAndDecodeCodeTiles::next_link() -  header of tile or strip is invalid.";

// Maps the stored coding to that of the lines a decoder delivers. With report false an unknown
// coding becomes raw silently, which leaves the report to next_link()'s own switch.
int32_t delivered_coding(int32_t coding, bool report) {
    switch (coding) {
    case RstHeader::CODING_MH:
    case RstHeader::CODING_MR:
    case RstHeader::CODING_MMR:
        return RstHeader::CODING_RLE_BILEVEL;
    case RstHeader::CODING_RAW:
    case RstHeader::CODING_JPEG:
    case RstHeader::CODING_JBIG:
    case RstHeader::CODING_JBIG_COLOR:
    case RstHeader::CODING_PACKBITS:
    case RstHeader::CODING_TIFF_LZW:
        return RstHeader::CODING_RAW;
    default:
        if (report)
            RstEnvironment::instance()->report(nullptr, UNKNOWN_COMPRESS,
                                               "RstReadAndDecodeCodeTiles::header()");
        return RstHeader::CODING_RAW;
    }
}

// A decoder made by make(source) over source, or null after releasing the source that its factory refused.
// The source is held while the factory runs: a refusal is reported, and under a throwing observer the report
// does not return.
template <class Make> RstRead* decoder(RstRead* source, Make make) {
    if (source == nullptr)
        return nullptr;
    RstRootPtr held(source);
    RstRead* made = make(source);
    // From here the decoder owns source; without hand_over() the holder would release it under a
    // decoder that still reads it.
    if (made != nullptr)
        held.hand_over();
    return made;
}
} // namespace

RstReadAndDecodeCodeTiles::RstReadAndDecodeCodeTiles(InputStorage* storage, const RstHeader& header,
                                                     const RstCountedHandle<RstTileSpecArray>& layout,
                                                     const RstCountedHandle<RstCodingOption>& option,
                                                     bool fillOrder)
    : RstReadTiles(storage, header, layout, fillOrder), m_option(option) {}

void RstReadAndDecodeCodeTiles::header(RstHeader& out) {
    out = m_header;
    // An unknown coding is reported on each call, yet still answered as raw.
    out.coding = delivered_coding(m_header.coding, true);
}

int RstReadAndDecodeCodeTiles::line_bytes() {
    // Zero means not measured yet. If no link can be had, the raw line size is used and kept, so a
    // strip that opens later does not change the answer.
    if (m_lineBytes == 0) {
        RstRead* link = current_link();
        m_lineBytes = link != nullptr ? link->line_bytes() : m_header.raw_line_bytes();
    }
    return m_lineBytes;
}

RstRead* RstReadAndDecodeCodeTiles::code_reader(const RstTileSpec& tile, const RstHeader& tileHeader) {
    // A count of 0x80000000 or more would turn negative in the int32_t cast, so it is treated like
    // 0 and the reader is made without a length.
    if (tile.byte_count != 0 && tile.byte_count <= 0x7FFFFFFFu)
        return RstReadCode::create(input(), tileHeader, static_cast<int32_t>(tile.byte_count), false);
    return RstReadCode::create(input(), tileHeader, false);
}

// Takes over link: it is either returned or released here. Null passes through silently, so a
// factory's result can be given to it directly.
RstRead* RstReadAndDecodeCodeTiles::checked(RstRead* link, const RstHeader& tileHeader) {
    if (link == nullptr)
        return nullptr;
    RstHeader h(link);
    const bool jbig =
        tileHeader.coding == RstHeader::CODING_JBIG || tileHeader.coding == RstHeader::CODING_JBIG_COLOR;
    if (h.width != tileHeader.width || h.bits_per_sample != tileHeader.bits_per_sample ||
        h.samples_per_pixel != tileHeader.samples_per_pixel || (!jbig && h.height != tileHeader.height)) {
        // Released before the report, because a throwing observer would keep the lines after the
        // report from running.
        link->release();
        RstEnvironment::instance()->report(this, INVALID_DATA, kBadTile);
        return nullptr;
    }
    // These differences are reported as recoverable and the link is kept, unlike the mismatches
    // above, which end the strip.
    if ((tileHeader.coding != RstHeader::CODING_JBIG && h.color_type != tileHeader.color_type) ||
        h.sample_format != tileHeader.sample_format)
        RstEnvironment::instance()->report(this, REC_INVALID_DATA, kBadTile);
    return link;
}

void RstReadAndDecodeCodeTiles::set_lzw_reader_factory(LZWReaderFactory factory) {
    g_lzwReader.store(factory);
}

bool RstReadAndDecodeCodeTiles::open_window(const RstTileSpec& tile) {
    // The fallback length counts from the input's position, so seek_tile() must have run first:
    // without a byte count, an input of 1000 bytes standing at 200 gives a window of 800.
    const int32_t length = tile.byte_count != 0 && tile.byte_count <= 0x7FFFFFFFu
                               ? static_cast<int32_t>(tile.byte_count)
                               : input()->size() - input()->tell();
    // Replacing m_window destroys the previous window, so a link that reads from it must be gone
    // by now.
    m_window.reset(new (std::nothrow) NestedInputStorage(input(), length));
    if (!m_window) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstReadAndDecodeCodeTiles::next_link()");
        return false;
    }
    return true;
}

RstRead* RstReadAndDecodeCodeTiles::jbig_link(const RstTileSpec& tile, const RstHeader& tileHeader) {
    // A JBIG decoder reads its stream from the start of its storage: the strip's bytes only.
    if (!open_window(tile))
        return nullptr;
    if (tileHeader.coding == RstHeader::CODING_JBIG)
        return RstReadJBIGT85::create(m_window.get(), nullptr);
    return RstReadJBIGT43::create(m_window.get(), nullptr);
}

RstRead* RstReadAndDecodeCodeTiles::jpeg_link(const RstTileSpec& tile, const RstHeader& tileHeader) {
    auto* option = dynamic_cast<RstJPEGOption*>(m_option.get());
    // Tables held in the option may be absent from the strip itself, so the probe then does not
    // ask for a complete stream. An option of another kind casts to null and counts as no tables.
    const bool complete = option == nullptr || !option->tables;
    if (!open_window(tile))
        return nullptr;
    {
        // The inner block ends the probe's life before the decoder is made over the same window.
        RstReadJPEGHeader probe(m_window.get(), complete);
        if (probe.status() <= 0) {
            RstEnvironment::instance()->report(this, INVALID_DATA, kBadTile);
            return nullptr;
        }
    }
    RstRead* link = RstReadJPEG::create(m_window.get(), nullptr, option);
    if (link == nullptr)
        return nullptr;
    RstHeader h(link);
    // A JPEG frame may give its height as 0 and leave the line count to a later marker. The tile's
    // header then stands in for the frame's, since checked() would refuse a height of 0 for a tile
    // that has lines.
    if (h.height == 0)
        return decoder(link, [&tileHeader](RstRead* l) { return RstReinterpret::create(l, tileHeader); });
    return link;
}

RstRead* RstReadAndDecodeCodeTiles::next_link() {
    RstHeader tileHeader;
    const RstTileSpec* tile = take_tile(tileHeader);
    // The seek comes before any reader is made, as the code readers and windows below start at the
    // input's current position.
    if (tile == nullptr || !seek_tile(*tile, "RstReadAndDecodeCodeTiles::next_link()"))
        return nullptr;
    // Describes the decoder's output for checked(): an MH tile keeps its size here but gets the
    // run-length coding.
    RstHeader decoded = tileHeader;
    decoded.coding = delivered_coding(tileHeader.coding, false);
    switch (tileHeader.coding) {
    case RstHeader::CODING_RAW:
        // This reader is given the tile's own header, so there is no second header to check.
        return RstReadRaw::create(input(), tileHeader, static_cast<uint32_t>(tileHeader.raw_line_bytes()),
                                  false, false);
    case RstHeader::CODING_PACKBITS: {
        // A null code reader passes through decoder() and checked() as null, so it needs no test
        // here or in the CCITT cases.
        RstRead* code = code_reader(*tile, tileHeader);
        return checked(decoder(code, [](RstRead* c) { return RstUnPackBits::create(c); }), decoded);
    }
    case RstHeader::CODING_TIFF_LZW: {
        // The shared LZW reader takes the strip's bytes from the start of its storage.
        const LZWReaderFactory lzw = g_lzwReader.load();
        // The pointer was loaded once, so this test and the call below agree even if the factory
        // is changed in between.
        if (lzw == nullptr) {
            RstEnvironment::instance()->report(this, NOT_IMPLEMENTED,
                                               "RstReadAndDecodeCodeTiles::next_link()");
            return nullptr;
        }
        if (!open_window(*tile))
            return nullptr;
        return checked(lzw(m_window.get(), tileHeader), decoded);
    }
    case RstHeader::CODING_MH: {
        RstRead* code = code_reader(*tile, tileHeader);
        // An option of another kind casts to null, and the decoder's factory is then called with
        // that null.
        auto* option = dynamic_cast<const RstMHOption*>(m_option.get());
        return checked(
            decoder(code,
                    [option](RstRead* c) { return static_cast<RstRead*>(RstDecodeMH::create(c, option)); }),
            decoded);
    }
    case RstHeader::CODING_MR: {
        RstRead* code = code_reader(*tile, tileHeader);
        auto* option = dynamic_cast<const RstMROption*>(m_option.get());
        return checked(
            decoder(code,
                    [option](RstRead* c) { return static_cast<RstRead*>(RstDecodeMR::create(c, option)); }),
            decoded);
    }
    case RstHeader::CODING_MMR: {
        RstRead* code = code_reader(*tile, tileHeader);
        return checked(
            decoder(code, [](RstRead* c) { return static_cast<RstRead*>(RstDecodeMMR::create(c, nullptr)); }),
            decoded);
    }
    case RstHeader::CODING_JPEG:
        return checked(jpeg_link(*tile, tileHeader), decoded);
    case RstHeader::CODING_JBIG:
    case RstHeader::CODING_JBIG_COLOR:
        return checked(jbig_link(*tile, tileHeader), decoded);
    default:
        RstEnvironment::instance()->report(this, UNKNOWN_COMPRESS, "RstReadAndDecodeCodeRects::next_link()");
        return nullptr;
    }
}
