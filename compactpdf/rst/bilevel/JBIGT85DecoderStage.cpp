#include "compactpdf/rst/bilevel/JBIGT85DecoderStage.h"

#include "compactpdf/rst/bilevel/JBIGStageIO_internal.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

int32_t t85_decoder_info(VantleStage* head, void* arg) {
    auto* stage = reinterpret_cast<JBIGT85DecoderStage*>(head);
    auto* out = static_cast<VantleImageInfo*>(arg);
    out->width = static_cast<int32_t>(stage->context->xd);
    out->height = stage->count;
    out->pixel_type = (1 << 16) | VANTLE_GRAY_REVERSE;
    out->channel_order = 0;
    out->colormap = 0;
    return 1;
}

/// Decodes one line into line; answers 1 or a library status.
int32_t decode_line(JBIGT85DecoderStage* stage, uint8_t* line) {
    JBIGContext* c = stage->context;
    if (!stage->begun) {
        stage->begun = true;
        rstJBIGDecBeginImage(c);
    }
    rstJBIGDecLine(c, line);
    if (c->status != 0) {
        return rstJBIGTranslateStatus(c->status);
    }
    ++stage->delivered;
    return 1;
}

int32_t t85_decoder_read(VantleStage* head, void* arg) {
    auto* stage = reinterpret_cast<JBIGT85DecoderStage*>(head);
    if (stage->delivered >= stage->count) {
        return 0;
    }
    // The image ends at a height that NEWLEN shortened, or where the data of an image of unknown
    // height ran out, whatever the header announced.
    const JBIGContext* c = stage->context;
    if (stage->begun && c->status == 0 && rstJBIGCurrentLine(c) >= c->yd) {
        return 0;
    }
    return decode_line(stage, static_cast<uint8_t*>(arg));
}

int32_t t85_decoder_release(VantleStage* head) {
    if (head == nullptr) {
        return INVALID_PARAM;
    }
    auto* stage = reinterpret_cast<JBIGT85DecoderStage*>(head);
    int32_t answer = 1;
    if (stage->context != nullptr) {
        if (stage->begun && rstJBIGCurrentLine(stage->context) >= stage->context->yd) {
            rstJBIGDecFinish(stage->context);
            answer = stage->context->status == 0 ? 1 : rstJBIGTranslateStatus(stage->context->status);
        }
        delete stage->context;
    }
    delete stage;
    return answer;
}

} // namespace

JBIGT85DecoderStage* rstCreateJBIGT85Decoder(InputStorage* storage, int32_t first, int32_t count, int32_t,
                                             int32_t* failure) {
    int32_t unused = 0;
    int32_t& why = failure != nullptr ? *failure : unused;
    why = 1;
    if (storage == nullptr || first < 0 || count < 0) {
        why = INVALID_PARAM;
        return nullptr;
    }
    const int32_t position = storage->tell();
    std::unique_ptr<JBIGContext> context(new (std::nothrow) JBIGContext());
    std::unique_ptr<JBIGT85DecoderStage> stage;
    if (!context) {
        why = NOT_ENOUGH_MEMORY;
    }
    if (why == 1) {
        rstJBIGDecInit(context.get(), 0, 1, 4, sizeof(JBIGContext));
        rstJBIGDecSetInput(context.get(), jbig_stage::get_byte, storage);
        rstJBIGDecReadHeader(context.get());
        if (context->status != 0) {
            why = rstJBIGTranslateStatus(context->status);
        }
    }
    if (why == 1) {
        const int64_t yd = context->yd > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int64_t>(context->yd);
        if (first >= yd) {
            why = INVALID_PARAM;
        } else if (static_cast<int64_t>(first) + count > yd) {
            count = static_cast<int32_t>(yd - first);
        }
    }
    if (why == 1) {
        stage.reset(new (std::nothrow) JBIGT85DecoderStage());
        if (!stage) {
            why = NOT_ENOUGH_MEMORY;
        }
    }
    if (why == 1) {
        stage->head.status = 1;
        stage->head.callback1 = t85_decoder_info;
        stage->head.callback2 = t85_decoder_read;
        stage->head.callback3 = t85_decoder_release;
        stage->storage = storage;
        stage->count = count;
        stage->line_bytes = static_cast<int32_t>((context->xd + 7) / 8);
        stage->context = context.release();
        if (first > 0) {
            std::vector<uint8_t> scratch(static_cast<size_t>(stage->line_bytes));
            for (int32_t i = 0; i < first && why == 1; ++i) {
                const int32_t answer = decode_line(stage.get(), scratch.data());
                if (answer != 1) {
                    why = answer < 0 ? answer : INVALID_DATA;
                }
            }
        }
        // count lines follow the skipped ones.
        stage->delivered = 0;
        if (why != 1) {
            delete stage->context;
            stage->context = nullptr;
        }
    }
    if (why != 1) {
        // A core status the table does not know still fails the stream.
        if (why == 0) {
            why = INVALID_DATA;
        }
        storage->seek(position);
        return nullptr;
    }
    return stage.release();
}
