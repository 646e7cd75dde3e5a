/*
 * Combines child images into one, each shifted by its own placement, a pair of signed 16-bit
 * offsets packed in an int32_t. Reading or writing a header sets up one zero placement per child
 * for a file of type 5, so placements have to be set after that. Rows are then passed to the
 * children in turn with the block moved into each child's coordinates, and UpdateFromChildren
 * applies the same offsets to the bounds.
 */
#include "scandesk/Image/CPlacedImage.h"

#include <new>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CImageData.h"

namespace {

// The high half is the horizontal offset and the low half the vertical one, both signed:
// 0x0010FFF0 means dx = 16, dy = -16.
int16_t PlacementDx(int32_t placement) {
    return static_cast<int16_t>(static_cast<uint32_t>(placement) >> 16);
}
int16_t PlacementDy(int32_t placement) {
    return static_cast<int16_t>(placement & 0xFFFF);
}

} // namespace

CPlacedImage::CPlacedImage(int32_t resolutionX, int32_t resolutionY)
    : CUnifiedImage(resolutionX, resolutionY) {}

// Needs the children to exist already, since ChildCount gives the size. Placements set earlier are
// all reset to 0.
void CPlacedImage::AddPlacements() {
    try {
        m_placements.assign(static_cast<size_t>(ChildCount()), 0);
    } catch (const std::bad_alloc&) {
        ComThrow(kComErrOutOfMemory);
    }
}

void CPlacedImage::ReadHeader(CComFile* file) {
    if (file == nullptr || file->FileType() != 5)
        return;
    CUnifiedImage::ReadHeader(file);
    AddPlacements();
}

void CPlacedImage::WriteHeader(CComFile* file, const ImageRect& rect, int32_t pixelType,
                               const int32_t resolution[2], PaletteRecord* palette) {
    CUnifiedImage::WriteHeader(file, rect, pixelType, resolution, palette);
    if (file != nullptr && file->FileType() == 5)
        AddPlacements();
}

void CPlacedImage::SetPlacement(int32_t position, int32_t value) {
    if (position >= 1 && position <= static_cast<int32_t>(m_placements.size()))
        m_placements[static_cast<size_t>(position - 1)] = value;
}

// Positions count from 1. One without an entry answers 0, so that child is used unshifted.
int32_t CPlacedImage::GetPlacement(int32_t position) const {
    if (position < 1 || position > static_cast<int32_t>(m_placements.size()))
        return 0;
    return m_placements[static_cast<size_t>(position - 1)];
}

void CPlacedImage::ReadRows(CImageData* block) {
    ImageBounds bounds;
    block->GetBounds(&bounds);
    ImageFormat format = m_format;
    format.bytesPerRow = GetRowBytes(bounds.right - bounds.left, m_format.pixelType);
    block->Allocate(format);
    // The background has to be filled before the children are read, as the fill would wipe out
    // their pixels afterwards.
    block->Fill(m_format.pixelType == 9 ? 0 : 255);
    for (int32_t i = 1; i <= ChildCount(); ++i) {
        const int32_t p = GetPlacement(i);
        // Moving the block by the negated placement turns image positions into the child's own:
        // with dx = 30, image column 100 is the child's column 70.
        block->Offset(static_cast<int16_t>(-PlacementDx(p)), static_cast<int16_t>(-PlacementDy(p)));
        try {
            Child(i)->ReadRows(block);
        } catch (...) {
            // The caller's block must get its own position back even when a child fails.
            block->Offset(PlacementDx(p), PlacementDy(p));
            throw;
        }
        block->Offset(PlacementDx(p), PlacementDy(p));
    }
}

void CPlacedImage::WriteRows(CImageData* block) {
    for (int32_t i = 1; i <= ChildCount(); ++i) {
        const int32_t p = GetPlacement(i);
        block->Offset(static_cast<int16_t>(-PlacementDx(p)), static_cast<int16_t>(-PlacementDy(p)));
        try {
            Child(i)->WriteRows(block);
        } catch (...) {
            block->Offset(PlacementDx(p), PlacementDy(p));
            throw;
        }
        block->Offset(PlacementDx(p), PlacementDy(p));
    }
}

void CPlacedImage::UpdateFromChildren(int32_t pixelType) {
    CUnifiedImage::UpdateFromChildren(pixelType);
    for (int32_t i = 1; i <= ChildCount(); ++i) {
        ImageRect b;
        Child(i)->GetBounds(&b);
        const int32_t p = GetPlacement(i);
        const int32_t dx = PlacementDx(p), dy = PlacementDy(p);
        TakeInBounds(ImageRect{b.left + dx, b.top + dy, b.right + dx, b.bottom + dy}, i == 1);
    }
    // Placements can widen the image, so the row size is worked out only after the shifted
    // rectangles of all children have been handed over.
    m_format.bytesPerRow = GetRowBytes(m_bounds.right - m_bounds.left, pixelType);
}
