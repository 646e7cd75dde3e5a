// Frame set-up and the band loops of the JPEG library.
//
// Validate turns a codec's parameters into the frame layout (ITU-T T.81 A.2: MCU geometry,
// the block list of an MCU and each component's samplers). The band loops move one MCU row at a
// time between the caller's band and the coding core through a block buffer of 8 Hmax x 8 Vmax
// samples per component, converting colour and resampling on the way; the lossless loops code
// row by row with the predictors of T.81 Annex H through a two-row line buffer.
//
// A scan that holds one component codes one block per MCU in raster order (T.81 A.2.2), so a
// single-component frame is always laid out with H = V = 1. Frames with several components are
// coded interleaved. A non-interleaved baseline frame (one scan per component, as `cjpeg -scans`
// makes) is decoded scan by scan: before the first MCU row is output, each component's scan is
// decoded whole into a plane of its own, reading the table and restart segments that lie between
// the scans; the MCU rows then take their component rows from those planes. Coding such frames,
// and lossless ones, is refused with 10001.

#include <cstdio>
#include <cstring>
#include <utility>

#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/YccTables.h"
#include "scandesk/codecs/jpeg/JpegLib.h"
#include "scandesk/codecs/jpeg/JpegLib_internal.h"

using namespace jpeg_internal;

