#pragma once

#include "compactpdf/rst/formats/RstReadPNG.h"

#include <cstdint>
#include <vector>

/// Reads an interlaced PNG image: the whole image is decoded when the reader is initiated, then delivered
/// row by row.
class RstReadPNGInterlaced : public RstReadPNG {
public:
    /// Null storage or header reports -2 under "RstReadPNGInterlaced::create()".
    static RstReadPNGInterlaced* create(InputStorage* storage, const RstReadPNGHeader* header);

    /// Decodes the image. Fails after a report: -1 under "RstReadPNGInterlaced::initiate()" when the rows
    /// cannot be allocated; -4 under "RstReadPNGInterlaced::RstReadPNGInterlaced() - maybe decode-error or
    /// IO-error." when libpng cannot decode the image (a page that is partly decoded is not delivered).
    bool initiate() override;
    int read(uint8_t* line) override;
    /// Back to the first row; the decoded rows stay.
    void reset() override { m_row = 0; }

private:
    using RstReadPNG::RstReadPNG;
    /// The decoded image, row after row.
    std::vector<uint8_t> m_image;
    size_t m_rowBytes = 0;
};
