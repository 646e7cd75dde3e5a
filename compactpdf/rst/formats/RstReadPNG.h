#pragma once

#include "compactpdf/rst/formats/RstReadPNGHeader.h"
#include "compactpdf/rst/framework/RstRead.h"

class InputStorage;

/// Reads a PNG file through libpng. Every image arrives as 1-bit grey, 8-bit grey, 8-bit palette indices
/// (with the colour map) or 8-bit RGB, without alpha (composited on the file's background colour or on
/// white) and corrected for a display gamma of 2.2.
class RstReadPNG : public RstRead {
public:
    /// Runs libpng over the header chunks. Null without a report when the file is not PNG (or its header is
    /// cut or damaged); null after a report under "RstReadPNG" when the set-up failed (-14, -11), when the
    /// declared size is more than the file's data could hold (-3), for a null or bad storage (-2) or
    /// without memory (-1).
    static RstReadPNGHeader* private_header(InputStorage* storage);

    /// The reader of an interlaced or a non-interlaced image; with a null header the probe runs first (its
    /// failure: -12 "RstReadPNG::create()"); a null or bad storage reports -2 under the same text.
    static RstRead* create(InputStorage* storage, const RstReadPNGHeader* header);

    /// The transformed image with coding 0.
    void header(RstHeader& out) override;
    int line_bytes() override;

protected:
    RstReadPNG(InputStorage* storage, const RstReadPNGHeader& header)
        : m_storage(storage), m_info(header.info()) {}

    InputStorage* m_storage;
    RstCountedHandle<RstReadPNGHeader::RstReadPNGInfo> m_info;
    int32_t m_row = 0;
};