namespace {

int Fail(int32_t code) {
    JpegLib_SetError(code);
    return 0;
}

// Decompression works on whole MCU rows: the MCU row after the one being output is decoded
// first, so that the upsamplers see the chrominance rows on both sides of an MCU row boundary.
struct DecodeRows {
    int32_t nextOutputRow; // MCU row that the next call writes
    int32_t outputWidth;   // MCUs per row x 8 Hmax
    int32_t stride[4];     // MCUs per row x 8 H of each component
    uint8_t* current[4];   // the component rows of the MCU row being written
    uint8_t* next[4];      // the component rows of the MCU row after it
    uint8_t* above[4];     // the last component row of the MCU row before it
    uint8_t* output[4];    // full-resolution planes, outputWidth x 8 Vmax
    // Non-interleaved frames: each component's whole scan, decoded (in the same block).
    uint8_t* scanPlane[4];
    int32_t scanStride[4]; // 8 x blocks per component row
    int32_t scanRows[4];   // 8 x block rows of the component
};

// Restart interval from restart rows: `unitsPerRow` MCUs (or samples) a row.
int ApplyRestartRows(JpegCodec* c, uint32_t unitsPerRow) {
    if (c->restartInterval != 0 || c->restartRows == 0)
        return 1;
    const uint64_t interval = uint64_t{unitsPerRow} * c->restartRows;
    if (interval > 65535)
        return Fail(kJpegErrRestartTooBig);
    c->restartInterval = static_cast<uint16_t>(interval);
    return 1;
}

uint16_t ComponentsOf(int32_t colorType) {
    return colorType == kJpegGrey ? 1 : colorType == kJpegYcck || colorType == kJpegCmyk ? 4 : 3;
}

int ValidateColour(JpegCodec* c, int compress) {
    switch (c->colorType) {
    case kJpegGrey:
        // Decoding a one-component frame named grey is the ordinary case of a DOZUD file.
        if (!compress && c->componentCount != 1)
            return Fail(kJpegErrColorSpace);
        return 1;
    case kJpegRgb:
        if (compress && c->fileFormat == kJpegFormatJfif)
            return Fail(kJpegErrColorSpace);
        break;
    case kJpegYcc:
    case kJpegYcck:
    case kJpegCmyk:
        break;
    default:
        if (compress || c->fileFormat != kJpegFormatJfif)
            return Fail(kJpegErrColorSpace);
        c->colorType = c->componentCount == 3 ? kJpegYcc : c->componentCount == 4 ? kJpegYcck : kJpegGrey;
        return 1;
    }
    // The colour conversions touch as many planes as the type names.
    if (ComponentsOf(c->colorType) != c->componentCount)
        return Fail(kJpegErrColorSpace);
    return 1;
}

JpegSampler Downsampler(int h, int v, int hMax, int vMax) {
    if (h == hMax && v == vMax)
        return nullptr;
    if (h * 2 == hMax && v * 2 == vMax)
        return JpegLib_DownsampleH2V2;
    if (h * 2 == hMax && v == vMax)
        return JpegLib_DownsampleH2V1;
    return JpegLib_DownsampleH1V2;
}
JpegUpsampler Upsampler(int h, int v, int hMax, int vMax) {
    if (h == hMax && v == vMax)
        return nullptr;
    if (h * 2 == hMax && v * 2 == vMax)
        return JpegLib_UpsampleH2V2;
    if (h * 2 == hMax && v == vMax)
        return JpegLib_UpsampleH2V1;
    return JpegLib_UpsampleH1V2;
}

int ValidateBaseline(JpegCodec* c, int compress) {
    if (c->componentCount == 1)
        c->components[0].h = c->components[0].v = 1;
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
    c->mcusPerRow = static_cast<int32_t>((c->size.width + mcuWidth - 1) / mcuWidth);
    c->mcuRows = static_cast<int32_t>((c->size.height + mcuHeight - 1) / mcuHeight);
    if (!ApplyRestartRows(c, static_cast<uint32_t>(c->mcusPerRow)))
        return 0;
    c->blocksPerMcu = 0;
    for (int i = 0; i < c->componentCount; ++i) {
        JpegComponent& k = c->components[i];
        // The later scans of a non-interleaved frame name their tables when they are reached.
        const bool scanAhead = !compress && !c->interleaved && i > 0;
        if (!scanAhead && !JpegLib_BindHuffmanTable(c, &k, 0))
            return 0;
        k.dcPredictor = 0;
        if (!scanAhead && !JpegLib_BindHuffmanTable(c, &k, 1))
            return 0;
        if (k.quantTable > 3 || !c->quant[k.quantTable].defined)
            return Fail(kJpegErrQuantTableId);
        k.quant = &c->quant[k.quantTable];
        k.width = (c->size.width * k.h + c->hMax - 1) / c->hMax;
        k.height = (c->size.height * k.v + c->vMax - 1) / c->vMax;
        k.hBlocks = k.h;
        k.vBlocks = k.v;
        k.blocksPerMcu = static_cast<uint16_t>(k.h * k.v);
        k.paddedWidth = (k.width + 8u * k.h - 1) / (8u * k.h) * (8u * k.h);
        k.paddedHeight = (k.height + 8u * k.v - 1) / (8u * k.v) * (8u * k.v);
        if (c->blocksPerMcu + k.blocksPerMcu > kJpegMaxBlocksPerMcu)
            return Fail(kJpegErrSampling);
        for (int b = 0; b < k.blocksPerMcu; ++b) {
            c->blockComponent[c->blocksPerMcu] = static_cast<uint8_t>(i);
            c->blockFlag[c->blocksPerMcu] = 1;
            ++c->blocksPerMcu;
        }
        k.downsampler = Downsampler(k.h, k.v, c->hMax, c->vMax);
        k.upsampler = Upsampler(k.h, k.v, c->hMax, c->vMax);
    }
    return 1;
}

int ValidateLossless(JpegCodec* c) {
    if (c->predictor < 1 || c->predictor > 7)
        return Fail(kJpegErrPredictor);
    if (c->pointTransform != 0)
        return Fail(kJpegErrNotImplemented);
    if (c->restartInterval != 0 && c->restartInterval % c->size.width != 0)
        return Fail(kJpegErrRestartInterval);
    if (!ApplyRestartRows(c, c->size.width))
        return 0;
    for (int i = 0; i < c->componentCount; ++i) {
        JpegComponent& k = c->components[i];
        k.h = k.v = 1;
        if (!JpegLib_BindHuffmanTable(c, &k, 0))
            return 0;
    }
    c->hMax = c->vMax = 1;
    c->blocksPerMcu = 0;
    return 1;
}

void ResetRestarts(JpegCodec* c) {
    for (int i = 0; i < c->componentCount; ++i) {
        JpegComponent& k = c->components[i];
        k.restartCountdown = c->restartInterval;
        k.restartNumber = 0;
        k.dcPredictor = 0;
    }
}

void ShareStream(JpegCodec* c) {
    for (int i = 1; i < 4; ++i)
        c->components[i].stream = c->components[0].stream;
}

// Copies the 8 x 8 blocks of every component out of the buffer, transformed and quantised, in
// block-list order.
void BlocksFromBuffer(JpegCodec* c, const JpegBlockBuffer* buf, int16_t* blocks) {
    int16_t* block = blocks;
    for (int i = 0; i < c->componentCount; ++i) {
        const JpegComponent& k = c->components[i];
        for (int by = 0; by < k.v; ++by) {
            for (int bx = 0; bx < k.h; ++bx, block += 64) {
                const uint8_t* src = buf->planes[i] + 8 * by * buf->width + 8 * bx;
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x)
                        block[8 * y + x] = src[y * buf->width + x];
                }
                JpegLib_ForwardDct(block);
                JpegLib_Quantize(c, block, k.quantTable);
            }
        }
    }
}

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

