#pragma once
// Convolves every channel of an image with a kernel (CConvolution), band by band.

#include "scandesk/imgproc/CConvolution.h"
#include "scandesk/imgproc/CModeConv.h"

class CConvolutionConv : public CModeConv {
public:
    static constexpr int kChannels = 4;

    CConvolutionConv(CComImage* source, CComFile* resultFile) : CModeConv(source, resultFile) {}
    ~CConvolutionConv() override;
    int Kind() override { return kConvolutionConv; }
    /// Channels 0 .. count - 1 get the kernel.
    void SetKernel(const double* values, KernelSize size, int channelCount);
    void Convert(CComImage* source, CComImage* result) override;

private:
    CConvolution* m_kernels[kChannels] = {};
};
