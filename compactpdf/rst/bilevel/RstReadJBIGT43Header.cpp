#include "compactpdf/rst/bilevel/RstReadJBIGT43Header.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstReadJBIGT43Header::RstReadJBIGT43Header(InputStorage* storage) {
    int32_t why = 1;
    stage = rstCreateJBIGT43Decoder(storage, 0, 0xFFFFFFFFu, 0, &why);
    if (stage == nullptr) {
        // The stage's own reason: a damaged or cut header is not a lack of memory.
        status = why < 1 ? why : NOT_ENOUGH_MEMORY;
        return;
    }
    VantleImageInfo info{};
    stage->head.callback1(&stage->head, &info);
    width = info.width;
    height = info.height;
    header.width = info.width;
    header.height = info.height;
    header.sample_format = RstHeader::SAMPLE_UNSIGNED;
    header.coding = RstHeader::CODING_RAW;
    struct Kind {
        int32_t pixel_type;
        int32_t bits;
        int32_t samples;
        const RstColorType* type;
    };
    const Kind kinds[] = {
        {0x30008, 1, 3, RstColorType::rgb()},   {0x30060, 1, 3, RstColorType::cmy()},
        {0x40060, 1, 4, RstColorType::cmyk()},  {0x80027, 8, 1, RstLABColorType::itu_instance()},
        {0x80047, 8, 1, RstColorType::lstar()}, {0x180027, 8, 3, RstLABColorType::itu_instance()},
    };
    for (const Kind& k : kinds) {
        if (k.pixel_type == info.pixel_type) {
            header.bits_per_sample = k.bits;
            header.samples_per_pixel = k.samples;
            header.color_type = k.type;
        }
    }
    if (header.color_type == nullptr) {
        // Every layout the stage serves delivers one of the kinds above (12-bit indexes and samples of
        // other depths come as bytes); anything else would give lines of a size no header announces.
        status = NOT_IMPLEMENTED;
        stage->head.callback3(&stage->head);
        stage = nullptr;
        return;
    }
    if (stage->palette) {
        uint8_t packed[768];
        for (int i = 0; i < 256; ++i) {
            packed[3 * i] = stage->palette[i];
            packed[3 * i + 1] = stage->palette[256 + i];
            packed[3 * i + 2] = stage->palette[512 + i];
        }
        RstColormap* map = new (std::nothrow) RstColormap(8, 3, 256, packed);
        if (map == nullptr) {
            // A header without its colour map must not reach a reader.
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "");
            status = NOT_ENOUGH_MEMORY;
            stage->head.callback3(&stage->head);
            stage = nullptr;
            return;
        }
        header.colormap = RstCountedHandle<RstColormap>(map);
    }
}

RstReadJBIGT43Header::~RstReadJBIGT43Header() {
    if (stage != nullptr) {
        stage->head.callback3(&stage->head);
    }
}
