// Frame set-up and the band loops of the JPEG library.
//
// Validate turns a codec's parameters into the frame layout (ITU-T T.81 A.2: MCU geometry,
// the block list of an MCU and each component's samplers). The band loops move one MCU row at a
// time between the caller's band and the coding core through a block buffer of 8 Hmax x 8 Vmax
// samples per component, converting colour and resampling on the way; the lossless loops code
// row by row with the predictors of T.81 Annex H through a two-row line buffer.
//
// A scan that holds one component codes one block per MCU in raster order (T.81 A.2.2), so a
// single-component frame is always laid out with H = V = 1. Frames of several components are
// coded interleaved (one scan) or one scan per component: each further component's scan goes to
// a temporary stream, joined into the codec's stream when the frame is finished, and a component
// of V = 2 holds its second block row of each MCU row back in a stream of raw blocks until the
// row's end. Decoding reads such a frame with a second stream per component, each at its own
// scan; the scans may come in any order, with table segments between them.

#include <cstdio>
#include <cstring>
#include <utility>

#include "scandesk/Common/ComMem.h"
#include "scandesk/Common/YccTables.h"
#include "scandesk/codecs/jpeg/JpegLib.h"
#include "scandesk/codecs/jpeg/JpegLib_internal.h"

using namespace jpeg_internal;

