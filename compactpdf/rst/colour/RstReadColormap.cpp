/*
 * Presents a header's palette as ordinary pixels by describing its table as a raw raster one line
 * high, so a map of 256 entries with 3 channels reads as 256 x 1 pixels of 3 samples.
 */
#include "compactpdf/rst/colour/RstReadColormap.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstReadRawFromByteArray.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstRoot* RstReadColormap::create(const RstHeader& header) {
    if (!header.colormap) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadColormap::create()");
        return nullptr;
    }
    const RstColormap& map = *header.colormap;
    RstHeader line;
    line.width = map.entries();
    line.height = 1;
    line.bits_per_sample = map.bits();
    line.samples_per_pixel = map.channels();
    // The entries are colours in the header's own colour type, so the line takes it over.
    line.color_type = header.color_type;
    const auto bytes = static_cast<uint32_t>(map.table_bytes());
    return RstReadRawFromByteArray::create(map.table(), line, bytes, false, false);
}
