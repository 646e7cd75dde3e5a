#pragma once
// The application's own JPEG library: baseline sequential DCT with Huffman coding and 8-bit
// samples (ITU-T T.81 process 1) and lossless coding with predictors 1 to 7 (T.81 Annex H), in
// plain JPEG, JFIF (with JFXX thumbnails) and DOZUD form (an APP1 "RUDO" segment naming the
// colour type).
//
// The library is procedural: every object is a record whose first field points to a class
// record with an operation table, filled once when the library starts. Functions return 1 (or a
// non-null pointer) on success and 0 (or null) on failure, after setting the library's last
// error (10000 + n, see JpegLib_GetErrorMessage). Nothing throws. The library keeps process-wide
// state (start count, tables, last error, the lossless line buffer) and is used from one thread.
//
// Coding order (compression): create a codec, set its parameters and tables, set its stream,
// the class's Validate(1) and StartCompress, JpegLib_CompressBand per MCU row (or
// JpegLib_CompressBandLossless), FinishCompress. Decompression: ReadHeaders, Validate(0),
// JpegLib_DecompressBand per MCU row (or the lossless twin), EndDecompress. Streams and bands are
// made and destroyed by the caller; a codec never destroys its stream. FinishCompress fails with
// 10009 when any byte of the frame could not be stored (a fixed memory block or a disk too small).

#include <cstdint>

#include "common/jpeg/JpegStandardTables.h"

class CComFile;

// ---- error codes --------------------------------------------------------------------------
enum : int32_t {
    kJpegErrNone = 10000,
    kJpegErrNotImplemented = 10001,
    kJpegErrImageFormat = 10002,
    kJpegErrNoMemory = 10003,
    kJpegErrNoReadBuffer = 10004,
    kJpegErrOpen = 10005,
    kJpegErrSeek = 10006,
    kJpegErrFlush = 10007,
    kJpegErrRead = 10008,
    kJpegErrWrite = 10009,
    kJpegErrSampling = 10010,
    kJpegErrBandLayout = 10011,
    kJpegErrStream = 10012,
    kJpegErrImageSize = 10013,
    kJpegErrRegion = 10014,
    kJpegErrProcess = 10015,
    kJpegErrQuantTableId = 10016,
    kJpegErrQuantValue = 10017,
    kJpegErrHuffmanTableId = 10018,
    kJpegErrPredictor = 10019,
    kJpegErrColorSpace = 10020,
    kJpegErrTooBig = 10021,
    kJpegErrNotJpeg = 10022,
    kJpegErrArithmetic = 10023,
    kJpegErrCorrupt = 10024,
    kJpegErrFrame = 10026,
    kJpegErrQuantPrecision = 10027,
    kJpegErrHuffmanCodes = 10028,
    kJpegErrTooManyComponents = 10030,
    kJpegErrComponentCount = 10031,
    kJpegErrHuffmanCode = 10032,
    kJpegErrUnknownFormat = 10033,
    kJpegErrMissingRst = 10034,
    kJpegErrDataFormat = 10038,
    kJpegErrTooLong = 10039,
    kJpegErrProcessFormat = 10040,
    kJpegErrNarrow = 10041,
    kJpegErrRestartInterval = 10042,
    kJpegErrRestartTooBig = 10043,
    kJpegErrShortFile = 10044,
    kJpegErrHeightZero = 10045,
    kJpegErrDnl = 10046,
    kJpegErrNotStarted = 10052,
    kJpegErrAppMarker = 10058,
};

// ---- streams ------------------------------------------------------------------------------
struct JpegStream;

/// The ten operations of a stream, in slot order.
struct JpegStreamOps {
    int (*getc)(JpegStream*);                                  // next byte, or -1 at the end
    int (*putc)(JpegStream*, int byte);                        // the byte, or -1
    int32_t (*read)(JpegStream*, uint8_t** buffer, int32_t n); // null *buffer: the stream's own
    int32_t (*write)(JpegStream*, const uint8_t* data, int32_t n);
    int (*seek)(JpegStream*, int32_t offset, int whence); // 0 or -1
    int (*flush)(JpegStream*);
    int (*setLength)(JpegStream*, int32_t n);
    int (*narrow)(JpegStream*, int32_t n);
    int32_t (*size)(JpegStream*);
    int32_t (*tell)(JpegStream*);
};

