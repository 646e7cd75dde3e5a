#pragma once

#include <cstdint>
#include <vector>

/// One strip (or tile) of a stored image.
struct RstTileSpec {
    uint32_t byte_count = 0; ///< coded bytes (0 when unknown)
    uint32_t width = 0;      ///< pixels per row
    uint32_t height = 0;     ///< rows
    uint32_t offset = 0;     ///< file offset of the first byte
};

/// The strips of an image in file order. Shared read-only through a counted handle once built.
class RstTileSpecArray {
public:
    /// Spec i = {byteCounts[i], width, rows[i], offsets[i]} for every offset; byteCounts and rows must
    /// hold at least as many entries as offsets (missing entries give 0).
    RstTileSpecArray(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& byteCounts,
                     uint32_t width, const std::vector<uint32_t>& rows);
    /// Spec i = {byteCounts[i], width, height, 0}.
    RstTileSpecArray(const std::vector<uint32_t>& byteCounts, uint32_t width, uint32_t height);
    /// Spec i = {byteCounts[i], width, rows[i], 0}.
    RstTileSpecArray(const std::vector<uint32_t>& byteCounts, uint32_t width,
                     const std::vector<uint32_t>& rows);
    virtual ~RstTileSpecArray() = default;

    std::size_t size() const { return m_specs.size(); }
    const RstTileSpec& operator[](std::size_t i) const { return m_specs[i]; }
    const std::vector<RstTileSpec>& specs() const { return m_specs; }

private:
    std::vector<RstTileSpec> m_specs;
};
