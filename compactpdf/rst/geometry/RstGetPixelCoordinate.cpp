/*
 * Reads a picture once from top to bottom and lists the marked pixels, then rewinds the source so
 * that the caller can read it again from the first row. The points come out ordered by row and,
 * within a row, by column. Both the 1-bit and the 8-bit path write to the same list.
 */
#include "compactpdf/rst/geometry/RstGetPixelCoordinate.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <algorithm>
#include <new>

using rstgeometry::fail;

RstRoot* RstGetPixelCoordinate::create(RstRoot* source, RstPixelPointList* points, uint8_t value) {
    constexpr const char* kText = "RstGetPixelCoordinate::create";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || points == nullptr) {
        return fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    const bool bilevel = h.bits_per_sample == 1;
    // Coordinates are stored in 16 bits, so a side may be at most 65535, which makes 65534 the
    // highest column or row. A height of 0 is accepted and gives an empty list.
    if (h.samples_per_pixel != 1 || (h.bits_per_sample != 1 && h.bits_per_sample != 8) ||
        h.coding != RstHeader::CODING_RAW || h.width <= 0 || h.height < 0 || h.width > 65535 ||
        h.height > 65535) {
        return fail(INVALID_DATA, kText);
    }
    // The reader may ask for more room than the raw line needs, so the larger of the two sizes is
    // taken.
    const int lineBytes = std::max(reader->line_bytes(), h.raw_line_bytes());
    std::vector<uint8_t> line;
    try {
        line.resize(static_cast<size_t>(lineBytes));
        points->clear();
        // Room for one marked pixel in ten is reserved up front; a denser picture makes the list
        // grow.
        points->reserve(static_cast<size_t>(h.height) * static_cast<size_t>(h.width) / 10);
    } catch (const std::bad_alloc&) {
        return fail(NOT_ENOUGH_MEMORY, "RstGetPixelCoordinate::create()");
    }
    const int expected = h.raw_line_bytes();
    for (int32_t y = 0; y < h.height; ++y) {
        if (reader->read(line.data()) < expected) {
            break;
        }
        if (bilevel) {
            for (int32_t b = 0; b < expected; ++b) {
                const uint8_t byte = line[static_cast<size_t>(b)];
                if (byte == 0) {
                    continue;
                }
                for (int k = 0; k < 8; ++k) {
                    const int32_t x = b * 8 + k;
                    // The highest bit is the leftmost pixel: bit k = 2 of byte 1 is column 10. The
                    // width test drops padding bits at the end of the row.
                    if (x < h.width && (byte & (0x80 >> k))) {
                        points->push_back(RstPixelPoint{static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
                    }
                }
            }
        } else {
            for (int32_t x = 0; x < h.width; ++x) {
                if (line[static_cast<size_t>(x)] == value) {
                    points->push_back(RstPixelPoint{static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
                }
            }
        }
    }
    reader->reset();
    return rst_create_end_node(source, guard);
}
