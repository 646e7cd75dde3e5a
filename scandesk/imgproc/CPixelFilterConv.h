#pragma once
// Colour gain through a lookup table: each colour sample s inside the area becomes
// min(255, (int)(s * gain)) with the gains of one step of one of three gain tables. RGB results
// always get a fresh palette computed from their pixels.

#include "scandesk/imgproc/CImgConv.h"

class CPixelFilterConv : public CImgConv {
public:
    CPixelFilterConv(CComImage* source, CComFile* resultFile) { Attach(source, resultFile); }
    ~CPixelFilterConv() override;
    int Kind() override { return kPixelFilterConv; }
    int WantsPaletteStrategy() override { return 1; }
    /// Area (the source bounds when null) and the table of gain table `type` (1-3), row `step`
    /// (0-16). Throws 8 when memory runs out, -1 for a type or step outside those ranges.
    void SetFilter(int type, int step, const IntRect* area);
    const uint8_t* GetTable() const { return m_table; }
    void Convert(CComImage* source, CComImage* result) override;

private:
    IntRect m_area;
    uint8_t* m_table = nullptr; // 256 x {r, g, b}, a ComMem block
};

/// Copies gain table `type` (1-3: 17 steps of r, g, b doubles, 408 bytes) into the buffer and
/// answers 0; any other type copies nothing and answers type - 3.
int GetGainTable(int type, double* buffer);
/// Every palette entry {r, g, b} becomes {table[3r], table[3g + 1], table[3b + 2]}; null
/// arguments do nothing.
void MapPaletteColors(PaletteRecord* palette, const uint8_t* table);
