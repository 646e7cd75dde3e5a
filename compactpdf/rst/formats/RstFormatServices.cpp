#include "compactpdf/rst/formats/RstFormatServices.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/formats/RstByteDecode.h"
#include "compactpdf/rst/formats/RstReadLZW23.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/mrc/RstComposeMRCCanvas.h"
#include "compactpdf/rst/pdf/RstLinearPageRewrite.h"
#include "compactpdf/rst/tiff/RstReadExif.h"
#include "compactpdf/rst/tiff/RstUnPackBits.h"

#include <mutex>

void RstFormatServices::install() {
    // Every probe and reader factory calls this: the services are handed down once, and the tables they
    // go into are only read afterwards, so probes running at once on several threads never write them.
    static std::once_flag once;
    std::call_once(once, [] {
        RstColorType::install_in_stage_adapters();
        RstReadExifJPEG::install_in_jpeg_probe();
        RstReadLZW23::install_in_tiff_reader();
        RstComposeMRCCanvas::set_decoder(RstHeader::CODING_SUN_RLE, [](RstRead* coded) -> RstRead* {
            return RstByteDecode::create(coded);
        });
        RstComposeMRCCanvas::set_decoder(RstHeader::CODING_PACKBITS, [](RstRead* coded) -> RstRead* {
            return RstUnPackBits::create(coded);
        });
        RstLinearPageRewrite::install();
    });
}