namespace {

// Records the code and returns 0, the failure value of these int functions, so a check can end
// with "return Fail(code)".
int Fail(int32_t code) {
    JpegLib_SetError(code);
    return 0;
}

// One coefficient block as it lies in a held-back stream, 64 x 2 = 128 bytes. Writers and readers
// of those streams both count in this unit, so they must keep using the same constant.
constexpr int32_t kRawBlockBytes = 64 * static_cast<int32_t>(sizeof(int16_t));

// Decompression works on whole MCU rows: the MCU row after the one being output is decoded
// first, so that the upsamplers see the chrominance rows on both sides of an MCU row boundary.
struct DecodeRows {
    // The struct and the planes it points to are one allocation made by CreateDecodeRows, so
    // freeing the struct frees the planes too. The pointers in current and next trade places after
    // each MCU row, so neither can be taken as a fixed address.
    int32_t nextOutputRow; // MCU row that the next call writes
    int32_t outputWidth;   // MCUs per row x 8 Hmax
    int32_t stride[4];     // MCUs per row x 8 H of each component
    uint8_t* current[4];   // the component rows of the MCU row being written
    uint8_t* next[4];      // the component rows of the MCU row after it
    uint8_t* above[4];     // the last component row of the MCU row before it
    uint8_t* output[4];    // full-resolution planes, outputWidth x 8 Vmax
    JpegBlockBuffer mcu;   // one MCU, 8 Hmax x 8 Vmax a plane
};

// Each component's tables as they stood when its scan header was read (a later scan's tables may
// replace a slot another component still decodes with).
struct ScanTables {
    JpegHuffmanTable dc[4], ac[4];
    JpegQuantTable quant[4];
};

// Frames of several components coded one scan per component.
bool ScanByScan(const JpegCodec* c) {
    // A frame of one component has just one scan even when it is not marked interleaved, so it
    // takes the ordinary path without temporary or held-back streams.
    return !c->interleaved && c->componentCount > 1;
}

// Blocks a row and block rows of a component's own scan (T.81 A.2.2).
int32_t ScanBlocksWide(const JpegComponent& k) {
    // Rounds up to whole blocks of the component itself, which can be fewer than the MCUs cover.
    // With 17 samples and H = Hmax = 2 there are 2 MCUs a row, hence 4 blocks, but the component's
    // own scan has (17 + 7) / 8 = 3.
    return static_cast<int32_t>((k.width + 7) / 8);
}
int32_t ScanBlocksHigh(const JpegComponent& k) {
    return static_cast<int32_t>((k.height + 7) / 8);
}

// Restart interval from restart rows: `unitsPerRow` MCUs (or samples) a row.
int ApplyRestartRows(JpegCodec* c, uint32_t unitsPerRow) {
    // An interval given outright wins over one given in rows, and zero for both means no restarts.
    if (c->restartInterval != 0 || c->restartRows == 0)
        return 1;
    // Multiplied in 64 bits so that a large product is caught by the limit below instead of
    // wrapping. The interval is a 16-bit field: 4095 units x 16 rows = 65520 passes, 4096 x 16 =
    // 65536 is refused.
    const uint64_t interval = uint64_t{unitsPerRow} * c->restartRows;
    if (interval > 65535)
        return Fail(kJpegErrRestartTooBig);
    c->restartInterval = static_cast<uint16_t>(interval);
    return 1;
}

// Anything that is not grey or a four-component type counts as three, so a type must have been
// recognised by the switch in ValidateColour before its result means anything.
uint16_t ComponentsOf(int32_t colorType) {
    return colorType == kJpegGrey ? 1 : colorType == kJpegYcck || colorType == kJpegCmyk ? 4 : 3;
}

// The colour type of a frame that names none: an Adobe segment's transform flag says whether
// the components were converted (1 YCbCr, 2 YCCK) or coded as they are (0: RGB or CMYK);
// without one, three components are YCbCr.
int32_t ColourOfComponents(const JpegCodec* c) {
    // Any transform value other than 0 counts as converted, so the state without an Adobe segment
    // has to be held as something other than 0.
    if (c->componentCount == 3)
        return c->adobeTransform == 0 ? kJpegRgb : kJpegYcc;
    if (c->componentCount == 4)
        return c->adobeTransform == 0 ? kJpegCmyk : kJpegYcck;
    return kJpegGrey;
}

int ValidateColour(JpegCodec* c, int compress) {
    switch (c->colorType) {
    case kJpegGrey:
        // Decoding a one-component frame named grey is the ordinary case of a DOZUD file.
        if (!compress && c->componentCount != 1)
            return Fail(kJpegErrColorSpace);
        return 1;
    case kJpegRgb:
        // JFIF defines its colour components as YCbCr, so RGB samples cannot be written under that
        // format.
        if (compress && c->fileFormat == kJpegFormatJfif)
            return Fail(kJpegErrColorSpace);
        break;
    case kJpegYcc:
    case kJpegYcck:
    case kJpegCmyk:
        break;
    default:
        // Only a JFIF frame being decoded may leave its colour open. When compressing, the caller
        // has to name the type, because nothing in the frame could supply it.
        if (compress || c->fileFormat != kJpegFormatJfif)
            return Fail(kJpegErrColorSpace);
        c->colorType = ColourOfComponents(c);
        return 1;
    }
    // The colour conversions touch as many planes as the type names.
    if (ComponentsOf(c->colorType) != c->componentCount)
        return Fail(kJpegErrColorSpace);
    return 1;
}

// Picks the in-place reduction for a component; null means the plane already has full resolution,
// and JpegLib_CompressBand then leaves it alone. The last return needs no test because
// ValidateBaseline admits factors 1 and 2 only: what remains is full width and half height.
JpegSampler Downsampler(int h, int v, int hMax, int vMax) {
    if (h == hMax && v == vMax)
        return nullptr;
    if (h * 2 == hMax && v * 2 == vMax)
        return JpegLib_DownsampleH2V2;
    if (h * 2 == hMax && v == vMax)
        return JpegLib_DownsampleH2V1;
    return JpegLib_DownsampleH1V2;
}
// Mirrors Downsampler, with null telling JpegLib_DecompressBand to copy the rows as they are. Both
// must tell the cases apart in the same way, or a plane would be enlarged along another axis than
// it was reduced.
JpegUpsampler Upsampler(int h, int v, int hMax, int vMax) {
    if (h == hMax && v == vMax)
        return nullptr;
    if (h * 2 == hMax && v * 2 == vMax)
        return JpegLib_UpsampleH2V2;
    if (h * 2 == hMax && v == vMax)
        return JpegLib_UpsampleH2V1;
    return JpegLib_UpsampleH1V2;
}

// Binds component i's tables: its scan's own copies when a frame coded one scan per component is
// decoded, else the codec's slots.
int BindTables(JpegCodec* c, int i, bool withAc) {
    JpegComponent& k = c->components[i];
    auto* scans = static_cast<ScanTables*>(c->scanTables);
    // scanTables stays null until PrepareDecodeStreams has collected the scans, so a binding made
    // before that uses the codec's slots and one made after it uses the copies.
    if (scans == nullptr || !ScanByScan(c)) {
        if (!JpegLib_BindHuffmanTable(c, &k, 0))
            return 0;
        return !withAc || JpegLib_BindHuffmanTable(c, &k, 1);
    }
    // The id 0xFFFF, set by JpegLib_ResetComponent, means no table was named. It needs its own
    // test, since its low four bits would otherwise match table number 15.
    auto matches = [](const JpegHuffmanTable& t, int tableClass, uint16_t id) {
        return t.defined && t.tableClass == tableClass && id != 0xFFFF && t.number == (id & 15);
    };
    // The AC table is examined only when it is asked for, because lossless scans code their
    // differences with a DC table alone.
    if (!matches(scans->dc[i], 0, k.dcTableId) || (withAc && !matches(scans->ac[i], 1, k.acTableId)))
        return Fail(kJpegErrHuffmanTableId);
    k.dcTable = &scans->dc[i];
    if (withAc)
        k.acTable = &scans->ac[i];
    return 1;
}

int BindQuantTable(JpegCodec* c, int i) {
    JpegComponent& k = c->components[i];
    auto* scans = static_cast<ScanTables*>(c->scanTables);
    if (scans != nullptr && ScanByScan(c)) {
        if (!scans->quant[i].defined)
            return Fail(kJpegErrQuantTableId);
        k.quant = &scans->quant[i];
        return 1;
    }
    // The range test also catches 0xFFFF, the value of a component that names no table, before it
    // is used as an index.
    if (k.quantTable > 3 || !c->quant[k.quantTable].defined)
        return Fail(kJpegErrQuantTableId);
    k.quant = &c->quant[k.quantTable];
    return 1;
}

int ValidateBaseline(JpegCodec* c, int compress) {
    // Has to come before the maxima are taken: a lone component with H = 2 would otherwise give
    // MCUs 16 samples wide.
    if (c->componentCount == 1)
        c->components[0].h = c->components[0].v = 1;
    // The maxima need a pass of their own, because every size in the second loop is relative to
    // them.
    c->hMax = c->vMax = 1;
    for (int i = 0; i < c->componentCount; ++i) {
        const JpegComponent& k = c->components[i];
        if (k.h < 1 || k.h > 2 || k.v < 1 || k.v > 2)
            return Fail(kJpegErrSampling);
        if (k.h > c->hMax)
            c->hMax = k.h;
        if (k.v > c->vMax)
            c->vMax = k.v;
    }
    const uint32_t mcuWidth = 8u * c->hMax, mcuHeight = 8u * c->vMax;
    // Both counts round up so that a partial MCU at the right or bottom is coded. A 100 x 50 frame
    // with Hmax = Vmax = 2 has (100 + 15) / 16 = 7 MCUs a row and (50 + 15) / 16 = 4 MCU rows.
    c->mcusPerRow = static_cast<int32_t>((c->size.width + mcuWidth - 1) / mcuWidth);
    c->mcuRows = static_cast<int32_t>((c->size.height + mcuHeight - 1) / mcuHeight);
    // Has to follow the line that sets mcusPerRow, as the interval of a baseline frame is counted
    // in MCUs.
    if (!ApplyRestartRows(c, static_cast<uint32_t>(c->mcusPerRow)))
        return 0;
    c->blocksPerMcu = 0;
    for (int i = 0; i < c->componentCount; ++i) {
        JpegComponent& k = c->components[i];
        if (!BindTables(c, i, true))
            return 0;
        k.dcPredictor = 0;
        if (!BindQuantTable(c, i))
            return 0;
        // Component sizes round up so that an odd last column or row keeps a sample: 101 columns
        // at H = 1 of Hmax = 2 give (101 + 1) / 2 = 51.
        k.width = (c->size.width * k.h + c->hMax - 1) / c->hMax;
        k.height = (c->size.height * k.v + c->vMax - 1) / c->vMax;
        k.hBlocks = k.h;
        k.vBlocks = k.v;
        k.blocksPerMcu = static_cast<uint16_t>(k.h * k.v);
        // Padded sizes are whole multiples of the component's share of an MCU. In a 100-wide frame
        // with Hmax = 2, a component of H = 2 pads 100 to 112 and one of H = 1 pads 50 to 56, both
        // 7 MCUs.
        k.paddedWidth = (k.width + 8u * k.h - 1) / (8u * k.h) * (8u * k.h);
        k.paddedHeight = (k.height + 8u * k.v - 1) / (8u * k.v) * (8u * k.v);
        // Tested before the component's blocks are listed, so that the block lists and the fixed
        // block arrays of the band loops, all dimensioned by this limit, are not overrun.
        if (c->blocksPerMcu + k.blocksPerMcu > kJpegMaxBlocksPerMcu)
            return Fail(kJpegErrSampling);
        // Not interleaved, a component of V = 2 codes one of its two block rows in the MCU pass and
        // the other through its held-back stream: the upper one is coded first when compressing,
        // the lower one is decoded live after the upper one was read ahead when decompressing.
        const bool heldBack = ScanByScan(c) && k.v == 2;
        // Lists blocks by component, then block row, then column. JpegLib_BlocksFromBuffer,
        // JpegLib_BlocksToBuffer, CodeMcu and DecodeMcu walk in the same order, so an index means
        // the same block everywhere. Factors 2x2, 1x1, 1x1 give the component list 0 0 0 0 1 2.
        for (int by = 0; by < k.v; ++by) {
            for (int bx = 0; bx < k.h; ++bx) {
                c->blockComponent[c->blocksPerMcu] = static_cast<uint8_t>(i);
                // For a component of H = V = 2 coded in its own scan, the flags are 1 1 0 0 when
                // compressing and 0 0 1 1 when decompressing. Without holding back, every block is
                // flagged 1.
                c->blockFlag[c->blocksPerMcu] = !heldBack ? 1 : compress ? (by == 0) : (by == 1);
                ++c->blocksPerMcu;
            }
        }
        k.downsampler = Downsampler(k.h, k.v, c->hMax, c->vMax);
        k.upsampler = Upsampler(k.h, k.v, c->hMax, c->vMax);
    }
    return 1;
}

int ValidateLossless(JpegCodec* c) {
    if (c->predictor < 1 || c->predictor > 7)
        return Fail(kJpegErrPredictor);
    // The point transform scales 8-bit samples down by 2^Pt: 0 to 7.
    if (c->pointTransform > 7)
        return Fail(kJpegErrPredictor);
    // LosslessRow counts restarts down one whole row at a time, so the interval must be a multiple
    // of the width. With a width of 100, an interval of 250 would go 150, 50 and then wrap past
    // zero without ever meeting it.
    if (c->restartInterval != 0 && c->restartInterval % c->size.width != 0)
        return Fail(kJpegErrRestartInterval);
    // An interval derived from rows is a multiple of the width by construction, which is why the
    // check above needs to look only at one set by the caller.
    if (!ApplyRestartRows(c, c->size.width))
        return 0;
    for (int i = 0; i < c->componentCount; ++i) {
        JpegComponent& k = c->components[i];
        // Every component of a lossless frame is coded at full size, whatever factors were set
        // before.
        k.h = k.v = 1;
        if (!BindTables(c, i, false))
            return 0;
    }
    c->hMax = c->vMax = 1;
    c->blocksPerMcu = 0;
    return 1;
}

// Points components 1 to 3 at component 0's stream and marks it as not theirs. Streams they own
// must be destroyed first, since their pointers are overwritten here.
void ShareStream(JpegCodec* c) {
    for (int i = 1; i < 4; ++i) {
        c->components[i].stream = c->components[0].stream;
        c->components[i].ownsStream = 0;
    }
}

// Copies the tables component i's scan names, and the restart interval in force, for its scan.
void TakeScanTables(JpegCodec* c, int32_t i) {
    auto* scans = static_cast<ScanTables*>(c->scanTables);
    JpegComponent& k = c->components[i];
    // Cleared first so that a table the scan names but the codec lacks is left undefined.
    // BindTables and BindQuantTable then report it, instead of decoding with a copy left from an
    // earlier frame.
    std::memset(&scans->dc[i], 0, sizeof(scans->dc[i]));
    std::memset(&scans->ac[i], 0, sizeof(scans->ac[i]));
    std::memset(&scans->quant[i], 0, sizeof(scans->quant[i]));
    if (const JpegHuffmanTable* t = JpegLib_GetHuffmanTable(c, k.dcTableId))
        scans->dc[i] = *t;
    if (const JpegHuffmanTable* t = JpegLib_GetHuffmanTable(c, k.acTableId))
        scans->ac[i] = *t;
    if (k.quantTable < 4)
        scans->quant[i] = c->quant[k.quantTable];
    // The interval is stored per component because a restart segment between two scans changes it
    // for the later scans only.
    k.restartInterval = c->restartInterval;
    k.restartCountdown = c->restartInterval;
    k.restartNumber = 0;
}

// Converts in place over the whole buffer. Grey, RGB and CMYK samples pass unchanged, and for YCCK
// only the first three planes are handed over, so the black plane is coded as it is.
void ConvertToCoding(JpegCodec* c, JpegBlockBuffer* buf) {
    const auto count = static_cast<uint32_t>(buf->width * buf->height);
    if (c->colorType == kJpegYcc)
        YccTables_RgbToYcc(buf->planes[0], buf->planes[1], buf->planes[2], count);
    if (c->colorType == kJpegYcck)
        YccTables_CmykToYcck(buf->planes[0], buf->planes[1], buf->planes[2], count);
}
void ConvertFromCoding(JpegCodec* c, JpegBlockBuffer* buf) {
    const auto count = static_cast<uint32_t>(buf->width * buf->height);
    if (c->colorType == kJpegYcc)
        YccTables_YccToRgb(buf->planes[0], buf->planes[1], buf->planes[2], count);
    if (c->colorType == kJpegYcck)
        YccTables_YcckToCmyk(buf->planes[0], buf->planes[1], buf->planes[2], count);
}

// Here a is the sample to the left, b the one above and c the one above left. With a = 100, b =
// 110, c = 105, predictor 4 gives 105, 5 gives 100 + 2 = 102, 6 gives 110 - 3 = 107 and 7 gives
// 105. The shift of a negative difference rounds down (-5 >> 1 is -3); coder and decoder must
// round alike or the error spreads along the row.
int32_t Predict(int predictor, int32_t a, int32_t b, int32_t c) {
    switch (predictor) {
    case 1:
        return a;
    case 2:
        return b;
    case 3:
        return c;
    case 4:
        return a + b - c;
    case 5:
        return a + ((b - c) >> 1);
    case 6:
        return b + ((a - c) >> 1);
    default:
        return (a + b) >> 1;
    }
}

enum class LosslessDirection { kEncode, kDecode };

// One row of a lossless frame (T.81 H.1.2). The line buffer holds full 8-bit samples; with a
// point transform Pt the prediction works on the samples divided by 2^Pt, and decoded values are
// multiplied back.
int LosslessRow(JpegCodec* c, JpegBlockBuffer* buf, int32_t slot, int32_t previous, int32_t imageRow,
                LosslessDirection direction) {
    // The row, the row above and every component's plane lie inside the caller's buffer.
    if (c->componentCount < 1 || c->componentCount > buf->planeCount || buf->planeCount > 4 ||
        c->size.width > static_cast<uint32_t>(buf->width) || slot < 0 || slot >= buf->height ||
        previous < 0 || previous >= buf->height) {
        return Fail(kJpegErrImageSize);
    }
    // Means "no usable row above", which holds for image row 0 and again for the row after each
    // restart marker.
    bool firstRow = imageRow == 0;
    // Interleaved components share one stream, so component 0 counts restarts for all of them.
    // Otherwise each component's stream carries markers of its own.
    const int components = c->interleaved ? 1 : c->componentCount;
    for (int i = 0; i < components; ++i) {
        JpegComponent& k = c->components[i];
        if (k.restartInterval == 0)
            continue;
        // The count reaches zero at the end of an interval, and the marker is handled only when
        // another row follows. No marker precedes the first row, because
        // JpegLib_ResetRestartCounts starts the count at the full interval.
        if (k.restartCountdown == 0) {
            if (direction == LosslessDirection::kEncode) {
                // Pending bits go out first, as a marker has to start on a byte boundary. The
                // decoder correspondingly drops its leftover bits before it looks for the marker.
                JpegLib_FlushBits(k.stream);
                JpegLib_WriteRestart(c, &k);
            } else {
                JpegLib_ClearBits(k.stream);
                if (!JpegLib_ReadRestart(c, &k))
                    return 0;
            }
            k.restartCountdown = k.restartInterval;
            firstRow = true;
        }
        // With a width of 100 and an interval of 300 the count runs 200, 100, 0 over rows 0 to 2,
        // and the marker comes before row 3. ValidateLossless makes sure that zero is hit exactly.
        k.restartCountdown = static_cast<uint16_t>(k.restartCountdown - c->size.width);
    }
    const auto width = static_cast<int32_t>(c->size.width);
    // Tested once per row, over every component's stream, so that decoding ends at a row boundary
    // once the data has run out.
    if (direction == LosslessDirection::kDecode) {
        for (int i = 0; i < c->componentCount; ++i) {
            if (JpegLib_DataExhausted(c->components[i].stream))
                return 0;
        }
    }
    const int pt = c->pointTransform;
    // Keeps the 8 - Pt bits that a scaled sample has; Pt = 2 gives 0x3F.
    const int32_t mask = 0xFF >> pt;
    // Components alternate sample by sample, which is the interleaved order when they share a
    // stream. With a stream each, the same loop fills or reads the separate scans side by side.
    for (int32_t x = 0; x < width; ++x) {
        for (int i = 0; i < c->componentCount; ++i) {
            JpegComponent& k = c->components[i];
            uint8_t* row = buf->planes[i] + slot * buf->width;
            const uint8_t* above = buf->planes[i] + previous * buf->width;
            int32_t prediction;
            if (firstRow) {
                // The very first sample is predicted as mid-range, 128 for Pt = 0 and 32 for Pt =
                // 2; the others of such a row take their left neighbour whatever the predictor.
                prediction = x == 0 ? 128 >> pt : row[x - 1] >> pt;
            } else if (x == 0) {
                // The first sample of a row has no left neighbour, so it is predicted from the one
                // above regardless of the predictor.
                prediction = above[0] >> pt;
            } else {
                prediction = Predict(c->predictor, row[x - 1] >> pt, above[x] >> pt, above[x - 1] >> pt);
            }
            if (direction == LosslessDirection::kEncode) {
                JpegLib_EncodeDifference((row[x] >> pt) - prediction, k.dcTable, k.stream);
            } else {
                const int32_t s = JpegLib_DecodeSymbol(k.stream, k.dcTable);
                // The symbol is the number of bits in the difference, for which 16 is the largest
                // category. Checking it also bounds the bit count and the shifts below.
                if (s > 16)
                    return Fail(kJpegErrHuffmanCode);
                int32_t diff = 0;
                if (s == 16) {
                    diff = 32768; // T.81 H.1.2.2: no extra bits follow
                } else if (s > 0) {
                    // Extra bits with a leading 0 stand for negative differences. For s = 3, the
                    // bits 101 give 5, while 010 gives 2, which is below 4 and becomes 2 + 1 - 8 =
                    // -5.
                    diff = static_cast<int32_t>(JpegLib_GetBits(k.stream, s));
                    if (diff < (1 << (s - 1)))
                        diff += 1 - (1 << s);
                }
                // The mask wraps the sum into the sample range, so 250 + 10 becomes 4 for Pt = 0.
                // The low Pt bits are left zero; as predictions shift them away on both sides, the
                // coder's original samples and these decoded ones predict alike.
                row[x] = static_cast<uint8_t>(((prediction + diff) & mask) << pt);
            }
        }
    }
    return 1;
}

} // namespace

