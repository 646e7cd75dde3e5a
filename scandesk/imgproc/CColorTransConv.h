#pragma once
// Colour transformation through a colour manager. Without one (the system's own manager is
// always refused) the bands are converted to the result's pixel type with error diffusion.

#include "scandesk/imgproc/CModeConv.h"

class CColorManager;

class CColorTransConv : public CModeConv {
public:
    CColorTransConv(CComImage* source, CComFile* resultFile) : CModeConv(source, resultFile) {}
    int Kind() override { return kColorTransConv; }
    /// Stores the manager and takes its output type as the result pixel type; throws -1 when its
    /// input type's colour class differs from the source's.
    void SetColorManager(CColorManager* manager);
    void Convert(CComImage* source, CComImage* result) override;

private:
    CColorManager* m_manager = nullptr;
};
