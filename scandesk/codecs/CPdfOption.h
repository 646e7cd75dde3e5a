#pragma once
// Options of a PDF save, whose coding fields the TIFF writer reads too.

#include <cstdint>

#include "scandesk/codecs/CImgOption.h"

class CPdfOption : public CImgOption {
public:
    CPdfOption(uint8_t ascii85 = 0, int bilevelCompression = 1, int greyCompression = 1, int quality = 0)
        : m_quality(quality), m_bilevelCompression(bilevelCompression), m_greyCompression(greyCompression),
          m_ascii85(ascii85) {}

    int m_quality;            ///< JPEG quality level 1-4, 0 when no JPEG coding applies
    int m_bilevelCompression; ///< 1 none, 2 CCITT Group 3, 3 CCITT Group 4
    int m_greyCompression;    ///< 1 none, 2 JPEG
    uint8_t m_ascii85;        ///< 1: streams wrapped in ASCII85
};
