/*
 * Runs every sample through a lookup table supplied by the caller. The stage creator validates
 * source and table, has the transformer made for the source's depth and holds it in a unique_ptr
 * until the stage exists. The transformer factory can also be called on its own to change the
 * depth, from 8 to 16 bits or back.
 */
#include "compactpdf/rst/colour/RstTransformColorLUT.h"

#include "compactpdf/rst/colour/CtLUT.h"
#include "compactpdf/rst/colour/RstColorAttributes.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <memory>
#include <new>

namespace {
constexpr const char* kTransformColorLUTCreateText = "RstTransformColorLUT::create()";

template <class In, class Out> ColorTransformer* make_lut(unsigned int channels, const void* table) {
    using OutSample = typename SampleTraits<Out>::Storage;
    try {
        // The table is read in the output's sample type: 8-bit input with 16-bit output and three
        // channels takes 3 x 256 entries of 2 bytes, 1536 bytes in all.
        return new CtLUT<In, Out>(channels, static_cast<const OutSample*>(table));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
} // namespace

ColorTransformer* RstTransformColorLUT::create_color_transformer(const ColorOutputAttributes& attributes,
                                                                 const void* table, int outputKind,
                                                                 unsigned int outputBits) {
    const unsigned int channels = attributes.channels();
    // Both kinds must be 0. Each pair of 8 and 16 bits is a separate template instance, so the
    // depths are settled once here, not per sample.
    if (attributes.sample_kind() == 0 && outputKind == 0) {
        if (attributes.bits() == 8 && outputBits == 8) {
            return make_lut<UIntNBit<8>, UIntNBit<8>>(channels, table);
        }
        if (attributes.bits() == 8 && outputBits == 16) {
            return make_lut<UIntNBit<8>, UIntNBit<16>>(channels, table);
        }
        if (attributes.bits() == 16 && outputBits == 8) {
            return make_lut<UIntNBit<16>, UIntNBit<8>>(channels, table);
        }
        if (attributes.bits() == 16 && outputBits == 16) {
            return make_lut<UIntNBit<16>, UIntNBit<16>>(channels, table);
        }
    }
    RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, kTransformColorLUTCreateText);
    return nullptr;
}

RstRoot* RstTransformColorLUT::create(RstRead* source, const void* table, const RstColorType* colorType) {
    RstCreateGuard guard(source);
    if (source == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kTransformColorLUTCreateText);
        return nullptr;
    }
    const RstHeader h(source);
    if (table == nullptr || h.bits_per_sample == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kTransformColorLUTCreateText);
        return nullptr;
    }
    if (h.sample_format != RstHeader::SAMPLE_UNSIGNED) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kTransformColorLUTCreateText);
        return nullptr;
    }
    const RstColorAttributes attributes(source);
    // The output depth is the input's, so only the 8 to 8 and 16 to 16 pairs come up from here. A
    // null answer means an unsupported depth, already reported, or a failed allocation, for which
    // make_lut makes no report.
    std::unique_ptr<ColorTransformer> transformer(
        create_color_transformer(attributes, table, h.sample_format, attributes.bits()));
    if (!transformer) {
        return nullptr;
    }
    auto* stage = new (std::nothrow) RstTransformColorLUT(source, transformer.get(), colorType);
    if (stage != nullptr) {
        transformer.release();
    }
    return rst_create_end(stage, guard);
}