// ---- components ----------------------------------------------------------------------------

void JpegLib_ResetComponent(JpegComponent* component) {
    // Overwrites the stream pointers without destroying anything, so streams the component owns
    // have to be released before. The id 0xFFFF marks tables as not chosen, because 0 is a valid
    // table number.
    std::memset(component, 0, sizeof(*component));
    component->h = component->v = 1;
    component->quantTable = 0xFFFF;
    component->dcTableId = component->acTableId = 0xFFFF;
}

// Returns null for a count below 1 or when memory runs out. Otherwise the array belongs to the
// caller, and ids are numbered from 1.
JpegComponent* JpegLib_CreateComponents(int32_t count) {
    if (count < 1)
        return nullptr;
    auto* components =
        static_cast<JpegComponent*>(ComMem_Alloc(static_cast<uint32_t>(count) * sizeof(JpegComponent), 1));
    if (components == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        JpegLib_ResetComponent(&components[i]);
        components[i].id = static_cast<uint16_t>(i + 1);
    }
    return components;
}

void JpegLib_DumpComponent(const JpegComponent* k) {
    std::fprintf(stderr, "[ID:%d][QTID:%d][HTID:DC=%02x,AC=%02x][SF:H=%d,V=%d]\n", k->id, k->quantTable,
                 k->dcTableId, k->acTableId, k->h, k->v);
    std::fprintf(stderr, "[MCU:H%dxV%d=%d][DownSize:(%u,%u)][PadedSize:(%u, %u)]\n", k->h, k->v,
                 k->blocksPerMcu, k->width, k->height, k->paddedWidth, k->paddedHeight);
}

// Brings every component to the state at the start of a scan: a full countdown, marker number 0
// and DC prediction 0. The codec's restartInterval must be final by then, since it is copied.
void JpegLib_ResetRestartCounts(JpegCodec* c) {
    for (int i = 0; i < c->componentCount; ++i) {
        JpegComponent& k = c->components[i];
        k.restartInterval = c->restartInterval;
        k.restartCountdown = c->restartInterval;
        k.restartNumber = 0;
        k.dcPredictor = 0;
    }
}

