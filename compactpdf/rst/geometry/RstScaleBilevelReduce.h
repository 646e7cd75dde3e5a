#pragma once

#include "compactpdf/rst/geometry/RstScaleHeight.h"
#include "compactpdf/rst/geometry/RstScaleWidth.h"

#include <cstdint>
#include <memory>

/// Bilevel reduction of uncoded 1-bit 1-sample images where every output pixel combines all the source
/// pixels that map onto it: OR sets it when any of them is 1 (thin marks survive), AND only when all are 1
/// (thin gaps survive). Enlargements are handed to the nearest-neighbour scalers.
enum class RstBilevelCombine { Or, And };

/// Width reduction: output pixel i covers the source pixels between two boundaries of a table of |w| + 1
/// entries built at construction ((start + i x s + 2048) >> 12, s = W x 4096 / w); a negative width mirrors.
template <RstBilevelCombine Op> class RstScaleWidthBilevel : public RstScaleWidth {
public:
    bool initiate() override { return m_table != nullptr; }
    int read(uint8_t* line) override;

protected:
    /// Builds the boundary table and the line buffer; -1 with text when memory is short.
    RstScaleWidthBilevel(RstRead* source, int32_t newWidth, const char* memoryText);

    /// Checks in order: -2 text for null/0; equal width passes through; -3 text for other layouts; a larger
    /// |w| goes to RstScaleWidthNN; else make the node.
    template <class Node> static RstRoot* create_node(RstRoot* source, int32_t newWidth, const char* text);

    int32_t m_requestedWidth;
    std::unique_ptr<uint8_t[]> m_line;
    std::unique_ptr<int32_t[]> m_table;
};

/// OR width reduction.
class RstScaleWidthOR : public RstScaleWidthBilevel<RstBilevelCombine::Or> {
public:
    /// "RstScaleWidthOR::create()"; see RstScaleWidthBilevel::create_node. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

private:
    friend class RstScaleWidthBilevel<RstBilevelCombine::Or>;
    RstScaleWidthOR(RstRead* source, int32_t newWidth)
        : RstScaleWidthBilevel(source, newWidth, "RstScaleWidthOR::RstScaleWidthOR()") {}
};

/// AND width reduction.
class RstScaleWidthAND : public RstScaleWidthBilevel<RstBilevelCombine::And> {
public:
    /// "RstScaleWidthAND::create()"; see RstScaleWidthBilevel::create_node. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

private:
    friend class RstScaleWidthBilevel<RstBilevelCombine::And>;
    RstScaleWidthAND(RstRead* source, int32_t newWidth)
        : RstScaleWidthBilevel(source, newWidth, "RstScaleWidthAND::RstScaleWidthAND()") {}
};

/// Height reduction: output row k combines the source rows from the end of row k - 1 up to
/// (p + s + 2048) >> 12 (exclusive), at least one row; s = H x 4096 / h, p advancing by s.
template <RstBilevelCombine Op> class RstScaleHeightBilevel : public RstScaleHeight {
public:
    bool initiate() override { return m_row != nullptr; }
    int read(uint8_t* line) override;

protected:
    /// Allocates the row buffer; -1 with text when that fails.
    RstScaleHeightBilevel(RstRead* source, uint32_t newHeight, const char* memoryText);
    void prepare() override;

    /// Checks in order: -2 text for null/0; equal height passes through; -3 text for other layouts; a larger
    /// height goes to RstScaleHeight0D; else make the node.
    template <class Node> static RstRoot* create_node(RstRoot* source, uint32_t newHeight, const char* text);

    std::unique_ptr<uint8_t[]> m_row;
};

/// OR height reduction.
class RstScaleHeightOR : public RstScaleHeightBilevel<RstBilevelCombine::Or> {
public:
    /// "RstScaleHeightOR::create()"; see RstScaleHeightBilevel::create_node. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t newHeight);

private:
    friend class RstScaleHeightBilevel<RstBilevelCombine::Or>;
    RstScaleHeightOR(RstRead* source, uint32_t newHeight)
        : RstScaleHeightBilevel(source, newHeight, "RstScaleHeightOR::RstScaleHeightOR()") {
        prepare();
    }
};

/// AND height reduction.
class RstScaleHeightAND : public RstScaleHeightBilevel<RstBilevelCombine::And> {
public:
    /// "RstScaleHeightAND::create()"; see RstScaleHeightBilevel::create_node. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t newHeight);

private:
    friend class RstScaleHeightBilevel<RstBilevelCombine::And>;
    RstScaleHeightAND(RstRead* source, uint32_t newHeight)
        : RstScaleHeightBilevel(source, newHeight, "RstScaleHeightAND::RstScaleHeightAND()") {
        prepare();
    }
};
