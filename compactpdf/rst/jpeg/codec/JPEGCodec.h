#pragma once

// The callback-struct JPEG codec: baseline sequential Huffman coding (ITU-T T.81 process, SOF0) for the
// encoder, baseline and progressive Huffman decoding (SOF0, SOF2) for the decoder. The codec is a set of
// plain functions over zero-filled records; every operation answers a raster status (1 success, a
// negative RstStatusCode on failure, a positive warning).

#include "compactpdf/rst/framework/RillowStream.h"
#include "compactpdf/rst/framework/RstPageLimit.h"
#include "compactpdf/rst/framework/VantleStage.h"
#include "common/jpeg/JpegStandardTables.h"

#include <cstdint>

struct JPEGCodecContext;

/// One component plane of a band.
struct JPEGPlane {
    uint16_t width;
    uint16_t height;
    uint16_t stride;
    uint8_t* start;
    uint8_t* row;
};

/// 64 quantisation values in natural (row-major) order. The encoder also keeps a reciprocal of each:
/// (n * reciprocals[k]) >> kJPEGReciprocalShift is n / values[k], rounded down, for every n below
/// kJPEGReciprocalLimit (with m = ceil(2^s / q) the error n (m q - 2^s) / 2^s stays below 1 / q while
/// n < 2^s / q, and q < 256).
///
/// The same quotients for 16-bit lanes: with t = max(1, ceil(log2 q)), multipliers[k] = ceil(2^(12 + t) / q)
/// and post_multipliers[k] = 2^(16 - t), ((((n << 4) * multipliers[k]) >> 16) * post_multipliers[k]) >> 16
/// is n / q rounded down for every n below 2^12, since 0 <= multipliers[k] q - 2^(12 + t) < q <= 2^t (the
/// condition of Granlund and Montgomery, "Division by invariant integers using multiplication", 4.2).
/// halves[k] is values[k] >> 1. The encoder fills them; a decoder's record leaves them zero.
struct JPEGQuantTableRecord {
    int32_t values[64];
    uint32_t reciprocals[64];
    uint16_t halves[64];
    uint16_t multipliers[64];
    uint16_t post_multipliers[64];
    /// Non-zero once a DQT segment (or the tables a decoder was lent, or the encoder) set the values: a
    /// scan whose component names a table never defined cannot be decoded (T.81 B.2.4.1).
    int32_t defined;
};
constexpr int kJPEGReciprocalShift = 20;
constexpr uint32_t kJPEGReciprocalLimit = 1u << 12;

/// One code of a Huffman table: its length in bits (0 for a symbol without code) and its bits.
struct JPEGHuffmanCode {
    int32_t length;
    int32_t code;
};

/// One entry of a decoder lookahead table.
struct JPEGLookahead {
    int32_t length;
    int32_t symbol;
    /// When the code and the extra bits its symbol asks for (the low four bits) both lie within the
    /// lookahead: length | symbol << 4 | extended value << 16; 0 otherwise.
    int32_t with_value;
};

/// A Huffman table as built from BITS and HUFFVAL (ITU-T T.81 Annex C).
struct JPEGHuffmanTableRecord {
    JPEGHuffmanCode* codes; ///< one per symbol value, `entries` of them
    uint8_t* bits;          ///< 16 counts
    uint8_t* huffval;       ///< the symbols in code order
    int32_t first_index[16];
    int32_t first_code[16];
    int32_t last_code[16]; ///< -1 for a length without codes
    int32_t entries;       ///< 16 for DC, 256 for AC
    JPEGLookahead* lookahead;
};

/// A block of the block buffer: 64 coefficients or samples in natural order, then a count word.
using JPEGBlock = int32_t[65];

/// A block of a progressive frame's whole-image coefficient buffer: the 64 quantised coefficients in
/// natural order. Sixteen bits hold every coefficient of 8-bit samples (ITU-T T.81 Tables F.1 and F.2: DC
/// values of at most 11 bits and a sign, AC values of at most 10 bits and a sign), so a page at the page
/// limit fits in 2 bytes a sample.
using JPEGCoefficientBlock = int16_t[64];

