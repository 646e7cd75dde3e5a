#pragma once
// A colour image stored as one grey image per channel (image type 11): child c holds channel c
// and lives in member file c of a CUnifiedFile. Reading interleaves the children's grey rows
// into the image's pixels; writing splits the pixels into one grey block per child.
//
// The image owns its children; each child owns its member file object. Failures: -3500 for a
// pixel type the image cannot be made of (only 3, 7 and 8), 8 out of memory; the children's
// failures pass on.

#include <vector>

#include "scandesk/Image/CComImage.h"

class CUnifiedImage : public CComImage {
public:
    CUnifiedImage(int32_t resolutionX, int32_t resolutionY);
    ~CUnifiedImage() override;

    int GetType() override { return kTypeUnified; }
    /// Passed to every child; the image itself keeps deleting its unified file object.
    void SetFileNotOwned(int flag) override;
    /// For a CUnifiedFile: opens every member as a child image; the image takes resolution,
    /// bounds, format and palette from its children (the last one's remain). Any other file
    /// leaves the image without children and without a file.
    void ReadHeader(CComFile* file) override;
    /// For a CUnifiedFile: a child of the child type for every member, each started as an 8-bit
    /// grey image of `rect`. Then the image's format follows the pixel type.
    void WriteHeader(CComFile* file, const ImageRect& rect, int32_t pixelType, const int32_t resolution[2],
                     PaletteRecord* palette) override;
    void ReadRows(CImageData* block) override;
    void WriteRows(CImageData* block) override;
    /// Ends every child's rows.
    int EndRows() override;

    /// Bounds from the children (the union of theirs) and the format of the pixel type: 3, 7 or
    /// 8; any other throws -3500.
    virtual void UpdateFromChildren(int32_t pixelType);
    /// The image type of the children WriteHeader makes (1 by default).
    virtual void SetChildType(int type) { m_childType = type; }

    /// Calls callback(child, user) for each child in order until it answers 0.
    void ForEachChild(int (*callback)(CComImage* child, void* user), void* user);
    int32_t ChildCount() const { return static_cast<int32_t>(m_children.size()); }
    /// The child at a 1-based position, or null.
    CComImage* Child(int32_t position) const;

protected:
    /// Adds a child (the image owns it from here on).
    void AppendChild(CComImage* child);
    /// Makes the image's bounds b (the first child) or grows them to take b in.
    void TakeInBounds(const ImageRect& b, bool first);

private:
    std::vector<CComImage*> m_children;
    int m_childType = 1;
};
