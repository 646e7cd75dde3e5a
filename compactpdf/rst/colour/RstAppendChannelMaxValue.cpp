/*
 * Builds the stage that appends each pixel's largest channel. The factory hands
 * colourstage::create() three callbacks: one answers Build for every header, one picks a
 * transformer for the source's sample layout, and one wraps reader and transformer in the stage
 * node. Layouts without a transformer end in the not-implemented report, so support for a new
 * sample type starts in create_color_transformer().
 */
#include "compactpdf/rst/colour/RstAppendChannelMaxValue.h"

#include "compactpdf/rst/colour/ColourStage_internal.h"
#include "compactpdf/rst/colour/CtAppendChannelOperation.h"

#include <functional>

namespace {
constexpr const char* kAppendChannelMaxValueCreateText = "RstAppendChannelMaxValue::create()";

// The fixed-point number orders by its signed raw value through operator< only.
struct FixedGreater {
    bool operator()(FixedReal<long, 12> a, FixedReal<long, 12> b) const { return b < a; }
};

// The default comparison works on raw storage values, which suits the unsigned formats; fixed
// point passes its own Compare instead.
template <class T, class Compare = std::greater<typename SampleTraits<T>::Storage>>
ColorTransformer* make_max_appender(unsigned int c) {
    return new (std::nothrow) CtAppendChannelOperation<T, Compare>(c);
}
} // namespace

ColorTransformer*
RstAppendChannelMaxValue::create_color_transformer(const ColorOutputAttributes& attributes) {
    const unsigned int c = attributes.channels();
    if (attributes.sample_kind() == 0) {
        switch (attributes.bits()) {
        case 1:
            return make_max_appender<UIntNBit<1>>(c);
        case 8:
            return make_max_appender<UIntNBit<8>>(c);
        case 16:
            return make_max_appender<UIntNBit<16>>(c);
        default:
            // Other unsigned depths, such as 4 bits, leave the switch here, fail the fixed-point
            // test and reach the common report.
            break;
        }
    }
    if (attributes.sample_kind() == 2 && attributes.bits() == 32) {
        // signed comparison of the fixed-point values
        return make_max_appender<FixedReal<long, 12>, FixedGreater>(c);
    }
    return colourstage::not_implemented(kAppendChannelMaxValueCreateText);
}

RstRoot* RstAppendChannelMaxValue::create(RstRoot* source, const RstColorType* colorType) {
    using colourstage::Check;
    return colourstage::create(
        source, kAppendChannelMaxValueCreateText, [](const RstHeader&) { return Check::Build; },
        [](const ColorOutputAttributes& a) { return create_color_transformer(a); },
        [&](RstRead* reader, ColorTransformer* t) -> RstTransformColor* {
            return new (std::nothrow) RstAppendChannelMaxValue(reader, t, colorType);
        });
}