enum : int32_t { kJpegStreamFile = 0, kJpegStreamMemory = 1, kJpegStreamWindow = 2, kJpegStreamGrowable = 3 };
enum : int32_t { kJpegModeRead = 0, kJpegModeWrite = 1, kJpegModeReadWrite = 2 };

struct JpegStream {
    int32_t kind;
    int32_t mode;
    int32_t hostByteOrder;
    int32_t dataByteOrder; // 0 big-endian (JPEG), 1 little-endian
    int32_t swap;
    uint32_t bitBuffer;
    int32_t bitCount;
    int32_t zeroFill; // bytes of zero bits the reader supplied past a marker or the end
    int32_t writtenCount;
    int32_t writeFailed; // a byte could not be stored (putc or write came back short)
    int32_t baseOffset;
    char* fileName;
    int32_t temporary;
    void* runtimeFile; // FILE* of a stream opened by name
    CComFile* comFile; // program file object (not owned)
    int32_t readBufferSize;
    uint8_t* readBuffer;
    uint8_t* begin; // memory kinds
    int32_t length;
    uint8_t* end;
    uint8_t* current;
    int32_t highWater;   // growable kind: bytes holding data
    uint8_t* ownedBlock; // growable kind
    int32_t capacity;
    int32_t growthStep;
    // Window kind: a buffer over [origin, origin + length) of the underlying stream.
    uint8_t* windowBuffer;
    int32_t windowCapacity;
    int32_t ownsWindow;
    int32_t windowDirty; // written since loaded
    JpegStream* underlying;
    int32_t windowOrigin; // -1 until the first load
    // Streams over one program file object that share it keep their own position.
    int32_t sharedPosition;
    const JpegStreamOps* ops;
};

/// A stream over the caller's memory (not owned), read and write. Null when out of memory.
JpegStream* JpegLib_CreateMemoryStream(void* memory, int32_t length);
/// A stream over a block it owns and grows by `growthStep` (at least 1) as bytes are written.
JpegStream* JpegLib_CreateGrowableStream(int32_t initialCapacity, int32_t growthStep);
/// A stream over a file opened by name with the mode's text; an open failure sets 10005 quietly.
JpegStream* JpegLib_OpenFileStream(const char* name, int32_t mode);
/// A stream over a program file object, which the stream never closes.
JpegStream* JpegLib_CreateFileStream(CComFile* file, int32_t mode);
/// A window over a region of another stream: `capacity` bytes of `buffer` (owned when `owns`),
/// with the underlying stream's mode and byte order; nothing is loaded until JpegLib_LoadWindow.
JpegStream* JpegLib_CreateWindowStream(JpegStream* underlying, uint8_t* buffer, int32_t capacity,
                                       int32_t owns);
/// Makes [origin, origin + length) of the underlying stream the window: cleared to zeros in mode
/// 1 (write only), else read from the underlying stream (the bytes past its end read as zeros).
/// A window written since its last load is written back first.
int JpegLib_LoadWindow(JpegStream* window, int32_t origin, int32_t length);
/// A read-write stream over a temporary file of its own, deleted when the stream is destroyed;
/// an open failure sets 10005 quietly.
JpegStream* JpegLib_CreateTempStream();
/// A second, independent stream over the same data: files by name (opened again, never
/// truncated), memory, and program file objects (both streams then keep their own position);
/// windows and growable memory -> 10001.
JpegStream* JpegLib_ReopenStream(JpegStream* stream);
void JpegLib_DestroyStream(JpegStream* stream);
int JpegLib_SetStreamByteOrder(JpegStream* stream, int32_t order);
int JpegLib_SetReadBuffer(JpegStream* stream, int32_t size);

