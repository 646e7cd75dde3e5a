/*
 * Holds process-wide values in static storage; PixelTypeTable_Entry does the range check for
 * PixelTypeTable_Set too, and its pointer stays writable for the life of the program.
 */
#include "scandesk/Image/ImageSettings.h"

namespace {
int32_t* Table() {
    static int32_t table[9] = {};
    return table;
}
int32_t g_setting = 0;
} // namespace

int32_t* PixelTypeTable_Entry(int32_t type) {
    if (type < 1 || type > 9)
        return nullptr;
    return &Table()[type - 1];
}

void PixelTypeTable_Set(int32_t type, int32_t value) {
    if (int32_t* entry = PixelTypeTable_Entry(type))
        *entry = value;
}

void ImageSetting_Set(int32_t value) {
    g_setting = value;
}

int32_t ImageSetting_Get() {
    return g_setting;
}
