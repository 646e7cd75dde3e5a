#include "scandesk/app/PageSpace.h"

uint64_t LeastBytesOfPage(int fileType, const SaveOptionWord& options, int colourKind, uint64_t rowBytes,
                          uint64_t rows) {
    const uint64_t raw = rowBytes * rows;
    bool coded = false;
    switch (fileType) {
    case 1:
    case 3:
        coded = options.tiffCompression != 0;
        break;
    case 2:
        coded = true;
        break;
    case 4:
        coded = colourKind == 1 ? options.bilevelCompression != 0 : options.jpegQuality != 0;
        break;
    default: // the high-compression save's TIFF is never compressed
        break;
    }
    if (coded)
        return raw > 0 ? 1 : 0;
    if (fileType == 4 && options.ascii85 != 0)
        return (raw + 3) / 4;
    return raw;
}