// Flushes each distinct stream once, at the first component that uses it; three interleaved
// components lead to one flush. After a failure the remaining streams are still flushed, and the
// result is 0.
int JpegLib_FlushComponents(JpegCodec* c) {
    int ok = 1;
    for (int i = 0; i < c->componentCount; ++i) {
        JpegStream* s = c->components[i].stream;
        bool seen = s == nullptr;
        for (int j = 0; j < i && !seen; ++j)
            seen = c->components[j].stream == s;
        if (seen)
            continue;
        JpegLib_FlushBits(s);
        if (s->ops->flush(s) != 0)
            ok = 0;
    }
    return ok;
}

void JpegLib_BlocksFromBuffer(JpegCodec* c, const JpegBlockBuffer* buf, int16_t* blocks) {
    int16_t* block = blocks;
    for (int i = 0; i < c->componentCount; ++i) {
        const JpegComponent& k = c->components[i];
        for (int by = 0; by < k.v; ++by) {
            for (int bx = 0; bx < k.h; ++bx, block += 64) {
                // Steps with the full buffer width even for a reduced component, because the
                // downsamplers leave their result in the top left corner of the plane without
                // changing the row stride. Block row 1 therefore starts 8 * width samples in.
                const uint8_t* src = buf->planes[i] + 8 * by * buf->width + 8 * bx;
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x)
                        block[8 * y + x] = src[y * buf->width + x];
                }
                JpegLib_ForwardDct(block);
                // The coefficients replace the samples in the same 64 values, ready for CodeMcu.
                JpegLib_Quantize(c, block, k.quantTable);
            }
        }
    }
}

// Reverses JpegLib_BlocksFromBuffer, leaving a reduced component in the top left corner of its
// plane. The blocks must already be dequantised, as no table is applied here, and the transform
// overwrites them.
void JpegLib_BlocksToBuffer(JpegCodec* c, JpegBlockBuffer* buf, int16_t* blocks) {
    int16_t* block = blocks;
    for (int i = 0; i < c->componentCount; ++i) {
        const JpegComponent& k = c->components[i];
        for (int by = 0; by < k.v; ++by) {
            for (int bx = 0; bx < k.h; ++bx, block += 64) {
                JpegLib_InverseDct(block);
                uint8_t* dst = buf->planes[i] + 8 * by * buf->width + 8 * bx;
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x)
                        dst[y * buf->width + x] = JpegLib_RangeLimit(block[8 * y + x]);
                }
            }
        }
    }
}

// Here slot is the buffer row that holds the image row and previous the one that holds the row
// above it. imageRow serves only to recognise the top of the image.
int JpegLib_EncodeLosslessRow(JpegCodec* c, JpegBlockBuffer* buffer, int32_t slot, int32_t previous,
                              int32_t imageRow) {
    return LosslessRow(c, buffer, slot, previous, imageRow, LosslessDirection::kEncode);
}

int JpegLib_DecodeLosslessRow(JpegCodec* c, JpegBlockBuffer* buffer, int32_t slot, int32_t previous,
                              int32_t imageRow) {
    return LosslessRow(c, buffer, slot, previous, imageRow, LosslessDirection::kDecode);
}

// ---- codec operations ----------------------------------------------------------------------

