#pragma once
// A filter that sharpens each band in place before it is written (an unsharp mask per channel of
// pixel types 3, 7, 8 and 9; other types pass unchanged). A band keeps its rows where they are:
// its top rows see the previous band's last rows, and its bottom rows, whose next rows are not
// read yet, see their own last row repeated.

#include <cstdint>
#include <vector>

#include "scandesk/imgproc/CImageDataFilter.h"

class CSharpnessFilter : public CImageDataFilter {
public:
    CSharpnessFilter(int16_t amount, double radius, double softness);
    void Apply(CImageData* block, int last) override;

private:
    int16_t m_amount;
    double m_radius, m_softness;
    int32_t m_reach;
    /// Per channel: the last rows of the previous band (reach rows of width samples).
    std::vector<std::vector<uint8_t>> m_history;
    int32_t m_historyRows = 0;
};
