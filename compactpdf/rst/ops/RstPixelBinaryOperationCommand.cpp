/*
 * Brings two images to a common overlap, depth and colour, then has a factory build the node that
 * combines them. RstPixelBinaryOperation::create() drops an operand that misses the base and
 * otherwise calls the command, whose create() runs the shared steps of create_with() with its own
 * factory. Those steps replace the base and operand pointers in place, so failure shows as a null
 * pointer and not as a return value. Their order matters: colour maps are resolved first, then the
 * operand is cropped, then depth and colour are matched.
 */
#include "compactpdf/rst/ops/RstPixelBinaryOperationCommand.h"

#include "compactpdf/rst/colour/RstApplyColormap.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstReinterpret.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstClip.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"
#include "compactpdf/rst/ops/RstPixelBinaryOperation.h"
#include "compactpdf/rst/framework/RstPixelNot.h"

#include <algorithm>

namespace {

// Returns false so that the bool steps can report and leave in one statement; their callers read
// false as "base not replaced".
bool fail(int32_t status, const char* text) {
    RstEnvironment::instance()->report(nullptr, status, text);
    return false;
}

// Null when the node is not an RstRead or is null itself, since dynamic_cast passes null through.
RstRead* as_reader(RstRoot* node) {
    return dynamic_cast<RstRead*>(node);
}

bool grey_family(const RstColorType* t) {
    return t != nullptr && t->is_gray();
}
bool reverse_grey(const RstColorType* t) {
    return t != nullptr && t->is_gray_reverse();
}

} // namespace

void RstPixelBinaryOperationCommandBasic::prepare(RstRoot*& base, RstRoot*& operand) const {
    base = RstApplyColormap::create(base);
    operand = RstApplyColormap::create(operand);
}

bool RstPixelBinaryOperationCommandBasic::accepts(const RstHeader& h) const {
    // The colour map is not examined, so indexed pairs that RstPixelOpaqueCommand::prepare()
    // leaves alone can pass.
    const bool layout = (h.bits_per_sample == 1 && h.samples_per_pixel == 1) ||
                        (h.bits_per_sample == 8 &&
                         (h.samples_per_pixel == 1 || h.samples_per_pixel == 3 || h.samples_per_pixel == 4));
    return layout && h.sample_format == RstHeader::SAMPLE_UNSIGNED &&
           (h.coding == RstHeader::CODING_RAW || h.coding == RstHeader::CODING_RLE_BILEVEL);
}

bool RstPixelBinaryOperationCommandBasic::change_depth_color(RstRoot*& base, RstRoot*& operand) const {
    const RstHeader hb(base);
    const RstHeader ho(operand);
    if (!accepts(hb) || !accepts(ho)) {
        operand = nullptr; // the creation stops; the caller's guard keeps the inputs
        return fail(INVALID_DATA, "RstPixelBinaryOperationCommandBasic::change_depth_color()");
    }
    if (hb.bits_per_sample == ho.bits_per_sample && hb.color_type != ho.color_type) {
        if (hb.bits_per_sample == 1) {
            // Greys of opposite polarity store the same shade as opposite bits, so the operand is
            // inverted before it takes the base's label; relabelling alone would swap black and
            // white. Other differences of 1-bit colour type are only relabelled.
            const bool opposite = (grey_family(hb.color_type) && reverse_grey(ho.color_type)) ||
                                  (reverse_grey(hb.color_type) && grey_family(ho.color_type));
            if (opposite) {
                RstRoot* inverted = RstPixelNot::create(operand);
                if (inverted == nullptr) {
                    operand = nullptr;
                    return fail(NOT_ENOUGH_MEMORY, "RstPixelBinaryOperationCommand::unify_attribute()");
                }
                operand = inverted;
            }
            RstHeader relabelled(operand);
            relabelled.color_type = hb.color_type;
            operand = RstReinterpret::create(as_reader(operand), relabelled);
            return false;
        }
        // 8 bits: the image with fewer samples takes the other's colour type (the operand on a tie).
        if (hb.samples_per_pixel < ho.samples_per_pixel) {
            base = RstTransformColorTo::create(as_reader(base), ho.color_type);
            return true;
        }
        operand = RstTransformColorTo::create(as_reader(operand), hb.color_type);
        return false;
    }
    // The colour types are equal here, because the branch above returns whenever they differ, so a
    // conversion by colour type could not even out the sample counts.
    if (hb.bits_per_sample == ho.bits_per_sample && hb.samples_per_pixel != ho.samples_per_pixel) {
        operand = nullptr;
        return fail(NOT_IMPLEMENTED, "RstPixelBinaryOperationCommand::unify_attribute()");
    }
    if (hb.bits_per_sample != ho.bits_per_sample) {
        if (hb.bits_per_sample == 1) {
            // Bits 0 and 1 become samples 0 and 255. If the expansion fails, base becomes null,
            // which create_with() checks.
            RstRoot* expanded = RstConvertBits1To8::create(base, 0, 255);
            base = expanded == nullptr ? nullptr
                                       : RstTransformColorTo::create(as_reader(expanded), ho.color_type);
            return true;
        }
        RstRoot* expanded = RstConvertBits1To8::create(operand, 0, 255);
        operand =
            expanded == nullptr ? nullptr : RstTransformColorTo::create(as_reader(expanded), hb.color_type);
    }
    return false;
}

