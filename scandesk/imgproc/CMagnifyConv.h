#pragma once
// The scaling conversion of CModeConv under its own kind number, with a settable result pixel
// type: the converter that opens any image as a bitmap.

#include "scandesk/imgproc/CModeConv.h"

/// The scaling conversion under its own kind number; the result pixel type is settable.
class CMagnifyConv : public CModeConv {
public:
    CMagnifyConv(CComImage* source, CComFile* resultFile) : CModeConv(source, resultFile) {}
    int Kind() override { return kMagnifyConv; }
    /// The result pixel type, normalised as by the constructor.
    void SetResultMode(int pixelType) { m_resultPixelType = NormalizePixelType(pixelType); }
};
