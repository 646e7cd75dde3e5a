/*
 * Turns TIFF pages into line readers. The private_header overloads read one page or the whole
 * chain and keep a header only if accepts lets it through. create picks the MRC reader or the
 * one-directory reader and stacks stages on the latter: run-length decoding, widening, compositing
 * and CIELab centring. Each stage reads from the one before, so their order matters.
 * create_one_ifd stops after the decoding.
 */
#include "compactpdf/rst/tiff/RstReadTIFF.h"

#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstTransformColorLUT.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/tiff/RstReadTIFFMRC.h"
#include "compactpdf/rst/tiff/RstReadTIFFOneIFD.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/tiff/RstCompositeExtraSamples.h"

#include <memory>
#include <new>

namespace {
const char* const kHeaderText = "RstReadTIFF::private_header()";

enum FormatFlag { FLAG_TIFF = 0, FLAG_JBIG_T43 = 1, FLAG_JBIG_T85 = 2, FLAG_MRC = 3 };

bool enabled(int flag) {
    return RstEnvironment::instance()->format_enabled(flag);
}

// Takes ownership of header: a refused one goes with owned on return, an accepted one passes to
// the caller. Null means that the nothrow new failed.
RstReadTIFFHeader* accepted_or_null(RstReadTIFFHeader* header) {
    if (header == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kHeaderText);
        return nullptr;
    }
    RstPrivateHeaderPtr<RstReadTIFFHeader> owned(header);
    if (!RstReadTIFF::accepts(*owned))
        return nullptr;
    return owned.hand_over();
}

// a* and b* of CIELab are signed bytes; the colour stages expect them centred on 128.
const uint8_t* lab_table() {
    // Built on the first call and kept until the program ends, so the pointer handed to the colour
    // stage stays valid.
    static const auto table = [] {
        struct T {
            uint8_t v[3 * 256];
        } t{};
        for (int i = 0; i < 256; ++i) {
            t.v[i] = static_cast<uint8_t>(i);
            // Adding 128 modulo 256 moves signed zero to the middle: byte 0 gives 128, and byte
            // 0xF6 (-10) gives 374 & 0xFF = 118.
            t.v[256 + i] = static_cast<uint8_t>((i + 128) & 0xFF);
            t.v[512 + i] = static_cast<uint8_t>((i + 128) & 0xFF);
        }
        return t;
    }();
    return table.v;
}
} // namespace

bool RstReadTIFF::accepts(const RstTIFFFXHeader& header) {
    if (!enabled(FLAG_TIFF))
        return false;
    // The first kind that matches is the one tested, so an MRC part needs FLAG_MRC and is not
    // checked against the JBIG flags.
    if (header.is_mrc_part()) {
        if (!enabled(FLAG_MRC))
            return false;
    } else if (header.is_jbig_t43_page()) {
        if (!enabled(FLAG_JBIG_T43))
            return false;
    } else if (header.is_jbig_t85_page()) {
        if (!enabled(FLAG_JBIG_T85))
            return false;
    }
    const int32_t status = header.read_status;
    if (status == 1)
        return true;
    // A status of 2 or more is reported and the page still accepted; below 1, with 0 included, it
    // is refused.
    if (status >= 2) {
        RstEnvironment::instance()->report(nullptr, status, kHeaderText);
        return true;
    }
    if (status == UNKNOWN_FORMAT || status == INVALID_PAGE_NUMBER)
        return false;
    RstEnvironment::instance()->report(nullptr, status, kHeaderText);
    return false;
}

RstReadTIFFHeader* RstReadTIFF::private_header(InputStorage* storage, uint8_t flags) {
    if (storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kHeaderText);
        return nullptr;
    }
    return accepted_or_null(new (std::nothrow) RstReadTIFFHeader(storage, flags));
}

RstReadTIFFHeader* RstReadTIFF::private_header(InputStorage* storage, uint32_t page, uint8_t flags) {
    if (page == 0)
        return private_header(storage, flags);
    if (storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kHeaderText);
        return nullptr;
    }
    // The true asks for the SubIFDs of the page as well; read_page leaves the pages after it
    // unread.
    return accepted_or_null(new (std::nothrow) RstReadTIFFHeader(storage, page, true, flags));
}

