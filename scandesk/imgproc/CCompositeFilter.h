#pragma once
// The composite look of a background image.

#include "scandesk/imgproc/CImageDataFilter.h"

/// Lightens the band (CImageData::Lighten): the composite look of a background image.
class CCompositeFilter : public CImageDataFilter {
public:
    void Apply(CImageData* block, int last) override;
};
