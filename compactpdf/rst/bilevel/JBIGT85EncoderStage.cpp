#include "compactpdf/rst/bilevel/JBIGT85EncoderStage.h"

#include "compactpdf/rst/bilevel/JBIGStageIO_internal.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>
#include <vector>

namespace {

int32_t result(const JBIGContext* c) {
    return c->status == 0 ? 1 : rstJBIGTranslateStatus(c->status);
}

int32_t t85_encoder_start(VantleStage* head, void* arg) {
    auto* stage = reinterpret_cast<JBIGT85EncoderStage*>(head);
    const auto* info = static_cast<const VantleCodingHeader*>(arg);
    if (info == nullptr || (static_cast<uint32_t>(info->pixel_type) >> 16) != 1) {
        return INVALID_DEPTH;
    }
    if (info->width <= 0 || info->height <= 0) {
        return INVALID_PARAM;
    }
    stage->line_bytes = (info->width + 7) / 8;
    JBIGContext* c = stage->context;
    rstJBIGEncInit(c, 0, 1, 4, sizeof(JBIGContext));
    rstJBIGEncSetSize(c, static_cast<uint32_t>(info->width), static_cast<uint32_t>(info->height));
    rstJBIGEncSetOutput(c, jbig_stage::put_byte, stage->stream);
    jbig_stage::set_coding_options(c, *stage);
    rstJBIGEncStart(c);
    return result(c);
}

int32_t t85_encoder_write(VantleStage* head, void* arg) {
    auto* stage = reinterpret_cast<JBIGT85EncoderStage*>(head);
    JBIGContext* c = stage->context;
    if (stage->lines == 0) {
        rstJBIGEncBeginImage(c);
    }
    rstJBIGEncLine(c, static_cast<const uint8_t*>(arg));
    if (c->status != 0) {
        return rstJBIGTranslateStatus(c->status);
    }
    ++stage->lines;
    return 1;
}

int32_t t85_encoder_release(VantleStage* head) {
    if (head == nullptr) {
        return INVALID_PARAM;
    }
    auto* stage = reinterpret_cast<JBIGT85EncoderStage*>(head);
    JBIGContext* c = stage->context;
    // A source that ended before the announced height (the writer reports the short image). Without
    // VLENGTH no NEWLEN may say so, and a decoder expects every stripe the header announces: the lines
    // never given are coded as white, so the stream is whole and each line written reads back as written.
    if (c != nullptr && c->status == 0 && (c->options & JBIG_VLENGTH) == 0 && stage->line_bytes > 0 &&
        static_cast<uint32_t>(stage->lines) < c->yd) {
        const std::vector<uint8_t> white(static_cast<size_t>(stage->line_bytes), 0);
        while (c->status == 0 && static_cast<uint32_t>(stage->lines) < c->yd) {
            if (t85_encoder_write(head, const_cast<uint8_t*>(white.data())) != 1) {
                break;
            }
        }
    }
    int32_t answer = 1;
    if (c != nullptr) {
        rstJBIGEncFinish(c);
        answer = result(c);
        delete c;
    }
    delete stage;
    return answer;
}

} // namespace

VantleStage* rstCreateJBIGT85Encoder(RillowStream* stream, int32_t, int32_t l0, int32_t mx, int32_t options) {
    return jbig_stage::create_encoder<JBIGT85EncoderStage>(stream, l0, mx, options, t85_encoder_start,
                                                           t85_encoder_write, t85_encoder_release);
}
