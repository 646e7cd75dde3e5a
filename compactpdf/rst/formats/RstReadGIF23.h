#pragma once

#include "compactpdf/rst/formats/RstReadGIFHeader.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstReadRasterVantle.h"

/// Reader node of the first image of a GIF file: 8-bit palette indices (colour type RGB) with the file's
/// colour table as a map of 256 entries (8 bits, 3 channels). Indices beyond the file's table are black.
/// Interlaced images are delivered in image order.
class RstReadGIF23 : public RstReadRasterVantle {
public:
    /// Probes the file at the storage's position. Null without a report when it is not GIF; null after a
    /// report under "RstReadGIF23::private_header()" of -2 (null or bad storage), -1 (memory) or -3 (a GIF
    /// that cannot be read: no colour table, a stray block byte, no image, sizes the file cannot hold). The
    /// caller owns the header; the storage is put back where it was.
    static RstReadGIFHeader* private_header(InputStorage* storage);

    /// A reader of the file in storage (not owned; it must outlive the reader), from the storage's start;
    /// the header is not used: the parsing is the stage's. Null after a report under
    /// "RstReadGIF23::create()" (-2 for a null or bad storage) or under "RstReadRasterVantle::init()" for a
    /// file the stage refuses.
    static RstReadGIF23* create(InputStorage* storage, const RstReadGIFHeader* header);

protected:
    VantleStage* create_stage() override;
    void fill_header(const VantleImageInfo& info, RstHeader& out) override;

private:
    explicit RstReadGIF23(InputStorage* storage) : RstReadRasterVantle(storage) {}

    /// The stage last made (owned by the base), for its colour table.
    VantleStage* m_stage = nullptr;
};
