/*
 * Spreads a colour image over a list of child images whose order is the channel order. ReadHeader
 * or WriteHeader has to run first, because they fill the list that the row methods walk. ReadRows
 * and WriteRows then move a block through one temporary grey block per channel, and EndRows passes
 * the end on to the children. m_format.pixelType, set along with the header, decides how many
 * children take part.
 */
#include "scandesk/Image/CUnifiedImage.h"

#include <memory>
#include <new>

#include "scandesk/Common/CUnifiedFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/ImageOpen.h"

CUnifiedImage::CUnifiedImage(int32_t resolutionX, int32_t resolutionY)
    : CComImage(resolutionX, resolutionY) {}

CUnifiedImage::~CUnifiedImage() {
    for (CComImage* child : m_children)
        delete child;
}

// Ownership passes at the call, not on success: when push_back throws, the list is unchanged and
// nobody else holds the child, so it is deleted here. Callers can hand over a fresh object without
// guarding it.
void CUnifiedImage::AppendChild(CComImage* child) {
    try {
        m_children.push_back(child);
    } catch (const std::bad_alloc&) {
        delete child;
        ComThrow(kComErrOutOfMemory);
    }
}

CComImage* CUnifiedImage::Child(int32_t position) const {
    if (position < 1 || position > ChildCount())
        return nullptr;
    return m_children[static_cast<size_t>(position - 1)];
}

void CUnifiedImage::SetFileNotOwned(int flag) {
    for (CComImage* child : m_children)
        child->SetFileNotOwned(flag);
}

// When a child fails to open, m_file is cleared so that the file object stays with the caller;
// children appended before the failure remain in the list for the destructor.
void CUnifiedImage::ReadHeader(CComFile* file) {
    if (file == nullptr || file->FileType() != 5)
        return;
    auto* unified = static_cast<CUnifiedFile*>(file);
    m_file = file;
    try {
        for (int32_t i = 1; unified->Member(i) != nullptr; ++i) {
            AppendChild(OpenImageFile(unified->Member(i), 0));
            CComImage* child = m_children.back();
            child->GetResolution(m_resolution);
            child->GetBounds(&m_bounds);
            ImageFormat format;
            child->GetFormat(&format);
            // The palette in the format belongs to the child, so the image takes a duplicate that
            // it can release separately.
            SetPalette(static_cast<PaletteRecord*>(ComMem_Duplicate(format.palette)));
            // Everything but the palette pointer is taken from the child; m_format.palette stays
            // as SetPalette left it and does not point at the child's block.
            m_format = ImageFormat{format.pixelType, format.bytesPerRow, format.bytesPerPixel,
                                   format.sampleOffset, m_format.palette};
        }
    } catch (...) {
        m_file = nullptr;
        throw;
    }
}

void CUnifiedImage::WriteHeader(CComFile* file, const ImageRect& rect, int32_t pixelType,
                                const int32_t resolution[2], PaletteRecord* palette) {
    SetPalette(palette);
    if (file != nullptr && file->FileType() == 5) {
        auto* unified = static_cast<CUnifiedFile*>(file);
        m_file = file;
        try {
            m_bounds = rect;
            m_resolution[0] = resolution[0];
            m_resolution[1] = resolution[1];
            for (int32_t i = 1; unified->Member(i) != nullptr; ++i) {
                AppendChild(CComImage::Create(m_childType));
                // Every child adopts the palette it is given: each gets a copy of its own.
                m_children.back()->WriteHeader(unified->Member(i), rect, 3, resolution,
                                               static_cast<PaletteRecord*>(ComMem_Duplicate(palette)));
            }
        } catch (...) {
            m_file = nullptr;
            throw;
        }
    }
    // Has to follow the children's WriteHeader calls, since the bounds are gathered from the
    // children. The call is virtual, so CPlacedImage can shift each child first.
    UpdateFromChildren(pixelType);
}

// The pixel type is checked before any member changes, so a throw leaves bounds and format as they
// were. Without children the bounds are kept.
void CUnifiedImage::UpdateFromChildren(int32_t pixelType) {
    int32_t bytesPerPixel;
    switch (pixelType) {
    case 3:
        bytesPerPixel = 1;
        break;
    case 7:
        bytesPerPixel = 3;
        break;
    case 8:
        bytesPerPixel = 4;
        break;
    default:
        ComThrow(kComErrPixelType);
    }
    for (size_t i = 0; i < m_children.size(); ++i) {
        ImageRect b;
        m_children[i]->GetBounds(&b);
        TakeInBounds(b, i == 0);
    }
    m_format.pixelType = pixelType;
    m_format.bytesPerPixel = bytesPerPixel;
    m_format.sampleOffset = 1;
    // Depends on the width of the union, so it comes after the loop over the children.
    m_format.bytesPerRow = GetRowBytes(m_bounds.right - m_bounds.left, pixelType);
}

void CUnifiedImage::ReadRows(CImageData* block) {
    ImageBounds bounds;
    block->GetBounds(&bounds);
    ImageFormat format = m_format;
    // The image's own bytesPerRow is for its full width, while a block may cover fewer columns.
    format.bytesPerRow = GetRowBytes(bounds.right - bounds.left, m_format.pixelType);
    block->Allocate(format);
    const int32_t channels = GetSamplesPerPixel(m_format.pixelType);
    // Stops at the smaller of the two counts: with three channels and two children, channel 3 is
    // not copied.
    for (int32_t c = 1; c <= channels && c <= ChildCount(); ++c) {
        CImageData grey(bounds, 0);
        Child(c)->ReadRows(&grey);
        ImageFormat got;
        grey.GetFormat(&got);
        // CopyChannelIn is to get one byte per pixel, so rows that a child delivered in another
        // pixel type are converted first.
        if (got.pixelType != 3)
            grey.ConvertTo(ImageFormat{3, bounds.right - bounds.left, 1, 1, nullptr}, 101);
        block->CopyChannelIn(grey, c - 1);
    }
}

void CUnifiedImage::WriteRows(CImageData* block) {
    ImageBounds bounds;
    block->GetBounds(&bounds);
    const int32_t channels = GetSamplesPerPixel(m_format.pixelType);
    for (int32_t c = 1; c <= channels && c <= ChildCount(); ++c) {
        CImageData grey(bounds, 0);
        // Unlike in ReadRows, the grey block needs its buffer before the child sees it, because
        // CopyChannelOut fills it.
        grey.Allocate(ImageFormat{3, bounds.right - bounds.left, 1, 1, nullptr});
        block->CopyChannelOut(grey, c - 1);
        Child(c)->WriteRows(&grey);
    }
}

int CUnifiedImage::EndRows() {
    for (CComImage* child : m_children)
        child->EndRows();
    return 0;
}

void CUnifiedImage::ForEachChild(int (*callback)(CComImage* child, void* user), void* user) {
    for (CComImage* child : m_children) {
        if (callback(child, user) == 0)
            break;
    }
}

// Replacing on the first child keeps earlier bounds out of the union. As left, top, right, bottom,
// (0, 0, 100, 50) and then (20, -10, 130, 40) give (0, -10, 130, 50).
void CUnifiedImage::TakeInBounds(const ImageRect& b, bool first) {
    if (first) {
        m_bounds = b;
        return;
    }
    m_bounds.left = b.left < m_bounds.left ? b.left : m_bounds.left;
    m_bounds.top = b.top < m_bounds.top ? b.top : m_bounds.top;
    m_bounds.right = b.right > m_bounds.right ? b.right : m_bounds.right;
    m_bounds.bottom = b.bottom > m_bounds.bottom ? b.bottom : m_bounds.bottom;
}
