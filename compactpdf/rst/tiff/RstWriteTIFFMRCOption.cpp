/*
 * Prepares the TIFF options for an MRC page's primary directory and for its layer images. The base
 * class takes resolution, strip height and coding; the page option then adds the layer settings
 * and marks itself as an MRC page through make_mrc_page. Both kinds of option need an ImageLayer
 * of exactly two values, so they share one helper for it.
 */
#include "compactpdf/rst/tiff/RstWriteTIFFMRCOption.h"
#include "compactpdf/rst/tiff/TiffReport_internal.h"

#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {

using rst_tiff_internal::report;

bool valid_divisor(uint32_t d) {
    return d == 1 || d == 2 || d == 4 || d == 8;
}

// An absent option passes, so a layer may go without a coding of its own.
bool valid_layer_option(const RstCodingOption* o) {
    return o == nullptr || o->kind() == 4 || o->kind() == 0;
}

// The handle gets a clone, so the page option does not hold on to the caller's object; null gives
// an empty handle.
RstCountedHandle<RstCodingOption> clone_of(const RstCodingOption* o) {
    return RstCountedHandle<RstCodingOption>(o != nullptr ? o->clone() : nullptr);
}

/// ImageLayer made exactly two values long; false when it cannot be.
bool two_layer_values(std::vector<uint32_t>& layer) {
    try {
        layer.resize(2, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

RstWriteTIFFMRCOption::RstWriteTIFFMRCOption() : RstWriteTIFFOption() {
    make_mrc_page("RstWriteTIFFMRCOption::RstWriteTIFFMRCOption()");
}

RstWriteTIFFMRCOption::RstWriteTIFFMRCOption(int32_t layerMode, double xDpi, double yDpi,
                                             uint32_t rowsPerStrip, const RstCodingOption* maskOption,
                                             const RstCodingOption* backgroundOption,
                                             const RstCodingOption* foregroundOption,
                                             uint32_t backgroundDivisor, uint32_t foregroundDivisor)
    : RstWriteTIFFOption(xDpi, yDpi, maskOption != nullptr ? maskOption->kind() : 0, rowsPerStrip,
                         maskOption),
      background_divisor(backgroundDivisor), foreground_divisor(foregroundDivisor), layer_mode(layerMode),
      foreground_option(clone_of(foregroundOption)), background_option(clone_of(backgroundOption)) {
    // The members are already initialised when this check runs. With a divisor of 3, for example,
    // the object still carries 3 and the cloned layer options, and only the marking as an MRC page
    // is left out.
    constexpr const char* kText = "RstWriteTIFFMRCOption::RstWriteTIFFMRCOption()";
    if (!valid_layer_option(backgroundOption) || !valid_layer_option(foregroundOption) ||
        !valid_divisor(backgroundDivisor) || !valid_divisor(foregroundDivisor)) {
        report(INVALID_PARAM, kText);
        return;
    }
    make_mrc_page(kText);
}

// The cast selects the base constructor that takes only the header part, which leaves the other
// option's coding behind. make_mrc_page is not run here.
RstWriteTIFFMRCOption::RstWriteTIFFMRCOption(const RstWriteTIFFOption& other)
    : RstWriteTIFFOption(static_cast<const RstTIFFFXHeader&>(other)) {}

void RstWriteTIFFMRCOption::make_mrc_page(const char* text) {
    new_subfile_type = 18; // a page of a multipage file (bit 1), MRC (bit 4)
    if (!two_layer_values(image_layer)) {
        report(NOT_ENOUGH_MEMORY, text);
        return;
    }
    // RFC 3949 (ImageLayer): the layer, then the image's place in that layer's imaging order. The mask is
    // the one image of its layer.
    image_layer[0] = 2;
    image_layer[1] = 1;
}

RstWriteTIFFMRCChildOption::RstWriteTIFFMRCChildOption(double xDpi, double yDpi,
                                                       const RstCodingOption* codingOption)
    : RstWriteTIFFOption(xDpi, yDpi, codingOption != nullptr ? codingOption->kind() : 0, 0, codingOption) {
    // Only the MRC bit (bit 4, value 16) is set, without the multipage bit that makes the primary
    // directory 18.
    new_subfile_type = 16;
    if (!two_layer_values(image_layer))
        report(NOT_ENOUGH_MEMORY, "RstWriteTIFFMRCChildOption::RstWriteTIFFMRCChildOption()");
}
