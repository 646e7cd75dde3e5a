/*
 * Checks an image against what the T.43 coder takes, then builds a push writer that sends its
 * lines through a coding stage. create validates the input and supplies default options,
 * create_stage makes the encoder over the output stream, and start_stage hands that encoder the
 * image header prepared in the constructor.
 */
#include "compactpdf/rst/bilevel/RstPushWriteT43.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstDefaultResolution.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

/// Whether the coder takes the image: RGB of 3 x 1 bit, CMYK of 3 or 4 x 1 bit, ITU Lab of 8 bits with a
/// colour map of up to 256 entries or 3 x 8 bits, gray or L* of 8 bits, at most 32768 pixels wide.
bool takes(const RstHeader& h) {
    const int32_t bits = h.bits_per_sample * h.samples_per_pixel;
    const RstColorType* t = h.color_type;
    if (t == nullptr || h.width < 1 || h.width > 32768 || h.height < 1) {
        return false;
    }
    if (t->is_rgb() || t->is_cmyk()) {
        // With 1-bit samples, bits equals the number of channels, so 3 admits RGB or CMY and 4
        // admits only CMYK.
        return h.bits_per_sample == 1 && (bits == 3 || (t->is_cmyk() && bits == 4));
    }
    if (t == RstLABColorType::itu_instance() && h.bits_per_sample == 8) {
        const bool palette = h.colormap && h.colormap->bits() == 8 && h.colormap->channels() == 3 &&
                             h.colormap->entries() <= 256;
        // One 8-bit sample is an index and needs the map; three 8-bit samples hold the colour
        // directly and must come without one.
        return (bits == 8 && palette) || (bits == 24 && !h.colormap);
    }
    return (t->is_gray() || t->is_lstar()) && bits == 8 && !h.colormap;
}

} // namespace

RstPushWriteT43* RstPushWriteT43::create(OutputStorage* storage, const RstHeader& header,
                                         const RstEncodeJBIGT43Option* option, bool reverseBits) {
    static const char* const kText = "RstPushWriteT43::create()";
    // The value 1 means accepted. Storage is tested first, so a null one gives INVALID_PARAM even
    // when the image is unsuitable too.
    int32_t check = 1;
    if (storage == nullptr || storage->bad()) {
        check = INVALID_PARAM;
    } else if (header.coding != RstHeader::CODING_RAW || !takes(header)) {
        check = INVALID_DATA;
    }
    if (check != 1) {
        RstEnvironment::instance()->report(nullptr, check, kText);
        return nullptr;
    }
    // A local is enough here, because the constructor copies the option into m_option.
    const RstEncodeJBIGT43Option defaults(128, 0, kRstDefaultDpi, 0);
    std::unique_ptr<RstPushWriteT43> writer(new (std::nothrow) RstPushWriteT43(
        storage, header, option != nullptr ? *option : defaults, reverseBits));
    return rst_create_end_push_write(writer);
}

RstPushWriteT43::RstPushWriteT43(OutputStorage* storage, const RstHeader& header,
                                 const RstEncodeJBIGT43Option& option, bool reverseBits)
    : RstPushWriteVantle(storage, header, reverseBits ? 1 : 0), m_option(option),
      m_stageHeader(header, option.resolution) {}

void RstPushWriteT43::header(RstHeader& out) {
    RstPushWriteVantle::header(out);
    // Set after the base call, so that the base's own coding value cannot replace it.
    out.coding = RstHeader::CODING_JBIG_COLOR;
}

VantleStage* RstPushWriteT43::create_stage() {
    RillowStream* stream = output_stream();
    if (stream == nullptr) {
        // The failure is handed on as a stage made from the error status rather than reported
        // here.
        return rstCreateStatusStage(NOT_ENOUGH_MEMORY);
    }
    return rstCreateJBIGT43Encoder(stream, 0, m_option.l0, m_option.mx, m_option.options);
}

int32_t RstPushWriteT43::start_stage(VantleStage* stage) {
    return stage->callback1(stage, m_stageHeader.stage_header());
}
