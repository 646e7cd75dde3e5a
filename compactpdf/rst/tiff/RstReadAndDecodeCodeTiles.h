#pragma once

#include "compactpdf/rst/framework/NestedInputStorage.h"
#include "compactpdf/rst/framework/RstCodingOption.h"
#include "compactpdf/rst/tiff/RstReadTiles.h"

#include <memory>

/// Reads compressed strips: each link is the decoder that the image's coding asks for (PackBits, LZW,
/// JPEG, or raw reading for uncompressed strips) over the strip's bytes.
class RstReadAndDecodeCodeTiles : public RstReadTiles {
public:
    /// The strip's reader goes before the window it reads.
    ~RstReadAndDecodeCodeTiles() override { drop_link(); }

    /// The coding of what is delivered: CCITT codings give run-length lines (15), the others raw lines.
    void header(RstHeader& out) override;
    /// Taken once from the first strip's decoder (run-length lines have their own size).
    int line_bytes() override;

    /// Makes the decoder of a TIFF LZW strip: a reader of the strip's raw lines (tileHeader with coding 0)
    /// over strip, whose bytes run from its start to its end; null after its own report.
    using LZWReaderFactory = RstRead* (*)(InputStorage* strip, const RstHeader& tileHeader);
    /// Installs the LZW strip decoder. The one LZW decoder of the library sits with the format readers,
    /// above this reader, so they hand it in; null removes it. Without one an LZW strip reports -50 under
    /// "RstReadAndDecodeCodeTiles::next_link()".
    static void set_lzw_reader_factory(LZWReaderFactory factory);

protected:
    RstReadAndDecodeCodeTiles(InputStorage* storage, const RstHeader& header,
                              const RstCountedHandle<RstTileSpecArray>& layout,
                              const RstCountedHandle<RstCodingOption>& option, bool fillOrder);

    /// The decoder dispatch for the next strip.
    RstRead* next_link() override;
    /// A code reader over the strip's bytes (all bytes to the end of the storage when the byte count is 0).
    RstRead* code_reader(const RstTileSpec& tile, const RstHeader& tileHeader);
    /// Checks a decoder's header against the strip's; null (after releasing the link) on a mismatch.
    RstRead* checked(RstRead* link, const RstHeader& tileHeader);

    RstCountedHandle<RstCodingOption> m_option;

private:
    /// A window over the tile's bytes (to the end of the input when its byte count is 0 or too large).
    bool open_window(const RstTileSpec& tile);
    /// The JBIG T.85 or T.43 decoder over the tile's window.
    RstRead* jbig_link(const RstTileSpec& tile, const RstHeader& tileHeader);
    RstRead* jpeg_link(const RstTileSpec& tile, const RstHeader& tileHeader);

    /// The window over the current JPEG strip; lives as long as the strip's link.
    std::unique_ptr<NestedInputStorage> m_window;
    int m_lineBytes = 0;
};
