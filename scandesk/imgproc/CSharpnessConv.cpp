/*
 * Sharpens an image channel by channel. SetSharpness has to come first: it creates or restarts a
 * CSharpness per channel, and Convert hands the bands of a channel to its own kernel, which keeps
 * rows between calls.
 */
#include "scandesk/imgproc/CSharpnessConv.h"

#include <new>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/imgproc/CSharpness.h"

CSharpnessConv::~CSharpnessConv() {
    for (CSharpness* k : m_kernels)
        delete k;
}

void CSharpnessConv::SetSharpness(int16_t amount, double width, double scale, int channelCount) {
    // The product is cut to a whole number: 1.5 * 2.5 = 3.75 becomes 3. The unscaled width serves
    // as the softness below.
    m_radius = static_cast<int32_t>(width * scale);
    for (int c = 0; c < channelCount && c < kChannels; ++c) {
        if (m_kernels[c] == nullptr) {
            m_kernels[c] = new (std::nothrow) CSharpness();
            if (m_kernels[c] == nullptr)
                ComThrow(kComErrOutOfMemory);
        }
        m_kernels[c]->Init(amount, m_radius, width);
    }
}

void CSharpnessConv::Convert(CComImage*, CComImage*) {
    RunDelayedBands(CeilToInt(m_radius), [&](int32_t c, const uint8_t* s, uint8_t* d, int32_t w, int32_t t,
                                             int32_t bpp, int32_t bpr, int last) {
        // A channel without a kernel is not touched.
        if (c < kChannels && m_kernels[c] != nullptr)
            m_kernels[c]->Apply(s, d, w, t, bpp, bpr, last);
    });
}
