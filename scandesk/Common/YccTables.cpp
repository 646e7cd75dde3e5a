/*
 * Converts colour planes and rows through fixed-point lookup tables. Build fills one shared set,
 * which the reference count keeps alive until the last YccTables_Release. Conversions that need it
 * open a TableUse; if no set can be built, they leave the data unchanged. Holding a reference
 * around a run of calls avoids building and freeing the set in each.
 */
#include "scandesk/Common/YccTables.h"

#include <new>

namespace {

YccTableSet* g_tables = nullptr;
int32_t g_references = 0;

void Build(YccTableSet* t) {
    for (int32_t i = 0; i < 256; ++i) {
        // The three weights add up to 65536 and blue alone carries the rounding half, so white
        // gives exactly 255.
        t->redY[i] = 19595 * i;
        t->greenY[i] = 38470 * i;
        t->blueY[i] = 7471 * i + 32768;
        // The red and green weights add up to -32768 and cancel blue's, so equal samples give 128.
        t->redCb[i] = -11059 * i;
        t->greenCb[i] = -21709 * i;
        // 128 << 16 plus just under one half: chrominance rounds to the nearest level and 255
        // stays within a byte.
        t->blueCb[i] = 32768 * i + 8388608 + 32767;
        t->redCr[i] = 32768 * i + 8388608 + 32767;
        t->greenCr[i] = -27439 * i;
        t->blueCr[i] = -5329 * i;
        const int32_t x = i - 128;
        t->crRed[i] = (91882 * x + 32768) >> 16;
        t->cbBlue[i] = (116130 * x + 32768) >> 16;
        // Green adds two terms before a single shift, so both stay unshifted and only cbGreen
        // holds the rounding half.
        t->crGreen[i] = -46802 * x;
        t->cbGreen[i] = -22554 * x + 32768;
    }
}

uint8_t Clamp(int32_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The tables must be held; a caller without a reference gets one for the call.
class TableUse {
public:
    // m_acquired stays false when the set already existed or could not be built, so the destructor
    // gives back only a reference taken here.
    TableUse() : m_acquired(g_tables == nullptr && YccTables_Acquire() == 1) {}
    ~TableUse() {
        if (m_acquired)
            YccTables_Release();
    }
    const YccTableSet* Get() const { return g_tables; }

private:
    bool m_acquired;
};

void ForwardInPlace(const YccTableSet* t, uint8_t* p1, uint8_t* p2, uint8_t* p3, uint32_t count,
                    bool inverted) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t r = inverted ? static_cast<uint8_t>(255 - p1[i]) : p1[i];
        const uint8_t g = inverted ? static_cast<uint8_t>(255 - p2[i]) : p2[i];
        const uint8_t b = inverted ? static_cast<uint8_t>(255 - p3[i]) : p3[i];
        // No Clamp is needed: the lowest Cb sum, for red and green 255 and blue 0, is 65535, which
        // shifts to 0.
        p1[i] = static_cast<uint8_t>((t->redY[r] + t->greenY[g] + t->blueY[b]) >> 16);
        p2[i] = static_cast<uint8_t>((t->redCb[r] + t->greenCb[g] + t->blueCb[b]) >> 16);
        p3[i] = static_cast<uint8_t>((t->redCr[r] + t->greenCr[g] + t->blueCr[b]) >> 16);
    }
}

void ReverseInPlace(const YccTableSet* t, uint8_t* p1, uint8_t* p2, uint8_t* p3, uint32_t count,
                    bool invert) {
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t y = p1[i];
        const uint8_t cb = p2[i];
        const uint8_t cr = p3[i];
        // The sums can leave the byte range: Y 255 with Cr 255 gives 255 + 178, limited to 255.
        uint8_t r = Clamp(y + t->crRed[cr]);
        uint8_t g = Clamp(y + ((t->cbGreen[cb] + t->crGreen[cr]) >> 16));
        uint8_t b = Clamp(y + t->cbBlue[cb]);
        if (invert) {
            r = static_cast<uint8_t>(255 - r);
            g = static_cast<uint8_t>(255 - g);
            b = static_cast<uint8_t>(255 - b);
        }
        p1[i] = r;
        p2[i] = g;
        p3[i] = b;
    }
}

} // namespace

int YccTables_Acquire() {
    if (g_tables == nullptr) {
        auto* tables = new (std::nothrow) YccTableSet;
        if (tables == nullptr)
            return 0;
        Build(tables);
        // Published only once filled; a failed allocation returns earlier without counting, so it
        // needs no Release.
        g_tables = tables;
    }
    ++g_references;
    return 1;
}

void YccTables_Release() {
    // A surplus call must not drive the count negative, or it would no longer match the holders of
    // a later set.
    if (g_references <= 0)
        return;
    if (--g_references == 0) {
        delete g_tables;
        g_tables = nullptr;
    }
}

const YccTableSet* YccTables_Get() {
    return g_tables;
}

void YccTables_RgbToYcc(uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint32_t count) {
    TableUse use;
    if (use.Get() != nullptr)
        ForwardInPlace(use.Get(), plane1, plane2, plane3, count, false);
}

void YccTables_CmykToYcck(uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint32_t count) {
    TableUse use;
    if (use.Get() != nullptr)
        ForwardInPlace(use.Get(), plane1, plane2, plane3, count, true);
}

void YccTables_YccToRgb(uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint32_t count) {
    TableUse use;
    if (use.Get() != nullptr)
        ReverseInPlace(use.Get(), plane1, plane2, plane3, count, false);
}

void YccTables_YcckToCmyk(uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint32_t count) {
    TableUse use;
    if (use.Get() != nullptr)
        ReverseInPlace(use.Get(), plane1, plane2, plane3, count, true);
}

void YccTables_GreyToPlanes(const uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        plane2[i] = plane3[i] = plane1[i];
}

void YccTables_GreyOfRow(const uint8_t* samples, uint32_t count, uint32_t step, uint32_t sampleOffset,
                         uint8_t* out) {
    TableUse use;
    const YccTableSet* t = use.Get();
    if (t == nullptr)
        return;
    // With step 3 and sampleOffset 1, pixel 1 reads bytes 3, 4 and 5.
    for (uint32_t i = 0; i < count; ++i, samples += step) {
        out[i] = YccTables_Grey(t, samples[0], samples[sampleOffset], samples[2 * sampleOffset]);
    }
}
