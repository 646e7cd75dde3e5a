#pragma once
// Entry of raw bytes: an ASCII entry whose class default type is BYTE.

#include <cstdint>
#include <vector>

#include "scandesk/codecs/CASCIIValueTIFFTag.h"

class CBinaryValueTIFFTag : public CASCIIValueTIFFTag {
public:
    explicit CBinaryValueTIFFTag(uint16_t tag);
    /// 1 BYTE.
    uint16_t DefaultType() const override;
};
