#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// The projection profiles of a bilevel image: set pixels per column and per row.
class RstProjectionData {
public:
    RstProjectionData() = default;

    /// Stores the size and sizes the column counts to width and the row counts to height, new counts 0.
    /// False after -1 "RstProjectionData::set_dimension()" when a vector cannot be sized.
    bool set_dimension(int32_t width, int32_t height);
    /// Every count of both profiles to 0.
    void clear();

    /// Element i of the column counts (set pixels of column i).
    uint32_t column(int32_t i) const { return column_counts[static_cast<size_t>(i)]; }
    /// Element i of the row counts (set pixels of row i).
    uint32_t row(int32_t i) const { return row_counts[static_cast<size_t>(i)]; }

    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> column_counts;
    std::vector<uint32_t> row_counts;
};
