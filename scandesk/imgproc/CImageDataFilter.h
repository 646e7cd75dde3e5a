#pragma once
// Filters: band operations a converter applies to every band in place before it writes it. The
// converter owns them (at most five) and calls them in slot order with the band block and a flag
// that is 1 for the final band only.

#include <cstdint>

class CImageData;

class CImageDataFilter {
public:
    CImageDataFilter() = default;
    CImageDataFilter(const CImageDataFilter&) = delete;
    CImageDataFilter& operator=(const CImageDataFilter&) = delete;
    virtual ~CImageDataFilter() = default;
    virtual void Apply(CImageData* block, int last) = 0;
};
