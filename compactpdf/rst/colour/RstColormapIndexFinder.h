#pragma once

#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"

#include <vector>

/// Nearest-entry search over an 8-bit three-channel colour map by squared Euclidean distance; ties go to
/// the lowest index.
class RstColormapIndexFinder {
public:
    /// Shares colormap; a missing map or one other than 8-bit three-channel reports -2 under
    /// "RstColormapIndexFinder::RstColormapIndexFinder()" (index then answers 0).
    explicit RstColormapIndexFinder(const RstCountedHandle<RstColormap>& colormap);

    /// The index of the entry nearest to (values[0], values[1], values[2]), searched among the first 256
    /// entries (an index must fit an 8-bit sample); 0 for a map without entries. Other than three values
    /// reports -2 under "RstColormapIndexTable::ColormapIndexFinder::index()" and answers 0.
    int index(const std::vector<int>& values) const;

private:
    RstCountedHandle<RstColormap> m_colormap;
    bool m_valid = false;
};