namespace jpeg_internal {

// Checks the codec and also completes it: the colour type may be filled in, and the layout, table
// bindings and samplers are set. It has to run again after a parameter or table changes. The
// result is 1, or 0 with the error recorded.
int Validate(JpegCodec* c, int compress) {
    if (c->fileFormat == 0)
        return Fail(kJpegErrUnknownFormat);
    if (c->components[0].stream == nullptr)
        return Fail(kJpegErrStream);
    // The abbreviated formats, which carry an image without its tables or tables alone, are
    // accepted for DOZUD only.
    if (c->dataFormat != kJpegInterchange &&
        !((c->dataFormat == kJpegAbbreviatedImage || c->dataFormat == kJpegAbbreviatedTables) &&
          c->fileFormat == kJpegFormatDozud)) {
        return Fail(kJpegErrDataFormat);
    }
    if (c->process == kJpegLossless) {
        if (c->fileFormat != kJpegFormatDozud)
            return Fail(kJpegErrProcessFormat);
    } else if (c->process != kJpegBaseline) {
        return Fail(kJpegErrProcess);
    }
    if (!ValidateColour(c, compress))
        return 0;
    // The size checks come before the layout. T.81 stores both sizes in 16 bits, the limit keeps
    // the 32-bit products of the layout from overflowing, and ValidateLossless takes a remainder
    // by the width, which must not be zero.
    if (c->size.width > 65535 || c->size.height > 65535)
        return Fail(kJpegErrTooBig);
    if (c->size.width == 0 || c->size.height == 0)
        return Fail(kJpegErrImageSize);
    return c->process == kJpegBaseline ? ValidateBaseline(c, compress) : ValidateLossless(c);
}

// Brings the codec back to one shared stream. ShareStream has to come last, as it replaces the
// pointers to the streams just destroyed. StartCompress and PrepareDecodeStreams also call this
// first, to drop what an earlier frame left behind.
void ReleaseScanStreams(JpegCodec* c) {
    for (int i = 0; i < 4; ++i) {
        JpegComponent& k = c->components[i];
        if (k.ownsStream)
            JpegLib_DestroyStream(k.stream);
        JpegLib_DestroyStream(k.heldBack);
        k.heldBack = nullptr;
        k.heldCount = 0;
    }
    ShareStream(c);
}

void ReleaseDecodeState(JpegCodec* c) {
    // A null decodeRows tells JpegLib_DecompressBand that a frame is starting, and a null
    // scanTables sends BindTables to the codec's slots, so both pointers take the result of the
    // free.
    c->decodeRows = ComMem_Free(c->decodeRows);
    c->scanTables = ComMem_Free(c->scanTables);
}

// Expects a codec that Validate has accepted. It sets up the streams, resets the coding state and
// writes everything up to the first scan header, after which MCUs can be coded.
int StartCompress(JpegCodec* c) {
    ReleaseScanStreams(c);
    if (ScanByScan(c)) {
        for (int i = 0; i < c->componentCount; ++i) {
            JpegComponent& k = c->components[i];
            // Component 0 needs no temporary stream: its scan comes first and goes straight into
            // the codec's stream.
            if (i > 0) {
                k.stream = JpegLib_CreateTempStream();
                k.ownsStream = k.stream != nullptr;
            }
            if (k.v == 2 && c->process == kJpegBaseline)
                k.heldBack = JpegLib_CreateTempStream();
            if (k.stream == nullptr || (k.v == 2 && c->process == kJpegBaseline && k.heldBack == nullptr)) {
                ReleaseScanStreams(c);
                return 0;
            }
        }
    }
    JpegLib_ResetRestartCounts(c);
    c->mcuRow = c->mcuColumn = 0;
    // Runs after the temporary streams are in place, so that every stream a component codes into
    // starts with an empty bit buffer and no recorded write failure.
    for (int i = 0; i < c->componentCount; ++i) {
        JpegLib_ClearBits(c->components[i].stream);
        c->components[i].stream->writeFailed = 0;
    }
    JpegStream* s = c->components[0].stream;
    JpegLib_WriteMarker(c, 0xD8, s);
    // The position directly behind the start-of-image marker, taken before any header is written.
    c->insertionPosition = s->ops->tell(s);
    if (!c->cls->WriteHeaders(c, s))
        return 0;
    // The argument -1 asks for a header that covers all components, 0 for one that names component
    // 0 alone.
    return c->cls->WriteScanHeader(c, s, c->interleaved ? -1 : 0);
}

// A frame whose bytes did not all reach their streams (a full memory block or disk) is a failure,
// never a shorter file.
int FinishCompress(JpegCodec* c) {
    JpegStream* s = c->components[0].stream;
    // The last bits of every component have to be in their streams before the scans are copied and
    // before the end marker is written.
    int ok = JpegLib_FlushComponents(c);
    bool shortWrite = false;
    if (ScanByScan(c)) {
        // The further scans follow component 0's, each after its own header.
        for (int i = 1; i < c->componentCount; ++i) {
            c->cls->WriteScanHeader(c, s, i);
            // A failure is only noted here, so that the remaining steps still run and the
            // temporary streams are released; the error is reported at the end.
            if (c->components[i].stream->writeFailed || JpegLib_CopyStream(c->components[i].stream, s) != 0)
                shortWrite = true;
        }
        ReleaseScanStreams(c);
    }
    JpegLib_WriteMarker(c, 0xD9, s);
    int flushed = s->ops->flush(s);
    // Size and end position are taken before the seek below, which would move both away from the
    // end of the data.
    c->codedSize = JpegLib_WrittenCount(s);
    c->dataEnd = s->ops->tell(s);
    if (c->frameCut && flushed == 0) {
        // The frame header's line count becomes the lines coded.
        if (s->ops->seek(s, c->frameHeightPosition, 0) != 0)
            return 0;
        // Flushed before seeking back so that the two bytes land in the frame header. The stream
        // is then returned to dataEnd, leaving it positioned behind the image.
        JpegLib_WriteU16(s, static_cast<uint16_t>(c->size.height));
        flushed = s->ops->flush(s);
        if (s->ops->seek(s, c->dataEnd, 0) != 0)
            return 0;
    }
    if (shortWrite || s->writeFailed)
        return Fail(kJpegErrWrite);
    return ok && flushed == 0 ? 1 : 0;
}

// Codes one MCU; calls must come in raster order, with EndMcuRow after the last MCU of each row.
// For a frame in several scans, the blocks are sorted into those coded now, those held back and
// those outside the component.
int CodeMcu(JpegCodec* c, int16_t* blocks) {
    if (!ScanByScan(c))
        return JpegLib_EncodeBlocks(c, blocks, c->blocksPerMcu, c->blockFlag, c->blockComponent);
    uint8_t flags[kJpegMaxBlocksPerMcu] = {};
    int b = 0;
    for (int i = 0; i < c->componentCount; ++i) {
        JpegComponent& k = c->components[i];
        for (int by = 0; by < k.v; ++by) {
            for (int bx = 0; bx < k.h; ++bx, ++b) {
                // Blocks past the component's own edge are not part of its scan.
                if (c->mcuColumn * k.h + bx >= ScanBlocksWide(k) || c->mcuRow * k.v + by >= ScanBlocksHigh(k))
                    continue;
                if (c->blockFlag[b]) {
                    flags[b] = 1;
                    continue;
                }
                // The lower block row is stored as plain coefficients. Its DC differences and
                // codes can be formed only once the whole upper row has passed through the coder.
                if (k.heldBack->ops->write(k.heldBack, reinterpret_cast<const uint8_t*>(blocks + 64 * b),
                                           kRawBlockBytes) != kRawBlockBytes) {
                    return Fail(kJpegErrWrite);
                }
                ++k.heldCount;
            }
        }
    }
    ++c->mcuColumn;
    return JpegLib_EncodeBlocks(c, blocks, c->blocksPerMcu, flags, c->blockComponent);
}

// Codes the held-back lower block rows behind the upper ones, which gives each scan its raster
// order. Each component's blocks were written from left to right, so reading them from the start
// keeps that order.
int EndMcuRow(JpegCodec* c) {
    if (ScanByScan(c)) {
        int16_t blocks[kJpegMaxBlocksPerMcu * 64];
        uint8_t flags[kJpegMaxBlocksPerMcu];
        std::memset(flags, 1, sizeof flags);
        for (int i = 0; i < c->componentCount; ++i) {
            JpegComponent& k = c->components[i];
            if (k.heldBack == nullptr)
                continue;
            uint8_t map[kJpegMaxBlocksPerMcu];
            // Assigns all blocks of a batch to component i, so that they use its tables,
            // prediction and stream.
            std::memset(map, i, sizeof map);
            JpegStream* h = k.heldBack;
            // The writes have to be flushed before the stream is rewound and read.
            if (h->ops->flush(h) != 0 || h->ops->seek(h, 0, 0) != 0)
                return 0;
            for (int32_t done = 0; done < k.heldCount;) {
                // The row is coded in batches no larger than the local block array; the last batch
                // takes the remainder.
                const int32_t n =
                    k.heldCount - done < kJpegMaxBlocksPerMcu ? k.heldCount - done : kJpegMaxBlocksPerMcu;
                uint8_t* p = reinterpret_cast<uint8_t*>(blocks);
                if (h->ops->read(h, &p, n * kRawBlockBytes) != n * kRawBlockBytes)
                    return Fail(kJpegErrRead);
                if (!JpegLib_EncodeBlocks(c, blocks, n, flags, map))
                    return 0;
                done += n;
            }
            k.heldCount = 0;
            // Rewinding lets the next MCU row overwrite this one, so the stream does not grow
            // beyond one block row.
            if (h->ops->seek(h, 0, 0) != 0)
                return 0;
        }
    }
    // Counted for every kind of frame, since JpegLib_CutFrame works out from mcuRow how many lines
    // are coded.
    ++c->mcuRow;
    c->mcuColumn = 0;
    return 1;
}

int EndDecompress(JpegCodec* c) {
    ReleaseScanStreams(c);
    ReleaseDecodeState(c);
    return 1;
}

// Fills one MCU from two sources: live blocks are decoded from the component's scan, held ones
// were decoded by DecodeMcuRow and are read back. A block flagged as neither lies wholly outside
// the component's width or height.
int DecodeMcu(JpegCodec* c, int16_t* blocks) {
    if (!ScanByScan(c))
        return JpegLib_DecodeBlocks(c, blocks, c->blocksPerMcu, c->blockFlag, c->blockComponent);
    uint8_t live[kJpegMaxBlocksPerMcu] = {}, held[kJpegMaxBlocksPerMcu] = {};
    int b = 0;
    for (int i = 0; i < c->componentCount; ++i) {
        const JpegComponent& k = c->components[i];
        for (int by = 0; by < k.v; ++by) {
            for (int bx = 0; bx < k.h; ++bx, ++b) {
                if (c->mcuColumn * k.h + bx >= ScanBlocksWide(k) || c->mcuRow * k.v + by >= ScanBlocksHigh(k))
                    continue;
                (c->blockFlag[b] ? live : held)[b] = 1;
            }
        }
    }
    ++c->mcuColumn;
    if (!JpegLib_DecodeBlocks(c, blocks, c->blocksPerMcu, live, c->blockComponent))
        return 0;
    // Done after the live blocks, so that the decoder, which is given the whole array, cannot
    // disturb what is read back here. The order of b matches the left-to-right order in which the
    // blocks were stored.
    for (b = 0; b < c->blocksPerMcu; ++b) {
        if (!held[b])
            continue;
        JpegStream* h = c->components[c->blockComponent[b]].heldBack;
        uint8_t* p = reinterpret_cast<uint8_t*>(blocks + 64 * b);
        if (h->ops->read(h, &p, kRawBlockBytes) != kRawBlockBytes)
            return Fail(kJpegErrRead);
    }
    return 1;
}

// Before an MCU row of a frame coded one scan per component: the upper block row of each
// component of V = 2 comes first in its scan; it is decoded now and held back for the MCUs.
int DecodeMcuRow(JpegCodec* c) {
    // PrepareDecodeStreams starts mcuRow at -1, so the first call arrives at row 0. This must run
    // once before the DecodeMcu calls of each row.
    ++c->mcuRow;
    c->mcuColumn = 0;
    if (!ScanByScan(c))
        return 1;
    int16_t blocks[kJpegMaxBlocksPerMcu * 64];
    uint8_t flags[kJpegMaxBlocksPerMcu];
    std::memset(flags, 1, sizeof flags);
    for (int i = 0; i < c->componentCount; ++i) {
        JpegComponent& k = c->components[i];
        if (k.heldBack == nullptr)
            continue;
        uint8_t map[kJpegMaxBlocksPerMcu];
        std::memset(map, i, sizeof map);
        JpegStream* h = k.heldBack;
        if (h->ops->seek(h, 0, 0) != 0)
            return 0;
        // Nothing is read ahead when the upper block row already lies below the component. With 3
        // block rows and V = 2, MCU row 1 reads block row 2 here, and DecodeMcu then leaves out
        // block row 3.
        const int32_t count = c->mcuRow * k.v < ScanBlocksHigh(k) ? ScanBlocksWide(k) : 0;
        for (int32_t done = 0; done < count;) {
            const int32_t n = count - done < kJpegMaxBlocksPerMcu ? count - done : kJpegMaxBlocksPerMcu;
            if (!JpegLib_DecodeBlocks(c, blocks, n, flags, map))
                return 0;
            if (h->ops->write(h, reinterpret_cast<const uint8_t*>(blocks), n * kRawBlockBytes) !=
                n * kRawBlockBytes) {
                return Fail(kJpegErrWrite);
            }
            done += n;
        }
        // Leaves the stream at its start, where DecodeMcu begins to read the stored blocks.
        if (h->ops->flush(h) != 0 || h->ops->seek(h, 0, 0) != 0)
            return 0;
    }
    return 1;
}

// Expects component 0's stream at the first byte of scan data, just behind the scan header. On
// success every component has a stream at the start of its own scan; on failure the extra streams
// are released.
int PrepareDecodeStreams(JpegCodec* c) {
    JpegStream* base = c->components[0].stream;
    ReleaseScanStreams(c);
    JpegLib_ResetRestartCounts(c);
    c->mcuRow = -1;
    c->mcuColumn = 0;
    if (!ScanByScan(c)) {
        JpegLib_ClearBits(base);
        return 1;
    }
    if (c->scanTables == nullptr) {
        c->scanTables = ComMem_Alloc(sizeof(ScanTables), 1);
        if (c->scanTables == nullptr)
            return Fail(kJpegErrNoMemory);
    }
    // The scan read with the frame; each further scan is found by a second stream that starts
    // where the previous scan's data begins and becomes that scan's component's stream.
    const int32_t first = c->scanComponent;
    TakeScanTables(c, first);
    int32_t position = base->ops->tell(base);
    // When the first scan belongs to another component, that component gets a second stream at
    // this position. The codec's own stream stays with component 0 and is moved to component 0's
    // scan once that is found.
    if (first != 0) {
        JpegStream* own = JpegLib_ReopenStream(base);
        if (own == nullptr)
            return 0;
        c->components[first].stream = own;
        c->components[first].ownsStream = 1;
        if (own->ops->seek(own, position, 0) != 0) {
            ReleaseScanStreams(c);
            return 0;
        }
    }
    // One bit per component whose scan is known, so a first scan of component 1 gives binary 010.
    // The search is told which components are already provided for.
    uint32_t taken = 1u << first;
    for (int n = 1; n < c->componentCount; ++n) {
        JpegStream* scanner = JpegLib_ReopenStream(base);
        int32_t index = -1;
        if (scanner == nullptr || scanner->ops->seek(scanner, position, 0) != 0 ||
            !JpegLib_FindNextScan(c, scanner, taken, &index)) {
            JpegLib_DestroyStream(scanner);
            ReleaseScanStreams(c);
            return 0;
        }
        // Copied at once, because reading the next scan's headers may redefine the same slots.
        TakeScanTables(c, index);
        // The next search starts inside the scan just found and runs forward, so the file is
        // walked once whatever order the scans have.
        position = scanner->ops->tell(scanner);
        // Component 0 keeps the codec's stream, so the finder is dropped and that stream is moved
        // to the scan's data instead.
        if (index == 0) {
            JpegLib_DestroyStream(scanner);
            if (base->ops->seek(base, position, 0) != 0) {
                ReleaseScanStreams(c);
                return 0;
            }
        } else {
            c->components[index].stream = scanner;
            c->components[index].ownsStream = 1;
        }
        taken |= 1u << index;
    }
    for (int i = 0; i < c->componentCount; ++i) {
        JpegComponent& k = c->components[i];
        JpegLib_ClearBits(k.stream);
        // Made only now because ReleaseScanStreams above would have destroyed it; DecodeMcuRow
        // relies on it for each component of V = 2.
        if (k.v == 2 && c->process == kJpegBaseline) {
            k.heldBack = JpegLib_CreateTempStream();
            if (k.heldBack == nullptr) {
                ReleaseScanStreams(c);
                return 0;
            }
        }
    }
    return 1;
}

// Writes the codec's settings to the standard error stream. Values outside a name table are mapped
// to "Unknown", so a codec that has not been validated can be printed too.
void Dump(JpegCodec* c) {
    static const char* const kProcess[] = {"Unknown", "Baseline", "Lossless"};
    static const char* const kColour[] = {"Unknown", "Grayscale", "RGB", "YCbCr"};
    static const char* const kData[] = {"Interchange Image", "Abbreviated Image", "Abbreviated Table"};
    static const char* const kPredictor[] = {"Unknown", "a",         "b",         "c",
                                             "a+b-c",   "a-(b-c)/2", "b-(a-c)/2", "(a+b)/2"};
    std::fprintf(stderr, ">>>>>>>>>> COMPRESSION IMAGE [%s] <<<<<<<<<<\n",
                 c->fileFormat == 2   ? "JFIF"
                 : c->fileFormat == 3 ? "DOZUD"
                                      : "Unknown");
    std::fprintf(stderr, "[DFormat:%s] [Process:%s] [Color:%s] [Interleave:%d]\n",
                 c->dataFormat >= 0 && c->dataFormat <= 2 ? kData[c->dataFormat] : "Unknown",
                 kProcess[c->process >= 1 && c->process <= 2 ? c->process : 0],
                 kColour[c->colorType >= 1 && c->colorType <= 3 ? c->colorType : 0], c->interleaved);
    std::fprintf(stderr, "[RSTI:%d] [Pred:%d(%s)] [PointTrans:%d]\n", c->restartInterval, c->predictor,
                 kPredictor[c->predictor >= 1 && c->predictor <= 7 ? c->predictor : 0], c->pointTransform);
    std::fprintf(stderr, "[MaxSF:H=%d,V=%d] [Size:(%u,%u)] [#MCUs:(%d,%d)]\n", c->hMax, c->vMax,
                 c->size.width, c->size.height, c->mcusPerRow, c->mcuRows);
    std::fprintf(stderr, "[#compo:%d] [#blocks/MCU:%d] ", c->componentCount, c->blocksPerMcu);
    for (int i = 0; i < c->blocksPerMcu; ++i)
        std::fprintf(stderr, "[%d:%d/%d]", i, c->blockComponent[i], c->blockFlag[i]);
    std::fprintf(stderr, "\n");
    for (int i = 0; i < c->componentCount; ++i) {
        std::fprintf(stderr, "Component[#%d]----------\n", i);
        JpegLib_DumpComponent(&c->components[i]);
    }
}

} // namespace jpeg_internal

