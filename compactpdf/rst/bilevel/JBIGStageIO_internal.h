#pragma once

// The byte source and sink the JBIG stages hand to the core: a failing storage or stream sets
// the I/O status on the context.

#include "compactpdf/rst/bilevel/JBIGContext.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RillowStream.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <new>

namespace jbig_stage {

/// Input function of a decoder reading an InputStorage (user).
inline int get_byte(JBIGContext* c, void* user) {
    const int b = static_cast<InputStorage*>(user)->get();
    if (b < 0) {
        rstJBIGSetStatus(c, JBIG_IO);
        return 0;
    }
    return b;
}

/// Output function of an encoder writing a RillowStream (user).
inline void put_byte(JBIGContext* c, int byte, void* user) {
    RillowStream* s = static_cast<RillowStream*>(user);
    if (s->put_byte(byte, s->handle) == -1) {
        rstJBIGSetStatus(c, JBIG_IO);
    }
}

/// Hands the stage's stripe height (l0), MX and coding options to the encoder c; those left 0 keep the
/// encoder's defaults.
template <class Stage> void set_coding_options(JBIGContext* c, const Stage& stage) {
    if (stage.l0 != 0) {
        rstJBIGEncSetStripeLines(c, static_cast<uint32_t>(stage.l0));
    }
    if (stage.mx != 0) {
        rstJBIGEncSetMX(c, stage.mx);
    }
    const int options = stage.options & (JBIG_LRLTWO | JBIG_VLENGTH | JBIG_TPBON);
    if (options != 0) {
        rstJBIGEncSetOptions(c, options);
    }
}

/// A new encoder stage of type Stage writing to stream, with its context and the three callbacks. On a
/// null stream or an allocation failure the stream goes back to where it stood and a status stage
/// (INVALID_PARAM or NOT_ENOUGH_MEMORY) is returned instead.
template <class Stage>
VantleStage* create_encoder(RillowStream* stream, int32_t l0, int32_t mx, int32_t options,
                            int32_t (*start)(VantleStage*, void*), int32_t (*write)(VantleStage*, void*),
                            int32_t (*release)(VantleStage*)) {
    const int position = stream != nullptr ? stream->tell(stream->handle) : 0;
    auto* stage = new (std::nothrow) Stage();
    JBIGContext* context = stage != nullptr ? new (std::nothrow) JBIGContext() : nullptr;
    if (stage == nullptr || context == nullptr || stream == nullptr) {
        delete stage;
        delete context;
        if (stream != nullptr) {
            stream->seek(stream->handle, position, 0);
        }
        return rstCreateStatusStage(stream == nullptr ? INVALID_PARAM : NOT_ENOUGH_MEMORY);
    }
    stage->head.status = 1;
    stage->head.callback1 = start;
    stage->head.callback2 = write;
    stage->head.callback3 = release;
    stage->context = context;
    stage->stream = stream;
    stage->l0 = l0;
    stage->mx = static_cast<uint8_t>(mx);
    stage->options = static_cast<uint8_t>(options);
    return &stage->head;
}

} // namespace jbig_stage
