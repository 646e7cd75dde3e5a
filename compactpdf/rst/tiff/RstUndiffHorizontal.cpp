/*
 * Restores rows stored as differences between neighbouring pixels, working in place on the line
 * the source has just filled. create() admits just the two layouts that read() can undo, and the
 * bit depth picks the branch. No state passes from one row to the next.
 */
#include "compactpdf/rst/tiff/RstUndiffHorizontal.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstUndiffHorizontal* RstUndiffHorizontal::create(RstRead* source) {
    RstCreateGuard guard(source);
    if (source == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstUndiffHorizontal::create()");
        return nullptr;
    }
    RstHeader h(source);
    const bool bilevel = h.bits_per_sample == 1 && h.samples_per_pixel == 1;
    const bool bytes = h.bits_per_sample == 8 && h.samples_per_pixel >= 1 && h.samples_per_pixel <= 4;
    if ((!bilevel && !bytes) || h.coding != RstHeader::CODING_RAW) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, "RstUndiffHorizontal::create()");
        return nullptr;
    }
    return rst_create_end(new RstUndiffHorizontal(source, h.width, h.bits_per_sample, h.samples_per_pixel),
                          guard);
}

int RstUndiffHorizontal::read(uint8_t* line) {
    const int size = line_bytes();
    // A source that ends or delivers a short line ends this node too, before anything is restored.
    if (source()->read(line) != size)
        return 0;
    if (m_bits == 1) {
        const int width = m_width;
        int previous = 0;
        for (int x = 0; x < width; ++x) {
            uint8_t& byte = line[x >> 3];
            const int shift = 7 - (x & 7);
            // The running value is the restored bit, not the stored one. Bits are taken from the
            // high end: 0x48, 01001000, becomes 01110000, 0x70.
            const int bit = ((byte >> shift) & 1) ^ previous;
            byte = static_cast<uint8_t>((byte & ~(1 << shift)) | (bit << shift));
            previous = bit;
        }
        return size;
    }
    // The first pixel is stored as it is, so the sum starts at the second. With three samples, 10
    // 20 30 followed by 5 250 0 gives 15 14 30, since 270 wraps to 14.
    const int n = m_width * m_samples;
    for (int i = m_samples; i < n && i < size; ++i)
        line[i] = static_cast<uint8_t>(line[i] + line[i - m_samples]);
    return size;
}