int LosslessRow(JpegCodec* c, JpegBlockBuffer* buf, int32_t slot, int32_t previous, int32_t imageRow,
                LosslessDirection direction) {
    bool firstRow = imageRow == 0;
    if (c->restartInterval != 0) {
        const int components = c->interleaved ? 1 : c->componentCount;
        for (int i = 0; i < components; ++i) {
            JpegComponent& k = c->components[i];
            if (k.restartCountdown == 0) {
                if (direction == LosslessDirection::kEncode) {
                    JpegLib_FlushBits(k.stream);
                    JpegLib_WriteRestart(c, &k);
                } else {
                    JpegLib_ClearBits(k.stream);
                    if (!JpegLib_ReadRestart(c, &k))
                        return 0;
                }
                k.restartCountdown = c->restartInterval;
                firstRow = true;
            }
            k.restartCountdown = static_cast<uint16_t>(k.restartCountdown - c->size.width);
        }
    }
    const auto width = static_cast<int32_t>(c->size.width);
    if (direction == LosslessDirection::kDecode) {
        for (int i = 0; i < c->componentCount; ++i) {
            if (JpegLib_DataExhausted(c->components[i].stream))
                return 0;
        }
    }
    for (int32_t x = 0; x < width; ++x) {
        for (int i = 0; i < c->componentCount; ++i) {
            JpegComponent& k = c->components[i];
            uint8_t* row = buf->planes[i] + slot * buf->width;
            const uint8_t* above = buf->planes[i] + previous * buf->width;
            int32_t prediction;
            if (firstRow) {
                prediction = x == 0 ? 128 : row[x - 1];
            } else if (x == 0) {
                prediction = above[0];
            } else {
                prediction = Predict(c->predictor, row[x - 1], above[x], above[x - 1]);
            }
            if (direction == LosslessDirection::kEncode) {
                JpegLib_EncodeDifference(row[x] - prediction, k.dcTable, k.stream);
            } else {
                const int32_t s = JpegLib_DecodeSymbol(k.stream, k.dcTable);
                if (s > 15)
                    return Fail(kJpegErrHuffmanCode);
                int32_t diff = 0;
                if (s > 0) {
                    diff = static_cast<int32_t>(JpegLib_GetBits(k.stream, s));
                    if (diff < (1 << (s - 1)))
                        diff += 1 - (1 << s);
                }
                row[x] = static_cast<uint8_t>((prediction + diff) & 0xFF);
            }
        }
    }
    return 1;
}

} // namespace

// ---- codec operations ----------------------------------------------------------------------

