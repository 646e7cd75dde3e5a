/*
 * Sizes and writes one TIFF directory in a single forward pass, so the place of each outside value
 * must be known before its entry is written. On the way it notes where the values that are patched
 * later lie, letting a caller seek straight back to them.
 */
#include "compactpdf/rst/tiff/RstWriteTIFFImageFileDirectory.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

uint32_t RstWriteTIFFImageFileDirectory::size() const {
    // The 6 covers the 2-byte count and the 4-byte next-directory offset; an outside value of 5
    // bytes takes 6, to keep the next one even.
    uint64_t n = 6 + uint64_t(RstTIFFIFDEntry::kRecordBytes) * entries.size();
    for (const RstWriteTIFFIFDEntry& e : entries)
        if (e.is_outside())
            n += (e.data_size() + 1) & ~uint64_t(1);
    return static_cast<uint32_t>(n);
}

uint32_t RstWriteTIFFImageFileDirectory::write(RstTIFFDataOutput& out, RstTIFFValuePositions& positions) {
    const uint32_t s = static_cast<uint32_t>(out.tell());
    const uint32_t n = static_cast<uint32_t>(entries.size());
    // First free position after the fixed part: ten entries at position 8 give 8 + 2 + 120 + 4 =
    // 134.
    uint32_t v = s + 2 + RstTIFFIFDEntry::kRecordBytes * n + 4;

    uint16_t count = static_cast<uint16_t>(n);
    if (!out.write_exact(&count, 2)) {
        RstEnvironment::instance()->report(nullptr, IO_ERROR,
                                           "RstWriteTIFFImageFileDirectory::write() - can't write # of IFD");
        return 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
        RstWriteTIFFIFDEntry& e = entries[i];
        // Taken before the entry is written; tag, type and count fill its first 2 + 2 + 4 bytes,
        // so an inline value starts at byte 8.
        const uint32_t fieldPosition = static_cast<uint32_t>(out.tell()) + 8;
        if (!e.write_entry(out, v))
            return i;
        const uint32_t at = e.is_outside() ? e.value : fieldPosition;
        switch (e.tag) {
        case 273:
        case 324:
            positions.offsets = at;
            break;
        case 279:
        case 325:
            positions.byte_counts = at;
            break;
        case 330:
            positions.sub_ifds = at;
            break;
        case 514:
            positions.jpeg_length = at;
            break;
        default:
            break;
        }
    }
    next_ifd_offset_position = static_cast<uint32_t>(out.tell());
    uint32_t next = next_ifd_offset;
    // Once one write fails, the && chain skips the remaining ones.
    bool whole = out.write_exact(&next, 4);
    for (const RstWriteTIFFIFDEntry& e : entries)
        whole = whole && (!e.is_outside() || e.write_values(out));
    if (whole && (out.tell() & 1) != 0)
        whole = out.skip(1) == 1;
    if (!whole) {
        // A directory that is in the file only in part would be read as a page with wrong values.
        RstEnvironment::instance()->report(
            nullptr, IO_ERROR, "RstWriteTIFFImageFileDirectory::write() - can't write IFD values");
        return 0;
    }
    return n;
}
