#pragma once
// An image held in memory (image type 13): an image data block attached to it is its pixel
// store. Reading copies the requested part of the block out, writing copies a block's rows in
// at the block's position. Bilevel rows are kept in the block with 1 for black (the complement
// of the toolkit's rows, where a set bit is white).
//
// Failures: 8 out of memory; the block's own failures pass on.

#include "scandesk/Image/CComImage.h"

class CImgDataImage : public CComImage {
public:
    CImgDataImage(int32_t resolutionX, int32_t resolutionY);
    ~CImgDataImage() override;

    int GetType() override { return kTypeImageData; }
    /// Nothing to read: the attached block is the image.
    void ReadHeader(CComFile*) override {}
    /// Nothing to write: the attached block is the image.
    void WriteHeader(CComFile*, const ImageRect&, int32_t, const int32_t[2], PaletteRecord*) override {}
    /// The part of the attached block that the request covers, in the image's format.
    void ReadRows(CImageData* block) override;
    /// The block's rows into the attached block at the block's position; the block's bounds then
    /// carry the image's width and height.
    void WriteRows(CImageData* block) override;
    int EndRows() override { return 0; }

    /// Takes the block as the image (destroyed with the image when `owns` is 1): its format and
    /// its rectangle become the image's. The image gets a memory file of its own, open for reading
    /// and writing. Throws 8.
    void AttachBlock(CImageData* block, int owns);
    CImageData* GetBlock() const { return m_block; }

private:
    CImageData* m_block = nullptr;
    int m_ownsBlock = 1;
};
