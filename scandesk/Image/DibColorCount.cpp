/*
 * Finds the colour-table length of a bitmap header, telling the two layouts apart by the size
 * field both start with.
 */
#include "scandesk/Image/DibColorCount.h"

namespace {
int32_t CountForBits(uint32_t bits) {
    switch (bits) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}
} // namespace

int32_t DibColorCount(const BITMAPINFOHEADER* header) {
    if (header == nullptr)
        return 0;
    if (header->biSize == sizeof(BITMAPCOREHEADER)) {
        // The core header has its bit count at another offset and no used-colour field.
        return CountForBits(reinterpret_cast<const BITMAPCOREHEADER*>(header)->bcBitCount);
    }
    if (header->biClrUsed != 0)
        return static_cast<int32_t>(header->biClrUsed);
    return CountForBits(header->biBitCount);
}
