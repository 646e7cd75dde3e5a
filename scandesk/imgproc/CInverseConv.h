#pragma once
// Complements every byte of the image's rows (after any pixel-type conversion), or copies it.

#include "scandesk/imgproc/CImgConv.h"

class CInverseConv : public CImgConv {
public:
    CInverseConv(CComImage* source, CComFile* resultFile) { Attach(source, resultFile); }
    int Kind() override { return kInverseConv; }
    /// 1 inverts, anything else copies.
    virtual void SetInvert(int flag) { m_invert = flag; }
    void Convert(CComImage* source, CComImage* result) override;

private:
    int m_invert = 1;
};
