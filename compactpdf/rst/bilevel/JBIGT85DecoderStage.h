#pragma once

#include "compactpdf/rst/bilevel/JBIGContext.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>

/// The callback-struct decoder stage of bilevel JBIG (ITU-T T.85): info (stage, VantleImageInfo*) tells
/// the image, read (stage, line) decodes the next line of (XD + 7) / 8 bytes, free finishes and frees the
/// stage. Each answers 1 (read: 0 after the last line) or a library status.
struct JBIGT85DecoderStage {
    VantleStage head;
    InputStorage* storage; ///< not owned
    int32_t count;         ///< lines the stage delivers
    int32_t line_bytes;
    int32_t delivered; ///< lines handed out after the skipped ones
    JBIGContext* context;
    bool begun;
};

/// A decoder stage over the stream at the storage's position, its header read; lines first to first +
/// count - 1 are delivered (the first ones skipped here). Null for any failure (negative arguments, an
/// unreadable header, first beyond the image, no memory); the storage is then back where it was, and
/// *failure (when given) gets the library status of the failure (1 on success).
JBIGT85DecoderStage* rstCreateJBIGT85Decoder(InputStorage* storage, int32_t first, int32_t count,
                                             int32_t reserved, int32_t* failure = nullptr);