using JPEGIntakeRoutine = void (*)(JPEGCodecContext* c, const uint8_t* line);
using JPEGOutputRoutine = void (*)(JPEGCodecContext* c, uint8_t* line);
using JPEGResampleRoutine = void (*)(JPEGCodecContext* c, int component);
using JPEGBlockRoutine = int32_t (*)(JPEGCodecContext* c, int32_t* block, int component);
using JPEGBandRoutine = int32_t (*)(JPEGCodecContext* c);
using JPEGIntervalRoutine = int32_t (*)(JPEGCodecContext* c);

/// The encoder's stage header, filled by the framework's JPEG stage header.
struct JPEGEncodeStageHeader {
    int32_t width;
    int32_t height;
    int32_t pixel_type;
    int32_t channel_order;
    int32_t x_resolution;
    int32_t y_resolution;
    int32_t negated_quality;
    uint8_t divisors[6]; ///< H0 H1 H2 V0 V1 V2
    int32_t restart_interval;
    int32_t table_positions[9];
};

/// The codec context of one stage.
struct JPEGCodecContext {
    uint16_t first_line;
    uint16_t last_line;
    int32_t pixel_type;
    int32_t pixel_type_copy;
    uint32_t channel_order;
    uint16_t width;
    uint16_t height; ///< 0xFFFF: not given
    int16_t bytes_per_pixel;
    int32_t x_resolution;
    int32_t y_resolution;
    uint8_t divisors[6];
    int16_t components;
    int32_t* table_positions[9];
    int16_t band_rows;
    JPEGPlane* planes;
    JPEGIntakeRoutine intake;
    JPEGOutputRoutine output;
    int32_t mcu_rows;
    int32_t mcus_per_band;
    int32_t restart_count;
    int32_t blocks_in_buffer;
    int32_t next_block;
    int32_t hs[4];
    int32_t vs[4];
    int32_t mcu_width[4];
    int32_t mcu_height[4];
    int32_t blocks_per_mcu[4];
    int32_t total_blocks_per_mcu;
    JPEGBlock* blocks;
    RillowStream* stream;
    int32_t quant_table_of[4];
    int32_t quant_table_count;
    JPEGQuantTableRecord* quant_tables;
    int32_t marker_counter;
    uint32_t restart_interval;
    uint8_t last_marker;
    int32_t dc_prediction[4];
    int32_t dc_table_of[4];
    int32_t ac_table_of[4];
    int32_t dc_table_count;
    int32_t ac_table_count;
    JPEGHuffmanTableRecord* dc_tables;
    JPEGHuffmanTableRecord* ac_tables;
    JPEGHuffmanTableRecord standard_tables[4];
    JPEGIntervalRoutine end_of_interval;
    // Bit writer: a 64-bit accumulator and a small output buffer in front of the stream.
    uint64_t bit_accumulator;
    int32_t bit_count;
    int32_t entropy_status;
    const int32_t* zigzag;
    uint32_t marker_mode;
    JPEGResampleRoutine resample[4];
    uint16_t band_width[4];
    uint16_t band_height[4];
    uint32_t sof_height_position;
    uint32_t chroma_filter;
    uint32_t scale;
    int32_t bands_coded;
    uint8_t* out_buffer;
    int32_t out_fill;

