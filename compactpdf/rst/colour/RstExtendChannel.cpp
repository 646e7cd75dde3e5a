/*
 * Selects the transformer that places the source channels inside a wider pixel and wraps it in a
 * stage. The shared creation helper receives three callbacks: one judges the header, one picks the
 * transformer for the sample type and one constructs the stage around it. The transformer choice
 * can also be called directly, and it then takes the channel count and offset as given.
 */
#include "compactpdf/rst/colour/RstExtendChannel.h"

#include "compactpdf/rst/colour/ColourStage_internal.h"
#include "compactpdf/rst/colour/CtExtendChannel.h"

namespace {
constexpr const char* kExtendChannelCreateText = "RstExtendChannel::create()";

// The last argument is a value-initialised sample, which is zero for an arithmetic storage type. A
// failed allocation gives null instead of an exception.
template <class T> ColorTransformer* make_extend(unsigned int c, unsigned int channels, unsigned int offset) {
    return new (std::nothrow) CtExtendChannel<T>(c, channels, offset, typename SampleTraits<T>::Storage{});
}
} // namespace

ColorTransformer* RstExtendChannel::create_color_transformer(const ColorOutputAttributes& attributes,
                                                             unsigned int offset, unsigned int channels) {
    const unsigned int c = attributes.channels();
    // Kind 0 is matched by integer width and kind 2 by floating-point width; any other pairing
    // falls through to the report at the end.
    if (attributes.sample_kind() == 0) {
        switch (attributes.bits()) {
        case 1:
            return make_extend<UIntNBit<1>>(c, channels, offset);
        case 8:
            return make_extend<UIntNBit<8>>(c, channels, offset);
        case 16:
            return make_extend<UIntNBit<16>>(c, channels, offset);
        default:
            break;
        }
    } else if (attributes.sample_kind() == 2) {
        if (attributes.bits() == 32) {
            return make_extend<float>(c, channels, offset);
        }
        if (attributes.bits() == 64) {
            return make_extend<double>(c, channels, offset);
        }
    }
    return colourstage::not_implemented(kExtendChannelCreateText);
}

RstRoot* RstExtendChannel::create(RstRoot* source, unsigned int offset, unsigned int channels,
                                  const RstColorType* colorType) {
    using colourstage::Check;
    // The callbacks capture this call's parameters by reference, so they must not be kept beyond
    // it.
    return colourstage::create(
        source, kExtendChannelCreateText,
        [&](const RstHeader& h) {
            const auto c = static_cast<unsigned int>(h.samples_per_pixel);
            // Tested first because the next condition wants c strictly below channels and would
            // refuse equal counts.
            if (channels == c && offset == 0) {
                return Check::NothingToDo;
            }
            // offset + c is compared without wrapping: an offset near UINT_MAX must not pass.
            if (0 < c && c < channels && offset <= channels - c) {
                // One channel widened to four may start at 0 to 3, since 4 - 1 = 3. Testing c <
                // channels first keeps the unsigned subtraction from wrapping.
                return Check::Build;
            }
            return Check::Refuse;
        },
        [&](const ColorOutputAttributes& a) { return create_color_transformer(a, offset, channels); },
        [&](RstRead* reader, ColorTransformer* t) -> RstTransformColor* {
            return new (std::nothrow) RstExtendChannel(reader, t, colorType);
        });
}