int JpegLib_StreamGetc(JpegStream* s);
int JpegLib_StreamPutc(JpegStream* s, int byte);
int32_t JpegLib_StreamRead(JpegStream* s, uint8_t** buffer, int32_t n);
int32_t JpegLib_StreamWrite(JpegStream* s, const void* data, int32_t n);
int JpegLib_StreamSeek(JpegStream* s, int32_t offset, int whence);
int JpegLib_StreamFlush(JpegStream* s);
int JpegLib_StreamSetLength(JpegStream* s, int32_t n);
int JpegLib_StreamNarrow(JpegStream* s, int32_t n);
int32_t JpegLib_StreamSize(JpegStream* s);
int32_t JpegLib_StreamTell(JpegStream* s);
/// 16- and 32-bit values, big-endian in the stream on a fresh stream; reads return 2 or 4, or -1.
int32_t JpegLib_ReadU16(JpegStream* s, uint16_t* value);
int32_t JpegLib_WriteU16(JpegStream* s, uint16_t value);
int32_t JpegLib_ReadU32(JpegStream* s, uint32_t* value);
int32_t JpegLib_WriteU32(JpegStream* s, uint32_t value);
int32_t JpegLib_WrittenCount(JpegStream* s);
/// Copies a source from its origin to the destination's end; 0, or -1 on a short write.
int JpegLib_CopyStream(JpegStream* source, JpegStream* destination);
/// Copies a source from its current position to its end; the bytes copied, or -1 on a short write.
int32_t JpegLib_CopyStreamCounted(JpegStream* source, JpegStream* destination);

// ---- block buffers and bands ---------------------------------------------------------------
struct JpegBlockBuffer {
    int32_t planeCount;
    int32_t width, height;           // of each plane
    int32_t validWidth, validHeight; // how much of a plane holds real pixels
    int32_t x, y;                    // position within the band's region
    uint8_t* planes[4];
};

struct JpegSize {
    uint32_t width, height;
};
struct JpegRect {
    int32_t x, y, width, height;
};
struct JpegResolution {
    int32_t unit;
    uint16_t x, y;
};
struct JpegStreamList {
    int32_t count;
    JpegStream* streams[4];
};

JpegBlockBuffer* JpegLib_CreateBlockBuffer(int32_t planeCount, JpegSize size);
void JpegLib_DestroyBlockBuffer(JpegBlockBuffer* buffer);
/// Repeats each row's last valid byte to the right and the last valid row downwards.
void JpegLib_FillBlockEdges(JpegBlockBuffer* buffer);
/// Prints a buffer's sizes and its planes' bytes to the standard error stream.
void JpegLib_DumpBlockBuffer(const JpegBlockBuffer* buffer);
/// Prints `rows` rows of `rowLength` bytes in hex, under a head line of column offsets.
void JpegLib_DumpBytes(const uint8_t* data, int32_t rowLength, int32_t rows);

struct JpegBand;
struct JpegBandClass {
    const JpegBandClass* parent;
    void (*initialise)(JpegBandClass*) = nullptr;
    JpegBand* (*create)() = nullptr;
    void (*Destroy)(JpegBand*) = nullptr;
    int (*Validate)(JpegBand*, int compress) = nullptr;
    int (*Begin)(JpegBand*) = nullptr;
    int (*OpenInput)(JpegBand*, int mode, int32_t rows) = nullptr;
    int (*CloseInput)(JpegBand*) = nullptr;
    int (*ReadRow)(JpegBand*, JpegBlockBuffer*, int32_t slot) = nullptr;
    int (*ReadBlockRows)(JpegBand*, JpegBlockBuffer*) = nullptr;
    int (*OpenOutput)(JpegBand*, int mode, int32_t rows) = nullptr;
    int (*CloseOutput)(JpegBand*) = nullptr;
    int (*WriteRow)(JpegBand*, JpegBlockBuffer*, int32_t slot) = nullptr;
    int (*WriteBlockRows)(JpegBand*, JpegBlockBuffer*) = nullptr;
    int (*PrepareRows)(JpegBand*, int32_t firstRow, int32_t rows) = nullptr;
    int (*Flush)(JpegBand*) = nullptr;
    void (*Dump)(JpegBand*) = nullptr;
};

enum : int32_t { kJpegBandBase = 1, kJpegBandSeparate = 2, kJpegBandPlane = 3, kJpegBandPixel = 4 };

struct JpegBand {
    JpegBandClass* cls;
    int32_t layout;
    int32_t streamCount;
    JpegStream* streams[4];
    JpegSize size; // of the whole image in the streams
    JpegResolution resolution;
    JpegRect region;
    int16_t components;
    int32_t colour;
    int32_t rowCounter;
    int32_t rowSkip;
    int32_t baseOffset;
    int32_t ownsPlaneStreams; // Plane layout: streams 1 and up are the band's own second streams
};

