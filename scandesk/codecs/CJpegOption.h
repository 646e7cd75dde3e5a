#pragma once
// Options of a JPEG image: the quality level and where the image starts in its file.

#include "scandesk/codecs/CImgOption.h"

class CJpegOption : public CImgOption {
public:
    CJpegOption(int quality = 2, int baseOffset = 0) : m_quality(quality), m_baseOffset(baseOffset) {}
    int m_quality;    ///< 1 lowest quality (highest compression) to 4 highest quality
    int m_baseOffset; ///< above 0: the image's offset inside a larger file (a TIFF strip)
};
