#pragma once
#include "compactpdf/rst/mrc/RstMRCCommand.h"

/// A segmentation command that can take different horizontal and vertical resolutions; make() passes its
/// one resolution as both.
class RstMRCCommandXYResolution : public RstMRCCommand {
public:
    RstMRCCanvas* make(RstRead* page, double resolution) override {
        return create(page, resolution, resolution);
    }
    /// The canvas of the page (taken over), owned by the caller; null after a report.
    virtual RstMRCCanvas* create(RstRead* page, double xResolution, double yResolution) = 0;
};