/// A band of a layout in the registry (1 base, 2 Separate, 3 Plane, 4 Pixel); 10052 before
/// start, 10002 for any other layout.
///
/// Layouts: Pixel keeps one stream with the components of a pixel next to one another; Separate
/// keeps one stream per component, each holding one plane; Plane keeps the planes one after
/// another in one stream (its Begin opens a second stream for each further plane, its
/// CloseInput closes them). With OpenInput / OpenOutput (mode 1) a band over a file works
/// through windows of `rows` image rows, loaded by PrepareRows and written back by Flush,
/// PrepareRows and CloseOutput.
JpegBand* JpegLib_CreateBand(int32_t layout);
void JpegLib_DestroyBand(JpegBand* band);
JpegBandClass* JpegLib_FindBandClass(int32_t layout);
void JpegLib_SetBandStreams(JpegBand* band, const JpegStreamList* list);
void JpegLib_SetBandSize(JpegBand* band, JpegSize size);
void JpegLib_SetBandResolution(JpegBand* band, JpegResolution resolution);
void JpegLib_SetBandRect(JpegBand* band, JpegRect rect);
void JpegLib_SetBandComponents(JpegBand* band, int16_t components);
int16_t JpegLib_GetBandComponents(JpegBand* band);
/// The band's streams; their number in *count.
JpegStream* const* JpegLib_GetBandStreams(const JpegBand* band, int32_t* count);
const JpegSize* JpegLib_GetBandSize(const JpegBand* band);
const JpegResolution* JpegLib_GetBandResolution(const JpegBand* band);
const JpegRect* JpegLib_GetBandRect(const JpegBand* band);
/// The band class's Dump: layout, streams, size, region, resolution, components and colour.
void JpegLib_DumpBand(JpegBand* band);

// ---- codec ---------------------------------------------------------------------------------
struct JpegHuffmanTable {
    uint8_t definition[273]; // reserved 0, BITS[16], HUFFVAL[256]
    uint16_t code[256];
    uint8_t codeLength[256];
    uint16_t minCode[18];
    int32_t maxCode[18];
    uint16_t valPtr[18];
    uint16_t symbolCount;
    int32_t emit;
    int32_t position;
    int32_t defined;
    uint8_t tableClass;
    uint8_t number;
};

struct JpegQuantTable {
    int32_t defined;
    uint16_t values[64]; // natural order
    int32_t position;
};

struct JpegCodec;
using JpegSampler = void (*)(JpegBlockBuffer*, int32_t plane);

/// The rows of one component around the MCU row being resampled for output: rows[0] is the row
/// above it, rows[1..count] its own rows, rows[count + 1] the row below; rows outside the image
/// repeat the nearest image row. `width` is the component's width in samples.
struct JpegComponentRows {
    const uint8_t* rows[18];
    int32_t count;
    int32_t width;
};
/// Writes the component's rows at full resolution (2 x width or 2 x count as the factors say).
using JpegUpsampler = void (*)(const JpegComponentRows* in, uint8_t* out, int32_t outStride);

struct JpegComponent {
    uint16_t id;
    uint8_t h, v;
    uint32_t width, height;
    int32_t hBlocks, vBlocks;
    uint16_t blocksPerMcu;
    uint32_t paddedWidth, paddedHeight;
    uint16_t quantTable;
    const JpegQuantTable* quant;
    uint16_t dcTableId, acTableId;
    const JpegHuffmanTable* dcTable;
    const JpegHuffmanTable* acTable;
    int16_t dcPredictor;
    JpegStream* stream;
    JpegStream* heldBack;
    int32_t ownsStream;       // a temporary or second stream of a frame coded one scan per component
    int32_t heldCount;        // blocks in the held-back stream
    uint16_t restartInterval; // of this component's scan
    uint16_t restartCountdown;
    uint8_t restartNumber;
    int32_t scanDataPosition;
    JpegSampler downsampler;
    JpegUpsampler upsampler;
};

struct JpegAppSegment {
    uint8_t* data;
    uint16_t length;
    int32_t position;
    uint8_t marker;
};

