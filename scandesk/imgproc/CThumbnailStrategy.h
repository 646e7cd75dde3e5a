#pragma once
// Makes an 80 x 60 thumbnail of the image a converter writes, from the bands it writes, and stores
// it with that image in the image's own file at the end (a further TIFF page, or a JPEG-coded JFIF
// extension thumbnail). Images in memory files and BMP images get none. The thumbnail is sampled
// by nearest neighbour into a BMP image in a memory file.

#include <cstdint>
#include <memory>

#include "scandesk/imgproc/CImageDataStrategy.h"

class CScaleImage;

class CThumbnailStrategy : public CImageDataStrategy {
public:
    CThumbnailStrategy();
    ~CThumbnailStrategy() override;
    int Begin(CComImage* image) override;
    void Feed(CImageData* block) override;
    void End() override;

private:
    CComImage* m_thumbnail = nullptr;
    std::unique_ptr<CScaleImage> m_scaler;
    int32_t m_sourceWidth = 0, m_sourceHeight = 0;
    int32_t m_width = 0, m_height = 0;
};
