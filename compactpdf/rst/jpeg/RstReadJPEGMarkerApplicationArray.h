/*
 * Collects the application segments of a stream as owned records, one per successful read(), for
 * later lookup by marker and payload.
 */
#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/jpeg/RstJPEGMarkerApplication.h"

#include <memory>
#include <vector>

/// Every APPn segment, in stream order.
class RstReadJPEGMarkerApplicationArray {
public:
    bool read(InputStorage* storage, int marker);
    std::vector<std::unique_ptr<RstJPEGMarkerApplication>> segments;
};