namespace jpeg_internal {

int Validate(JpegCodec* c, int compress) {
    if (c->fileFormat == 0)
        return Fail(kJpegErrUnknownFormat);
    if (c->components[0].stream == nullptr)
        return Fail(kJpegErrStream);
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
    if (c->size.width > 65535 || c->size.height > 65535)
        return Fail(kJpegErrTooBig);
    if (c->size.width == 0 || c->size.height == 0)
        return Fail(kJpegErrImageSize);
    if (c->componentCount > 1 && !c->interleaved && (compress || c->process != kJpegBaseline))
        return Fail(kJpegErrNotImplemented);
    return c->process == kJpegBaseline ? ValidateBaseline(c, compress) : ValidateLossless(c);
}

int StartCompress(JpegCodec* c) {
    ShareStream(c);
    ResetRestarts(c);
    JpegStream* s = c->components[0].stream;
    JpegLib_ClearBits(s);
    JpegLib_WriteMarker(c, 0xD8, s);
    c->insertionPosition = s->ops->tell(s);
    if (!c->cls->WriteHeaders(c, s))
        return 0;
    return c->cls->WriteScanHeader(c, s, c->interleaved ? -1 : 0);
}

int FinishCompress(JpegCodec* c) {
    JpegStream* s = c->components[0].stream;
    JpegLib_FlushBits(s);
    JpegLib_WriteMarker(c, 0xD9, s);
    const int flushed = s->ops->flush(s);
    c->codedSize = JpegLib_WrittenCount(s);
    c->dataEnd = s->ops->tell(s);
    if (flushed != 0)
        return 0;
    return 1;
}

int CodeMcu(JpegCodec* c, int16_t* blocks) {
    return JpegLib_EncodeBlocks(c, blocks, c->blocksPerMcu, c->blockFlag, c->blockComponent);
}
int EndMcuRow(JpegCodec*) {
    return 1;
}
int EndDecompress(JpegCodec* c) {
    c->decodeRows = ComMem_Free(c->decodeRows);
    return 1;
}
int DecodeMcu(JpegCodec* c, int16_t* blocks) {
    return JpegLib_DecodeBlocks(c, blocks, c->blocksPerMcu, c->blockFlag, c->blockComponent);
}
int DecodeMcuRow(JpegCodec*) {
    return 1;
}

int PrepareDecodeStreams(JpegCodec* c) {
    ShareStream(c);
    ResetRestarts(c);
    JpegLib_ClearBits(c->components[0].stream);
    return 1;
}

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
        const JpegComponent& k = c->components[i];
        std::fprintf(stderr, "Component[#%d]----------\n", i);
        std::fprintf(stderr, "[ID:%d][QTID:%d][HTID:DC=%02x,AC=%02x][SF:H=%d,V=%d]\n", k.id, k.quantTable,
                     k.dcTableId, k.acTableId, k.h, k.v);
        std::fprintf(stderr, "[MCU:H%dxV%d=%d][DownSize:(%u,%u)][PadedSize:(%u, %u)]\n", k.h, k.v,
                     k.blocksPerMcu, k.width, k.height, k.paddedWidth, k.paddedHeight);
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

void JpegLib_DownsampleH1V2(JpegBlockBuffer* b, int32_t plane) {
    uint8_t* p = b->planes[plane];
    for (int32_t y = 0; y < b->height / 2; ++y) {
        for (int32_t x = 0; x < b->width; ++x) {
            p[y * b->width + x] =
                static_cast<uint8_t>((p[2 * y * b->width + x] + p[(2 * y + 1) * b->width + x] + 1) >> 1);
        }
    }
}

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
        const uint8_t* src = in->rows[r + 1];
        uint8_t* dst = out + static_cast<size_t>(r) * outStride;
        if (w <= 2) {
            for (int32_t x = 0; x < w; ++x)
                dst[2 * x] = dst[2 * x + 1] = src[x];
            continue;
        }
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
            const uint8_t* other = v == 0 ? in->rows[r] : in->rows[r + 2];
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
            for (int32_t x = 1; x < w - 1; ++x) {
                nextSum = here[x + 1] * 3 + other[x + 1];
                dst[2 * x] = static_cast<uint8_t>((thisSum * 3 + lastSum + 8) >> 4);
                dst[2 * x + 1] = static_cast<uint8_t>((thisSum * 3 + nextSum + 7) >> 4);
                lastSum = thisSum;
                thisSum = nextSum;
            }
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
        ConvertToCoding(c, buf);
        JpegLib_FillBlockEdges(buf);
        for (int i = 0; i < c->componentCount; ++i) {
            if (c->components[i].downsampler != nullptr)
                c->components[i].downsampler(buf, i);
        }
        BlocksFromBuffer(c, buf, blocks);
        ok = c->cls->CodeMcu(c, blocks);
    }
    if (ok)
        ok = c->cls->EndMcuRow(c) && band->cls->Flush(band);
    JpegLib_DestroyBlockBuffer(buf);
    return ok ? 1 : 0;
}

