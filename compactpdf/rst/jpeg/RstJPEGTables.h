#pragma once

#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstHuffmanTable.h"
#include "compactpdf/rst/jpeg/RstJPEGQTable.h"

#include <vector>

/// An array of counted handles indexed by the table numbers of JPEG segments; a slot may be empty.
/// Copies share the tables.
template <class T> class RstJPEGTableArray {
public:
    explicit RstJPEGTableArray(int n = 0) : slots(static_cast<size_t>(n)) {}
    int size() const { return static_cast<int>(slots.size()); }
    std::vector<RstCountedHandle<T>> slots;
};

using RstJPEGQTableArray = RstJPEGTableArray<RstJPEGQTable>;
using RstHuffmanTableArray = RstJPEGTableArray<RstHuffmanTable>;

/// The table set of a JPEG option or TIFF header: quantisation tables, AC and DC Huffman tables.
class RstJPEGTables {
public:
    RstJPEGTables() = default;
    /// The three arrays given as (quantisation, DC, AC); the tables are shared.
    RstJPEGTables(const RstJPEGQTableArray& q, const RstHuffmanTableArray& dcTables,
                  const RstHuffmanTableArray& acTables)
        : quantization(q), ac(acTables), dc(dcTables) {}

    RstJPEGQTableArray quantization;
    RstHuffmanTableArray ac;
    RstHuffmanTableArray dc;
};
