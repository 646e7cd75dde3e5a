/*
 * Builds the strip list of an image from parallel arrays; the first array given to a constructor
 * fixes the number of strips. Constructors without offsets leave the offset at 0.
 */
#include "compactpdf/rst/tiff/RstTileSpecArray.h"

namespace {
// Gives 0 past the end instead of reading out of bounds: with 3 offsets and 2 byte counts, the
// third strip gets a byte count of 0.
uint32_t at(const std::vector<uint32_t>& v, std::size_t i) {
    return i < v.size() ? v[i] : 0;
}
} // namespace

RstTileSpecArray::RstTileSpecArray(const std::vector<uint32_t>& offsets,
                                   const std::vector<uint32_t>& byteCounts, uint32_t width,
                                   const std::vector<uint32_t>& rows)
    : m_specs(offsets.size()) {
    for (std::size_t i = 0; i < m_specs.size(); ++i)
        m_specs[i] = {at(byteCounts, i), width, at(rows, i), offsets[i]};
}

RstTileSpecArray::RstTileSpecArray(const std::vector<uint32_t>& byteCounts, uint32_t width, uint32_t height)
    : m_specs(byteCounts.size()) {
    for (std::size_t i = 0; i < m_specs.size(); ++i)
        m_specs[i] = {byteCounts[i], width, height, 0};
}

RstTileSpecArray::RstTileSpecArray(const std::vector<uint32_t>& byteCounts, uint32_t width,
                                   const std::vector<uint32_t>& rows)
    : m_specs(byteCounts.size()) {
    for (std::size_t i = 0; i < m_specs.size(); ++i)
        m_specs[i] = {byteCounts[i], width, at(rows, i), 0};
}
