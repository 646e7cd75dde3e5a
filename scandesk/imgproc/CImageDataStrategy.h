#pragma once
// Strategies: observers of the bands a converter writes. Begin is called with the result image
// once its header is written, Feed with every band after it is written, End after the last band.

#include <cstdint>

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
