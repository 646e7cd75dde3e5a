#pragma once

#include "compactpdf/rst/tiff/RstReadAndDecodeCodeTiles.h"
#include "compactpdf/rst/tiff/RstTIFFFXHeader.h"

#include <cstdint>
#include <vector>

/// The decoding strip reader of one TIFF page, made from the page's header.
class RstReadAndDecodeTIFFCode : public RstReadAndDecodeCodeTiles {
public:
    /// Null storage or header: -2 under "RstReadAndDecodeTIFFCode::create()".
    static RstReadAndDecodeTIFFCode* create(InputStorage* storage, RstTIFFFXHeader* header);

protected:
    /// Uncompressed YCbCr or Lab strips with subsampled chroma are upsampled ((2, 1), (2, 2) and (4, 1);
    /// other pairs report -50); everything else goes to the decoder dispatch.
    RstRead* next_link() override;

private:
    RstReadAndDecodeTIFFCode(InputStorage* storage, const RstHeader& header,
                             const RstCountedHandle<RstTileSpecArray>& layout,
                             const RstCountedHandle<RstCodingOption>& option, bool fillOrder,
                             std::vector<uint16_t> subsampling)
        : RstReadAndDecodeCodeTiles(storage, header, layout, option, fillOrder),
          m_subsampling(std::move(subsampling)) {}

    std::vector<uint16_t> m_subsampling;
};
