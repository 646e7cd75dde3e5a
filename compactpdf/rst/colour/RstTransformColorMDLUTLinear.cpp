/*
 * Builds the node that sends pixels through a multi-dimensional table, by one of two routes.
 * create checks its arguments, then gives sources of two or more channels with a grid of 2^k + 1
 * points, up to 129, to an integer stage that owns a copy of the table. Other requests get a
 * CtMDLUTLinear transformer inside an RstTransformColorMDLUTLinear node. The routes need opposite
 * axis orders, first channel slowest for the stage and first channel fastest for the transformer,
 * so reverse_table_axes runs whenever the caller's order does not suit the route.
 */
#include "compactpdf/rst/colour/RstTransformColorMDLUTLinear.h"

#include "compactpdf/rst/colour/CtMDLUTLinear.h"
#include "compactpdf/rst/colour/MDLUTLinearStage.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/RstReadVantleCreator.h"
#include "compactpdf/rst/colour/RstColorAttributes.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstHeaderVantle.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <memory>

namespace {
constexpr const char* kTransformColorMDLUTLinearCreateText = "RstTransformColorMDLUTLinear::create()";

// M is a template argument, so the run-time channel count has to pass through the switch in
// by_inputs to reach this point.
template <class T, unsigned int M>
ColorTransformer* make_mdlut_linear(unsigned int n, unsigned int g, const void* table) {
    try {
        return new CtMDLUTLinear<T, T, M>(n, g, static_cast<const typename SampleTraits<T>::Storage*>(table));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

template <class T>
ColorTransformer* by_inputs(unsigned int m, unsigned int n, unsigned int g, const void* table) {
    switch (m) {
    case 1:
        return make_mdlut_linear<T, 1>(n, g, table);
    case 3:
        return make_mdlut_linear<T, 3>(n, g, table);
    case 4:
        return make_mdlut_linear<T, 4>(n, g, table);
    // create_mdlut_transformer has already limited m to 1, 3 or 4, so this null needs no report of
    // its own.
    default:
        return nullptr;
    }
}
} // namespace

ColorTransformer*
RstTransformColorMDLUTLinear::create_mdlut_transformer(const ColorOutputAttributes& attributes,
                                                       unsigned int outputs, unsigned int gridPoints,
                                                       const void* table) {
    const unsigned int m = attributes.channels();
    if (attributes.sample_kind() == 0 && (m == 1 || m == 3 || m == 4)) {
        if (attributes.bits() == 8) {
            return by_inputs<UIntNBit<8>>(m, outputs, gridPoints, table);
        }
        if (attributes.bits() == 16) {
            return by_inputs<UIntNBit<16>>(m, outputs, gridPoints, table);
        }
    }
    RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, kTransformColorMDLUTLinearCreateText);
    return nullptr;
}

uint8_t* RstTransformColorMDLUTLinear::reverse_table_axes(unsigned int bits, unsigned int outputs,
                                                          unsigned int gridPoints, unsigned int inputs,
                                                          const void* table) {
    // Entries are moved as whole bytes, so depths that are not a multiple of 8 are refused along
    // with other channel counts.
    if ((inputs != 3 && inputs != 4) || (bits % 8) != 0) {
        return nullptr;
    }
    const size_t g = gridPoints;
    // All outputs of one grid point move together: 3 outputs of 16 bits are 48 bits, or 6 bytes.
    const size_t entryBytes = (static_cast<size_t>(bits) * outputs + 7) / 8;
    const size_t entries = inputs == 3 ? g * g * g : g * g * g * g;
    auto* out = new (std::nothrow) uint8_t[entries * entryBytes];
    if (out == nullptr) {
        return nullptr;
    }
    const auto* in = static_cast<const uint8_t*>(table);
    // With three inputs the innermost loop runs once with l = 0, so one loop nest serves both
    // counts.
    const size_t lEnd = inputs == 4 ? g : 1;
    for (size_t i = 0; i < g; ++i) {
        for (size_t j = 0; j < g; ++j) {
            for (size_t k = 0; k < g; ++k) {
                for (size_t l = 0; l < lEnd; ++l) {
                    // The same grid point is addressed in both orders. With g = 17 and (i, j, k) =
                    // (1, 2, 3), from is (1 * 17 + 2) * 17 + 3 = 326 and to is 1 + 2 * 17 + 3 *
                    // 289 = 902. Reversing the axes twice restores the table, so the function
                    // serves either direction.
                    const size_t from = inputs == 3 ? (i * g + j) * g + k : ((i * g + j) * g + k) * g + l;
                    const size_t to =
                        inputs == 3 ? i + j * g + k * g * g : i + j * g + k * g * g + l * g * g * g;
                    std::memcpy(out + to * entryBytes, in + from * entryBytes, entryBytes);
                }
            }
        }
    }
    return out;
}

namespace {

// The integer interpolation stage over source. The node keeps its own first-slowest copy of the table, so
// that the stage it builds again on reset never reads the caller's memory.
RstRoot* create_stage_route(RstRead* source, const RstHeader& h, unsigned int outputs,
                            unsigned int gridPoints, const void* table, const RstColorType* colorType,
                            bool firstChannelSlowest, RstCreateGuard& guard) {
    const auto inputs = static_cast<unsigned int>(h.samples_per_pixel);
    const auto bits = static_cast<unsigned int>(h.bits_per_sample);
    MDLUTLinearArg_ arg;
    arg.stage.bits = static_cast<uint8_t>(bits);
    arg.stage.inputs = static_cast<uint8_t>(inputs);
    arg.stage.outputs = static_cast<uint8_t>(outputs);
    // The caller admits at most 129 points, so this narrowing to 8 bits loses nothing.
    arg.stage.gridPoints = static_cast<uint8_t>(gridPoints);
    arg.pixelType = static_cast<uint16_t>(
        RstHeaderVantle::pixel_type_of(colorType != nullptr ? colorType : h.color_type));
    uint8_t* owned = nullptr;
    // Both branches end with a new[] buffer in first-slowest order; only a caller's first-fastest
    // table needs its entries moved.
    if (!firstChannelSlowest) {
        owned = RstTransformColorMDLUTLinear::reverse_table_axes(bits, outputs, gridPoints, inputs, table);
    } else if (inputs == 3 || inputs == 4) {
        size_t entries = 1;
        for (unsigned int i = 0; i < inputs; ++i) {
            entries *= gridPoints;
        }
        // Example: 8 bits, 17 points, 3 inputs and 3 outputs give 4913 * 3 = 14739 bytes.
        const size_t bytes = (static_cast<size_t>(bits) * entries * outputs + 7) / 8;
        owned = new (std::nothrow) uint8_t[bytes];
        if (owned != nullptr) {
            std::memcpy(owned, table, bytes);
        }
    }
    // Null here means a failed allocation or an input count other than 3 or 4, and both report the
    // same status.
    if (owned == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kTransformColorMDLUTLinearCreateText);
        return nullptr;
    }
    // The buffer came from new[], so the default deleter for single objects would be wrong.
    // stage.table is a bare pointer into it and is valid only while an owner of the buffer
    // remains.
    arg.ownedTable.reset(owned, std::default_delete<uint8_t[]>());
    arg.stage.table = owned;
    using Node = RstReadVantleCreator<MDLUTLinearCreator_, MDLUTLinearArg_>;
    auto* node = new (std::nothrow)
        Node(source, MDLUTLinearCreator_{}, arg, colorType, h.bits_per_sample, static_cast<int32_t>(outputs));
    return rst_create_end_node(node, guard);
}

} // namespace