// ---- samplers ------------------------------------------------------------------------------

void JpegLib_DownsampleH2V1(JpegBlockBuffer* b, int32_t plane) {
    for (int32_t y = 0; y < b->height; ++y) {
        uint8_t* row = b->planes[plane] + y * b->width;
        for (int32_t x = 0; x < b->width / 2; ++x)
            row[x] = static_cast<uint8_t>((row[2 * x] + row[2 * x + 1] + 1) >> 1);
    }
}

// Halves the height in place and leaves the result in the upper half of the plane. Rows must go
// from top to bottom, so that a row is overwritten only after it has been read.
void JpegLib_DownsampleH1V2(JpegBlockBuffer* b, int32_t plane) {
    uint8_t* p = b->planes[plane];
    for (int32_t y = 0; y < b->height / 2; ++y) {
        for (int32_t x = 0; x < b->width; ++x) {
            p[y * b->width + x] =
                static_cast<uint8_t>((p[2 * y * b->width + x] + p[(2 * y + 1) * b->width + x] + 1) >> 1);
        }
    }
}

// Averages 2 x 2 samples in place into the top left quarter, keeping the full row stride w that
// JpegLib_BlocksFromBuffer steps with. The samples 10, 11, 12, 12 give (45 + 2) >> 2 = 11.
void JpegLib_DownsampleH2V2(JpegBlockBuffer* b, int32_t plane) {
    uint8_t* p = b->planes[plane];
    const int32_t w = b->width;
    for (int32_t y = 0; y < b->height / 2; ++y) {
        for (int32_t x = 0; x < w / 2; ++x) {
            const int32_t sum = p[2 * y * w + 2 * x] + p[2 * y * w + 2 * x + 1] + p[(2 * y + 1) * w + 2 * x] +
                                p[(2 * y + 1) * w + 2 * x + 1];
            p[y * w + x] = static_cast<uint8_t>((sum + 2) >> 2);
        }
    }
}

// ---- upsamplers ----------------------------------------------------------------------------
// The triangle filters weigh the nearer input sample 3/4 and the farther 1/4, with the rounding
// of the common decoders (alternating biases, so that no direction drifts); rows of one or two
// samples are replicated.

void JpegLib_UpsampleH2V1(const JpegComponentRows* in, uint8_t* out, int32_t outStride) {
    const int32_t w = in->width;
    for (int32_t r = 0; r < in->count; ++r) {
        // Row r lies at rows[r + 1], since the first and last entries are the neighbours above and
        // below, which this horizontal filter does not need.
        const uint8_t* src = in->rows[r + 1];
        uint8_t* dst = out + static_cast<size_t>(r) * outStride;
        // The general path reads src[1] and treats the first and last samples as separate ends,
        // which a single sample cannot provide.
        if (w <= 2) {
            for (int32_t x = 0; x < w; ++x)
                dst[2 * x] = dst[2 * x + 1] = src[x];
            continue;
        }
        // The outermost samples have no farther neighbour and are copied. The input 10, 20, 30
        // becomes 10, 13, 17, 23, 27, 30.
        dst[0] = src[0];
        dst[1] = static_cast<uint8_t>((src[0] * 3 + src[1] + 2) >> 2);
        for (int32_t x = 1; x < w - 1; ++x) {
            const int32_t here = src[x] * 3;
            dst[2 * x] = static_cast<uint8_t>((here + src[x - 1] + 1) >> 2);
            dst[2 * x + 1] = static_cast<uint8_t>((here + src[x + 1] + 2) >> 2);
        }
        dst[2 * w - 2] = static_cast<uint8_t>((src[w - 1] * 3 + src[w - 2] + 1) >> 2);
        dst[2 * w - 1] = src[w - 1];
    }
}

