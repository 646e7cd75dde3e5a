/*
 * Runs one CConvolution per channel over the bands that RunDelayedBands supplies. The channels
 * share the weights but not the object, because each keeps its own rows between bands.
 */
#include "scandesk/imgproc/CConvolutionConv.h"

#include <new>

#include "scandesk/Common/ComErrors.h"

CConvolutionConv::~CConvolutionConv() {
    for (CConvolution* k : m_kernels)
        delete k;
}

void CConvolutionConv::SetKernel(const double* values, KernelSize size, int channelCount) {
    // Counts above kChannels are cut to 4; existing kernel objects are reused.
    for (int c = 0; c < channelCount && c < kChannels; ++c) {
        if (m_kernels[c] == nullptr) {
            m_kernels[c] = new (std::nothrow) CConvolution();
            if (m_kernels[c] == nullptr)
                ComThrow(kComErrOutOfMemory);
        }
        m_kernels[c]->SetKernel(values, size);
    }
}

void CConvolutionConv::Convert(CComImage*, CComImage*) {
    // SetKernel fills from channel 0, so kernel 0 exists whenever any other does and can supply
    // the delay.
    const int32_t delay = m_kernels[0] != nullptr ? m_kernels[0]->Delay() : 0;
    RunDelayedBands(delay, [&](int32_t c, const uint8_t* s, uint8_t* d, int32_t w, int32_t t, int32_t bpp,
                               int32_t bpr, int last) {
        // A channel without a kernel is not touched.
        if (c < kChannels && m_kernels[c] != nullptr)
            m_kernels[c]->Apply(s, d, w, t, bpp, bpr, last);
    });
}
