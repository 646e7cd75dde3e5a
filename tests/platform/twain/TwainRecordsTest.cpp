// Layout of the TWAIN records: applications and sources built elsewhere exchange them as bytes.

#include "platform/twain/twain.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

struct Field {
    const char* name;
    size_t actual;
    size_t expected;
};

TEST(TwainRecordsTest, FieldsLieWhereTheStandardPutsThem) {
    const Field fields[] = {
        {"TW_IDENTITY size", sizeof(TW_IDENTITY), 156},
        {"TW_IDENTITY.Version", offsetof(TW_IDENTITY, Version), 4},
        {"TW_IDENTITY.Version.Info", offsetof(TW_IDENTITY, Version) + offsetof(TW_VERSION, Info), 12},
        {"TW_IDENTITY.ProtocolMajor", offsetof(TW_IDENTITY, ProtocolMajor), 46},
        {"TW_IDENTITY.SupportedGroups (unaligned at 2-byte packing)", offsetof(TW_IDENTITY, SupportedGroups),
         50},
        {"TW_IDENTITY.Manufacturer", offsetof(TW_IDENTITY, Manufacturer), 54},
        {"TW_IDENTITY.ProductFamily", offsetof(TW_IDENTITY, ProductFamily), 88},
        {"TW_IDENTITY.ProductName", offsetof(TW_IDENTITY, ProductName), 122},
        {"TW_ONEVALUE.Item right after the 2-byte type", offsetof(TW_ONEVALUE, Item), 2},
        {"TW_ENUMERATION.DefaultIndex", offsetof(TW_ENUMERATION, DefaultIndex), 10},
        {"TW_ENUMERATION items: item size x count + 14 bytes", offsetof(TW_ENUMERATION, ItemList), 14},
        {"TW_ARRAY items: item size x count + 6 bytes", offsetof(TW_ARRAY, ItemList), 6},
        {"TW_RANGE.CurrentValue", offsetof(TW_RANGE, CurrentValue), 18},
        {"TW_CAPABILITY.hContainer", offsetof(TW_CAPABILITY, hContainer), 4},
        {"TW_EVENT.TWMessage after the pointer", offsetof(TW_EVENT, TWMessage), sizeof(void*)},
        {"TW_USERINTERFACE.hParent", offsetof(TW_USERINTERFACE, hParent), 4},
        {"TW_PENDINGXFERS.EOJ", offsetof(TW_PENDINGXFERS, EOJ), 2},
        {"TW_SETUPFILEXFER.Format after the 256-byte name", offsetof(TW_SETUPFILEXFER, Format), 256},
        {"TW_IMAGEINFO.BitsPerSample", offsetof(TW_IMAGEINFO, BitsPerSample), 18},
        {"TW_IMAGEINFO.BitsPerPixel", offsetof(TW_IMAGEINFO, BitsPerPixel), 34},
        {"TW_IMAGEINFO.PixelType", offsetof(TW_IMAGEINFO, PixelType), 38},
        {"TW_IMAGEINFO size", sizeof(TW_IMAGEINFO), 42},
        {"TW_IMAGELAYOUT.DocumentNumber after the frame", offsetof(TW_IMAGELAYOUT, DocumentNumber), 16},
        {"TW_IMAGEMEMXFER.BytesPerRow (unaligned)", offsetof(TW_IMAGEMEMXFER, BytesPerRow), 2},
        {"TW_IMAGEMEMXFER.BytesWritten", offsetof(TW_IMAGEMEMXFER, BytesWritten), 22},
        {"TW_IMAGEMEMXFER.Memory.TheMem", offsetof(TW_IMAGEMEMXFER, Memory) + offsetof(TW_MEMORY, TheMem),
         34},
        {"TW_STATUS size", sizeof(TW_STATUS), 4},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.actual, f.expected);
    }
}

TEST(TwainRecordsTest, Fix32HoldsWholeAndFractionInThatOrder) {
    // 1.5 is Whole 1, Frac 0x8000; as bytes (little-endian) 01 00 00 80.
    TW_FIX32 value{1, 0x8000};
    unsigned char bytes[4];
    std::memcpy(bytes, &value, 4);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x80);
}

} // namespace