bool RstPixelBinaryOperationCommand::unify_attribute(RstRoot*& base, RstRoot*& operand, int32_t& x,
                                                     int32_t& y) const {
    const RstHeader hb(base);
    const RstHeader ho(operand);
    if (!accepts(hb) || !accepts(ho)) {
        operand = nullptr;
        return fail(INVALID_DATA, "RstPixelBinaryOperationCommand::unify_attribute()");
    }
    // The overlap in base coordinates, in 64 bits so that x plus a width cannot overflow. With a
    // base 100 wide and an operand 30 wide, x = -5 gives left 0 and right 25, so 25 columns from
    // operand column 5; x = 90 gives 90 and 100, so 10 columns from operand column 0.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + ho.width, hb.width);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + ho.height, hb.height);
    // The rectangles must overlap, which RstPixelBinaryOperation::create() checks beforehand;
    // otherwise right - left or bottom - top would not be positive and the unsigned casts would
    // give a false size.
    operand = RstClip::create(operand, static_cast<uint32_t>(std::max(-x, 0)),
                              static_cast<uint32_t>(std::max(-y, 0)), static_cast<uint32_t>(right - left),
                              static_cast<uint32_t>(bottom - top));
    if (operand == nullptr) {
        return false;
    }
    x = static_cast<int32_t>(left);
    y = static_cast<int32_t>(top);
    return change_depth_color(base, operand);
}

template <class Make>
RstRoot* RstPixelBinaryOperationCommand::create_with(RstRoot* base, RstRoot* operand, int32_t x, int32_t y,
                                                     const char* text, Make&& make) const {
    RstCreateGuard guard(base, operand);
    if (base == nullptr || operand == nullptr) {
        fail(INVALID_PARAM, text);
        return nullptr;
    }
    // Virtual, so paste can keep indices. It runs before unify_attribute() because the depth and
    // colour tests there must see the image without its map.
    prepare(base, operand);
    if (base == nullptr || operand == nullptr) {
        return nullptr;
    }
    // The result only tells whether base was replaced, so it is ignored and the pointers are
    // tested instead.
    unify_attribute(base, operand, x, y);
    if (base == nullptr || operand == nullptr) {
        return nullptr;
    }
    // After the crop x and y are at least 0, so the casts keep their values. The factories expect
    // the base first.
    RstRoot* node =
        make(std::vector<RstRoot*>{base, operand}, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    if (node != nullptr) {
        guard.disarm();
    }
    return node;
}

RstRoot* RstPixelAndCommand::create(RstRoot* base, RstRoot* operand, int32_t x, int32_t y) const {
    return create_with(base, operand, x, y, "RstPixelAndCommand::create()", &RstPixelAnd::create);
}
RstRoot* RstPixelOrCommand::create(RstRoot* base, RstRoot* operand, int32_t x, int32_t y) const {
    return create_with(base, operand, x, y, "RstPixelOrCommand::create()", &RstPixelOr::create);
}
RstRoot* RstPixelSubCommand::create(RstRoot* base, RstRoot* operand, int32_t x, int32_t y) const {
    return create_with(base, operand, x, y, "RstPixelSubCommand::create()", &RstPixelSub::create);
}
RstRoot* RstPixelOpaqueCommand::create(RstRoot* base, RstRoot* operand, int32_t x, int32_t y) const {
    return create_with(base, operand, x, y, "RstPixelOpaqueCommand::create()", &RstPaste::create);
}

void RstPixelOpaqueCommand::prepare(RstRoot*& base, RstRoot*& operand) const {
    const RstHeader hb(base);
    const RstHeader ho(operand);
    const bool sameLayout =
        hb.bits_per_sample == ho.bits_per_sample && hb.samples_per_pixel == ho.samples_per_pixel;
    // Equal indices mean equal colours only under equal maps, so both must have one. The handles
    // are compared first, which spares comparing the contents of a shared map.
    if (sameLayout && hb.colormap && ho.colormap &&
        (hb.colormap.get() == ho.colormap.get() || *hb.colormap == *ho.colormap)) {
        return; // indices are pasted as they are
    }
    RstPixelBinaryOperationCommandBasic::prepare(base, operand);
}

RstRoot* RstPixelBinaryOperation::create(RstRoot* base, RstRoot* operand,
                                         const RstPixelBinaryOperationCommand* command, int32_t x,
                                         int32_t y) {
    RstCreateGuard guard(base, operand);
    if (base == nullptr || operand == nullptr || command == nullptr) {
        fail(INVALID_PARAM, "RstPixelBinaryOperation::create()");
        return nullptr;
    }
    const RstHeader hb(base);
    const RstHeader ho(operand);
    // An operand 10 wide still touches the base at x = -9, with one column, but not at x = -10; on
    // the right, x must stay below the base width. Rows follow the same rule.
    const bool overlaps = -int64_t{ho.width} < x && x < hb.width && -int64_t{ho.height} < y && y < hb.height;
    guard.disarm();
    if (!overlaps) {
        operand->release();
        return base;
    }
    // The command's own guard takes over both images.
    return command->create(base, operand, x, y);
}