namespace {

// Frames of several components coded one scan per component.
bool ScanByScan(const JpegCodec* c) {
    return !c->interleaved && c->componentCount > 1;
}

DecodeRows* CreateDecodeRows(JpegCodec* c) {
    uint64_t total = sizeof(DecodeRows);
    const uint64_t outputWidth = static_cast<uint64_t>(c->mcusPerRow) * 8u * c->hMax;
    for (int i = 0; i < c->componentCount; ++i) {
        const uint64_t stride = static_cast<uint64_t>(c->mcusPerRow) * 8u * c->components[i].h;
        total += stride * 8u * c->components[i].v * 2 + stride + outputWidth * 8u * c->vMax;
    }
    // A component's scan holds ceil(width / 8) x ceil(height / 8) blocks in raster order.
    uint64_t scanTotal = 0;
    int32_t scanStride[4] = {}, scanRows[4] = {};
    if (ScanByScan(c)) {
        for (int i = 0; i < c->componentCount; ++i) {
            const JpegComponent& k = c->components[i];
            scanStride[i] = static_cast<int32_t>((k.width + 7) / 8 * 8);
            scanRows[i] = static_cast<int32_t>((k.height + 7) / 8 * 8);
            scanTotal += static_cast<uint64_t>(scanStride[i]) * static_cast<uint64_t>(scanRows[i]);
        }
    }
    total += scanTotal;
    if (total > 0x7FFFFFFF)
        return nullptr;
    // Every block takes at least two bits of coded data: a frame that declares more blocks than its
    // data can hold is refused before its planes are allocated.
    const JpegStream* s = c->components[0].stream;
    if (scanTotal != 0 && (s->kind == kJpegStreamMemory || s->kind == kJpegStreamGrowable) &&
        scanTotal > 256u * static_cast<uint64_t>(s->length) + 65536u) {
        return nullptr;
    }
    auto* d = static_cast<DecodeRows*>(ComMem_Alloc(static_cast<uint32_t>(total), 1));
    if (d == nullptr)
        return nullptr;
    d->outputWidth = static_cast<int32_t>(outputWidth);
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
    }
    for (int i = 0; i < c->componentCount && scanTotal != 0; ++i) {
        d->scanPlane[i] = p;
        d->scanStride[i] = scanStride[i];
        d->scanRows[i] = scanRows[i];
        p += static_cast<size_t>(scanStride[i]) * scanRows[i];
    }
    return d;
}

// Reads up to the next marker that is not a restart marker and answers its code; -1 at the end of
// the data. Stuffed zero bytes and fill bytes (T.81 B.1.1.2) are passed over.
int NextMarkerCode(JpegStream* s) {
    for (;;) {
        const int b = s->ops->getc(s);
        if (b < 0)
            return -1;
        if (b != 0xFF)
            continue;
        int code;
        do {
            code = s->ops->getc(s);
        } while (code == 0xFF);
        if (code < 0)
            return -1;
        if (code != 0x00 && (code < 0xD0 || code > 0xD7))
            return code;
    }
}

// Finds and reads the next scan header of a non-interleaved frame; the segments before it (tables,
// restart interval, comments, a DNL) are read on the way (T.81 B.2.4). The scan must code one
// component not yet decoded; its index is answered and its Huffman tables bound.
int ReadNextScanHeader(JpegCodec* c, JpegStream* s, const bool* decoded, int32_t* index) {
    for (;;) {
        const int code = NextMarkerCode(s);
        if (code < 0)
            return Fail(kJpegErrRead);
        if (code == 0xDA)
            break;
        if (code == 0xD9)
            return Fail(kJpegErrCorrupt); // the image ended before every component had its scan
        if (code == 0xDC) {
            uint8_t dnl[4];
            for (uint8_t& b : dnl) {
                const int v = s->ops->getc(s);
                if (v < 0)
                    return Fail(kJpegErrRead);
                b = static_cast<uint8_t>(v);
            }
            if (dnl[0] != 0 || dnl[1] != 4 || static_cast<uint32_t>(dnl[2] << 8 | dnl[3]) != c->size.height)
                return Fail(kJpegErrDnl);
            continue;
        }
        if (!JpegLib_ReadSegment(c, s, code))
            return 0;
    }
    // SOS of one component: length 8, Ns 1, Cs, Td/Ta, Ss, Se, Ah/Al (T.81 B.2.3).
    uint8_t h[8];
    for (uint8_t& b : h) {
        const int v = s->ops->getc(s);
        if (v < 0)
            return Fail(kJpegErrRead);
        b = static_cast<uint8_t>(v);
    }
    if (h[0] != 0 || h[1] != 8 || h[2] != 1)
        return Fail(kJpegErrComponentCount);
    for (int32_t i = 0; i < c->componentCount; ++i) {
        JpegComponent& k = c->components[i];
        if (decoded[i] || k.id != h[3])
            continue;
        k.dcTableId = static_cast<uint16_t>(h[4] >> 4);
        k.acTableId = static_cast<uint16_t>((h[4] & 15) + 16);
        if (!JpegLib_BindHuffmanTable(c, &k, 0) || !JpegLib_BindHuffmanTable(c, &k, 1))
            return 0;
        *index = i;
        return 1;
    }
    return Fail(kJpegErrComponentCount);
}

