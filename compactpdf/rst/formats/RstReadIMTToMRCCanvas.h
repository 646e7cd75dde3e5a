#pragma once

#include "compactpdf/rst/formats/RstReadIMSToMRCCanvasCore.h"

class InputStorage;
class RstMRCCanvas;
class RstReadIMTHeader;

/// Reads the page-record stream that the PDF reader writes in memory for one page into an MRC canvas.
class RstReadIMTToMRCCanvas {
public:
    /// Parses the stream at the storage's position: a new header owned by the caller (status 1, or 13 when a
    /// field was out of range and reported), or null: silently when the stream is not a page-record stream,
    /// after a report of the failure otherwise (-11 cut short, -3 no object record or a wrong count; -2 a
    /// null or bad storage and -1 no memory under "RstReadIMTToMRCCanvas::private_header()").
    static RstReadIMTHeader* private_header(InputStorage* records);

    /// The canvas of the stream (owned by the caller) whose objects read data; with a null header the
    /// stream is probed first. Reports -2 under "RstReadIMTToMRCCanvas::create()" for a null or bad storage
    /// and -12 when the probe fails; conversion failures are those of
    /// RstReadIMSToMRCCanvasCore::convert_to_canvas. The data storage must outlive the canvas, unless
    /// it reads bytes in memory that the objects share (see convert_to_canvas).
    static RstMRCCanvas* create(InputStorage* records, InputStorage* data, const RstReadIMTHeader* header,
                                const RstReadIMSToMRCCanvasCore::SharedBytes& bytes = nullptr);
};
