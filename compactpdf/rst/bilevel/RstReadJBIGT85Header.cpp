/*
 * Opens a T.85 decoder on the storage and copies the image's size and fixed 1-bit layout into the
 * header a reader announces. The stage stays owned here until take_stage hands it over; if opening
 * fails, status holds the reason and stage is null.
 */
#include "compactpdf/rst/bilevel/RstReadJBIGT85Header.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstReadJBIGT85Header::RstReadJBIGT85Header(InputStorage* storage) {
    // Stays 1 unless the decoder gives a reason: -3 is passed on as it is, while 1 becomes
    // NOT_ENOUGH_MEMORY.
    int32_t why = 1;
    stage = rstCreateJBIGT85Decoder(storage, 0, 0x7FFFFFFF, 0, &why);
    if (stage == nullptr) {
        // The stage's own reason: a damaged or cut header is not a lack of memory.
        status = why < 1 ? why : NOT_ENOUGH_MEMORY;
        return;
    }
    if (stage->head.status <= 0) {
        // The status is copied first, since callback3 releases the stage that holds it.
        status = stage->head.status;
        stage->head.callback3(&stage->head);
        stage = nullptr;
        return;
    }
    VantleImageInfo info{};
    stage->head.callback1(&stage->head, &info);
    width = info.width;
    height = info.height;
    header.width = info.width;
    header.height = info.height;
    header.bits_per_sample = 1;
    header.samples_per_pixel = 1;
    header.sample_format = RstHeader::SAMPLE_UNSIGNED;
    header.coding = RstHeader::CODING_RAW;
    header.color_type = RstColorType::gray_reverse();
}

RstReadJBIGT85Header::~RstReadJBIGT85Header() {
    if (stage != nullptr) {
        stage->head.callback3(&stage->head);
    }
}
