#include "compactpdf/rst/tiff/RstReadTIFFOneIFD.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstRLELine.h"
#include "compactpdf/rst/tiff/RstReadAndDecodeTIFFCode.h"
#include "compactpdf/rst/tiff/RstReadTIFFRaw.h"
#include "compactpdf/rst/tiff/RstUndiffHorizontal.h"

namespace {
const char* const kText = "RstReadTIFFOneIFD::create()";
// The Deflate compressions, which the reader does not decode but whose Predictor it would undo.
constexpr uint32_t kCompressionDeflate = 8;
constexpr uint32_t kCompressionAdobeDeflate = 32946;

bool refuse(int32_t status) {
    RstEnvironment::instance()->report(nullptr, status, kText);
    return false;
}

// The attributes that size buffers and reads, checked against the storage before anything is allocated.
bool plausible(InputStorage* storage, RstTIFFFXHeader& h) {
    if (h.strip_offsets.empty() && h.compression.code() != RstTIFF6Types::COMPRESSION_OJPEG)
        return refuse(INVALID_ATTRIBUTE);
    if (h.image_width == 0 || h.image_width > 0x7FFFFFFFu)
        return refuse(INVALID_WIDTH);
    if (h.image_length == 0 || h.image_length > 0x7FFFFFFFu)
        return refuse(INVALID_HEIGHT);
    if (h.samples_per_pixel == 0 || h.samples_per_pixel > 64)
        return refuse(INVALID_DEPTH);
    for (uint32_t i = 0; i < h.samples_per_pixel && i < h.bits_per_sample.size(); ++i) {
        const uint16_t b = h.bits_per_sample[i];
        if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16)
            return refuse(INVALID_DEPTH);
    }
    if (h.planar_configuration != 1 && h.samples_per_pixel > 1)
        return refuse(NOT_IMPLEMENTED);
    const uint64_t line = h.line_bytes();
    if (line == 0 || line > static_cast<uint64_t>(RstReadTIFF::kMaxLineBytes))
        return refuse(INVALID_WIDTH);
    // A CCITT decoder delivers its rows as runs, eight bytes for every two pixels of width, and sizes its
    // run and changing-element buffers by that line before the first row: the same largest line holds
    // for it, whatever the page's bilevel line is (a line of 50 million pixels is 6 MiB of pixels and
    // 200 MiB of runs, made and cleared again for every strip).
    const uint32_t code = h.compression.code();
    if (code >= 2 && code <= 4 &&
        static_cast<uint64_t>(RstRLELine::max_line_size(0)) + (uint64_t{h.image_width} + 1) / 2 * 8 >
            static_cast<uint64_t>(RstReadTIFF::kMaxLineBytes))
        return refuse(INVALID_WIDTH);
    if (h.compression.code() == RstTIFF6Types::COMPRESSION_NONE) {
        // Every row of an uncompressed page is stored: a page larger than its file is not this file's.
        const uint64_t size = static_cast<uint64_t>(storage->size());
        uint64_t needed = line * h.image_length;
        const std::vector<uint16_t>& ss = h.ycbcr_subsampling;
        if (ss.size() == 2 && ss[0] != 0 && ss[1] != 0 && !(ss[0] == 1 && ss[1] == 1)) {
            // Subsampled chroma is stored in data units of h x v luma samples and two chroma samples.
            const uint64_t units = ((uint64_t(h.image_width) + ss[0] - 1) / ss[0]) *
                                   ((uint64_t(h.image_length) + ss[1] - 1) / ss[1]);
            needed = units * (uint64_t(ss[0]) * ss[1] + 2);
        }
        if (needed > size)
            return refuse(INVALID_DATA);
        return true;
    }
    // Coded pages: no coder packs rows denser than these ratios, so a page that would need more than its
    // bytes can hold has a damaged size and is refused before thousands of millions of rows are made up.
    const uint64_t size = static_cast<uint64_t>(storage->size());
    uint64_t coded = 0;
    for (std::size_t i = 0; i < h.strip_offsets.size(); ++i) {
        const uint64_t off = h.strip_offsets[i];
        const uint64_t count = i < h.strip_byte_counts.size() ? h.strip_byte_counts[i] : 0;
        const uint64_t available = off < size ? size - off : 0;
        coded += count == 0 || count > available ? available : count;
    }
    if (h.compression.code() == RstTIFF6Types::COMPRESSION_OJPEG)
        coded = size;
    const uint64_t strips = h.strip_offsets.size() + 1;
    uint64_t most = 0;
    switch (h.compression.code()) {
    case 2:
    case 3:
    case 4:
        most = (coded * 8 + strips) * line;
        break; // at least one bit a row
    case 32773:
        most = coded * 64 + strips * line;
        break; // two bytes give at most 128
    case 5:
        most = coded * 4096 + strips * line;
        break; // a code of 9 bits or more gives at most 4096
    default:
        most = coded * 4096 + strips * line;
        break; // JPEG and the rest: generous
    }
    if (line * h.image_length > most)
        return refuse(INVALID_DATA);
    // A CCITT decoder holds its rows as runs, four bytes a pixel of width, made before the first row. A
    // one-dimensional row needs a make-up code (9 bits or more) for every 2560 pixels; only a row copied
    // from its reference is cheaper. A width beyond 2560 pixels for every coded bit is no page's: it is
    // refused rather than given run buffers its code could never fill.
    if (h.compression.code() >= 2 && h.compression.code() <= 4 &&
        h.image_width > (coded * 8 + 1) * uint64_t{2560})
        return refuse(INVALID_WIDTH);
    return true;
}
} // namespace

RstRead* RstReadTIFFOneIFD::create(InputStorage* storage, RstTIFFFXHeader* header) {
    if (storage == nullptr || header == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    if (!plausible(storage, *header))
        return nullptr;
    RstRead* node = nullptr;
    const std::vector<uint16_t>& ss = header->ycbcr_subsampling;
    const bool subsampled = ss.size() == 2 && !(ss[0] == 1 && ss[1] == 1);
    if (header->compression.code() == COMPRESSION_NONE && !subsampled)
        node = RstReadTIFFRaw::create(storage, header);
    else
        node = RstReadAndDecodeTIFFCode::create(storage, header);
    if (node == nullptr)
        return nullptr;
    RstRootPtr held(node);
    // Only the coders that define a Predictor difference their rows (LZW, Deflate): on any other page the
    // tag means nothing and its rows are stored as they are, as libtiff reads them.
    const uint32_t code = header->compression.code();
    const bool differenced = code == RstTIFF6Types::COMPRESSION_LZW || code == kCompressionDeflate ||
                             code == kCompressionAdobeDeflate;
    if (differenced && header->predictor == 2 &&
        !held.advance(RstUndiffHorizontal::create(held.get_as<RstRead>())))
        return nullptr;
    return static_cast<RstRead*>(held.hand_over());
}