    // Decoder.
    int32_t frame_type;
    int32_t component_id[4];
    int32_t in_scan[4];
    int32_t scan_components;
    uint8_t ss, se, ahal;
    uint32_t pending_marker;
    int32_t lookahead_bits;
    int32_t tables_changed;
    /// Entropy bits not yet taken, the last `bits_held` of them. Data bytes before a 0xFF are taken up to
    /// eight at a time; a bit-by-bit reader would hold only 16 to 23 bits after each fill, and
    /// `fill_mark` (the bits held after the last fill) tells how many whole bytes more this one took, so
    /// that they go back to the input wherever the held bits are dropped (see rstJPEGReturnExcessBytes).
    uint64_t bit_buffer;
    int32_t bits_held;
    int32_t fill_mark;
    int32_t inserted_bits;
    /// 8 once the reader met a marker in the data and put its 0xFF in as bits (before any zero bits), until
    /// the next reset.
    int32_t marker_bits;
    /// How the entropy data ended: 0 while it lasts, -3 once the bytes ran out, -9999 once a marker stopped
    /// the reader. Kept until the decoder is reset, whatever later blocks answer.
    int32_t supply_end;
    /// Set once the last line's data has been decoded in full from a stream that ends without EOI: the
    /// image is whole, the marker is missing. The reader says so in the log.
    int32_t end_marker_missing;
    /// The entropy-coded data broke before the image's end: a code that is none, zero bits put in after a
    /// marker taken as data (the data stopped before its last MCU, whatever marker stopped it), or data
    /// bytes left untaken where a marker belongs. 1 once noted, 2 once a line has said so.
    int32_t data_broken;
    /// Progressive frames: per component and coefficient, one more than the point transform (Al) of the
    /// last scan that coded it; 0 while no scan has.
    uint8_t coefficient_bits[4][64];
    int32_t reader_state;
    int32_t in_fill;
    int32_t in_pos;
    uint32_t bytes_left;
    uint8_t* in_buffer;
    int32_t* dequant;     ///< 65 i32 per quantisation table
    const int32_t* clamp; ///< entry 640 of the clamp table
    int32_t eob_run;
    JPEGBlockRoutine decode_block;
    int32_t quant_borrowed;
    int32_t huffman_borrowed;
    int32_t sos_needs_tables;
    char* comment;
    JPEGBandRoutine decode_band;
    /// Sequential band decoder: bit b set when block b of the buffer may hold any 64 words, clear when
    /// it holds one flat value in word 0 and zeros elsewhere.
    uint32_t full_blocks;
    int32_t block_cursor; ///< progressive: -1 until the scans are decoded
    /// Progressive frames: the answer of the first band once the scans are decoded (1, or 4 when they
    /// ended early or broke), so that a rewound stage says it again; 0 while they are not.
    int32_t scans_result;
    /// Progressive frames: every block of the image, in MCU order; the block buffer then holds one MCU.
    JPEGCoefficientBlock* coefficients;
    int32_t rows_left;
    int32_t resync_lines;
    int32_t resync_countdown;
    int32_t grey_only;
    int32_t hmax;
    int32_t vmax;
    int32_t lines_delivered;
    // Reduced-size decoding.
    int32_t transform_flag[4]; ///< 1: 8 x 8, 2: 4 x 4, 4: 2 x 2, 8: 1 x 1
    uint8_t reduced_h[3];
    uint8_t reduced_v[3];
};

// --- tables ----------------------------------------------------------------------------------------

/// Natural index of each zig-zag position (ITU-T T.81 Figure A.6), as the codec's 32-bit values.
inline constexpr jpeg_t81::Table<int32_t, 64> kJPEGZigZagTable =
    jpeg_t81::widened<int32_t>(jpeg_t81::kZigZag);
inline constexpr const int32_t (&kJPEGZigZag)[64] = kJPEGZigZagTable.values;

/// Copies 64 values from each non-null table into the process-wide working tables.
void rstJPEGSetQuantTables(const int32_t* luminance, const int32_t* chrominance);
/// Puts the tables of ITU-T T.81 Annex K.1 back as the working tables.
void rstJPEGResetQuantTables();
/// The example tables of ITU-T T.81 Tables K.1 (index 0, luminance) and K.2 (1, chrominance), natural
/// order.
const int32_t* rstJPEGStandardQuantTable(int index);
/// The table scale of a quality field: v / 8 for v > 0, 2 - 2 (-v) / 100 for v <= 0.
float rstJPEGQualityScale(int32_t v);
/// encoding 1: scaled tables and quotient tables from the working tables (quality field `quality`);
/// encoding 0: the decoder's dequantisation tables.
int32_t rstJPEGPrepareQuantTables(JPEGCodecContext* c, int32_t encoding, int32_t quality);
/// (Re)builds a Huffman record from 16 BITS bytes and HUFFVAL; -2 when BITS lists more symbols than
/// entries (or codes that do not fit their length), -1 when memory runs out.
int32_t rstJPEGBuildHuffmanTable(JPEGHuffmanTableRecord* record, const uint8_t* bits, const uint8_t* huffval,
                                 int32_t entries);
void rstJPEGFreeHuffmanTable(JPEGHuffmanTableRecord* record);
/// Frees both Huffman arrays of the context with their contents.
void rstJPEGFreeHuffmanTables(JPEGCodecContext* c);
/// The standard tables of ITU-T T.81 Annex K.3: 0 DC luminance, 1 DC chrominance, 2 AC luminance,
/// 3 AC chrominance.
const uint8_t* rstJPEGStandardBits(int which);
const uint8_t* rstJPEGStandardValues(int which);

