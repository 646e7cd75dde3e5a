#include "compactpdf/rst/bilevel/RstPushWriteT43.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

/// The stage pixel-type word of an image the writer takes, or 0.
int32_t pixel_type_of(const RstHeader& h) {
    const int32_t bits = h.bits_per_sample * h.samples_per_pixel;
    const RstColorType* t = h.color_type;
    if (t == nullptr || h.width < 1 || h.width > 32768 || h.height < 1) {
        return 0;
    }
    if (t->is_rgb() && h.bits_per_sample == 1 && bits == 3) {
        return (3 << 16) | VANTLE_RGB;
    }
    if (t->is_cmyk() && h.bits_per_sample == 1 && (bits == 3 || bits == 4)) {
        return (bits << 16) | VANTLE_CMYK;
    }
    if (t == RstLABColorType::itu_instance() && h.bits_per_sample == 8) {
        const bool palette = h.colormap && h.colormap->bits() == 8 && h.colormap->channels() == 3 &&
                             h.colormap->entries() <= 256;
        if (bits == 8 && palette) {
            return (8 << 16) | VANTLE_ITULAB;
        }
        if (bits == 24 && !h.colormap) {
            return (24 << 16) | VANTLE_ITULAB;
        }
        return 0;
    }
    if ((t->is_gray() || t->is_lstar()) && bits == 8 && !h.colormap) {
        return (8 << 16) | (t->is_lstar() ? VANTLE_LSTAR : VANTLE_GRAY);
    }
    return 0;
}

} // namespace

RstPushWriteT43* RstPushWriteT43::create(OutputStorage* storage, const RstHeader& header,
                                         const RstEncodeJBIGT43Option* option, bool reverseBits) {
    static const char* const kText = "RstPushWriteT43::create()";
    int32_t check = 1;
    int32_t pixelType = 0;
    if (storage == nullptr || storage->bad()) {
        check = INVALID_PARAM;
    } else if (header.coding != RstHeader::CODING_RAW || (pixelType = pixel_type_of(header)) == 0) {
        check = INVALID_DATA;
    }
    if (check != 1) {
        RstEnvironment::instance()->report(nullptr, check, kText);
        return nullptr;
    }
    const RstEncodeJBIGT43Option defaults(128, 0, 200, 0);
    std::unique_ptr<RstPushWriteT43> writer(new (std::nothrow) RstPushWriteT43(
        storage, header, option != nullptr ? *option : defaults, reverseBits, pixelType));
    return rst_create_end_push_write(writer);
}

RstPushWriteT43::RstPushWriteT43(OutputStorage* storage, const RstHeader& header,
                                 const RstEncodeJBIGT43Option& option, bool reverseBits, int32_t pixelType)
    : RstPushWriteVantle(storage, header, reverseBits ? 1 : 0),
      m_option(option), m_stageHeader{header.width, header.height, pixelType, 0, nullptr, option.resolution} {
    std::memset(m_palette, 0, sizeof m_palette);
    if (header.colormap && (pixelType & 0xFFFF) == VANTLE_ITULAB) {
        // The stage takes the palette channel by channel.
        const RstColormap& map = *header.colormap;
        for (int32_t i = 0; i < map.entries(); ++i) {
            for (int ch = 0; ch < 3; ++ch) {
                m_palette[ch * 256 + i] = map.table()[3 * i + ch];
            }
        }
        m_stageHeader.colormap = m_palette;
    }
}

void RstPushWriteT43::header(RstHeader& out) {
    RstPushWriteVantle::header(out);
    out.coding = RstHeader::CODING_JBIG_COLOR;
}

VantleStage* RstPushWriteT43::create_stage() {
    RillowStream* stream = output_stream();
    if (stream == nullptr) {
        return rstCreateStatusStage(NOT_ENOUGH_MEMORY);
    }
    return rstCreateJBIGT43Encoder(stream, 0, m_option.l0, m_option.mx, m_option.options);
}

int32_t RstPushWriteT43::start_stage(VantleStage* stage) {
    return stage->callback1(stage, &m_stageHeader);
}
