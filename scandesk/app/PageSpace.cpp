/*
 * Works in two steps: the format and its options first decide whether the page is coded, then that
 * answer and the PDF encoding pick the bound.
 */
#include "scandesk/app/PageSpace.h"

uint64_t LeastBytesOfPage(SaveFileType fileType, const SaveOptionWord& options, int colourKind,
                          uint64_t rowBytes, uint64_t rows) {
    const uint64_t raw = rowBytes * rows;
    bool coded = false;
    switch (fileType) {
    case SaveFileType::Tiff:
    case SaveFileType::MultipageTiff:
        coded = options.tiffCompression != 0;
        break;
    case SaveFileType::Jpeg:
        coded = true;
        break;
    case SaveFileType::Pdf:
        // Bilevel pages follow the G3/G4 option, grey and RGB pages the JPEG quality.
        coded = colourKind == 1 ? options.bilevelCompression != 0 : options.jpegQuality != 0;
        break;
    case SaveFileType::CompactPdf: // the high-compression save's TIFF is never compressed
    case SaveFileType::None:
        break;
    }
    if (coded)
        return raw > 0 ? 1 : 0;
    // Reached only by uncoded pages; the division rounds up, so 10 raw bytes give (10 + 3) / 4 =
    // 3.
    if (fileType == SaveFileType::Pdf && options.ascii85 != 0)
        return (raw + 3) / 4;
    return raw;
}
