#pragma once

#include "compactpdf/rst/bilevel/JBIGContext.h"
#include "compactpdf/rst/bilevel/JBIGT43Layout.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>
#include <memory>
#include <vector>

/// One bit plane of a stream whose planes come one after the other, decoded line by line by a context of its
/// own from its own part of the data: [position, end) of the storage.
struct JBIGT43PlaneStream {
    std::unique_ptr<JBIGContext> context; ///< null when the plane's part was not found
    InputStorage* storage;                ///< not owned
    int32_t position;
    int32_t end;
    std::unique_ptr<uint8_t[]> line;
};

/// The callback-struct decoder stage of colour JBIG (ITU-T T.43): info (stage, VantleImageInfo*) tells
/// the image (its colormap field points to the planar palette when the stream had one), read (stage,
/// line) delivers the next pixel line, free frees the stage. Each answers 1 or a library status.
struct JBIGT43DecoderStage {
    VantleStage head;
    InputStorage* storage; ///< not owned
    int32_t count;
    int32_t output_line_bytes;
    int32_t plane_line_bytes;
    JBIGContext* context;
    JBIGT43Layout layout;
    int32_t xd;
    int32_t yd;
    uint8_t** planes;        ///< a buffer per plane when planes are interleaved stripe by stripe, else null
    int32_t buffer_lines;    ///< the lines each plane buffer holds once full (a cycle)
    int32_t allocated_lines; ///< the lines each plane buffer holds now: they grow with the lines decoded
    uint8_t smid;
    int32_t stripe_lines;
    int32_t lines_decoded;
    int32_t delivered;
    int32_t cycle_lines;
    int mode;
    uint8_t depths[3];
    std::unique_ptr<uint8_t[]> palette; ///< 768 bytes (256 first-channel, 256 second, 256 third) or none
    /// Planes one after the other (or a single plane): every plane decoded line by line as the lines are
    /// read, each from its own part of the data, rather than whole planes buffered. Empty when the
    /// planes are interleaved stripe by stripe (decoded a stripe of every plane at a time into planes).
    std::vector<JBIGT43PlaneStream> streams;
    bool line_by_line;
    int32_t streams_failure; ///< 1, or the status the first read answers: the planes' parts were not found
    int32_t failure;         ///< the library status that made creation fail
};

/// A decoder stage over the T.43 stream at the storage's position, its marker segments and JBIG header
/// read; count lines from the first line on (compared unsigned; a first line other than 0 is refused). Null
/// for any failure, with the storage back where it was; *failure (when given) gets the library status of the
/// failure.
JBIGT43DecoderStage* rstCreateJBIGT43Decoder(InputStorage* storage, uint32_t first, uint32_t count,
                                             int32_t reserved, int32_t* failure = nullptr);
