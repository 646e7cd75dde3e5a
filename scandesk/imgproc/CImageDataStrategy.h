#pragma once
// Strategies: observers of the bands a converter writes. Begin is called with the result image
// once its header is written, Feed with every band after it is written, End after the last band.

#include <cstdint>

#include "scandesk/Image/CColorQuantizer.h"

class CComImage;
class CImageData;

class CImageDataStrategy {
public:
    CImageDataStrategy() = default;
    CImageDataStrategy(const CImageDataStrategy&) = delete;
    CImageDataStrategy& operator=(const CImageDataStrategy&) = delete;
    virtual ~CImageDataStrategy() = default;
    /// Stores the image; answers 1.
    virtual int Begin(CComImage* image) {
        m_image = image;
        return 1;
    }
    virtual void Feed(CImageData* block) = 0;
    virtual void End() = 0;

protected:
    CComImage* m_image = nullptr;
};

/// Samples the written colour bands (about every hundredth column and row) into a 256-colour
/// quantiser and gives the image the palette it finds at the end.
class CPaletteStrategy : public CImageDataStrategy {
public:
    CPaletteStrategy() : m_quantizer(256) {}
    int Begin(CComImage* image) override;
    void Feed(CImageData* block) override;
    void End() override;

private:
    CColorQuantizer m_quantizer;
    int16_t m_columnStep = 1;
    int16_t m_rowStep = 1;
};
