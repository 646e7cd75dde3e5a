#pragma once

#include "compactpdf/rst/formats/LZWDecoderStage.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstReadRasterVantle.h"

#include <cstdint>

/// Reader node of bare LZW code (a TIFF strip or tile of compression 5, or GIF image data without its
/// container) over the storage from its position to its end; delivers the header's raw lines.
class RstReadLZW23 : public RstReadRasterVantle {
public:
    /// A reader over storage (not owned; it must outlive the reader) for the image `header` describes
    /// (coding CODING_GIF_LZW or CODING_TIFF_LZW); the node's header is a copy with coding 0. Null after a
    /// report under "RstReadLZW23::create()": -2 for a null or bad storage, lineBytes of 0 or fewer than the
    /// header's raw line, a minimum code size outside 1..8 or a bit order other than 0 and 1; -3 for a
    /// header without width, height, bits, samples or colour type, or of another coding.
    /// tiffVariant not 0 chooses the TIFF code (early width change, plain byte stream), 0 the GIF code.
    static RstReadLZW23* create(InputStorage* storage, const RstHeader& header, int32_t lineBytes,
                                int32_t minCodeSize, int32_t bitOrder, int32_t tiffVariant);

    int line_bytes() override { return m_lineBytes; }

    /// The decoder of a TIFF LZW strip (TIFF code, most significant bit first) over the strip's bytes, for
    /// the strip's header; as create.
    static RstRead* create_tiff_strip_reader(InputStorage* strip, const RstHeader& tileHeader);
    /// Hands create_tiff_strip_reader to the TIFF strip reader, which sits below the format readers. Called
    /// by RstFormatServices::install only, which programs call at start-up; calling it again is harmless.
    static void install_in_tiff_reader();

protected:
    VantleStage* create_stage() override;
    void fill_header(const VantleImageInfo& info, RstHeader& out) override;

private:
    RstReadLZW23(InputStorage* storage, const RstHeader& header, int32_t lineBytes, int32_t minCodeSize,
                 LZWBitOrder bitOrder, LZWVariant variant);

    RstHeader m_own;
    int32_t m_lineBytes;
    int32_t m_minCodeSize;
    LZWBitOrder m_bitOrder;
    LZWVariant m_variant;
};
