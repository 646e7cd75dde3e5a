/*
 * Scales red, green and blue by separate gains through a 768-byte lookup table, so that no pixel
 * needs floating-point work. SetFilter builds the table and stores the area, and Convert reads
 * both for each band, so SetFilter comes first. The two free functions stand apart from the class:
 * one hands out raw gains, the other applies a table of the same layout to a palette.
 */
#include "scandesk/imgproc/CPixelFilterConv.h"

#include <algorithm>
#include <cstring>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/Palette.h"

namespace {

// Gains for red, green and blue of the three tables, step 0 (unchanged) to 16.
constexpr double kGainTables[3][17][3] = {{// table 1
                                           {1.0, 1.0, 1.0},
                                           {1.0002093, 0.995088, 0.98488},
                                           {1.0004186, 0.990176, 0.96976},
                                           {1.0006279, 0.985263, 0.954639},
                                           {1.0008372, 0.980351, 0.939519},
                                           {1.0019883, 0.973182, 0.933026},
                                           {1.0031394, 0.966012, 0.926533},
                                           {1.0042905, 0.958842, 0.920039},
                                           {1.0054416, 0.951672, 0.913546},
                                           {1.0023022, 0.945321, 0.909715},
                                           {0.9991628, 0.93897, 0.905883},
                                           {0.9960234, 0.932619, 0.902051},
                                           {0.9928841, 0.926268, 0.89822},
                                           {0.9905295, 0.917287, 0.890877},
                                           {0.988175, 0.908306, 0.883535},
                                           {0.9858204, 0.899325, 0.876193},
                                           {0.9834659, 0.890344, 0.868851}},
                                          {// table 2
                                           {1.0, 1.0, 1.0},
                                           {1.00478825, 1.020174, 1.016901},
                                           {1.00957651, 1.040348, 1.033802},
                                           {1.01596084, 1.054614, 1.042622},
                                           {1.02234518, 1.068881, 1.051442},
                                           {1.02000426, 1.084987, 1.066389},
                                           {1.01766333, 1.101092, 1.081335},
                                           {1.01723771, 1.112127, 1.11614},
                                           {1.01681209, 1.123161, 1.150945},
                                           {1.01781209, 1.130859, 1.160345},
                                           {1.01881209, 1.138557, 1.169745},
                                           {1.01981209, 1.146255, 1.179145},
                                           {1.02081209, 1.153953, 1.188545},
                                           {1.02181209, 1.161651, 1.197945},
                                           {1.02281209, 1.169349, 1.207345},
                                           {1.02381209, 1.177047, 1.216745},
                                           {1.02521813, 1.184741, 1.226418}},
                                          {// table 3
                                           {1.0, 1.0, 1.0},
                                           {0.99266, 0.99421, 1.013281},
                                           {0.98532, 0.98842, 1.026562},
                                           {0.97798, 0.98263, 1.039843},
                                           {0.97064, 0.97684, 1.053124},
                                           {0.9633, 0.97105, 1.066405},
                                           {0.95596, 0.96526, 1.079686},
                                           {0.94862, 0.95947, 1.092967},
                                           {0.94128, 0.95368, 1.106248},
                                           {0.9339844, 0.947899, 1.119532},
                                           {0.9266444, 0.942109, 1.132813},
                                           {0.9193044, 0.936319, 1.146094},
                                           {0.9119644, 0.930529, 1.159375},
                                           {0.9046244, 0.924739, 1.172656},
                                           {0.8972844, 0.918949, 1.185937},
                                           {0.8899444, 0.913159, 1.199218},
                                           {0.8826044, 0.907369, 1.212499}}};
} // namespace

// A refused type does not answer 0, since only type 3 would give that and it is valid: type 0
// answers -3 and type 4 answers 1. The buffer needs room for 51 doubles, stored step by step.
int GetGainTable(int type, double* buffer) {
    if (type < 1 || type > 3)
        return type - 3;
    std::memcpy(buffer, kGainTables[type - 1], sizeof(kGainTables[0]));
    return 0;
}

void MapPaletteColors(PaletteRecord* palette, const uint8_t* table) {
    if (palette == nullptr || table == nullptr)
        return;
    // The table interleaves the channels, so an entry {10, 20, 30} reads positions 30, 61 and 92.
    // The highest position is 3 * 255 + 2 = 767, so the table must hold 768 bytes.
    for (int32_t i = 0; i < Palette_Count(palette); ++i) {
        uint8_t* e = Palette_Entry(palette, i);
        e[0] = table[3 * e[0]];
        e[1] = table[3 * e[1] + 1];
        e[2] = table[3 * e[2] + 2];
    }
}

// The converter owns the table, so a pointer from GetTable lasts only until the next successful
// SetFilter or the converter's end.
CPixelFilterConv::~CPixelFilterConv() {
    ComMem_Free(m_table);
}

void CPixelFilterConv::SetFilter(int type, int step, const IntRect* area) {
    // The table types and steps that exist; anything else is refused instead of read out of range.
    if (type < 1 || type > 3 || step < 0 || step > 16)
        ComThrow(ComError_Code(-1));
    if (area != nullptr) {
        m_area = *area;
    } else {
        // Without an area the attached source's bounds are used, so the source has to be attached
        // by now; the constructor does that.
        ImageRect bounds;
        m_source->GetBounds(&bounds);
        m_area = bounds;
    }
    // Types count from 1 but steps from 0, so only the type is shifted.
    const double* gains = kGainTables[type - 1][step];
    m_table = static_cast<uint8_t*>(ComMem_Free(m_table));
    // The old table is released before this request, so when memory runs out the converter is left
    // without one.
    m_table = static_cast<uint8_t*>(ComMem_Alloc(768, 0));
    if (m_table == nullptr)
        ComThrow(kComErrOutOfMemory);
    // Each product is cut to a whole number and capped before it is narrowed to a byte. Type 1,
    // step 16 turns blue 200 into 173 (200 * 0.868851 = 173.77), stored at position 602. Type 2,
    // step 16 takes blue 210 to 257, which would wrap to 1 without the cap and becomes 255. Step 0
    // has gains of 1.0 and maps each value to itself.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            m_table[3 * i + c] = static_cast<uint8_t>(std::min(255, static_cast<int>(i * gains[c])));
}

void CPixelFilterConv::Convert(CComImage* source, CComImage*) {
    ImageRect s;
    source->GetBounds(&s);
    // The operation below holds this array by reference, which works because RunBandLoop has
    // finished with it before Convert returns.
    const int32_t area[4] = {m_area.left, m_area.top, m_area.right, m_area.bottom};
    RunBandLoop(
        s.bottom - s.top, false, true,
        [&](CImageData* block, int32_t top, int32_t rows) { ReadSourceRows(block, top, rows); },
        [&](CImageData* block, int32_t, int32_t) {
            // ReadSourceRows gave the block the source's own coordinates, so the area has to be in
            // those coordinates too. The mapping happens after the conversion to the result's
            // format.
            block->MapColors(area, m_table);
            return block;
        });
}
