/*
 * Produces a one-colour bilevel raster in run-length form by chaining two nodes: a raw constant
 * raster makes the lines and RstEncodeRLE encodes them.
 */
#include "compactpdf/rst/ops/RstGenerateConstantColorRasterRLE.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"
#include "compactpdf/rst/ops/RstGenerateConstantColorRasterRaw.h"

RstRoot* RstGenerateConstantColorRasterRLE::create(const RstHeader& header, uint8_t pixel) {
    if (header.sample_format != RstHeader::SAMPLE_UNSIGNED || header.bits_per_sample != 1 ||
        header.samples_per_pixel != 1 || header.coding != RstHeader::CODING_RLE_BILEVEL || header.colormap) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM,
                                           "RstGenerateConstantColorRasterRLE::create()");
        return nullptr;
    }
    // The raw factory refuses every coding but raw, so it gets a changed copy and the caller's
    // header stays as it was.
    RstHeader raw = header;
    raw.coding = RstHeader::CODING_RAW;
    // The raw raster reads the pixel while it is made, so a local byte serves.
    RstRoot* plain = RstGenerateConstantColorRasterRaw::create(raw, &pixel);
    return plain == nullptr ? nullptr : RstEncodeRLE::create(plain);
}