void JpegLib_UpsampleH1V2(const JpegComponentRows* in, uint8_t* out, int32_t outStride) {
    const int32_t w = in->width;
    for (int32_t r = 0; r < in->count; ++r) {
        const uint8_t* here = in->rows[r + 1];
        for (int v = 0; v < 2; ++v) {
            // The upper output row leans on the input row above, the lower one on the row below.
            // For the first and last input rows these are the extra entries that
            // JpegLib_DecompressBand supplies.
            const uint8_t* other = v == 0 ? in->rows[r] : in->rows[r + 2];
            // A tie rounds down in the upper row and up in the lower one: 10 with neighbour 12
            // gives 43 >> 2 = 10 and then 44 >> 2 = 11.
            const int32_t bias = v == 0 ? 1 : 2;
            uint8_t* dst = out + static_cast<size_t>(2 * r + v) * outStride;
            for (int32_t x = 0; x < w; ++x)
                dst[x] = static_cast<uint8_t>((here[x] * 3 + other[x] + bias) >> 2);
        }
    }
}

void JpegLib_UpsampleH2V2(const JpegComponentRows* in, uint8_t* out, int32_t outStride) {
    const int32_t w = in->width;
    for (int32_t r = 0; r < in->count; ++r) {
        const uint8_t* here = in->rows[r + 1];
        for (int v = 0; v < 2; ++v) {
            const uint8_t* other = v == 0 ? in->rows[r] : in->rows[r + 2];
            uint8_t* dst = out + static_cast<size_t>(2 * r + v) * outStride;
            if (w <= 2) {
                for (int32_t x = 0; x < w; ++x)
                    dst[2 * x] = dst[2 * x + 1] = here[x];
                continue;
            }
            // Column sums of the two rows, then the horizontal triangle on them (weights 9, 3, 3, 1).
            int32_t thisSum = here[0] * 3 + other[0];
            int32_t nextSum = here[1] * 3 + other[1];
            dst[0] = static_cast<uint8_t>((thisSum * 4 + 8) >> 4);
            dst[1] = static_cast<uint8_t>((thisSum * 3 + nextSum + 7) >> 4);
            int32_t lastSum = thisSum;
            thisSum = nextSum;
            // Slides a window of three column sums along the row, so that each column is summed
            // once although it contributes to several outputs.
            for (int32_t x = 1; x < w - 1; ++x) {
                nextSum = here[x + 1] * 3 + other[x + 1];
                dst[2 * x] = static_cast<uint8_t>((thisSum * 3 + lastSum + 8) >> 4);
                dst[2 * x + 1] = static_cast<uint8_t>((thisSum * 3 + nextSum + 7) >> 4);
                lastSum = thisSum;
                thisSum = nextSum;
            }
            // After the loop thisSum belongs to the last column, which has no right neighbour; its
            // final sample therefore uses that sum alone, as the first sample does.
            dst[2 * w - 2] = static_cast<uint8_t>((thisSum * 3 + lastSum + 8) >> 4);
            dst[2 * w - 1] = static_cast<uint8_t>((thisSum * 4 + 7) >> 4);
        }
    }
}

// ---- band loops ----------------------------------------------------------------------------

int JpegLib_CompressBand(JpegBand* band, JpegCodec* c, int32_t* row, int32_t first) {
    if (*row >= static_cast<int32_t>(c->size.height)) {
        *row = -1;
        return 1;
    }
    const int32_t mcuWidth = 8 * c->hMax, mcuHeight = 8 * c->vMax;
    JpegBlockBuffer* buf = JpegLib_CreateBlockBuffer(
        c->componentCount, {static_cast<uint32_t>(mcuWidth), static_cast<uint32_t>(mcuHeight)});
    if (buf == nullptr)
        return Fail(kJpegErrNoMemory);
    int16_t blocks[kJpegMaxBlocksPerMcu * 64];
    const int32_t rowsLeft = static_cast<int32_t>(c->size.height) - *row;
    buf->y = *row - first;
    int ok = band->cls->PrepareRows(band, *row - first, rowsLeft < mcuHeight ? rowsLeft : mcuHeight);
    *row += mcuHeight;
    const auto width = static_cast<int32_t>(c->size.width);
    for (int32_t x = 0; ok && x < width; x += mcuWidth) {
        buf->x = x;
        ok = band->cls->ReadBlockRows(band, buf);
        if (!ok)
            break;
        // The order matters: colour is converted at full resolution, the edges are filled next,
        // and only then are planes reduced, so that averages at the image border are taken over
        // filled samples.
        ConvertToCoding(c, buf);
        JpegLib_FillBlockEdges(buf);
        for (int i = 0; i < c->componentCount; ++i) {
            if (c->components[i].downsampler != nullptr)
                c->components[i].downsampler(buf, i);
        }
        JpegLib_BlocksFromBuffer(c, buf, blocks);
        ok = c->cls->CodeMcu(c, blocks);
    }
    // The held-back blocks are coded and the band flushed only after every MCU of the row
    // succeeded; the buffer is released either way.
    if (ok)
        ok = c->cls->EndMcuRow(c) && band->cls->Flush(band);
    JpegLib_DestroyBlockBuffer(buf);
    return ok ? 1 : 0;
}

// Shortens a frame while it is being coded, for an image that ends before its announced height.
// FinishCompress later writes the new height at frameHeightPosition, which must therefore be
// known.
int JpegLib_CutFrame(JpegCodec* c, uint32_t height) {
    const uint32_t mcuHeight = 8u * c->vMax;
    // Refuses a height that would leave a coded MCU row wholly outside the frame. With 16-line
    // MCUs, 4 coded rows are 64 lines: a height of 50 passes because 64 < 66, while 48 fails
    // because 64 is not below 64.
    const uint64_t codedLines = static_cast<uint64_t>(c->mcuRow) * mcuHeight;
    if (height == 0 || height > c->size.height || c->frameHeightPosition <= 0 ||
        codedLines >= uint64_t{height} + mcuHeight || c->process == kJpegLossless) {
        return Fail(kJpegErrImageSize);
    }
    c->size.height = height;
    c->mcuRows = static_cast<int32_t>((height + mcuHeight - 1) / mcuHeight);
    for (int i = 0; i < c->componentCount; ++i) {
        JpegComponent& k = c->components[i];
        // The component heights must follow the new size, because ScanBlocksHigh uses them to
        // decide which blocks CodeMcu leaves out.
        k.height = (height * k.v + c->vMax - 1) / c->vMax;
        k.paddedHeight = (k.height + 8u * k.v - 1) / (8u * k.v) * (8u * k.v);
    }
    c->frameCut = 1;
    return 1;
}

