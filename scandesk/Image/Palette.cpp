/*
 * Creates, reads, compares and converts palettes that live in one raw memory block. PaletteRecord
 * is only an opaque name for that block, so entries are reached through byte addresses from
 * Palette_Entry. That function checks nothing, so its callers must first bound the index by the
 * count. The creating functions return a new block, while Palette_SharedGrayRamp hands the same
 * one to every caller.
 */
#include "scandesk/Image/Palette.h"

#include <cstring>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/DibColorCount.h"
#include "scandesk/Image/StandardColorTables.h"

namespace {

constexpr uint32_t kCountBytes = 2;
constexpr uint32_t kEntryBytes = 3;

uint8_t* Bytes(PaletteRecord* palette) {
    return reinterpret_cast<uint8_t*>(palette);
}
const uint8_t* Bytes(const PaletteRecord* palette) {
    return reinterpret_cast<const uint8_t*>(palette);
}

} // namespace

// A negative count allocates just the two count bytes but is stored as given, so Palette_Count can
// answer less than 0 and loops over the entries must treat that as empty. For 256 entries the
// block is 2 + 3 * 256 = 770 bytes. No entry is written here; that they are black rests on the
// block arriving zeroed.
PaletteRecord* Palette_Create(int16_t count) {
    const int32_t entries = count > 0 ? count : 0;
    void* block = ComMem_Alloc(kCountBytes + kEntryBytes * static_cast<uint32_t>(entries), 1);
    if (block == nullptr)
        ComThrow(kComErrOutOfMemory);
    std::memcpy(block, &count, sizeof count);
    return static_cast<PaletteRecord*>(block);
}

int16_t Palette_Count(const PaletteRecord* palette) {
    if (palette == nullptr)
        return 0;
    int16_t count;
    // Copying the bytes avoids reading the opaque block through a pointer of another type.
    std::memcpy(&count, palette, sizeof count);
    return count;
}

uint8_t* Palette_Entry(PaletteRecord* palette, int32_t index) {
    return Bytes(palette) + kCountBytes + kEntryBytes * static_cast<uint32_t>(index);
}

const uint8_t* Palette_Entry(const PaletteRecord* palette, int32_t index) {
    return Bytes(palette) + kCountBytes + kEntryBytes * static_cast<uint32_t>(index);
}

void Palette_Color(const PaletteRecord* palette, int32_t index, uint8_t rgb[3]) {
    // A null palette counts 0 colours, so every index fails this test and the copy below is not
    // reached.
    if (index < 0 || index >= Palette_Count(palette)) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    std::memcpy(rgb, Palette_Entry(palette, index), kEntryBytes);
}

PaletteRecord* Palette_CreateGrayRamp() {
    // The ramp block has four spare bytes beyond its 770 bytes of contents.
    void* block = ComMem_Alloc(774, 1);
    if (block == nullptr)
        ComThrow(kComErrOutOfMemory);
    auto* palette = static_cast<PaletteRecord*>(block);
    const int16_t count = 256;
    std::memcpy(block, &count, sizeof count);
    for (int32_t i = 0; i < 256; ++i)
        std::memset(Palette_Entry(palette, i), i, kEntryBytes);
    return palette;
}

// The static is initialised once, on the first call; if that throws, the next call tries again.
// Since all callers get the same block, none may free or change it.
PaletteRecord* Palette_SharedGrayRamp() {
    static PaletteRecord* const ramp = Palette_CreateGrayRamp();
    return ramp;
}

PaletteRecord* Palette_CreateDefault() {
    return StandardPaletteRecord(0);
}

int Palette_IsDefault(const PaletteRecord* palette) {
    if (palette == nullptr)
        return 0;
    // A new standard palette is built for each call and must be freed here, after the comparison.
    PaletteRecord* standard = StandardPaletteRecord(0);
    const int equal = Palette_IsEqual(palette, standard);
    ComMem_Free(standard);
    return equal;
}

// Complementing turns v into 255 - v, so 0x30 becomes 0xCF and a second call restores the palette.
// Null or a count below 1 changes nothing.
void Palette_Invert(PaletteRecord* palette) {
    const int32_t count = Palette_Count(palette);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* entry = Palette_Entry(palette, i);
        for (uint32_t s = 0; s < kEntryBytes; ++s)
            entry[s] = static_cast<uint8_t>(~entry[s]);
    }
}

// Two null palettes are not equal, but two with the same count of 0 or less are.
int Palette_IsEqual(const PaletteRecord* first, const PaletteRecord* second) {
    if (first == nullptr || second == nullptr)
        return 0;
    const int16_t count = Palette_Count(first);
    if (count != Palette_Count(second))
        return 0;
    // This must come before the comparison, where a negative count cast to unsigned would become a
    // huge length.
    if (count <= 0)
        return 1;
    return std::memcmp(Palette_Entry(first, 0), Palette_Entry(second, 0),
                       kEntryBytes * static_cast<uint32_t>(count)) == 0
               ? 1
               : 0;
}

int Palette_IsGrayRamp(const PaletteRecord* palette) {
    if (Palette_Count(palette) != 256)
        return 0;
    for (int32_t i = 0; i < 256; ++i) {
        const uint8_t* entry = Palette_Entry(palette, i);
        if (entry[0] != i || entry[1] != i || entry[2] != i)
            return 0;
    }
    return 1;
}

// The caller must provide room for 4 bytes per entry straight after the 40-byte header: 1024 bytes
// for 256 colours. The fields are set by name because an RGBQUAD stores blue first, unlike a
// palette entry.
void Palette_ToRGBQuads(const PaletteRecord* palette, BITMAPINFOHEADER* header) {
    const int32_t count = Palette_Count(palette) > 0 ? Palette_Count(palette) : 0;
    header->biClrUsed = static_cast<DWORD>(count);
    header->biClrImportant = static_cast<DWORD>(count);
    auto* quads = reinterpret_cast<RGBQUAD*>(header + 1);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = Palette_Entry(palette, i);
        quads[i].rgbRed = entry[0];
        quads[i].rgbGreen = entry[1];
        quads[i].rgbBlue = entry[2];
        quads[i].rgbReserved = 0;
    }
}

PaletteRecord* Palette_FromBitmapInfo(const BITMAPINFO* info) {
    const int32_t count = DibColorCount(info != nullptr ? &info->bmiHeader : nullptr);
    // A palette counts its colours in 16 bits; a larger declared table is not a palette.
    if (count <= 0 || count > INT16_MAX)
        return nullptr;
    // The range test above makes this cast exact; 32768 would otherwise turn into -32768.
    PaletteRecord* palette = Palette_Create(static_cast<int16_t>(count));
    // The table is located by the declared header size, so headers longer than BITMAPINFOHEADER
    // are stepped over too.
    const auto* quads =
        reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + info->bmiHeader.biSize);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* entry = Palette_Entry(palette, i);
        entry[0] = quads[i].rgbRed;
        entry[1] = quads[i].rgbGreen;
        entry[2] = quads[i].rgbBlue;
    }
    return palette;
}