struct JpegCodecClass {
    const JpegCodecClass* parent;
    void (*initialise)(JpegCodecClass*) = nullptr;
    JpegCodec* (*create)() = nullptr;
    void (*Destroy)(JpegCodec*) = nullptr;
    int (*Validate)(JpegCodec*, int compress) = nullptr;
    int (*StartCompress)(JpegCodec*) = nullptr;
    int (*WriteHeaders)(JpegCodec*, JpegStream*) = nullptr;
    int (*FinishCompress)(JpegCodec*) = nullptr;
    int (*CodeMcu)(JpegCodec*, int16_t* blocks) = nullptr;
    int (*EndMcuRow)(JpegCodec*) = nullptr;
    int (*WriteScanHeader)(JpegCodec*, JpegStream*, int32_t component) = nullptr;
    int (*ReadHeaders)(JpegCodec*) = nullptr;
    int (*EndDecompress)(JpegCodec*) = nullptr;
    int (*DecodeMcu)(JpegCodec*, int16_t* blocks) = nullptr;
    int (*DecodeMcuRow)(JpegCodec*) = nullptr;
    void (*Dump)(JpegCodec*) = nullptr;
};

enum : int32_t { kJpegFormatPlain = 1, kJpegFormatJfif = 2, kJpegFormatDozud = 3 };
enum : int32_t { kJpegInterchange = 0, kJpegAbbreviatedImage = 1, kJpegAbbreviatedTables = 2 };
enum : int32_t { kJpegBaseline = 1, kJpegLossless = 2 };
enum : int32_t { kJpegGrey = 1, kJpegRgb = 2, kJpegYcc = 3, kJpegYcck = 4, kJpegCmyk = 5 };
enum : uint8_t { kJpegThumbJpeg = 16, kJpegThumbPalette = 17, kJpegThumbRgb = 18 };
constexpr int kJpegMaxAppSegments = 15;
constexpr int kJpegMaxBlocksPerMcu = 10;

struct JpegCodec {
    JpegCodecClass* cls;
    int32_t dataFormat;
    int32_t fileFormat;
    int32_t process;
    int32_t colorType;
    int32_t interleaved;
    uint16_t restartInterval;
    uint16_t restartRows;
    uint8_t predictor;
    uint8_t pointTransform;
    uint8_t* comment;
    uint16_t commentLength;
    int32_t codedSize;
    int32_t dataEnd; // stream position after EOI (post-write editing)
    uint8_t appCount;
    JpegAppSegment apps[kJpegMaxAppSegments];
    uint8_t thumbWidth, thumbHeight, thumbKind;
    uint32_t thumbSize;
    const uint8_t* thumbPalette; // as given by the caller (the reader's own copy: ownedPalette)
    uint8_t* ownedPalette;
    uint8_t* thumbData;
    int32_t thumbPosition;
    int32_t thumbnailMode;
    int32_t insertionPosition;
    int32_t tablePosition;
    uint8_t hMax, vMax;
    JpegSize size;
    JpegResolution density;
    int32_t mcusPerRow, mcuRows;
    uint16_t blocksPerMcu;
    uint8_t blockComponent[kJpegMaxBlocksPerMcu];
    uint8_t blockFlag[kJpegMaxBlocksPerMcu];
    uint16_t componentCount;
    JpegComponent* components; // 4 records
    JpegHuffmanTable huffman[4];
    JpegQuantTable quant[4];
    int32_t markerOrder[4];
    void* decodeRows;          // row-wide planes of a decompression (one ComMem block), freed at its end
    int32_t mcuRow, mcuColumn; // the MCU being coded
    int32_t scanComponent;     // the component of a one-component scan header just read
    int32_t adobeTransform;    // of an Adobe APP14 segment read (-1: none)
    void* scanTables; // decoding one scan per component: each component's tables as its scan found them
    int32_t frameHeightPosition; // stream position of the frame header's line count (0: none written)
    int32_t frameCut;            // the frame ends above the height its header gave: rewritten at its end
};

// Library.
int JpegLib_Init(int mode);
void JpegLib_Term();
int32_t JpegLib_GetLastError();
const char* JpegLib_GetErrorMessage(int32_t code);
void JpegLib_SetError(int32_t code);
void JpegLib_SetErrorQuiet(int32_t code);
void JpegLib_ResetError();
void JpegLib_SetErrorHook(void (*hook)(int32_t code));
int JpegLib_IsByteSwapped();
const char* JpegLib_ModeName(int32_t mode);

// Codec life and class.
JpegCodec* JpegLib_CreateCodec(int32_t fileFormat);
void JpegLib_DestroyCodec(JpegCodec* codec);
int JpegLib_SetFileFormat(JpegCodec* codec, int32_t fileFormat);
JpegCodecClass* JpegLib_FindCodecClass(int32_t fileFormat);
void JpegLib_DumpCodec(JpegCodec* codec);

