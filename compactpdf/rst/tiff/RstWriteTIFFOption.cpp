/*
 * Turns resolution, compression and coding option into the directory model a TIFF writer works
 * from, and checks that model before use. A constructor fills the inherited header fields, and
 * set_coding_option() then adds a clone of the coding option and adjusts the chroma subsampling to
 * it. rst_write_tiff_valid_option() runs later on the finished option and hands its verdict back
 * as a status and text instead of reporting it. coder_dpi() turns a stored resolution into a whole
 * dpi number.
 */
#include "compactpdf/rst/tiff/RstWriteTIFFOption.h"
#include "compactpdf/rst/tiff/TiffReport_internal.h"

#include "compactpdf/rst/framework/RstDefaultResolution.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"

#include <cstdint>

namespace {

using rst_tiff_internal::report;

RstRational dpi_rational(double dpi) {
    return RstRational::from_double(dpi);
}

} // namespace

int32_t RstWriteTIFFOption::coder_dpi(const RstRational& resolution) const {
    if (resolution.denominator == 0 || (resolution_unit != 2 && resolution_unit != 3))
        return kRstDefaultDpi;
    // A centimetre value is scaled to inches, then half is added so that the cast rounds to
    // nearest: 118.11 per centimetre gives 299.9994, then 300.4994, and so 300.
    double v = resolution.value();
    if (resolution_unit == 3)
        v *= 2.54;
    v += 0.5;
    // The range is tested while the value is still a double, because casting one beyond int32_t is
    // undefined behaviour.
    return v < double(INT32_MAX) + 1.0 ? static_cast<int32_t>(v) : kRstDefaultDpi;
}

RstWriteTIFFOption::RstWriteTIFFOption() {
    x_resolution = RstRational{static_cast<uint32_t>(kRstDefaultDpi), 1};
    y_resolution = RstRational{static_cast<uint32_t>(kRstDefaultDpi), 1};
}

RstWriteTIFFOption::RstWriteTIFFOption(double xDpi, double yDpi, int32_t encodeType, uint32_t rowsPerStrip,
                                       const RstCodingOption* codingOption) {
    const bool knownType = encodeType == 0 || encodeType == 1 || encodeType == 2 || encodeType == 3 ||
                           encodeType == 4 || encodeType == 6 || encodeType == 7 || encodeType == 10;
    // A null coding option goes with every listed encode type; a given one must be of exactly that
    // kind.
    const bool kindMatches = codingOption == nullptr || codingOption->kind() == encodeType;
    // Tested before any member is assigned, so an observer that returns instead of throwing leaves
    // no half-filled option.
    if (!(xDpi != 0 && yDpi != 0 && kindMatches && knownType)) {
        report(INVALID_PARAM, "RstWriteTIFFOption::RstWriteTIFFOption()");
        return;
    }
    x_resolution = dpi_rational(xDpi);
    y_resolution = dpi_rational(yDpi);
    rows_per_strip = rowsPerStrip;
    // Has to come before set_coding_option(), which reads compression.code() to decide on the
    // subsampling.
    RstWriteRasterOptionTIFF(*this, encodeType);
    set_coding_option(codingOption);
}

RstWriteTIFFOption::RstWriteTIFFOption(const RstTIFFFXHeader& header) : RstWriteTIFFHeader(header) {}

void RstWriteTIFFOption::set_coding_option(const RstCodingOption* option) {
    coding_option_handle = RstCountedHandle<RstCodingOption>(option != nullptr ? option->clone() : nullptr);
    const auto* jpeg = dynamic_cast<const RstEncodeJPEGOption*>(option);
    // The resize keeps values already present, fills missing ones with 1 and drops those past the
    // second. A sampling word not listed below leaves that result as it is.
    if (compression.code() == 6 || jpeg != nullptr)
        ycbcr_subsampling.resize(2, 1);
    if (jpeg != nullptr) {
        switch (static_cast<uint32_t>(jpeg->sampling)) {
        case 0x11101110u:
            ycbcr_subsampling = {1, 1};
            break;
        case 0x12201110u:
            ycbcr_subsampling = {2, 1};
            break;
        case 0x12201220u:
            ycbcr_subsampling = {2, 2};
            break;
        case 0x14401110u:
            ycbcr_subsampling = {4, 1};
            break;
        default:
            break;
        }
    }
}

bool rst_write_tiff_valid_option(RstWriteTIFFOption& option, int32_t& status, std::string& text) {
    const char* reason = nullptr;
    status = 1;
    const uint32_t c = option.compression.code();
    if (!option.validate_attributes()) {
        status = INVALID_PARAM;
        reason = "invalid parameters.";
    } else if (option.is_tiled()) {
        status = NOT_IMPLEMENTED;
        reason = "tiling is not supported.";
    } else if ((c == 3 && (option.t4_options & 2u) != 0) || (c == 4 && (option.t6_options & 2u) != 0)) {
        // Bit 1 of each option word counts only under its own compression, so a t6_options bit
        // left set does not matter when the code is 3.
        status = NOT_IMPLEMENTED;
        reason = "not supported UncompressedMode in G3 or G4 compression.";
    } else if (c == 6 && option.strips_per_image() > 1) {
        status = NOT_IMPLEMENTED;
        reason = "not supported multiple strips in JPEG compression(Compression=6).";
    } else if (option.ycbcr_subsampling.size() == 1 || option.ycbcr_subsampling.size() > 2) {
        // An empty list passes, as do two values; one value or more than two is refused.
        status = INVALID_PARAM;
        reason = "sub-sampling's size is illegal.";
    } else if (option.ycbcr_subsampling.size() == 2 &&
               !(option.ycbcr_subsampling[0] == 1 && option.ycbcr_subsampling[1] == 1) && c != 6 && c != 7) {
        // The pair (1, 1) passes under any compression, while (2, 1), for example, needs 6 or 7.
        status = NOT_IMPLEMENTED;
        reason = "not supported sub-sampling for non-jpeg.";
    }
    if (reason == nullptr)
        return true;
    text = std::string("RstWriteTIFF::valid_option() - ") + reason;
    return false;
}