namespace {

// Lays out the struct and all planes in one block. The fields set here do not include
// nextOutputRow, so the first row depends on the allocation being handed over cleared.
DecodeRows* CreateDecodeRows(JpegCodec* c) {
    uint64_t total = sizeof(DecodeRows);
    const uint64_t outputWidth = static_cast<uint64_t>(c->mcusPerRow) * 8u * c->hMax;
    const uint64_t mcuPlane = 64u * c->hMax * c->vMax;
    for (int i = 0; i < c->componentCount; ++i) {
        const uint64_t stride = static_cast<uint64_t>(c->mcusPerRow) * 8u * c->components[i].h;
        // Adds up current and next, the row above, the output plane and the MCU plane; it must
        // match the pointer steps below term by term. For a 100 x 50 frame with factors 2x2, 1x1,
        // 1x1, component 0 needs 3584 + 112 + 1792 + 256 = 5744 bytes.
        total += stride * 8u * c->components[i].v * 2 + stride + outputWidth * 8u * c->vMax + mcuPlane;
    }
    // The sum is kept in 64 bits so that a huge frame is refused here, before the size is narrowed
    // to 32 bits for the allocation.
    if (total > 0x7FFFFFFF)
        return nullptr;
    auto* d = static_cast<DecodeRows*>(ComMem_Alloc(static_cast<uint32_t>(total), 1));
    if (d == nullptr)
        return nullptr;
    d->outputWidth = static_cast<int32_t>(outputWidth);
    d->mcu.planeCount = c->componentCount;
    d->mcu.width = 8 * c->hMax;
    d->mcu.height = 8 * c->vMax;
    uint8_t* p = reinterpret_cast<uint8_t*>(d + 1);
    for (int i = 0; i < c->componentCount; ++i) {
        const JpegComponent& k = c->components[i];
        const int32_t stride = c->mcusPerRow * 8 * k.h;
        d->stride[i] = stride;
        d->current[i] = p;
        p += static_cast<size_t>(stride) * 8 * k.v;
        d->next[i] = p;
        p += static_cast<size_t>(stride) * 8 * k.v;
        d->above[i] = p;
        p += stride;
        d->output[i] = p;
        p += static_cast<size_t>(outputWidth) * 8 * c->vMax;
        d->mcu.planes[i] = p;
        p += mcuPlane;
    }
    return d;
}

// Decodes the next MCU row into the component planes `planes`.
int DecodeMcuRowInto(JpegCodec* c, DecodeRows* d, uint8_t* const* planes, const int32_t* stride) {
    int16_t blocks[kJpegMaxBlocksPerMcu * 64];
    // Must precede the MCUs of the row, as it moves mcuRow on and reads the held-back blocks
    // ahead.
    if (!c->cls->DecodeMcuRow(c))
        return 0;
    for (int32_t mcu = 0; mcu < c->mcusPerRow; ++mcu) {
        if (!c->cls->DecodeMcu(c, blocks))
            return 0;
        JpegLib_BlocksToBuffer(c, &d->mcu, blocks);
        for (int i = 0; i < c->componentCount; ++i) {
            const JpegComponent& k = c->components[i];
            const int32_t w = 8 * k.h;
            for (int32_t y = 0; y < 8 * k.v; ++y) {
                // Copies only the component's 8H x 8V corner of the MCU plane and places it at
                // column mcu * 8H of the row.
                std::memcpy(planes[i] + static_cast<size_t>(y) * stride[i] + mcu * w,
                            d->mcu.planes[i] + y * d->mcu.width, static_cast<size_t>(w));
            }
        }
    }
    return 1;
}

} // namespace

// Writes one MCU row per call and keeps its state in the codec between calls. Rows have to be
// asked for from 0 upwards without gaps, since the coded data can only be read forward.
int JpegLib_DecompressBand(JpegCodec* c, JpegBand* band, int32_t* row, int32_t first) {
    if (*row >= static_cast<int32_t>(c->size.height))
        return 1;
    const int32_t mcuHeight = 8 * c->vMax;
    const int32_t mcuRow = *row / mcuHeight;
    auto* d = static_cast<DecodeRows*>(c->decodeRows);
    if (d == nullptr) {
        if (*row != 0)
            return Fail(kJpegErrRegion);
        d = CreateDecodeRows(c);
        if (d == nullptr)
            return Fail(kJpegErrNoMemory);
        c->decodeRows = d;
        // The first call decodes two MCU rows, this one and the one after it. Each later call
        // decodes one more row as long as there is one.
        if (!DecodeMcuRowInto(c, d, d->current, d->stride))
            return 0;
        // Nothing lies above the top of the image, so its first row stands in as its own
        // neighbour, and the vertical filter then returns that row unchanged.
        for (int i = 0; i < c->componentCount; ++i)
            std::memcpy(d->above[i], d->current[i], d->stride[i]);
    }
    // Turns away a repeated, skipped or misaligned row, for which the planes held here would be
    // the wrong ones.
    if (mcuRow != d->nextOutputRow || *row % mcuHeight != 0)
        return Fail(kJpegErrRegion);
    const bool hasNext = mcuRow + 1 < c->mcuRows;
    if (hasNext && !DecodeMcuRowInto(c, d, d->next, d->stride))
        return 0;

    // Resample each component of the MCU row to full resolution.
    for (int i = 0; i < c->componentCount; ++i) {
        const JpegComponent& k = c->components[i];
        const int32_t rowsInMcu = 8 * k.v;
        // Counts the component's real rows in this MCU row. With a component height of 25 and 8
        // rows an MCU, MCU row 3 has 25 - 24 = 1, so all eight entries point at that row and
        // padding does not blend into the picture.
        int32_t valid = static_cast<int32_t>(k.height) - mcuRow * rowsInMcu;
        if (valid > rowsInMcu)
            valid = rowsInMcu;
        JpegComponentRows rows;
        rows.count = rowsInMcu;
        rows.width = static_cast<int32_t>(k.width);
        rows.rows[0] = d->above[i];
        for (int32_t r = 0; r < rowsInMcu; ++r) {
            rows.rows[r + 1] = d->current[i] + static_cast<size_t>(r < valid ? r : valid - 1) * d->stride[i];
        }
        // The neighbour below comes from the MCU row decoded ahead; at the bottom of the image the
        // last row is repeated instead.
        rows.rows[rowsInMcu + 1] = hasNext ? d->next[i] : rows.rows[rowsInMcu];
        if (k.upsampler != nullptr) {
            k.upsampler(&rows, d->output[i], d->outputWidth);
        } else {
            // A component without an upsampler has H = Hmax, so its stride equals the output width
            // and whole rows can be copied.
            for (int32_t r = 0; r < rowsInMcu; ++r) {
                std::memcpy(d->output[i] + static_cast<size_t>(r) * d->outputWidth, rows.rows[r + 1],
                            d->stride[i]);
            }
        }
    }

    const int32_t rowsLeft = static_cast<int32_t>(c->size.height) - *row;
    // A header over the output planes that owns no memory of its own. The colour conversion
    // therefore works in place on those planes, padding included, while the valid sizes tell the
    // band how much is picture.
    JpegBlockBuffer view{};
    view.planeCount = c->componentCount;
    view.width = d->outputWidth;
    view.height = mcuHeight;
    view.validWidth = static_cast<int32_t>(c->size.width);
    view.validHeight = rowsLeft < mcuHeight ? rowsLeft : mcuHeight;
    view.x = 0;
    view.y = *row - first;
    for (int i = 0; i < c->componentCount; ++i)
        view.planes[i] = d->output[i];
    ConvertFromCoding(c, &view);
    if (!band->cls->PrepareRows(band, *row - first, view.validHeight) ||
        !band->cls->WriteBlockRows(band, &view)) {
        return 0;
    }

    // The next MCU row becomes the current one.
    for (int i = 0; i < c->componentCount; ++i) {
        const JpegComponent& k = c->components[i];
        // Saved before the swap, because the old current planes become next and are overwritten by
        // the following call.
        std::memcpy(d->above[i], d->current[i] + static_cast<size_t>(8 * k.v - 1) * d->stride[i],
                    d->stride[i]);
        std::swap(d->current[i], d->next[i]);
    }
    ++d->nextOutputRow;
    *row += mcuHeight;
    return 1;
}

// Codes all rows of a band. The line buffer has to exist beforehand and is shared through a
// global, so the rows of one frame must be finished before another lossless frame uses it.
int JpegLib_CompressBandLossless(JpegBand* band, JpegCodec* c, int32_t* row) {
    JpegBlockBuffer* line = g_losslessLine;
    if (line == nullptr)
        return Fail(kJpegErrNotStarted);
    if (band->components < 1 || band->components > 4 || band->components != c->componentCount) {
        return Fail(kJpegErrImageFormat);
    }
    // Set for each band because LosslessRow checks the codec's component count against it.
    line->planeCount = band->components;
    const auto rows = static_cast<int32_t>(band->size.height);
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t r = *row + i;
        // Rows alternate between the two slots: row 5 is read into slot 1 while row 4 is still in
        // slot 0 as its predecessor. As r is the image row, this carries on across bands, and row
        // must continue from one band to the next.
        if (!band->cls->ReadRow(band, line, r % 2))
            return 0;
        if (!JpegLib_EncodeLosslessRow(c, line, r % 2, (r + 1) % 2, r))
            return 0;
    }
    *row += rows;
    return 1;
}

// Runs the compressing loop the other way round, decoding a row into its slot before the band
// takes it. The slot must stay unchanged after that, because the next row is predicted from it.
// row moves on only when the whole band succeeded.
int JpegLib_DecompressBandLossless(JpegCodec* c, JpegBand* band, int32_t* row) {
    JpegBlockBuffer* line = g_losslessLine;
    if (line == nullptr)
        return Fail(kJpegErrNotStarted);
    if (band->components < 1 || band->components > 4 || band->components != c->componentCount) {
        return Fail(kJpegErrImageFormat);
    }
    line->planeCount = band->components;
    const auto rows = static_cast<int32_t>(band->size.height);
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t r = *row + i;
        if (!JpegLib_DecodeLosslessRow(c, line, r % 2, (r + 1) % 2, r))
            return 0;
        if (!band->cls->WriteRow(band, line, r % 2))
            return 0;
    }
    *row += rows;
    return 1;
}