// --- context ---------------------------------------------------------------------------------------

/// A zeroed context; null when memory runs out.
JPEGCodecContext* rstJPEGCreateCodecContext();
/// Frees what the context owns (borrowed tables excepted) and the context.
void rstJPEGFreeCodecContext(JPEGCodecContext* c);

// --- encoder ---------------------------------------------------------------------------------------

int32_t rstJPEGWriteHeaders(JPEGCodecContext* c);
int32_t rstJPEGEncodeBand(JPEGCodecContext* c);
/// In-place forward DCT of 64 level-shifted samples, T.81 FDCT scale, natural order.
void rstJPEGForwardDCT(int32_t* block);
int32_t rstJPEGEncodeBlock(JPEGCodecContext* c, const int32_t* block, const JPEGHuffmanTableRecord* dc,
                           const JPEGHuffmanTableRecord* ac, const JPEGQuantTableRecord* q, int component);
void rstJPEGPutBits(JPEGCodecContext* c, uint32_t value, int32_t count);
int32_t rstJPEGFlushBits(JPEGCodecContext* c);
/// Encoder set-up steps, in the order the encoder stage runs them.
int32_t rstJPEGEncoderSetupPlanes(JPEGCodecContext* c);
int32_t rstJPEGEncoderSetupGeometry(JPEGCodecContext* c);
int32_t rstJPEGEncoderSetupHuffman(JPEGCodecContext* c);
void rstJPEGEncoderSetupDownsamplers(JPEGCodecContext* c);
/// Fills the rows of the band after `rows` with copies of the last row taken.
void rstJPEGEncoderPadBand(JPEGCodecContext* c);
/// Writes what the entropy buffer holds to the stream; -11 on failure.
int32_t rstJPEGEncoderDrain(JPEGCodecContext* c);

// --- decoder ---------------------------------------------------------------------------------------