// Parameters.
int JpegLib_SetDataFormat(JpegCodec* c, int32_t f);
int32_t JpegLib_GetDataFormat(JpegCodec* c);
int JpegLib_SetStream(JpegCodec* c, JpegStream* s);
JpegStream* JpegLib_GetStream(JpegCodec* c);
int JpegLib_SetProcess(JpegCodec* c, int32_t p);
int32_t JpegLib_GetProcess(JpegCodec* c);
/// 1 -> 1 component; 2, 3 -> 3; 4, 5 -> 4; any other type answers 0 without an error.
int JpegLib_SetColorType(JpegCodec* c, int32_t t);
int32_t JpegLib_GetColorType(JpegCodec* c);
int JpegLib_SetInterleaved(JpegCodec* c, int32_t flag);
int32_t JpegLib_GetInterleaved(JpegCodec* c);
int JpegLib_SetRestartInterval(JpegCodec* c, uint16_t n);
uint16_t JpegLib_GetRestartInterval(JpegCodec* c);
int JpegLib_SetRestartRows(JpegCodec* c, uint16_t n);
int JpegLib_SetPredictor(JpegCodec* c, uint8_t p);
uint8_t JpegLib_GetPredictor(JpegCodec* c);
int JpegLib_SetPointTransform(JpegCodec* c, uint8_t t);
uint8_t JpegLib_GetPointTransform(JpegCodec* c);
/// Component i from a 16-bit sampling code: H its low byte, V its high byte.
int JpegLib_SetSampling(JpegCodec* c, int32_t i, const uint16_t* code);
const uint8_t* JpegLib_GetSampling(JpegCodec* c, int32_t i);
int JpegLib_SetQuantTableIndex(JpegCodec* c, int32_t i, uint16_t n);
uint16_t JpegLib_GetQuantTableIndex(JpegCodec* c, int32_t i);
int JpegLib_SetHuffmanTableIndex(JpegCodec* c, int32_t i, uint16_t dcId, uint16_t acId);
int JpegLib_GetHuffmanTableIndex(JpegCodec* c, int32_t i, uint16_t* dcId, uint16_t* acId);
int JpegLib_SetComponentCount(JpegCodec* c, uint16_t n);
uint16_t JpegLib_GetComponentCount(JpegCodec* c);
int JpegLib_SetImageSize(JpegCodec* c, JpegSize size);
const JpegSize* JpegLib_GetImageSize(JpegCodec* c);
int JpegLib_SetDensity(JpegCodec* c, JpegResolution density);
const JpegResolution* JpegLib_GetDensity(JpegCodec* c);
/// Copies the comment; more than 65533 bytes (a length the segment cannot carry) -> 10039.
int JpegLib_SetComment(JpegCodec* c, const void* data, uint32_t length);
int JpegLib_GetComment(JpegCodec* c, const uint8_t** data, uint16_t* length);
int JpegLib_SetMarkerOrder(JpegCodec* c, const int32_t codes[4]);
void JpegLib_SetThumbnailMode(JpegCodec* c, int32_t flag);
/// Copies the thumbnail data; the palette is kept by pointer. A thumbnail whose segment would
/// not fit a 16-bit length -> 10039.
int JpegLib_SetThumbnail(JpegCodec* c, const void* data, uint32_t size, uint8_t kind, uint8_t width,
                         uint8_t height, const uint8_t* palette);
const uint8_t* JpegLib_GetJfifFields(JpegCodec* c, uint32_t* size, uint8_t* kind, uint8_t* width,
                                     uint8_t* height, const uint8_t** palette);
int32_t JpegLib_GetJfxxFields(JpegCodec* c, uint32_t* size, uint8_t* kind, uint8_t* width, uint8_t* height,
                              const uint8_t** palette);
/// Appends a copy; more than 65533 bytes -> 10039; a marker outside 0xE1..0xEF or a full list
/// (15 segments) -> 10058.
int JpegLib_AddAppSegment(JpegCodec* c, const void* data, uint32_t length, uint8_t marker);
const uint8_t* JpegLib_GetAppSegment(JpegCodec* c, uint8_t marker, uint16_t* length);
int32_t JpegLib_GetCodedSize(JpegCodec* c);

