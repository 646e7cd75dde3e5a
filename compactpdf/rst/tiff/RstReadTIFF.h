#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/tiff/RstReadTIFFHeader.h"
#include "compactpdf/rst/tiff/RstTIFFTypes.h"

#include <cstdint>

/// The TIFF page reader: reads the page headers of a file and turns one page into a reader of its lines.
class RstReadTIFF : public RstTIFFTypes {
public:
    /// The read flags the page reader uses: recoverable checks and the embedded old-style JPEG header.
    static constexpr uint8_t kReadFlags = 3;
    /// Largest raw line accepted (bytes); wider images are refused before anything is allocated.
    static constexpr int64_t kMaxLineBytes = int64_t(1) << 26;

    virtual ~RstReadTIFF() = default;

    /// The header of page 1 heading the chain of every page's header (next_page_header); null when the
    /// file is refused: not TIFF (silently), TIFF disabled (silently), a failed page 1 (reported).
    static RstReadTIFFHeader* private_header(InputStorage* storage, uint8_t flags);
    /// The header of page n alone (1-based; 0 gives the chain as above); null when refused, silently for a
    /// page past the last one.
    static RstReadTIFFHeader* private_header(InputStorage* storage, uint32_t page, uint8_t flags);

    /// The reader of a page. Without a header page 1 is read (-12 under "RstReadTIFF::create()" when the
    /// file is not an accepted TIFF). keepCode keeps CCITT pages as run-length lines; otherwise they are
    /// packed into 1-bit lines. 1-bit pages of 3 or 4 samples are widened to 8 bits (0 and 255) and CIELab
    /// pages get their a* and b* centred on 128. The header stays the caller's; the storage must outlive
    /// the reader.
    static RstRead* create(InputStorage* storage, RstTIFFFXHeader* header, bool keepCode);

    /// A reader of one page's strips with run-length lines decoded, nothing more.
    static RstRead* create_one_ifd(InputStorage* storage, RstTIFFFXHeader* header);

    /// Whether a header read from a file is accepted (format flags, read status); reports what it refuses
    /// except a file that is not TIFF and a page past the last one.
    static bool accepts(const RstTIFFFXHeader& header);
};
