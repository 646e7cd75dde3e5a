/*
 * Answers size and colour questions about pixel type numbers, with no state. Three functions throw
 * on a type they don't know, while PixelType_ColorClass and PixelType_SampleCount answer -1 and 0
 * instead.
 */
#include "scandesk/Image/PixelType.h"

#include "scandesk/Common/ComErrors.h"

int32_t PixelType_BytesPerRow(int32_t width, int32_t type) {
    switch (type) {
    case 1:
        // Rounds up to whole bytes: 10 pixels take 17 / 8 = 2 bytes.
        return (width + 7) / 8;
    case 2:
    case 4:
        return (width + 1) / 2;
    case 3:
    case 5:
        return width;
    case 6:
        return 2 * width;
    case 7:
        return 3 * width;
    case 8:
        return 4 * width;
    default:
        ComThrow(kComErrPixelType);
    }
}

int32_t PixelType_Samples(int32_t type) {
    if (type >= 1 && type <= 5)
        return 1;
    if (type == 6 || type == 7)
        return 3;
    if (type == 8)
        return 4;
    ComThrow(kComErrPixelType);
}

int32_t PixelType_BitsPerSample(int32_t type) {
    switch (type) {
    case 1:
        return 1;
    case 2:
    case 4:
        return 4;
    case 6:
        // Three samples of 5 bits use 15 of the pixel's 16 bits.
        return 5;
    case 3:
    case 5:
    case 7:
    case 8:
        return 8;
    default:
        ComThrow(kComErrPixelType);
    }
}

int32_t PixelType_ColorClass(int32_t type) {
    if (type == 1)
        return 1;
    if (type == 2 || type == 3)
        return 2;
    if (type >= 4 && type <= 8)
        return 3;
    return -1;
}

// Unlike PixelType_Samples this accepts type 9, which RowExtent needs for its types 7 to 9.
int32_t PixelType_SampleCount(int32_t type) {
    if (type >= 1 && type <= 5)
        return 1;
    if (type == 6 || type == 7)
        return 3;
    if (type == 8 || type == 9)
        return 4;
    return 0;
}