// Tables.
int JpegLib_SetQuantTable(JpegCodec* c, const uint16_t values[64], int32_t n);
const uint16_t* JpegLib_GetQuantTable(JpegCodec* c, int32_t n);
int JpegLib_QuantTableDefined(JpegCodec* c, int32_t n);
void JpegLib_ClearQuantTable(JpegCodec* c, int32_t n);
void JpegLib_ClearQuantTables(JpegCodec* c);
int32_t JpegLib_ListQuantTables(JpegCodec* c, int32_t numbers[4]);
void JpegLib_ScaleQuantTable(uint16_t values[64], int16_t quality);
int32_t JpegLib_SetHuffmanTable(JpegCodec* c, const uint8_t definition[273], int32_t tableClass,
                                int32_t number);
const JpegHuffmanTable* JpegLib_GetHuffmanTable(JpegCodec* c, int32_t id);
void JpegLib_ClearHuffmanTable(JpegCodec* c, int32_t id);
void JpegLib_ClearHuffmanTables(JpegCodec* c);
int32_t JpegLib_ListHuffmanTables(JpegCodec* c, int32_t ids[4]);
int JpegLib_BindHuffmanTable(JpegCodec* c, JpegComponent* component, int32_t tableClass);

// Markers (segment writers and readers).
int JpegLib_WriteMarker(JpegCodec* c, int code, JpegStream* s);
int JpegLib_WriteRestart(JpegCodec* c, JpegComponent* component);
int JpegLib_ReadMarker(JpegCodec* c, JpegStream* s, int* code);
int JpegLib_ReadSegment(JpegCodec* c, JpegStream* s, int code);
int JpegLib_ReadFrame(JpegCodec* c, JpegStream* s, int code);
int JpegLib_ReadScan(JpegCodec* c, JpegStream* s, int32_t firstComponent, int32_t* count);
int JpegLib_ReadRestart(JpegCodec* c, JpegComponent* component);

// Post-write editing of a finished stream.
int JpegLib_ShiftOutput(JpegCodec* c, int32_t position, int32_t delta);
int JpegLib_RewriteAppSegment(JpegCodec* c, const void* data, uint16_t newLength, uint8_t marker,
                              int32_t* delta);
int32_t JpegLib_InsertAppSegment(JpegCodec* c, const void* data, uint16_t length, uint8_t marker);
int32_t JpegLib_WriteJfifExtension(JpegCodec* c, const void* data, uint32_t size, uint8_t kind, uint8_t width,
                                   uint8_t height);

// Coding core (one 8 x 8 block of 64 values in natural order).
inline constexpr const uint8_t (&kJpegZigZag)[64] = jpeg_t81::kZigZag; // zig-zag position -> natural index
/// Level shift and forward DCT in place; the coefficients come out multiplied by 8.
void JpegLib_ForwardDct(int16_t* block);
/// Inverse DCT in place of dequantised coefficients (no level shift, no clamping).
void JpegLib_InverseDct(int16_t* block);
/// Quantises forward-transform output (multiplied by 8) with the codec's table: the nearest
/// multiple, halves away from zero.
void JpegLib_Quantize(JpegCodec* c, int16_t* block, int32_t table);
void JpegLib_BuildHuffmanCodes(JpegHuffmanTable* table);
void JpegLib_PutBits(JpegStream* s, uint32_t value, int32_t n);
void JpegLib_PutBits2(JpegStream* s, uint32_t code, int32_t codeLength, uint32_t value, int32_t valueLength);
void JpegLib_FlushBits(JpegStream* s);
uint32_t JpegLib_GetBits(JpegStream* s, int32_t n);
void JpegLib_ClearBits(JpegStream* s);
/// Entropy-coded data that ends early (a marker or the end of the stream where bits are still
/// needed) reads as zero bits; past this many bytes of them the data counts as exhausted.
constexpr int32_t kJpegMaxZeroFill = 64;
/// 1 with 10024 set when the reader has supplied more than kJpegMaxZeroFill zero bytes.
int JpegLib_DataExhausted(const JpegStream* s);
int32_t JpegLib_DecodeSymbol(JpegStream* s, const JpegHuffmanTable* table);
int JpegLib_EncodeBlocks(JpegCodec* c, int16_t* blocks, int32_t count, const uint8_t* flags,
                         const uint8_t* map);
int JpegLib_DecodeBlocks(JpegCodec* c, int16_t* blocks, int32_t count, const uint8_t* flags,
                         const uint8_t* map);
