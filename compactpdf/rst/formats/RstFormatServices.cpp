#include "compactpdf/rst/formats/RstFormatServices.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/formats/RstReadLZW23.h"
#include "compactpdf/rst/tiff/RstReadExif.h"

void RstFormatServices::install() {
    RstColorType::install_in_stage_adapters();
    RstReadExifJPEG::install_in_jpeg_probe();
    RstReadLZW23::install_in_tiff_reader();
}
