/*
 * Sharpens an image that arrives in bands, one colour channel at a time. Apply stacks the
 * unsharpened rows saved from the previous band on top of the current ones, sharpens the stack as
 * one plane and writes back only the band's own rows. The saved rows tie the calls together: bands
 * have to come from top to bottom with one width, and the call with last set empties the history
 * for the next image.
 */
#include "scandesk/imgproc/CSharpnessFilter.h"

#include <algorithm>

#include "scandesk/Image/CImageData.h"
#include "scandesk/imgproc/CSharpness.h"

// The reach is the radius capped at CSharpness::kMaxRadius and rounded up to whole rows; a
// negative radius gives 0, so no rows are carried over.
CSharpnessFilter::CSharpnessFilter(int16_t amount, double radius, double softness)
    : m_amount(amount), m_radius(radius), m_softness(softness),
      m_reach(std::max(CeilToInt(std::min(radius, CSharpness::kMaxRadius)), 0)) {}

void CSharpnessFilter::Apply(CImageData* block, int last) {
    ImageFormat f;
    block->GetFormat(&f);
    const int32_t channels = f.pixelType == 3                       ? 1
                             : f.pixelType == 7 || f.pixelType == 8 ? 3
                             : f.pixelType == 9                     ? 4
                                                                    : 0;
    const int32_t width = block->Width(), rows = block->Rows();
    if (channels == 0 || rows == 0 || width <= 0 || block->GetBuffer() == nullptr)
        return;
    const int32_t first = f.pixelType == 8 ? 1 : 0; // type 8 starts with a sample that is not a colour
    if (static_cast<int32_t>(m_history.size()) != channels)
        m_history.assign(static_cast<size_t>(channels), {});
    const int32_t context = m_historyRows;
    std::vector<uint8_t> plane(static_cast<size_t>(context + rows) * width);
    std::vector<uint8_t> out(plane.size() + static_cast<size_t>(m_reach + 1) * width);
    for (int32_t c = 0; c < channels; ++c) {
        const intptr_t offset = static_cast<intptr_t>(first + c) * f.sampleOffset;
        // The previous band's last rows, then this band's rows, as one plane of this channel.
        std::copy(m_history[c].begin(), m_history[c].end(), plane.begin());
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < width; ++x)
                plane[static_cast<size_t>(context + y) * width + x] =
                    block->Row(y)[offset + x * f.bytesPerPixel];
        // Sharpened as one image; the band's own rows go back in place.
        CSharpness sharpness(m_amount, m_radius, m_softness);
        sharpness.Apply(plane.data(), out.data(), width, context + rows, 1, width, 1);
        for (int32_t y = 0; y < rows; ++y)
            for (int32_t x = 0; x < width; ++x)
                block->Row(y)[offset + x * f.bytesPerPixel] =
                    out[static_cast<size_t>(context + y) * width + x];
        // The unsharpened last rows are the next band's context.
        const int32_t keep = std::min(m_reach, context + rows);
        // Taken from plane because the block already holds sharpened samples. With a reach of 3,
        // one saved row and a 1-row band keep min(3, 2) = 2 rows, so short bands build up context.
        m_history[c].assign(plane.end() - static_cast<std::ptrdiff_t>(keep) * width, plane.end());
    }
    // Set only after the loop, since each channel needs the old context height.
    m_historyRows = std::min(m_reach, context + rows);
    if (last) {
        m_history.clear();
        m_historyRows = 0;
    }
}