int32_t rstJPEGReadHeaders(JPEGCodecContext* c);
int32_t rstJPEGReadMarker(JPEGCodecContext* c);
int32_t rstJPEGNextMarker(JPEGCodecContext* c);
int32_t rstJPEGStartDecoder(JPEGCodecContext* c, int32_t lookahead_bits);
void rstJPEGResetDecoder(JPEGCodecContext* c);
int32_t rstJPEGDecodeBlock(JPEGCodecContext* c, int32_t* block, int component);
int32_t rstJPEGBuildLookahead(JPEGHuffmanTableRecord* record, int32_t bits);
/// In-place AAN inverse DCT of dequantised coefficients; results without the level shift.
void rstJPEGInverseDCT(int32_t* block);
int32_t rstJPEGDecodeBand(JPEGCodecContext* c);
int32_t rstJPEGExpectRestart(JPEGCodecContext* c);
/// Where a coding unit (an MCU, or a block of a non-interleaved scan) stands in its scan: inside it, the
/// scan's last unit (the next scan's segments or EOI follow it), or the image's last MCU in a sequential
/// scan (EOI follows it, and where the bytes end there the missing EOI is noted).
enum class JPEGUnitEnd { Inside, LastOfScan, LastOfImage };
/// The end of a coding unit in a scan with restart intervals, counted in restart_count (0 at the scan's
/// start): at the end of an interval, the restart marker is read (none after the scan's last unit) and
/// the decoder reset. Answers 1, or the failure of a marker that is none (the decoder stops there).
/// Without intervals it does nothing.
int32_t rstJPEGRestartAfterUnit(JPEGCodecContext* c, JPEGUnitEnd end);
/// The end of MCU `mcu` of the band in a sequential scan, as rstJPEGRestartAfterUnit.
int32_t rstJPEGRestartAfterMCU(JPEGCodecContext* c, int mcu);
/// True once the bytes ran out and the decoder has taken zero bits put in their place: the data was cut
/// short. While the end was only seen ahead (the bits still held are real data) it is false.
bool rstJPEGDataExhausted(const JPEGCodecContext* c);
/// A block routine's result as a band decoder takes it: a failure while the end of the bytes was only
/// seen ahead (the bits taken were all data) is 1.
int32_t rstJPEGBlockResult(JPEGCodecContext* c, int32_t result);
/// At the reset after the image's last MCU: notes a missing EOI when the bytes ended right after it. The
/// note stands only for an image whose data is sound: rstJPEGEndBand withdraws it from a damaged one.
void rstJPEGNoteLastRestart(JPEGCodecContext* c);
/// Notes broken data in data_broken: zero bits put in after a marker were taken as data; at the end of a
/// restart interval or a scan (at_end), also a whole data byte held but never taken.
void rstJPEGNoteBrokenData(JPEGCodecContext* c, bool at_end);
/// A band's answer once broken data is noted: the first band after the note answers 4 (the image is
/// damaged) in place of a success; failures stay as they are.
int32_t rstJPEGBandResult(JPEGCodecContext* c, int32_t result);
/// A sequential band decoder's answer once its band is done: -3 when the bytes ran out before its last
/// line; after the last band, a stream without EOI whose data was all there is whole (its result, the
/// missing marker noted in end_marker_missing). Broken data noted in or before the band (see
/// rstJPEGNoteBrokenData) makes a success 4, once.
int32_t rstJPEGEndBand(JPEGCodecContext* c, int32_t result);
/// The next Huffman symbol of table t, or a negative status.
int32_t rstJPEGDecodeHuffman(JPEGCodecContext* c, const JPEGHuffmanTableRecord* t);
/// Between scans: DHT and DRI are read, other segments passed over by their length.
int32_t rstJPEGReadTableSegment(JPEGCodecContext* c, int32_t marker);
/// Reads the header of a scan whose SOS marker was just read.
int32_t rstJPEGReadScanHeader(JPEGCodecContext* c);
/// Gives the whole bytes the bit supply took ahead of a bit-by-bit reader back to the input, so that
/// what follows (a marker, a restart, a resynchronisation) reads from where that reader would.
void rstJPEGReturnExcessBytes(JPEGCodecContext* c);
/// n raw bits (0 to 16).
int32_t rstJPEGGetBits(JPEGCodecContext* c, int32_t n);
/// s value bits, sign-extended (T.81 F.2.2.1).
int32_t rstJPEGReceiveExtend(JPEGCodecContext* c, int32_t s);
/// Stores the transformed blocks of MCU `mcu` of the band into the components' reduced planes.
void rstJPEGStoreMCU(JPEGCodecContext* c, int mcu, const int32_t* const* blocks);
/// Expands the subsampled components of the band to full size.
void rstJPEGUpsampleBand(JPEGCodecContext* c);
/// Whether `bytes` of entropy-coded data can hold every block of the scan just read. A scan that codes the
/// DC coefficients (Ss = 0) spends at least one bit on each of its blocks (a Huffman code is one bit or
/// longer, T.81 C), so a frame that declares more blocks than eight a byte cannot have its data: it is
/// refused before anything is allocated or decoded for it. AC scans can code a run of empty blocks in a
/// few bits and are not bounded.
bool rstJPEGScanFitsData(const JPEGCodecContext* c, uint64_t bytes);
/// Bytes of a progressive frame's whole-image coefficient buffer: every block of every MCU, the MCU
/// padding at the right and bottom edges included. Needs the MCU layout of rstJPEGDecoderSetup.
uint64_t rstJPEGCoefficientBufferBytes(const JPEGCodecContext* c);
/// The most a progressive frame's coefficient buffer may take: that of a frame at the page limit with
/// three full-resolution components, 2 bytes a sample, and one MCU (at most 32 pixels) of padding along
/// each side (a side is at most 65535). About 830 MB; 4:2:0 chroma needs half of that, a grey frame a
/// third.
inline constexpr uint64_t kJPEGMaxCoefficientBytes =
    3 * (kRstPagePixelLimit + 32 * (65535 + 65535)) * sizeof(JPEGCoefficientBlock) / 64;
/// A band that starts after the entropy data ended: nothing is left to decode, so each component is filled
/// flat with the value its last DC prediction gives, at the cost of the fill. Answers -3 when the bytes ran
/// out; when a marker ended the data, 4 (damaged) for the first band that says so, 3 after it.
int32_t rstJPEGFillBandAfterEnd(JPEGCodecContext* c);
/// Decoder set-up after the headers: planes, output routine, geometry, block buffer, clamp table.
int32_t rstJPEGDecoderSetup(JPEGCodecContext* c);
/// Builds the process-wide clamp table if missing; with a context also attaches it.
int32_t rstJPEGInitClampTable(JPEGCodecContext* c);
void rstJPEGFreeClampTable();

