/*
 * Builds the chain of reader nodes that turns a bare bitmap into grey, indexed or RGB lines.
 * create() takes the caller's header or probes for one, picks a run-length or raw source by the
 * compression, then appends the conversion that the bit depth needs. accept() turns a probe's
 * status into a report and a kept or released header, and private_header() ends in it.
 */
#include "compactpdf/rst/formats/RstReadDIB.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstConvertBits4To8NoRangeConversion.h"
#include "compactpdf/rst/colour/RstReverseChannel.h"
#include "compactpdf/rst/formats/FormatChain_internal.h"
#include "compactpdf/rst/formats/RstDecodeWinRLE.h"
#include "compactpdf/rst/formats/RstReadDIBRLE.h"
#include "compactpdf/rst/formats/RstReadDIBRaw.h"
#include "compactpdf/rst/formats/RstUnpackPixel16To24.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstReinterpret.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"

#include <memory>
#include <new>

namespace {

using rst_formats_internal::report;

// Entries are three bytes each, so index 1 starts at byte 3 of the table. The map must hold the
// index asked for; one_bit() looks at entries 0 and 1.
bool entry_is(const RstColormap& map, int index, uint8_t value) {
    const uint8_t* e = map.table() + 3 * index;
    return e[0] == value && e[1] == value && e[2] == value;
}

// 1-bit rows: grey without a map when the table is exactly black and white (either order), otherwise
// 8-bit indices 0 and 1 that keep the map.
RstRead* one_bit(RstRead* node, const RstBMPHeader& bmp) {
    const RstColormap* map = bmp.colormap().get();
    const RstColorType* grey = nullptr;
    // The table (0,0,0), (255,255,255) selects gray and the swapped one gray_reverse. One
    // differing byte, such as 254 for 255, leaves grey null and sends the rows down the indexed
    // path.
    if (map != nullptr && entry_is(*map, 0, 0) && entry_is(*map, 1, 255))
        grey = RstColorType::gray();
    else if (map != nullptr && entry_is(*map, 0, 255) && entry_is(*map, 1, 0))
        grey = RstColorType::gray_reverse();
    if (grey != nullptr) {
        // The map is dropped from a local copy, so the bitmap header keeps its own.
        RstHeader h = bmp.header();
        h.colormap.reset();
        h.color_type = grey;
        return formatchain::then(
            node, [&](RstRoot* n) { return RstReinterpret::create(static_cast<RstRead*>(n), h); });
    }
    return formatchain::then(node, [](RstRoot* n) { return RstConvertBits1To8::create(n, 0, 1); });
}

} // namespace

// The header must not be null, since its status is read at once. Status 1 passes silently, another
// positive status is reported but still accepted, an unknown format gives null silently, and other
// failures give null after a report.
RstReadDIBHeader* RstReadDIB::accept(RstReadDIBHeader* header, const char* text) {
    RstPrivateHeaderPtr<RstReadDIBHeader> owned(header);
    const int32_t status = owned->status();
    if (status == RST_TRUE)
        return owned.hand_over();
    if (status != UNKNOWN_FORMAT)
        report(status, text);
    return status > 0 ? owned.hand_over() : nullptr;
}

RstReadDIBHeader* RstReadDIB::private_header(InputStorage* storage) {
    const char* const text = "RstReadDIB::private_header()";
    if (storage == nullptr || storage->bad()) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    auto* header = new (std::nothrow) RstReadDIBHeader(storage);
    if (header == nullptr) {
        report(NOT_ENOUGH_MEMORY, text);
        return nullptr;
    }
    return accept(header, text);
}

RstRead* RstReadDIB::create(InputStorage* storage, const RstBMPHeader* header, bool bottomUp) {
    const char* const text = "RstReadDIB::create()";
    if (storage == nullptr || storage->bad()) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    // Declared outside the branch because header may point into it until the chain is built; it
    // releases the probed header on return.
    RstPrivateHeaderPtr<RstReadDIBHeader> probed;
    if (header == nullptr) {
        probed.reset(private_header(storage));
        if (!probed) {
            report(UNKNOWN_FORMAT, text);
            return nullptr;
        }
        header = probed.get();
    }
    // A positive stored height marks a bottom-up image: with bottomUp set, 100 gives true and -100
    // gives false, so a top-down image is not flipped.
    const bool mirrored = bottomUp && header->stored_height() > 0;
    // Run-length pages come top line first from the decoder itself, which keeps the code rather than
    // the decoded page.
    const auto order = mirrored ? RstDecodeWinRLE::LineOrder::TopFirst : RstDecodeWinRLE::LineOrder::Stored;
    switch (header->compression()) {
    case RstBMPHeader::BI_RLE8:
        return formatchain::then(RstReadDIBRLE::create(storage, header), [&](RstRoot* n) {
            return RstDecodeWinRLE8::create(static_cast<RstRead*>(n), order);
        });
    case RstBMPHeader::BI_RLE4:
        // The inner step expands the runs to 4-bit indices, the outer one widens them to 8 bits
        // without scaling, so index 15 stays 15 and still fits the map.
        return formatchain::then(
            formatchain::then(
                RstReadDIBRLE::create(storage, header),
                [&](RstRoot* n) { return RstDecodeWinRLE4::create(static_cast<RstRead*>(n), order); }),
            [](RstRoot* n) { return RstConvertBits4To8NoRangeConversion::create(n); });
    default:
        break;
    }
    RstRead* node = RstReadDIBRaw::create(storage, header, mirrored);
    switch (header->bit_count()) {
    case 1:
        return one_bit(node, *header);
    case 4:
        return formatchain::then(node,
                                 [](RstRoot* n) { return RstConvertBits4To8NoRangeConversion::create(n); });
    case 16:
        return formatchain::then(node, [&](RstRoot* n) {
            return RstUnpackPixel16To24::create(n, header->mask(0), header->mask(1), header->mask(2));
        });
    // Bitmaps store 24-bit pixels as blue, green, red, so the channels are reversed to give RGB.
    case 24:
        return formatchain::then(node, [](RstRoot* n) { return RstReverseChannel::create(n, nullptr); });
    case 32:
        return formatchain::then(node, [&](RstRoot* n) {
            return RstUnpackPixel16To24::create32(n, header->mask(0), header->mask(1), header->mask(2));
        });
    default:
        return node;
    }
}
