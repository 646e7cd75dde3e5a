#include "scandesk/Image/InverseMap.h"

// Fill of the inverse colour map over every cell and entry. It gives the same map as the
// incremental-distance method of S. W. Thomas (Graphics Gems II, "Efficient inverse color map
// computation"), which visits the entries in order and lets a cell change hands only on a
// strictly smaller distance.

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Common/StComMemBlock.h"
#include "scandesk/Image/Palette.h"

uint8_t* InverseMap_Build(const PaletteRecord* palette, int32_t maxEntries) {
    StComMemBlock distances(kInverseMapCells * sizeof(uint32_t), 1);
    auto* best = static_cast<uint32_t*>(distances.Get());
    auto* map = static_cast<uint8_t*>(ComMem_Alloc(kInverseMapCells, 1));
    if (map == nullptr)
        ComThrow(kComErrOutOfMemory);
    for (uint32_t cell = 0; cell < kInverseMapCells; ++cell)
        best[cell] = UINT32_MAX;
    int32_t count = Palette_Count(palette);
    if (count > maxEntries)
        count = maxEntries;
    if (count > 256)
        count = 256;
    for (int32_t entry = 0; entry < count; ++entry) {
        const uint8_t* rgb = Palette_Entry(palette, entry);
        for (uint32_t cell = 0; cell < kInverseMapCells; ++cell) {
            const int32_t dr = static_cast<int32_t>(((cell >> 8) << 4) + 8) - rgb[0];
            const int32_t dg = static_cast<int32_t>((((cell >> 4) & 15) << 4) + 8) - rgb[1];
            const int32_t db = static_cast<int32_t>(((cell & 15) << 4) + 8) - rgb[2];
            const auto distance = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
            if (distance < best[cell]) {
                best[cell] = distance;
                map[cell] = static_cast<uint8_t>(entry);
            }
        }
    }
    return map;
}
