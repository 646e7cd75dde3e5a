#pragma once
// Box-average scaler. Output row j covers source rows r(j) .. r(j + 1) - 1 and output column k
// source columns q(k) .. q(k + 1) - 1, where r and q are the floored stepped positions. Rows are
// averaged first into a line (truncated mean), then columns along the line (truncated mean); a
// span of 0 or 1 takes the sample at its start, so an enlargement repeats samples.

#include <cstdint>
#include <vector>

#include "scandesk/imgproc/CScaleImage.h"

class CScaleAverage : public CScaleImage {
public:
    /// Makes the line buffer (one byte per source band column).
    void Prepare(ScaleSize sourceBand, ScaleSize outputBand) override;
    void Scale(CImageData* source, CImageData* destination) override;

private:
    std::vector<uint8_t> m_line;
    std::vector<uint32_t> m_sums;
};
