#pragma once

#include "compactpdf/rst/framework/RstReadDecorator.h"
#include "compactpdf/rst/geometry/RstScale.h"

#include <cstdint>

class RstMRCCanvas;

/// Renders an MRC canvas into one raster: a raster of the background colour at the output size, and over
/// it every object of the canvas, first to last, decoded, scaled to its place and pasted (an image as it
/// is or through its mask, a colour through its mask).
///
/// The whole chain is built in create and nothing is decoded there: the pixels flow when the node is read
/// line by line. The raster has the depth and colour type of the page as a whole: 8 bits as soon as one
/// object has 8 bits (a page of bilevel objects stays bilevel, whatever the background), and the colour
/// type that every 8-bit object and the background share, gray when they all have one channel, else RGB.
/// Every object and the background are converted to that before they are pasted.
///
/// Header, read, skip, reset and line size are those of the composed raster. The node owns the canvas
/// from its creation on and deletes it with itself.
class RstComposeMRCCanvas : public RstReadDecorator {
public:
    /// The composed raster of width x height pixels, or null after a report; on success the node owns
    /// canvas, on failure it stays the caller's. -2 "RstComposeMRCCanvas::create()" for a null canvas or
    /// an empty size; -1 with the same text when the background raster cannot be made or an object
    /// cannot be drawn (the object's own status was reported before: -3 for a mask that is not 1-bit,
    /// -50 for data of a coding the composition cannot decode). Object data may be raw, CCITT MH, MR or
    /// MMR, JPEG, JBIG (T.85), run-length lines, and byte run-length or PackBits once their decoders are
    /// installed (set_decoder). The command is used only inside create.
    static RstComposeMRCCanvas* create(RstMRCCanvas* canvas, int32_t width, int32_t height,
                                       const RstScale::ScaleCommand& command);

    /// The same at int(canvas size x scale + 0.5) pixels; -2 "RstComposeMRCCanvas::create()" for a null
    /// canvas or a scale not above 0.
    static RstComposeMRCCanvas* create(RstMRCCanvas* canvas, double scale,
                                       const RstScale::ScaleCommand& command);

    /// A decoder of object data whose decoder lives above this folder: byte run-length (coding 9,
    /// RstByteDecode) and PackBits (coding 10, RstUnPackBits). It is made over the coded reader and takes
    /// it over when it answers a node; null after its own report.
    using CodedDecoder = RstRead* (*)(RstRead* coded);
    /// Installs the decoder of coding 9 or 10 (null removes it; other codings are ignored). The format
    /// readers' start-up registration (RstFormatServices::install) installs both; data of a coding
    /// without a decoder is refused with -50.
    static void set_decoder(int32_t coding, CodedDecoder decoder);
    /// The decoder installed for coding 9 or 10; null for none and for other codings.
    static CodedDecoder decoder(int32_t coding);

    /// Takes the canvas over.
    bool initiate() override;
    /// Deletes the canvas once it is owned.
    ~RstComposeMRCCanvas() override;

    const RstMRCCanvas* canvas() const { return m_canvas; }

    class MRCObjectVisitor;

private:
    RstComposeMRCCanvas(RstRead* composite, RstMRCCanvas* canvas);

    RstMRCCanvas* m_canvas;
    bool m_ownsCanvas = false;
};
