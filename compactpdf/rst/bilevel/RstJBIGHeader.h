#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeader.h"

#include <cstdint>

/// Private header of a JBIG image: its size as the bi-level image header states it, whether it was
/// read soundly, and the attributes the reader node will announce.
class RstJBIGHeader : public RstPrivateHeader {
public:
    RstJBIGHeader() = default;
    ~RstJBIGHeader() override = default;

    int32_t width = 0;
    int32_t height = 0;
    int32_t status = 1; ///< 1 while valid; else the library status of the failed reading
    RstHeader header;
};