// Decodes the scan of component i, which begins at the stream's position, into its plane.
int DecodeScanPlane(JpegCodec* c, int32_t i, DecodeRows* d) {
    JpegComponent& k = c->components[i];
    JpegStream* s = c->components[0].stream;
    k.stream = s;
    k.restartCountdown = c->restartInterval;
    k.restartNumber = 0;
    k.dcPredictor = 0;
    JpegLib_ClearBits(s);
    uint8_t flags[kJpegMaxBlocksPerMcu], map[kJpegMaxBlocksPerMcu];
    std::memset(flags, 1, sizeof flags);
    std::memset(map, i, sizeof map);
    int16_t blocks[kJpegMaxBlocksPerMcu * 64];
    const int32_t perRow = d->scanStride[i] / 8;
    const int32_t stride = d->scanStride[i];
    for (int32_t by = 0; by < d->scanRows[i] / 8; ++by) {
        for (int32_t bx = 0; bx < perRow; bx += kJpegMaxBlocksPerMcu) {
            const int32_t n = perRow - bx < kJpegMaxBlocksPerMcu ? perRow - bx : kJpegMaxBlocksPerMcu;
            if (!JpegLib_DecodeBlocks(c, blocks, n, flags, map))
                return 0;
            for (int32_t j = 0; j < n; ++j) {
                int16_t* block = blocks + 64 * j;
                JpegLib_InverseDct(block);
                uint8_t* dst = d->scanPlane[i] + static_cast<size_t>(8 * by) * stride + (bx + j) * 8;
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x)
                        dst[y * stride + x] = JpegLib_RangeLimit(block[8 * y + x]);
                }
            }
        }
    }
    JpegLib_ClearBits(s);
    return 1;
}

// Decodes every scan of a non-interleaved frame; the first scan's header was read with the frame
// and names component 0.
int DecodeAllScans(JpegCodec* c, DecodeRows* d) {
    JpegStream* s = c->components[0].stream;
    bool decoded[4] = {false, false, false, false};
    int32_t index = 0;
    for (int32_t n = 0; n < c->componentCount; ++n) {
        if (n > 0 && !ReadNextScanHeader(c, s, decoded, &index))
            return 0;
        if (!DecodeScanPlane(c, index, d))
            return 0;
        decoded[index] = true;
    }
    return 1;
}

