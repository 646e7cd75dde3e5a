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

/// Lightens the band (CImageData::Lighten): the composite look of a background image.
class CCompositeFilter : public CImageDataFilter {
public:
    void Apply(CImageData* block, int last) override;
};

/// Calls the caller's function(block, last, user value).
class CFunctionFilter : public CImageDataFilter {
public:
    using Function = void (*)(CImageData* block, int last, int user);
    CFunctionFilter(Function function, int user) : m_function(function), m_user(user) {}
    void Apply(CImageData* block, int last) override;

private:
    Function m_function;
    int m_user;
};
