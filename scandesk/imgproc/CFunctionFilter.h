#pragma once
// A filter that hands every band to a function of the caller.

#include "scandesk/imgproc/CImageDataFilter.h"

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