// Decodes MCU row `mcuRow` into the component planes `planes`.
int DecodeMcuRowInto(JpegCodec* c, const DecodeRows* d, int32_t mcuRow, uint8_t* const* planes,
                     const int32_t* stride) {
    if (ScanByScan(c)) {
        for (int i = 0; i < c->componentCount; ++i) {
            const int32_t rows = 8 * c->components[i].v;
            const int32_t bytes = stride[i] < d->scanStride[i] ? stride[i] : d->scanStride[i];
            for (int32_t r = 0; r < rows && mcuRow * rows + r < d->scanRows[i]; ++r) {
                std::memcpy(planes[i] + static_cast<size_t>(r) * stride[i],
                            d->scanPlane[i] + static_cast<size_t>(mcuRow * rows + r) * d->scanStride[i],
                            static_cast<size_t>(bytes));
            }
        }
        return 1;
    }
    int16_t blocks[kJpegMaxBlocksPerMcu * 64];
    if (!c->cls->DecodeMcuRow(c))
        return 0;
    for (int32_t mcu = 0; mcu < c->mcusPerRow; ++mcu) {
        if (!c->cls->DecodeMcu(c, blocks))
            return 0;
        int16_t* block = blocks;
        for (int i = 0; i < c->componentCount; ++i) {
            const JpegComponent& k = c->components[i];
            for (int by = 0; by < k.v; ++by) {
                for (int bx = 0; bx < k.h; ++bx, block += 64) {
                    JpegLib_InverseDct(block);
                    uint8_t* dst = planes[i] + static_cast<size_t>(8 * by) * stride[i] + (mcu * k.h + bx) * 8;
                    for (int y = 0; y < 8; ++y) {
                        for (int x = 0; x < 8; ++x)
                            dst[y * stride[i] + x] = JpegLib_RangeLimit(block[8 * y + x]);
                    }
                }
            }
        }
    }
    return 1;
}

} // namespace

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
        if (ScanByScan(c) && !DecodeAllScans(c, d))
            return 0;
        if (!DecodeMcuRowInto(c, d, 0, d->current, d->stride))
            return 0;
        for (int i = 0; i < c->componentCount; ++i)
            std::memcpy(d->above[i], d->current[i], d->stride[i]);
    }
    if (mcuRow != d->nextOutputRow || *row % mcuHeight != 0)
        return Fail(kJpegErrRegion);
    const bool hasNext = mcuRow + 1 < c->mcuRows;
    if (hasNext && !DecodeMcuRowInto(c, d, mcuRow + 1, d->next, d->stride))
        return 0;

    // Resample each component of the MCU row to full resolution.
    for (int i = 0; i < c->componentCount; ++i) {
        const JpegComponent& k = c->components[i];
        const int32_t rowsInMcu = 8 * k.v;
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
        rows.rows[rowsInMcu + 1] = hasNext ? d->next[i] : rows.rows[rowsInMcu];
        if (k.upsampler != nullptr) {
            k.upsampler(&rows, d->output[i], d->outputWidth);
        } else {
            for (int32_t r = 0; r < rowsInMcu; ++r) {
                std::memcpy(d->output[i] + static_cast<size_t>(r) * d->outputWidth, rows.rows[r + 1],
                            d->stride[i]);
            }
        }
    }

    const int32_t rowsLeft = static_cast<int32_t>(c->size.height) - *row;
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
        std::memcpy(d->above[i], d->current[i] + static_cast<size_t>(8 * k.v - 1) * d->stride[i],
                    d->stride[i]);
        std::swap(d->current[i], d->next[i]);
    }
    ++d->nextOutputRow;
    *row += mcuHeight;
    return 1;
}

int JpegLib_CompressBandLossless(JpegBand* band, JpegCodec* c, int32_t* row) {
    JpegBlockBuffer* line = g_losslessLine;
    if (line == nullptr)
        return Fail(kJpegErrNotStarted);
    if (band->components < 1 || band->components > 4 || band->components != c->componentCount) {
        return Fail(kJpegErrImageFormat);
    }
    line->planeCount = band->components;
    const auto rows = static_cast<int32_t>(band->height);
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t r = *row + i;
        if (!band->cls->ReadRow(band, line, r % 2))
            return 0;
        if (!LosslessRow(c, line, r % 2, (r + 1) % 2, r, LosslessDirection::kEncode))
            return 0;
    }
    *row += rows;
    return 1;
}

int JpegLib_DecompressBandLossless(JpegCodec* c, JpegBand* band, int32_t* row) {
    JpegBlockBuffer* line = g_losslessLine;
    if (line == nullptr)
        return Fail(kJpegErrNotStarted);
    if (band->components < 1 || band->components > 4 || band->components != c->componentCount) {
        return Fail(kJpegErrImageFormat);
    }
    line->planeCount = band->components;
    const auto rows = static_cast<int32_t>(band->height);
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t r = *row + i;
        if (!LosslessRow(c, line, r % 2, (r + 1) % 2, r, LosslessDirection::kDecode))
            return 0;
        if (!band->cls->WriteRow(band, line, r % 2))
            return 0;
    }
    *row += rows;
    return 1;
}
