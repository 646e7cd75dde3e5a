#pragma once

#include "compactpdf/rst/bilevel/JBIGPlaneState.h"

#include <cstddef>
#include <cstdint>

/// The caller-owned record of the JBIG coder core (ITU-T T.82 with one resolution layer, as T.85 and
/// T.43 use it). The core never allocates: the caller zeroes a record, initialises it with
/// rstJBIGEncInit or rstJBIGDecInit, sets the parameters, then pushes or pulls lines. The status is
/// sticky: once nonzero every operation returns it and does nothing.
struct JBIGContext {
    static constexpr int kMaxPlanes = 36;      ///< line buffers are kept for this many planes
    static constexpr int kMaxCodedPlanes = 35; ///< the most planes a T.43 stream may have
    static constexpr int kMargin = 20;         ///< zero bytes before the pixels of every line buffer
    static constexpr int kLineBytes = 4096;    ///< pixel bytes of a line buffer (XD at most 32768)
    static constexpr int kBufferBytes = kMargin + kLineBytes + 8;
    static constexpr int kBuffers = 1 + 2 * kMaxPlanes;
    static constexpr int kMaxPendingMoves = 64;

    /// Output function of an encoder: one byte; sets status 4 itself (rstJBIGSetStatus) on failure.
    using Output = void (*)(JBIGContext* context, int byte, void* user);
    /// Input function of a decoder: the next byte; at the end of the data it sets status 4 and answers 0.
    using Input = int (*)(JBIGContext* context, void* user);

    int status;
    int profile;
    uint8_t variant;

    uint8_t pending_count; ///< adaptive-template moves read but not yet given to a stripe (decoder)
    struct PendingMove {
        int32_t line;
        int8_t x;
        uint8_t y;
    } pending[kMaxPendingMoves];

    // The bi-level image header.
    uint8_t dl, d, p, fill;
    uint32_t xd, yd, l0;
    uint8_t mx, my, order, options;

    uint8_t buffers[kBuffers][kBufferBytes];
    uint8_t* current_buffer;

    int plane;
    int stripe;
    uint32_t line;
    JBIGPlaneState planes[kMaxPlanes];
    int state;

    uint8_t pushback[8];
    int pushback_count;

    Output output;
    Input input;
    void* user;
};

/// Core statuses (nonzero: the first failure).
enum JBIGCoreStatus : int {
    JBIG_OK = 0,
    JBIG_BAD_VERSION = 1,
    JBIG_BAD_STATE = 3,
    JBIG_IO = 4,
    JBIG_ABORT = 5,
    JBIG_PADDING_UNSETTLED = 6, ///< a stripe's lines past its coded data kept changing for too long
    JBIG_NO_MARKER = 7,
    JBIG_TOO_MANY_MOVES = 8,
    JBIG_NEWLEN_WITHOUT_VLENGTH = 9,
    JBIG_BAD_DL = 10,
    JBIG_BAD_D = 11,
    JBIG_BAD_P = 12,
    JBIG_BAD_XD = 13,
    JBIG_BAD_YD = 14,
    JBIG_BAD_L0 = 15,
    JBIG_BAD_MX = 16,
    JBIG_BAD_MY = 17,
    JBIG_BAD_AT_X = 18,
    JBIG_BAD_AT_Y = 19,
};

/// Option bits of the header that the core acts on.
enum JBIGOptionBits : uint8_t {
    JBIG_LRLTWO = 0x40,
    JBIG_VLENGTH = 0x20,
    JBIG_TPBON = 0x08,
};
/// Order bits of the header (ITU-T T.82 6.2.4). The writers set ILEAVE, and SMID for planes interleaved
/// stripe by stripe.
inline constexpr uint8_t JBIG_SMID = 0x01;
inline constexpr uint8_t JBIG_ILEAVE = 0x02;
inline constexpr uint8_t JBIG_SEQ = 0x04;
inline constexpr uint8_t JBIG_HITOLO = 0x08;