RstRead* RstReadTIFF::create(InputStorage* storage, RstTIFFFXHeader* header, bool keepCode) {
    if (!enabled(FLAG_TIFF))
        return nullptr;
    if (storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadTIFF::create()");
        return nullptr;
    }
    if (header == nullptr) {
        RstPrivateHeaderPtr<RstReadTIFFHeader> first(private_header(storage, kReadFlags));
        if (!first) {
            RstEnvironment::instance()->report(nullptr, UNKNOWN_FORMAT, "RstReadTIFF::create()");
            return nullptr;
        }
        return create(storage, first.get(), false);
    }
    if (header->is_mrc())
        return RstReadTIFFMRC::create(storage, header, 0);
    RstRead* node = RstReadTIFFOneIFD::create(storage, header);
    if (node == nullptr)
        return nullptr;
    RstRootPtr held(node);
    // Taken before any stage is added, so the tests below go by what the node delivers, not by
    // what an earlier stage has made of it.
    const RstHeader h(node);
    if (h.coding == RstHeader::CODING_RLE_BILEVEL && !keepCode &&
        !held.advance(static_cast<RstRead*>(RstDecodeRLE::create(held.get_as<RstRead>()))))
        return nullptr;
    if (h.bits_per_sample == 1 && (h.samples_per_pixel == 3 || h.samples_per_pixel == 4) &&
        !held.advance(static_cast<RstRead*>(RstConvertBits1To8::create(held.get_as<RstRead>(), 0, 255))))
        return nullptr;
    // Grey or RGB with extra samples: the colour alone, composited on white where the extra is alpha.
    const int colourSamples = header->photometric_interpretation == 2 ? 3 : 1;
    // The sum tells whether the lines still carry the extra samples: RGB with one extra needs 3 +
    // 1 = 4, grey with one needs 1 + 1 = 2. With any other count nothing is composited. The bound
    // of 2 keeps to the greys and RGB, for which colourSamples holds.
    if ((header->photometric_interpretation <= 2) && !header->extra_samples.empty() &&
        h.samples_per_pixel == colourSamples + static_cast<int>(header->extra_samples.size())) {
        const uint16_t kind = header->extra_samples.front();
        // Kinds 0 to 2 are cast directly, so the Alpha enumerators must keep those values. The
        // first extra sample alone decides.
        const auto alpha = kind > 2 ? RstCompositeExtraSamples::Alpha::Unspecified
                                    : static_cast<RstCompositeExtraSamples::Alpha>(kind);
        // WhiteIsZero grey comes out black-is-zero, reversed before it is laid over white.
        const auto colour = header->photometric_interpretation == 0
                                ? RstCompositeExtraSamples::Colour::WhiteIsZeroGrey
                                : RstCompositeExtraSamples::Colour::AsShown;
        if (!held.advance(static_cast<RstRead*>(
                RstCompositeExtraSamples::create(held.get_as<RstRead>(), colourSamples, alpha, colour))))
            return nullptr;
    }
    // lab_table holds 256 entries for each of three channels, which fits 8-bit pages of 3 samples.
    if (header->photometric_interpretation == PHOTOMETRIC_CIELAB && h.samples_per_pixel == 3 &&
        h.bits_per_sample == 8 &&
        !held.advance(static_cast<RstRead*>(
            RstTransformColorLUT::create(held.get_as<RstRead>(), lab_table(), nullptr))))
        return nullptr;
    return static_cast<RstRead*>(held.hand_over());
}

RstRead* RstReadTIFF::create_one_ifd(InputStorage* storage, RstTIFFFXHeader* header) {
    if (header == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadTIFF::create()");
        return nullptr;
    }
    RstRead* node = RstReadTIFFOneIFD::create(storage, header);
    if (node == nullptr)
        return nullptr;
    RstRootPtr held(node);
    const RstHeader h(node);
    if (h.coding == RstHeader::CODING_RLE_BILEVEL &&
        !held.advance(static_cast<RstRead*>(RstDecodeRLE::create(held.get_as<RstRead>()))))
        return nullptr;
    return static_cast<RstRead*>(held.hand_over());
}