void JpegLib_EncodeDifference(int32_t difference, const JpegHuffmanTable* table, JpegStream* s);
/// The 8-bit sample of an inverse-transform output (value + 128, limited to 0..255).
uint8_t JpegLib_RangeLimit(int32_t value);

// Frame coding.
//
// A frame coded one scan per component (not interleaved) writes each further component's scan
// into a temporary stream of its own, joined after component 0's scan when the frame is
// finished; decoding reads each component from a second stream over the same data, positioned at
// its own scan (the scans may come in any order, with tables between them). A component with
// V = 2 in such a frame also has a held-back stream of raw blocks, so that its scan holds its
// blocks in raster order although each MCU row covers two of its block rows. A component's scan
// holds ceil(width / 8) x ceil(height / 8) blocks (T.81 A.2.2): the blocks of an MCU beyond them
// are not coded.
JpegComponent* JpegLib_CreateComponents(int32_t count);
void JpegLib_ResetComponent(JpegComponent* component);
void JpegLib_DumpComponent(const JpegComponent* component);
/// Every component's restart countdown from the interval; sequence numbers and predictors to 0.
void JpegLib_ResetRestartCounts(JpegCodec* c);
/// Flushes the bit buffer and the stream of every component; 0 when a stream cannot be flushed.
int JpegLib_FlushComponents(JpegCodec* c);
/// Finds the next one-component scan header of a frame in `s`, reading the table, restart and
/// comment segments before it; the scan must name a component not in the bit set `taken`.
int JpegLib_FindNextScan(JpegCodec* c, JpegStream* s, uint32_t taken, int32_t* component);
/// Reads a DNL segment (after its marker); its line count must be the frame's height (10046).
int JpegLib_ReadDnl(JpegCodec* c, JpegStream* s);
/// The blocks of one MCU from a block buffer (plane i is component i), transformed and quantised,
/// in block-list order; and back, inverse-transformed into the planes.
void JpegLib_BlocksFromBuffer(JpegCodec* c, const JpegBlockBuffer* buffer, int16_t* blocks);
void JpegLib_BlocksToBuffer(JpegCodec* c, JpegBlockBuffer* buffer, int16_t* blocks);
/// Lossless coding of image row `imageRow`, held in row `slot` of the line buffer's planes, with
/// the row above in row `previous`; the point transform scales the samples down by 2^Pt.
int JpegLib_EncodeLosslessRow(JpegCodec* c, JpegBlockBuffer* buffer, int32_t slot, int32_t previous,
                              int32_t imageRow);
int JpegLib_DecodeLosslessRow(JpegCodec* c, JpegBlockBuffer* buffer, int32_t slot, int32_t previous,
                              int32_t imageRow);
int JpegLib_CompressBand(JpegBand* band, JpegCodec* c, int32_t* row, int32_t first);
/// Ends a sequential frame being compressed at `height` lines, fewer than its header gave (an image
/// cut short): the MCU rows still to code stop there, the last one filled from its last line as at
/// any image's edge, and FinishCompress writes `height` over the line count of the frame header
/// (T.81 B.2.2), so that the frame holds the MCU rows it says. The stream must be one that seeks
/// back. Fails with 10013 for a height of 0, above the frame's, or below the MCU rows coded, and
/// for a frame whose header was not written here.
int JpegLib_CutFrame(JpegCodec* c, uint32_t height);
int JpegLib_DecompressBand(JpegCodec* c, JpegBand* band, int32_t* row, int32_t first);
int JpegLib_CompressBandLossless(JpegBand* band, JpegCodec* c, int32_t* row);
int JpegLib_DecompressBandLossless(JpegCodec* c, JpegBand* band, int32_t* row);
void JpegLib_DownsampleH2V1(JpegBlockBuffer* b, int32_t plane);
void JpegLib_DownsampleH1V2(JpegBlockBuffer* b, int32_t plane);
void JpegLib_DownsampleH2V2(JpegBlockBuffer* b, int32_t plane);
// Upsamplers of decoding: the triangle ("fancy") filters of the common decoders, applied across
// MCU boundaries, so that chrominance shows no seam at every MCU edge.
void JpegLib_UpsampleH2V1(const JpegComponentRows* in, uint8_t* out, int32_t outStride);
void JpegLib_UpsampleH1V2(const JpegComponentRows* in, uint8_t* out, int32_t outStride);
void JpegLib_UpsampleH2V2(const JpegComponentRows* in, uint8_t* out, int32_t outStride);