/// How the stripe data entities of several bit planes follow each other, from the order bits (ITU-T T.82
/// table 11, with one resolution layer, where HITOLO changes nothing): 1 when each stripe comes in every
/// plane before the next stripe (SMID with ILEAVE, SEQ without SMID), 0 when each plane comes whole after
/// the one before (no bit, ILEAVE alone, SEQ with SMID), -1 for the combinations T.82 forbids (SMID alone,
/// SEQ with ILEAVE and SMID).
int rstJBIGPlanesInterleaved(uint8_t order);

/// The library status of a core status: 0 stays 0 (RST_FALSE is never given for success: callers only
/// translate nonzero statuses); 1, 3, 6, 7, 8, 9 INVALID_DATA; 4, 5 IO_ERROR; 10 to 19 INVALID_PARAM;
/// anything else 0.
int32_t rstJBIGTranslateStatus(int coreStatus);

// Accessors (0 when the status is nonzero).
uint32_t rstJBIGWidth(const JBIGContext* c);
uint32_t rstJBIGHeight(const JBIGContext* c);
uint32_t rstJBIGStripeLines(const JBIGContext* c);
int rstJBIGPlanes(const JBIGContext* c);
int rstJBIGOrder(const JBIGContext* c);
/// The plane of the next line.
int rstJBIGCurrentPlane(const JBIGContext* c);
/// The next line of the current plane, or YD when every line has been coded.
uint32_t rstJBIGCurrentLine(const JBIGContext* c);
/// The next line's position in its stripe, or L0 when every line has been coded.
uint32_t rstJBIGLineInStripe(const JBIGContext* c);
/// Stores status when none is stored; answers the stored status.
int rstJBIGSetStatus(JBIGContext* c, int status);

// Encoder (ITU-T T.82 6.8 and Annex D with the lowest-resolution templates and typical prediction).
/// Initialises the record for encoding; version 1, 4 and size sizeof(JBIGContext) are required (else
/// status 1). profile 0 is T.85 (P must be 1), 3 is T.43 (P 1 to 35).
int rstJBIGEncInit(JBIGContext* c, int profile, int versionMajor, int versionMinor, size_t size);
int rstJBIGEncSetSize(JBIGContext* c, uint32_t xd, uint32_t yd);
int rstJBIGEncSetStripeLines(JBIGContext* c, uint32_t l0);
int rstJBIGEncSetPlanes(JBIGContext* c, int planes);
int rstJBIGEncSetMX(JBIGContext* c, int mx);
int rstJBIGEncSetOrder(JBIGContext* c, int order);
int rstJBIGEncSetOptions(JBIGContext* c, int options);
int rstJBIGEncSetOutput(JBIGContext* c, JBIGContext::Output output, void* user);
/// Checks the header fields and writes the 20-byte header.
int rstJBIGEncStart(JBIGContext* c);
int rstJBIGEncBeginImage(JBIGContext* c);
/// Codes one line of (XD + 7) / 8 bytes, most significant bit first, 1 = black; closes the stripe with
/// SDNORM at its last line. Lines after the last are ignored.
int rstJBIGEncLine(JBIGContext* c, const uint8_t* pixels);
int rstJBIGEncFinish(JBIGContext* c);

// Decoder.
int rstJBIGDecInit(JBIGContext* c, int profile, int versionMajor, int versionMinor, size_t size);
int rstJBIGDecSetInput(JBIGContext* c, JBIGContext::Input input, void* user);
/// Reads and checks the 20-byte header.
int rstJBIGDecReadHeader(JBIGContext* c);
/// Starts the image and reads the marker segments before the first stripe.
int rstJBIGDecBeginImage(JBIGContext* c);
/// Decodes the next line into (XD + 7) / 8 bytes; nothing once the image is complete.
int rstJBIGDecLine(JBIGContext* c, uint8_t* pixels);
int rstJBIGDecFinish(JBIGContext* c);
