#pragma once
// Options of a TIFF save: only whether the pages are compressed.

#include <cstdint>

#include "scandesk/codecs/CImgOption.h"

class CTiffOption : public CImgOption {
public:
    explicit CTiffOption(uint8_t compress = 0) : m_compress(compress) {}
    uint8_t m_compress; ///< 0 or 1
};