// --- reduced size ------------------------------------------------------------------------------

/// Chooses the transforms and reduced divisors of scale 2, 4 or 8 after the decoder's set-up and
/// reduces the delivered size; -2 for another scale.
int32_t rstJPEGSetupReducedSize(JPEGCodecContext* c, int32_t scale);
/// Inverse transforms of dequantised (not AAN-scaled) coefficients giving 4 x 4, 2 x 2 and 1 x 1
/// samples at the top left of the block, without the level shift.
void rstJPEGInverseDCT4x4(int32_t* block);
void rstJPEGInverseDCT2x2(int32_t* block);
void rstJPEGInverseDCT1x1(int32_t* block);
/// The band decoder of reduced-size decoding.
int32_t rstJPEGDecodeReducedBand(JPEGCodecContext* c);

// --- progressive -----------------------------------------------------------------------------------

/// Decodes every scan on the first call, then delivers band after band from the coefficient buffer. A
/// stream whose scans end without EOI still delivers what its scans gave: its first band answers
/// REC_INVALID_CODE (4) and later ones 1; only a failure to allocate fails the band.
int32_t rstJPEGDecodeProgressiveBand(JPEGCodecContext* c);
int32_t rstJPEGDecodeScans(JPEGCodecContext* c);
/// How many times a progressive frame's entropy-coded data has been decoded in this process (one per
/// rstJPEGDecodeScans): a page read twice from its coefficient buffer counts once. For tests and
/// measurements.
uint64_t rstJPEGProgressiveDecodePasses();
int32_t rstJPEGNextScan(JPEGCodecContext* c);
void rstJPEGDequantInverseDCT(JPEGCodecContext* c, int32_t* block, int component);
/// Chooses the scan block routine from Ss and Ah.
JPEGBlockRoutine rstJPEGProgressiveBlockRoutine(JPEGCodecContext* c);

// --- stages ----------------------------------------------------------------------------------------

/// The encoder stage; the ignored word is kept for the callers' conventions.
VantleStage* rstCreateJPEGEncodeStage(RillowStream* stream, uint32_t marker_mode, int32_t ignored,
                                      uint32_t chroma_filter);
int32_t rstJPEGEncodeStart(VantleStage* stage, void* header);
int32_t rstJPEGEncodeWriteLine(VantleStage* stage, void* line);
int32_t rstJPEGEncodeFree(VantleStage* stage);
int32_t rstJPEGEncodeFinish(VantleStage* stage);

/// The decoder stage. `tables` (or null) lends its quantisation and Huffman tables; they must outlive the
/// stage. `pixel_code` -1 (0xFFFF) lets the frame choose.
VantleStage* rstCreateJPEGDecodeStage(RillowStream* stream, int32_t ignored1, int32_t first_line,
                                      JPEGCodecContext* tables, int32_t pixel_code, uint32_t marker_mask,
                                      int32_t ignored2, int32_t grey_only, int32_t lookahead_bits,
                                      uint32_t byte_count, int32_t fast_rgb, int32_t scale,
                                      int32_t lines_per_resync);
int32_t rstJPEGDecodeInfo(VantleStage* stage, void* info);
int32_t rstJPEGDecodeReadLine(VantleStage* stage, void* line);
int32_t rstJPEGDecodeFree(VantleStage* stage);
/// Makes a decoder stage deliver its lines again from the first without reading its stream: 1 for a
/// progressive frame whose scans are decoded (its coefficient buffer holds the whole image until the stage
/// is freed, so the entropy-coded data is decoded once however often the image is read), and the first
/// band answers what it answered before; 0, the stage untouched, for any other stage (the caller makes a
/// new one from the stream).
int32_t rstJPEGDecodeRewind(VantleStage* stage);

/// The encoder stage record.
struct JPEGEncodeStage {
    VantleStage head;
    RillowStream* stream;
    JPEGCodecContext* context;
    uint16_t lines;
    uint32_t marker_mode;
    uint32_t chroma_filter;
};

/// The decoder stage record.
struct JPEGDecodeStage {
    VantleStage head;
    JPEGCodecContext* context;
    int32_t rgb;
};
