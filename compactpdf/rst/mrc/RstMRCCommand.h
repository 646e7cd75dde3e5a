#pragma once

class RstMRCCanvas;
class RstRead;

/// What turns one page into an MRC canvas (the segmentation); the MRC page writer is given one per job
/// and calls make for every page.
class RstMRCCommand {
public:
    virtual ~RstMRCCommand() = default;
    /// The canvas of the page read through page (which the command takes over), at resolution dots per
    /// inch; owned by the caller. Null after the command has reported its failure.
    virtual RstMRCCanvas* make(RstRead* page, double resolution) = 0;
};
