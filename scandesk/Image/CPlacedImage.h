#pragma once
// A unified image whose children each carry a placement (image type 12): child i is drawn
// shifted by its own offset, so children of different positions make up one picture.
// A placement is 32 bits: the low half the vertical offset dy, the high half the horizontal
// offset dx, both signed 16-bit pixels.

#include <vector>

#include "scandesk/Image/CUnifiedImage.h"

class CPlacedImage : public CUnifiedImage {
public:
    CPlacedImage(int32_t resolutionX, int32_t resolutionY);

    int GetType() override { return kTypePlaced; }
    /// Those of the unified image, then a placement 0 for every child.
    void ReadHeader(CComFile* file) override;
    void WriteHeader(CComFile* file, const ImageRect& rect, int32_t pixelType, const int32_t resolution[2],
                     PaletteRecord* palette) override;
    /// Fills the block with white (CMYK: 0), then lets every child read into it at its placement.
    void ReadRows(CImageData* block) override;
    /// Lets every child write the block at its placement.
    void WriteRows(CImageData* block) override;
    /// The unified image's format; bounds the union of the children's bounds, each shifted by
    /// its placement.
    void UpdateFromChildren(int32_t pixelType) override;

    /// The placement of the child at a 1-based position; positions beyond the list are ignored.
    void SetPlacement(int32_t position, int32_t value);
    /// 0 for a position beyond the list.
    int32_t GetPlacement(int32_t position) const;
    static int32_t MakePlacement(int16_t dx, int16_t dy) {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(dx)) << 16 |
                                    static_cast<uint16_t>(dy));
    }

private:
    void AddPlacements();
    std::vector<int32_t> m_placements;
};
