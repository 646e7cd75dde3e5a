/*
 * Compresses a strip with PackBits, row by row, writing straight to the file. WriteRow looks for
 * repeated bytes and hands everything between them to WriteLiteral.
 */
#include "scandesk/codecs/PackBitsStrip.h"

#include <algorithm>

#include "scandesk/Common/CComFile.h"

namespace {

void WriteLiteral(CComFile& file, const uint8_t* begin, const uint8_t* end) {
    while (begin < end) {
        const uint32_t n = static_cast<uint32_t>(std::min<ptrdiff_t>(end - begin, 128));
        // The header holds the count less one: 300 bytes become pieces of 128, 128 and 44 with
        // headers 127, 127 and 43.
        const uint8_t header = static_cast<uint8_t>(n - 1);
        file.Write(&header, 1);
        file.Write(begin, n);
        begin += n;
    }
}

void WriteRow(CComFile& file, const uint8_t* row, const uint8_t* rowEnd) {
    const uint8_t* literal = row; // L: start of the pending literal
    const uint8_t* scan = row;    // S
    while (scan < rowEnd) {
        const uint8_t* q = scan + 1;
        while (q < rowEnd && *q == *scan) {
            ++q;
        }
        // A byte without a repeat stays in the pending literal.
        if (q - scan == 1) {
            scan = q;
            continue;
        }
        WriteLiteral(file, literal, scan);
        ptrdiff_t remaining = q - scan;
        while (remaining > 1) {
            const ptrdiff_t n = std::min<ptrdiff_t>(remaining, 128);
            // The header is 1 - n as a signed byte: a run of 3 gives -2, stored as 254.
            const uint8_t piece[2] = {static_cast<uint8_t>(1 - n), *scan};
            file.Write(piece, 2);
            remaining -= n;
        }
        // A single byte left over from the run opens the next literal.
        scan = remaining == 1 ? q - 1 : q;
        literal = scan;
    }
    // Empty, and so writes nothing, when the row ended in a fully coded run.
    WriteLiteral(file, literal, scan);
}

} // namespace

void WritePackBitsStrip(CComFile& file, const uint8_t* data, uint32_t fill, uint32_t rowBytes) {
    // A row length of 0 makes the whole strip one row; the loop below also needs a non-zero step.
    if (rowBytes == 0) {
        rowBytes = fill;
    }
    for (uint32_t offset = 0; offset < fill; offset += rowBytes) {
        const uint32_t length = std::min(rowBytes, fill - offset);
        WriteRow(file, data + offset, data + offset + length);
    }
}
