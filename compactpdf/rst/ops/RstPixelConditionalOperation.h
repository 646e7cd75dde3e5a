#pragma once

#include "compactpdf/rst/framework/RstCompose.h"
#include "compactpdf/rst/framework/RstHeader.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "compactpdf/rst/ops/RstToneReduction.h"

/// How an operand pixel is put onto the base where the condition is 1: it replaces the base pixel.
enum class RstPixelOperator { Opaque };

/// A command that conforms the images of a conditional operation and builds its node.
class RstPixelConditionalOperationCommand {
public:
    virtual ~RstPixelConditionalOperationCommand() = default;
    /// list = {base, condition, operand}; takes ownership of the three.
    virtual RstRoot* create(const std::vector<RstRoot*>& list, int32_t x, int32_t y, bool conform) const = 0;
};

/// The paste-through-a-mask command of one operator.
template <RstPixelOperator Operator> class RstPixelConditionalOPCommand;

template <>
class RstPixelConditionalOPCommand<RstPixelOperator::Opaque> final
    : public RstPixelConditionalOperationCommand {
public:
    /// list = {base, condition, operand}; with conform, base and operand are conformed (Floyd-Steinberg
    /// for 1-bit targets) and colour-mapped bases expanded first. -2
    /// "RstPixelConditionalOPCommand<OPBin>::create()" for a list that is not three images.
    RstRoot* create(const std::vector<RstRoot*>& list, int32_t x, int32_t y, bool conform) const override;
};
using RstPixelConditionalOPCommandOpaque = RstPixelConditionalOPCommand<RstPixelOperator::Opaque>;

/// Copies an operand image into a base image through a 1-bit condition mask: where the mask pixel is 1
/// the output pixel is the operand's, elsewhere the base's. Mask and operand share the placement (x, y)
/// inside the base. Sources in order: base, condition, operand.
class RstPixelConditionalOperation : public RstCompose {
public:
    /// The front: condition and operand outside the base leave the base (they are released); otherwise the
    /// command conforms operand and base to one attribute and builds the node. -2
    /// "RstPixelConditionalOperation::create()" for a null image. Takes ownership of the three images.
    static RstRoot* create(RstRoot* base, RstRoot* condition, RstRoot* operand,
                           const RstPixelConditionalOperationCommand& command, int32_t x, int32_t y);

    /// The node factory ("RstPixelConditionalOP<OPBin>::create()"): a list of base, condition, operand; a
    /// 1-bit base gets an RstPixelConditionalOP1 node, an 8-bit base an RstPixelConditionalOP8 node;
    /// -2 for a list that is not three readers, and (under the 1- or 8-bit texts) for a condition that is
    /// not 1 bit x 1 sample, base and operand of other depth, samples or colour type, any colour map, or
    /// anything not unsigned and raw; condition and operand are cropped to the base. A base of another
    /// depth gives no node (-1 "rst_create_end()").
    static RstRoot* create_node(const std::vector<RstRoot*>& list, int32_t x, int32_t y);

    void header(RstHeader& out) override;
    /// Allocates the condition and operand lines (-1 "RstPixelConditionalOperation::initiate()").
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override;
    int line_bytes() override { return m_baseLineBytes; }

protected:
    RstPixelConditionalOperation(RstRead* base, RstRead* condition, RstRead* operand, uint32_t x, uint32_t y);
    /// Puts the operand line through the condition line onto the base line.
    virtual void combine(uint8_t* line, const uint8_t* condition, const uint8_t* operand) = 0;

    RstRead* source_at(size_t i) const { return static_cast<RstRead*>(sources()[i]); }

    uint32_t m_row = 0;
    std::unique_ptr<uint8_t[]> m_condition;
    std::unique_ptr<uint8_t[]> m_operand;
    int m_baseLineBytes;
    int m_conditionLineBytes;
    int m_operandLineBytes;
    uint32_t m_conditionWidth;
    uint32_t m_conditionHeight;
    uint32_t m_x;
    uint32_t m_y;
    int32_t m_samples;
};

/// The node of a 1-bit base.
template <RstPixelOperator Operator>
class RstPixelConditionalOP1 final : public RstPixelConditionalOperation {
private:
    friend class RstPixelConditionalOperation;
    using RstPixelConditionalOperation::RstPixelConditionalOperation;
    void combine(uint8_t* line, const uint8_t* condition, const uint8_t* operand) override;
};

/// The node of an 8-bit base of any sample count.
template <RstPixelOperator Operator>
class RstPixelConditionalOP8 final : public RstPixelConditionalOperation {
private:
    friend class RstPixelConditionalOperation;
    using RstPixelConditionalOperation::RstPixelConditionalOperation;
    void combine(uint8_t* line, const uint8_t* condition, const uint8_t* operand) override;
};

/// Brings images to one attribute before they are combined: the widest colour type and depth of the
/// images, 1-bit targets reached by the binarisation command, colour maps kept only when all share one.
class RstConformAttribute {
public:
    /// -2 "RstConformAttribute::RstConformAttribute()" for a null command (every conform then leaves its
    /// images alone).
    explicit RstConformAttribute(const RstBinarize::BinarizeCommand* command);
    /// Conforms every non-null entry of list (entries are replaced by their conformed nodes).
    void conform_all(std::vector<RstRoot*>& list, bool keepFirst, int mode) const;
    /// Conforms one image to the reference header.
    void conform(RstRoot*& image, const RstHeader& reference, int mode) const;
    static void widen(RstHeader& reference, const RstHeader& h);
    static bool same_colormap(const RstHeader& h, const RstHeader& reference);

private:
    const RstBinarize::BinarizeCommand* m_command;
};
