/*
 * Puts a stage over a source that keeps a single channel of each pixel. The creator passes three
 * lambdas to the shared colour stage builder: one judges the source header, one makes the
 * transformer for its depth and one wraps both in the stage class.
 */
#include "compactpdf/rst/colour/RstSelectChannel.h"

#include "compactpdf/rst/colour/ColourStage_internal.h"
#include "compactpdf/rst/colour/CtSelectChannel.h"

namespace {
constexpr const char* kSelectChannelCreateText = "RstSelectChannel::create()";
} // namespace

ColorTransformer* RstSelectChannel::create_color_transformer(const ColorOutputAttributes& attributes,
                                                             unsigned int index, unsigned int count) {
    const unsigned int c = attributes.channels();
    if (attributes.sample_kind() == 0) {
        switch (attributes.bits()) {
        case 1:
            return new (std::nothrow) CtSelectChannel<UIntNBit<1>>(c, count, index);
        case 8:
            return new (std::nothrow) CtSelectChannel<UIntNBit<8>>(c, count, index);
        case 16:
            return new (std::nothrow) CtSelectChannel<UIntNBit<16>>(c, count, index);
        default:
            break;
        }
    }
    // Reached by depths other than 1, 8 and 16 bits and by sample kinds other than 0.
    return colourstage::not_implemented(kSelectChannelCreateText);
}

RstRoot* RstSelectChannel::create(RstRoot* source, unsigned int index, const RstColorType* colorType) {
    using colourstage::Check;
    constexpr unsigned int count = 1;
    return colourstage::create(
        source, kSelectChannelCreateText,
        [&](const RstHeader& h) {
            const auto c = static_cast<unsigned int>(h.samples_per_pixel);
            if (count == c && index == 0) {
                return Check::NothingToDo;
            }
            // With count 1 a three-channel source accepts index 0, 1 or 2 and refuses 3. Testing
            // count < c first keeps the unsigned c - count from wrapping.
            if (0 < count && count < c && index <= c - count) {
                return Check::Build;
            }
            return Check::Refuse;
        },
        [&](const ColorOutputAttributes& a) { return create_color_transformer(a, index, count); },
        [&](RstRead* reader, ColorTransformer* t) -> RstTransformColor* {
            return new (std::nothrow) RstSelectChannel(reader, t, colorType);
        });
}
