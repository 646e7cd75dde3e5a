#pragma once

#include <cstdint>

class RstHeader;
class RstRoot;

/// The command objects of the two-input pixel operations. A command first brings the operand to the base's
/// depth and colour and crops it to the part that overlaps the base, then calls its operation's factory.
/// Commands are stateless; the caller owns them (usually on its stack) and may reuse them.
class RstPixelBinaryOperationCommandBasic {
public:
    virtual ~RstPixelBinaryOperationCommandBasic() = default;
    /// Replaces each image by its colour map's colours (images without a map stay).
    virtual void prepare(RstRoot*& base, RstRoot*& operand) const;
    /// True for raw or run-length (coding 15) unsigned images of 1 bit x 1 sample or 8 bits x 1, 3 or 4.
    virtual bool accepts(const RstHeader& h) const;

    /// Brings both images to one depth and colour type: an operand of the other grey polarity is inverted
    /// and relabelled (1 bit), the image with fewer samples is converted (8 bits), a 1-bit image is
    /// expanded to 0/255 and converted to the other's colour type. True when the base was replaced.
    /// -3 "RstPixelBinaryOperationCommandBasic::change_depth_color()" for images accepts refuses; -50
    /// "RstPixelBinaryOperationCommand::unify_attribute()" for two 8-bit images of one colour type and
    /// different sample counts. After a failure operand is null (the caller's guard keeps the inputs), so
    /// that no operation is built over images that do not fit.
    bool change_depth_color(RstRoot*& base, RstRoot*& operand) const;
};

class RstPixelBinaryOperationCommand : public RstPixelBinaryOperationCommandBasic {
public:
    /// The operation over base and the operand placed at (x, y) (non-negative once cropped); takes both.
    virtual RstRoot* create(RstRoot* base, RstRoot* operand, int32_t x, int32_t y) const = 0;
    /// Crops the operand to the part that overlaps the base (x and y become the crop's place) and unifies
    /// depth and colour; -3 "RstPixelBinaryOperationCommand::unify_attribute()" for images accepts refuses.
    virtual bool unify_attribute(RstRoot*& base, RstRoot*& operand, int32_t& x, int32_t& y) const;

protected:
    /// The shared create steps: null checks under text, prepare, unify, then make(list, x, y).
    template <class Make>
    RstRoot* create_with(RstRoot* base, RstRoot* operand, int32_t x, int32_t y, const char* text,
                         Make&& make) const;
};

class RstPixelAndCommand : public RstPixelBinaryOperationCommand {
public:
    RstRoot* create(RstRoot* base, RstRoot* operand, int32_t x, int32_t y) const override;
};
class RstPixelOrCommand : public RstPixelBinaryOperationCommand {
public:
    RstRoot* create(RstRoot* base, RstRoot* operand, int32_t x, int32_t y) const override;
};
class RstPixelSubCommand : public RstPixelBinaryOperationCommand {
public:
    RstRoot* create(RstRoot* base, RstRoot* operand, int32_t x, int32_t y) const override;
};
/// Paste: the operand's pixels replace the base's. Images that share equal colour maps keep them (indices
/// are pasted).
class RstPixelOpaqueCommand : public RstPixelBinaryOperationCommand {
public:
    void prepare(RstRoot*& base, RstRoot*& operand) const override;
    RstRoot* create(RstRoot* base, RstRoot* operand, int32_t x, int32_t y) const override;
};
