#include "compactpdf/rst/colour/RstAppendChannelMaxValue.h"

#include "compactpdf/rst/colour/ColourStage_internal.h"
#include "compactpdf/rst/colour/CtAppendChannelOperation.h"

#include <functional>

namespace {
constexpr const char* kCreateText = "RstAppendChannelMaxValue::create()";

template <class T> ColorTransformer* make(unsigned int c) {
    using Sample = typename SampleTraits<T>::Storage;
    return new (std::nothrow) CtAppendChannelOperation<T, std::greater<Sample>>(c);
}
}  // namespace

ColorTransformer* RstAppendChannelMaxValue::create_color_transformer(const ColorOutputAttributes& attributes) {
    const unsigned int c = attributes.channels();
    if (attributes.sample_kind() == 0) {
        switch (attributes.bits()) {
        case 1: return make<UIntNBit<1>>(c);
        case 8: return make<UIntNBit<8>>(c);
        case 16: return make<UIntNBit<16>>(c);
        default: break;
        }
    }
    // 32-bit fixed-point samples (sample format 2) are served once the fixed-point sample type is part of
    // the transformer framework; until then they are refused like every other layout.
    return colourstage::not_implemented(kCreateText);
}

RstRoot* RstAppendChannelMaxValue::create(RstRoot* source, const RstColorType* colorType) {
    using colourstage::Check;
    return colourstage::create(
        source, kCreateText, [](const RstHeader&) { return Check::Build; },
        [](const ColorOutputAttributes& a) { return create_color_transformer(a); },
        [&](RstRead* reader, ColorTransformer* t) -> RstTransformColor* {
            return new (std::nothrow) RstAppendChannelMaxValue(reader, t, colorType);
        });
}
