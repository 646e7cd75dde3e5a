/*
 * Trades an exact colour conversion of each pixel for a three-dimensional lookup table. The
 * creator builds a colour map whose entries are the grid points, reads it as a raster, runs the
 * exact stage T over that and collects the output in memory as the table. The lookup stage is then
 * made over the real source, whose lines the grid run does not read. A source with a colour map
 * gets T directly, without a table.
 */
#include "compactpdf/rst/colour/RstTransformColorByMDLUT.h"

#include "compactpdf/rst/colour/RstReadColormap.h"
#include "compactpdf/rst/colour/RstTransformColorITULABToSRGB.h"
#include "compactpdf/rst/colour/RstTransformColorMDLUTLinear.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstWriteMemory.h"

#include <memory>
#include <new>
#include <vector>

namespace {
constexpr const char* kTransformColorByMDLUTCreateText = "RstTransformColorByMDLUT<T,MDLUT>::create()";
} // namespace

template <class T, class MDLUT>
RstRoot* RstTransformColorByMDLUT<T, MDLUT>::create(RstRead* source, const RstITULABToSRGBParam* param,
                                                    unsigned int n) {
    RstCreateGuard guard(source);
    // n - 1 divides the axis: one point per axis has no cell.
    if (source == nullptr || param == nullptr || n < 2) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kTransformColorByMDLUTCreateText);
        return nullptr;
    }
    const RstHeader h(source);
    if (h.sample_format != RstHeader::SAMPLE_UNSIGNED || h.coding != RstHeader::CODING_RAW) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kTransformColorByMDLUTCreateText);
        return nullptr;
    }
    if (h.bits_per_sample != 8 || h.samples_per_pixel != 3) {
        RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, kTransformColorByMDLUTCreateText);
        return nullptr;
    }
    if (h.colormap) {
        guard.disarm(); // T's factory guards the source
        return T::create(source, &param->range, &param->white, param->colorType);
    }
    // The grid as a colour map: entry i0 + n i1 + n^2 i2 holds (v(i0), v(i1), v(i2)), v(i) = ceil(255 i / (n
    // - 1)).
    const uint32_t entries = n * n * n;
    RstHeader grid = h;
    grid.colormap =
        RstCountedHandle<RstColormap>(new (std::nothrow) RstColormap(8, 3, static_cast<int32_t>(entries)));
    if (!grid.colormap || grid.colormap->table_bytes() == 0) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kTransformColorByMDLUTCreateText);
        return nullptr;
    }
    uint8_t* cells = grid.colormap->table();
    for (uint32_t e = 0; e < entries; ++e) {
        // Splits the entry number into its grid position, first axis fastest: for n = 3, entry 14
        // is (2, 1, 1), as 2 + 3 x 1 + 9 x 1 = 14.
        const uint32_t i[3] = {e % n, (e / n) % n, e / (n * n)};
        for (int c = 0; c < 3; ++c) {
            // Adding n - 2 before dividing rounds up and keeps both ends exact: n = 3 gives 0, 128
            // and 255.
            cells[e * 3 + static_cast<uint32_t>(c)] = static_cast<uint8_t>((255 * i[c] + n - 2) / (n - 1));
        }
    }
    auto* reader = dynamic_cast<RstRead*>(RstReadColormap::create(grid));
    if (reader == nullptr) {
        return nullptr;
    }
    // From here pipeline holds the newest stage of the grid run and has to be moved on each time
    // another is put on top.
    RstRootPtr pipeline(reader);
    const RstHeader h1(reader);
    auto* exact = dynamic_cast<RstRead*>(T::create(reader, &param->range, &param->white, param->colorType));
    if (exact == nullptr) {
        return nullptr;
    }
    pipeline.advance(exact);
    const RstHeader h2(exact);
    // The output is used as one run of grid entries, so T must keep the grid's size and coding and
    // deliver samples, not colour map indices.
    if (h2.width != h1.width || h2.height != h1.height || h2.coding != h1.coding || h2.colormap) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kTransformColorByMDLUTCreateText);
        return nullptr;
    }
    const auto line = static_cast<uint32_t>(h2.raw_line_bytes());
    std::vector<uint8_t> table(line);
    RstWriteMemory* writer = RstWriteMemory::create(exact, table.data(), line, static_cast<int32_t>(line));
    if (writer == nullptr) {
        return nullptr;
    }
    pipeline.advance(writer);
    // The work is in the condition: each call drives grid data through T into table, which must
    // not be used before the loop ends.
    while (writer->write()) {
    }
    RstRoot* result = MDLUT::create(source, static_cast<unsigned int>(h2.samples_per_pixel), n, table.data(),
                                    h2.color_type, false);
    if (result != nullptr) {
        // The source is let go only when the lookup stage has been made; on null the guard stays
        // armed.
        guard.disarm();
    }
    return result;
}

// The template's body lives in a .cpp, so a further pair of T and MDLUT needs its own line here to
// link.
template class RstTransformColorByMDLUT<RstTransformColorITULABToSRGB, RstTransformColorMDLUTLinear>;
