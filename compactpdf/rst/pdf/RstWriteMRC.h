#pragma once
#include "compactpdf/rst/framework/RstWrite.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"

/// Base of the writers that take a canvas instead of a raster source: the node has no source, owns the
/// page's canvas and visits its objects to write them.
class RstWriteMRC : public RstWrite, public RstMRCCanvas::ObjectVisitor {
public:
    /// Deletes the canvas.
    ~RstWriteMRC() override { delete canvas; }

    /// The page's canvas, owned.
    RstMRCCanvas* canvas;

protected:
    /// Takes canvas over.
    explicit RstWriteMRC(RstMRCCanvas* canvasIn) : canvas(canvasIn) {}
};
