#pragma once
// Helpers the dithers share: the colour and grey value of a pixel, and the buffer that receives
// the reduced rows.

#include <cstdint>
#include <vector>

#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/ImageFormat.h"

/// The colour of every pixel of row y of the block, as red, green, blue triplets; for types 3
/// and 5 the palette entry of the sample (a palette-less type 3 sample v is (v, v, v)). False
/// (row untouched) for types the dithers do not read.
bool Dither_RowColors(const CImageData& block, int32_t y, std::vector<uint8_t>& rgb);
/// The grey value of every pixel of row y; false for types the dithers do not read.
bool Dither_RowGrey(const CImageData& block, int32_t y, std::vector<uint8_t>& grey);

/// The buffer the reduced rows go to: the block's own buffer when it holds rows x newRowBytes + 1
/// bytes, else a new zeroed one that Commit hands to the block. Rows already read may be written:
/// the dithers read a whole row before writing it.
class DitherOutput {
public:
    DitherOutput(CImageData* block, int32_t newRowBytes);
    ~DitherOutput();
    DitherOutput(const DitherOutput&) = delete;
    DitherOutput& operator=(const DitherOutput&) = delete;
    uint8_t* Row(int32_t y) const { return m_base + static_cast<intptr_t>(y) * m_rowBytes; }
    /// Gives the block the buffer (when new) and the format.
    void Commit(const ImageFormat& format);

private:
    CImageData* m_block;
    uint8_t* m_base;
    void* m_fresh;
    int32_t m_rowBytes;
};