RstRoot* RstTransformColorMDLUTLinear::create(RstRead* source, unsigned int outputs, unsigned int gridPoints,
                                              const void* table, const RstColorType* colorType,
                                              bool firstChannelSlowest) {
    RstCreateGuard guard(source);
    if (source == nullptr || outputs == 0 || gridPoints < 2 || table == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kTransformColorMDLUTLinearCreateText);
        return nullptr;
    }
    const RstHeader h(source);
    if (h.bits_per_sample < 2 || h.sample_format != RstHeader::SAMPLE_UNSIGNED) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kTransformColorMDLUTLinearCreateText);
        return nullptr;
    }
    // gridPoints is at least 2 here, so the subtraction cannot wrap. A grid of 17 gives 16 & 15 =
    // 0 and takes the stage; 18 gives 17 & 16 = 16 and goes on to the transformer.
    const auto g1 = gridPoints - 1;
    // The integer stage serves grids of 2^k + 1 points that its 8-bit grid field can hold.
    if (h.samples_per_pixel >= 2 && (g1 & (g1 - 1)) == 0 && gridPoints <= 129) {
        return create_stage_route(source, h, outputs, gridPoints, table, colorType, firstChannelSlowest,
                                  guard);
    }
    std::unique_ptr<uint8_t[]> reordered;
    const void* fastest = table;
    // The transformer reads first channel fastest, the opposite of the stage. A single channel has
    // no axis order to change, so its table is used as it stands.
    if (h.samples_per_pixel >= 2 && firstChannelSlowest) {
        reordered.reset(reverse_table_axes(static_cast<unsigned int>(h.bits_per_sample), outputs, gridPoints,
                                           static_cast<unsigned int>(h.samples_per_pixel), table));
        if (!reordered) {
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                               kTransformColorMDLUTLinearCreateText);
            return nullptr;
        }
        fastest = reordered.get();
    }
    std::unique_ptr<ColorTransformer> transformer(
        create_mdlut_transformer(RstColorAttributes(source), outputs, gridPoints, fastest));
    // create_mdlut_transformer has already reported an unsupported input, so null is only passed
    // on.
    if (!transformer) {
        return nullptr;
    }
    auto* node = new (std::nothrow) RstTransformColorMDLUTLinear(source, transformer.get(), colorType);
    // Ownership is given up only once the node exists; if its allocation failed, the unique_ptr
    // still deletes the transformer.
    if (node != nullptr) {
        transformer.release();
    }
    return rst_create_end(node, guard);
}
