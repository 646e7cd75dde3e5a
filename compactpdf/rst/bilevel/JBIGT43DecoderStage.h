#pragma once

#include "compactpdf/rst/bilevel/JBIGContext.h"
#include "compactpdf/rst/bilevel/JBIGT43Layout.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>
#include <memory>
#include <vector>

/// One bit plane decoded line by line by a context of its own, which sees only the plane's share of the
/// data: [position, end) of the storage when the planes come one after the other; when they are interleaved
/// stripe by stripe (SMID), the whole data with the other planes' stripes and the marker segments that
/// precede them left out (NEWLEN, which concerns every plane, passed on).
struct JBIGT43PlaneStream {
    enum class State {
        Contiguous, ///< planes one after the other: every byte up to end is the plane's
        Segments,   ///< interleaved, before one of the plane's stripes: its marker segments
        Data,       ///< interleaved, inside one of the plane's stripes
        Skipping,   ///< interleaved, passing over skips_left stripes of the other planes
    };
    std::unique_ptr<JBIGContext> context; ///< null when the plane's part was not found
    InputStorage* storage;                ///< not owned
    int32_t position;
    int32_t end;
    std::unique_ptr<uint8_t[]> line;
    State state = State::Contiguous;
    int32_t others = 0;     ///< the stripes of other planes between two of this plane's
    int32_t skips_left = 0; ///< in Skipping
    bool escape = false;    ///< in Data: the byte just handed on was 0xFF
    uint8_t queued[8] = {}; ///< a marker segment's bytes waiting to be handed on
    int queued_count = 0;
    int queued_at = 0;
    uint32_t pass_left = 0; ///< bytes of a comment still to hand on
};

/// The callback-struct decoder stage of colour JBIG (ITU-T T.43): info (stage, VantleImageInfo*) tells
/// the image (its colormap field points to the planar palette when the stream had one), read (stage,
/// line) delivers the next pixel line, free frees the stage. Each answers 1 or a library status; read
/// answers 0 once the image has ended before count lines: at the height a NEWLEN gave, or where the data of
/// an image of unknown height ended.
///
/// Every plane is decoded line by line by a context of its own, side by side, so the stage holds a line a
/// plane whatever the stripe height and the plane order: no plane buffers.
struct JBIGT43DecoderStage {
    VantleStage head;
    InputStorage* storage; ///< not owned
    int32_t count;
    int32_t output_line_bytes;
    int32_t plane_line_bytes;
    JBIGContext* context; ///< the stream's header
    JBIGT43Layout layout;
    int32_t xd;
    int32_t yd;
    uint8_t smid;
    int32_t stripe_lines;
    int32_t delivered;
    int mode;
    uint8_t depths[3];
    std::unique_ptr<uint8_t[]> palette; ///< 768 bytes (256 first-channel, 256 second, 256 third) or none
    std::vector<JBIGT43PlaneStream> streams;
    int32_t streams_failure; ///< 1, or the status the first read answers: the planes' parts were not found
};

/// A decoder stage over the T.43 stream at the storage's position, its marker segments and JBIG header
/// read; count lines from the first line on (compared unsigned; a first line other than 0 is refused). Null
/// for any failure, with the storage back where it was; *failure (when given) gets the library status of the
/// failure.
JBIGT43DecoderStage* rstCreateJBIGT43Decoder(InputStorage* storage, uint32_t first, uint32_t count,
                                             int32_t reserved, int32_t* failure = nullptr);
