#pragma once
// Sharpens every channel of an image with an unsharp mask (CSharpness), band by band.

#include "scandesk/imgproc/CModeConv.h"

class CSharpness;

class CSharpnessConv : public CModeConv {
public:
    static constexpr int kChannels = 4;

    CSharpnessConv(CComImage* source, CComFile* resultFile) : CModeConv(source, resultFile) {}
    ~CSharpnessConv() override;
    int Kind() override { return kSharpnessConv; }
    /// Radius (int)(width * scale); channels 0 .. count - 1 get CSharpness::Init(amount, radius,
    /// width).
    void SetSharpness(int16_t amount, double width, double scale, int channelCount);
    void Convert(CComImage* source, CComImage* result) override;

private:
    CSharpness* m_kernels[kChannels] = {};
    int32_t m_radius = 0;
};
