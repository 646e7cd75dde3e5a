#pragma once
// Baseline sequential JPEG encoder (ITU-T T.81, 8-bit samples, Huffman coding, one
// interleaved scan) of the background plane.

#include "compactpdf/src/JPHuffC.h"
#include "compactpdf/src/SState.h"

struct JPEGCComponent {
    int id;
    int index;
    int h;
    int v;
    int quantTable;
    int dcTable;
    int acTable;
    int width;
    int height;
    int blocksAcross;
    int blocksDown;
    int blocksInMcu;
    int paddedWidth;
    int paddedHeight;
};

struct JPEGCQuant {
    int defined;
    uint16_t reciprocal[64]; // zigzag order, 1024 / entry
    uint16_t table[64];      // zigzag order
};

struct JPEGCCoder {
    JPEGCQuant quant[4];
    JPHuffTable dc[4];
    JPHuffTable ac[4];
    int restartInterval; // in MCUs; 0 none
    int precision;
    int width;
    int height;
    int components;
    JPEGCComponent comp[4];
    int mcuBlocks[10];
    int mcuBlockCount;
    int maxH;
    int maxV;
    int mcusPerRow;
    int mcuRows;
    int mcuWidth;
    int mcusSinceRestart;
    int nextRestart;
    int dcPred[4];
    uint32_t bitBuf;
    int bitCount;
    ByteBuf* out;
    char* comment;
    SState* ctx;
};

/// Quantisation table of T.81 Annex K (K.1, or K.2 with `chroma`) scaled to quality
/// 1..100, in natural order; DC entry at most 8.
void JPEGC_QuantTable(SState* ctx, int chroma, int quality, unsigned char out[64]);

struct JPEGCSetup {
    int quantCount = 2;
    const unsigned char (*quantTables)[64] = nullptr; // natural order; null: Annex K at quality 50
    int width = 0;
    int height = 0;
    int components = 1;
    int h[4] = {1, 1, 1, 1};
    int v[4] = {1, 1, 1, 1};
    int quantSel[4] = {0, 1, 1, 1};
    int restartRows = 0;
    int restartBlocks = 0;
    int huffSel[4] = {0, 1, 1, 1};
    const char* comment = nullptr;
};

/// Builds an encoder; error exit for bad sampling factors, dimensions or restart settings.
JPEGCCoder* JPEGC_CreateEncoder(SState* ctx, const JPEGCSetup& setup);
/// Writes SOI, DQT, DHT, COM, SOF0, DRI and SOS.
void JPEGC_WriteHeader(JPEGCCoder* coder);
/// Codes MCU row `mcuRow` from per-component buffers of 8 x v rows (see the stride rule
/// in the implementation): component 1 has the padded width as stride, the others half
/// of it when component 1 is sampled 2 across, else the padded width.
void JPEGC_EncodeMCURow(JPEGCCoder* coder, int paddedWidth, int mcuRow, unsigned char* const* buffers);
/// Pads the last byte with 1 bits, writes EOI and hands the bytes over (caller frees
/// with ByteBuf_Free); the coder is freed.
ByteBuf* JPEGC_Finish(JPEGCCoder* coder);
/// Frees a coder that is not finished. Returns null.
JPEGCCoder* JPEGC_Free(JPEGCCoder* coder);

/// Baseline JPEG decoder over coded bytes held in memory (input planes coded as JPEG).
struct JPEGCDecoder;

/// A decoder without data.
JPEGCDecoder* JPEGC_CreateDecoder(SState* ctx);
/// Copies the coded bytes, resets the restart state and the DC predictors and reads the
/// header up to the first scan. Error exit for streams this decoder does not take.
void JPEGC_DecompressSegInit(JPEGCDecoder* decoder, const unsigned char* bytes, int length);
/// Row `row` (rows outside give the edge row) of component c at the full image width;
/// decodes rows of MCUs on demand, in order.
const unsigned char* JPEGC_DecodeRow(JPEGCDecoder* decoder, int row, int c);
/// Image size and component count from the frame header.
void JPEGC_DecodedSize(const JPEGCDecoder* decoder, int* width, int* height, int* components);
/// Frees the decoder. Returns null.
JPEGCDecoder* JPEGC_FreeDecoder(JPEGCDecoder* decoder);
