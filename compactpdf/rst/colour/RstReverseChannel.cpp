/*
 * Builds the node that reverses the channels of each pixel. The common 8-bit three-channel
 * unsigned case goes to a separate in-place node; other sources get a transformer chosen by sample
 * kind, bit depth and channel count, run by the shared colour stage.
 */
#include "compactpdf/rst/colour/RstReverseChannel.h"

#include "compactpdf/rst/colour/ColourStage_internal.h"
#include "compactpdf/rst/colour/CtReverseChannelN.h"
#include "compactpdf/rst/colour/RstReverseChannel3UInt8.h"

namespace {
constexpr const char* kReverseChannelCreateText = "RstReverseChannel::create()";

// Three and four channels use versions with the count fixed at compile time; other counts pass it
// at run time.
template <class T> ColorTransformer* make_reverse(unsigned int c) {
    switch (c) {
    case 3:
        return new (std::nothrow) CtReverseChannelN<T, 3>();
    case 4:
        return new (std::nothrow) CtReverseChannelN<T, 4>();
    default:
        return new (std::nothrow) CtReverseChannel<T>(c);
    }
}
} // namespace

ColorTransformer* RstReverseChannel::create_color_transformer(const ColorOutputAttributes& attributes) {
    const unsigned int c = attributes.channels();
    if (attributes.sample_kind() == 0) {
        if (attributes.bits() == 8) {
            return make_reverse<UIntNBit<8>>(c);
        }
        if (attributes.bits() == 16) {
            return make_reverse<UIntNBit<16>>(c);
        }
    } else if (attributes.sample_kind() == 2) {
        if (attributes.bits() == 32) {
            return make_reverse<float>(c);
        }
        if (attributes.bits() == 64) {
            return make_reverse<double>(c);
        }
    }
    // Reached by combinations without a transformer, such as kind 0 with 32 bits or kind 2 with
    // 16.
    return colourstage::not_implemented(kReverseChannelCreateText);
}

RstRoot* RstReverseChannel::create(RstRoot* source, const RstColorType* colorType) {
    if (source != nullptr) {
        const RstHeader h(source);
        // These are the same conditions that RstReverseChannel3UInt8::create() tests, so the
        // source is accepted there.
        if (h.bits_per_sample == 8 && h.samples_per_pixel == 3 &&
            h.sample_format == RstHeader::SAMPLE_UNSIGNED) {
            return RstReverseChannel3UInt8::create(source);
        }
    }
    using colourstage::Check;
    // A null source also gets here and is reported by the shared code. One channel reversed is
    // itself, hence NothingToDo.
    return colourstage::create(
        source, kReverseChannelCreateText,
        [](const RstHeader& h) { return h.samples_per_pixel == 1 ? Check::NothingToDo : Check::Build; },
        [](const ColorOutputAttributes& a) { return create_color_transformer(a); },
        [&](RstRead* reader, ColorTransformer* t) -> RstTransformColor* {
            return new (std::nothrow) RstReverseChannel(reader, t, colorType);
        });
}
