// Library start and end, the error model, the codec classes and their registry, parameters and
// table storage of the JPEG library.

#include "scandesk/codecs/jpeg/JpegLib.h"

#include <cstring>

#include "scandesk/Common/ComMem.h"
#include "scandesk/Common/YccTables.h"
#include "scandesk/codecs/jpeg/JpegLib_internal.h"

using namespace jpeg_internal;

namespace jpeg_internal {
// Exists only while the library is running and its first start asked for mode 1; otherwise null.
JpegBlockBuffer* g_losslessLine = nullptr;
} // namespace jpeg_internal

namespace {
// Starts not yet matched by a JpegLib_Term; the shared tables live while this is above 0.
int32_t g_startCount = 0;
} // namespace

bool jpeg_internal::IsStarted() {
    return g_startCount > 0;
}

namespace {

// Neither ready flag is cleared by JpegLib_Term or a failed start, so the class tables are filled
// once and stay valid across restarts.
bool g_codecClassesReady = false;
bool g_bandClassesReady = false;
// One value for the whole library, not one per codec. Successful calls do not clear it;
// JpegLib_ResetError does.
int32_t g_lastError = kJpegErrNone;
// Stands in when no hook is installed, so g_errorHook is never null and JpegLib_SetError can call
// it unchecked.
void DefaultHook(int32_t) {}
void (*g_errorHook)(int32_t) = DefaultHook;

// Indexed by error code minus 10000, so 10003 gives "out of memory". Entry 0 serves unknown codes,
// and the order must follow the numbering of the codes.
constexpr const char* kMessages[59] = {
    "undefined error",
    "feature not implemented yet",
    "illega image format",
    "out of memory",
    "no read buffer",
    "cannot open file",
    "cannot seek",
    "cannot flush",
    "cannot read",
    "cannot write",
    "invalid sampling factor",
    "invalid image format",
    "invalid stream",
    "invalid image size",
    "invalid regio",
    "invalid process",
    "invalied quantization table id",
    "invalied quantization value",
    "invalid huffman table id",
    "invalid predictor",
    "invalid color space",
    "image size is too big to compress",
    "not jpeg file",
    "arithmetic coding isn't supported",
    "corrupt jpeg file",
    "unsupported JFIF version",
    "unsupported frame detected",
    "unsupported quantization preccision",
    "too many huffman codes",
    "unsupported sample precision",
    "too many components",
    "unsupported number of componets",
    "invalid huffman code",
    "unknown jpeg format",
    "RSTm doesn't exist",
    "bad magic number",
    "corrupt ppm file",
    "unsupported ppm sample precision",
    "invalid data format",
    "too long comment",
    "invalid combination of process & file format",
    "cannot narrow",
    "invalid restart interval",
    "too big restart interval",
    "too short file size",
    "Y field of 0 value is not supported",
    "DNL marker is unsupported",
    "corrupt tiff file",
    "not jtiff (no JPEGInterchangeFormat tag)",
    "tiff of multi strips is unsupported",
    "tiff write error",
    "no jpeg table data",
    "jpeg library has not initialized yet",
    "cannot convert to JFIF",
    "unexpected EOF",
    "color number unsupported",
    "compresstion unsupported",
    "not BMP/DIB format",
    "out of range APP Maker",
};

// ---- codec classes -------------------------------------------------------------------------

void DestroyCodec(JpegCodec* c) {
    // A codec given up in the middle of a frame still holds its temporary streams.
    ReleaseScanStreams(c);
    ReleaseDecodeState(c);
    ComMem_Free(c->comment);
    ComMem_Free(c->components);
    // Each segment's data is a private copy made by JpegLib_AddAppSegment.
    for (int i = 0; i < c->appCount; ++i)
        ComMem_Free(c->apps[i].data);
    // Only ownedPalette is freed; a palette passed to JpegLib_SetThumbnail stays the caller's.
    ComMem_Free(c->ownedPalette);
    ComMem_Free(c->thumbData);
    ComMem_Free(c);
}

// Creates the record shared by all three classes, with room for four components. Class and file
// format are still unset; JpegLib_CreateCodec fills them in. Returns null with nothing left
// allocated when either allocation fails.
JpegCodec* CreatePlainCodec() {
    auto* c = static_cast<JpegCodec*>(ComMem_Alloc(sizeof(JpegCodec), 1));
    if (c == nullptr)
        return nullptr;
    c->components = JpegLib_CreateComponents(4);
    if (c->components == nullptr) {
        ComMem_Free(c);
        return nullptr;
    }
    c->interleaved = 1;
    c->adobeTransform = -1;
    c->predictor = 1;
    c->insertionPosition = -1;
    c->tablePosition = -1;
    // JpegLib_GetJfxxFields returns this value, so -1 comes back until a position has been
    // recorded.
    c->thumbPosition = -1;
    // Default order by the low byte of the JPEG markers: DQT, DRI, SOF0, DHT.
    // JpegLib_SetMarkerOrder replaces all four.
    c->markerOrder[0] = 0xDB;
    c->markerOrder[1] = 0xDD;
    c->markerOrder[2] = 0xC0;
    c->markerOrder[3] = 0xC4;
    return c;
}

// Fills in the complete set of operations. The derived classes run this on their own record first,
// so an operation added here reaches them too.
void InitialisePlain(JpegCodecClass* cls) {
    cls->Destroy = DestroyCodec;
    cls->Validate = Validate;
    cls->StartCompress = StartCompress;
    cls->WriteHeaders = WriteHeadersPlain;
    cls->FinishCompress = FinishCompress;
    cls->CodeMcu = CodeMcu;
    cls->EndMcuRow = EndMcuRow;
    cls->WriteScanHeader = WriteScanHeader;
    cls->ReadHeaders = ReadHeaders;
    cls->EndDecompress = EndDecompress;
    cls->DecodeMcu = DecodeMcu;
    cls->DecodeMcuRow = DecodeMcuRow;
    cls->Dump = Dump;
}

// Only the parent, the initialiser and the creator are set statically; the operations stay null
// until JpegLib_Init runs the initialiser.
JpegCodecClass g_plainClass = {nullptr, InitialisePlain, CreatePlainCodec};

// A subclass takes all of its parent's operations and replaces WriteHeaders.
void InitialiseJfif(JpegCodecClass* cls) {
    // The parent's initialiser writes straight into this class, so the parent need not have been
    // initialised before. The override must follow, or it would be overwritten.
    g_plainClass.initialise(cls);
    cls->WriteHeaders = WriteHeadersJfif;
}
void InitialiseDozud(JpegCodecClass* cls) {
    g_plainClass.initialise(cls);
    cls->WriteHeaders = WriteHeadersDozud;
}

JpegCodecClass g_jfifClass = {&g_plainClass, InitialiseJfif, CreatePlainCodec};
JpegCodecClass g_dozudClass = {&g_plainClass, InitialiseDozud, CreatePlainCodec};
// File format n sits at index n - 1: 1 is plain, 2 is JFIF and 3 is Dozud.
JpegCodecClass* const g_codecRegistry[3] = {&g_plainClass, &g_jfifClass, &g_dozudClass};

// Class 0 (DC) allows table numbers 0 to 3, class 1 (AC) only 0 and 1.
bool ValidHuffmanPair(int32_t tableClass, int32_t number) {
    if (tableClass == 0)
        return number >= 0 && number <= 3;
    if (tableClass == 1)
        return number >= 0 && number <= 1;
    return false;
}
// DC n goes to slot n and AC n to slot 2 + n, so AC 0 uses the same slot as DC 2 and storing one
// replaces the other. The pair must have passed ValidHuffmanPair, or the index may leave the
// array.
int32_t HuffmanSlot(int32_t tableClass, int32_t number) {
    return number + 2 * tableClass;
}

} // namespace

// ---- library -------------------------------------------------------------------------------

int JpegLib_Init(int mode) {
    // Later starts are only counted and their mode is ignored, so the lossless line buffer depends
    // on the first start alone. Each successful start needs its own JpegLib_Term.
    if (g_startCount++ != 0)
        return 1;
    if (!g_bandClassesReady) {
        InitialiseBandClasses();
        g_bandClassesReady = true;
    }
    if (!g_codecClassesReady) {
        // Without this step the function pointers of a class are null, and the first call through
        // a codec would crash.
        for (JpegCodecClass* cls : g_codecRegistry)
            cls->initialise(cls);
        g_codecClassesReady = true;
    }
    bool ok = YccTables_Acquire() != 0;
    // Remembered apart from ok, which later steps may turn false, so that the cleanup releases the
    // YCC tables only if they were acquired.
    bool haveTables = ok;
    if (ok && mode == 1) {
        g_losslessLine = JpegLib_CreateBlockBuffer(4, {65536, 2});
        ok = g_losslessLine != nullptr;
    }
    if (ok)
        ok = BuildCoreTables() != 0;
    if (!ok) {
        // A failed first start leaves the library stopped.
        JpegLib_DestroyBlockBuffer(g_losslessLine);
        g_losslessLine = nullptr;
        FreeCoreTables();
        if (haveTables)
            YccTables_Release();
        // Takes back the increment made at entry: a failed start needs no JpegLib_Term, and the
        // next JpegLib_Init tries everything again.
        g_startCount = 0;
        return 0;
    }
    return 1;
}

// Surplus calls do nothing, so the count cannot go negative. Only the call that brings it to 0
// frees the shared tables.
void JpegLib_Term() {
    if (g_startCount <= 0)
        return;
    if (--g_startCount != 0)
        return;
    JpegLib_DestroyBlockBuffer(g_losslessLine);
    g_losslessLine = nullptr;
    FreeCoreTables();
    YccTables_Release();
}

int32_t JpegLib_GetLastError() {
    return g_lastError;
}

const char* JpegLib_GetErrorMessage(int32_t code) {
    // Codes outside 10001 to 10058 are mapped to entry 0, which keeps the index inside the array.
    if (code < 10001 || code > 10058)
        code = 10000;
    return kMessages[code - 10000];
}

// The code is stored before the hook runs, so a hook that calls JpegLib_GetLastError already sees
// it.
void JpegLib_SetError(int32_t code) {
    g_lastError = code;
    g_errorHook(code);
}
// Records the code without calling the hook.
void JpegLib_SetErrorQuiet(int32_t code) {
    g_lastError = code;
}
void JpegLib_ResetError() {
    g_lastError = kJpegErrNone;
}
// Passing null removes the current hook by putting the empty default back.
void JpegLib_SetErrorHook(void (*hook)(int32_t)) {
    g_errorHook = hook != nullptr ? hook : DefaultHook;
}
int JpegLib_IsByteSwapped() {
    return 1;
} // the host is little-endian

// Mode 0 opens for reading; any other value creates or truncates the file and also allows reading
// back what was written.
const char* JpegLib_ModeName(int32_t mode) {
    return mode == 0 ? "rb" : "wb+";
}

// ---- codec life ----------------------------------------------------------------------------

JpegCodecClass* JpegLib_FindCodecClass(int32_t fileFormat) {
    // Answers null without setting an error; callers here report kJpegErrImageFormat themselves.
    if (fileFormat < 1 || fileFormat > 3)
        return nullptr;
    return g_codecRegistry[fileFormat - 1];
}

JpegCodec* JpegLib_CreateCodec(int32_t fileFormat) {
    // Before the first start the class operations are still null, so a codec made now could not
    // even be destroyed.
    if (g_startCount == 0) {
        JpegLib_SetError(kJpegErrNotStarted);
        return nullptr;
    }
    JpegCodecClass* cls = JpegLib_FindCodecClass(fileFormat);
    if (cls == nullptr) {
        JpegLib_SetError(kJpegErrImageFormat);
        return nullptr;
    }
    JpegCodec* c = cls->create();
    if (c == nullptr)
        return nullptr;
    // JpegLib_DestroyCodec and JpegLib_DumpCodec dispatch through this pointer, so it must be set
    // before the codec is handed out.
    c->cls = cls;
    c->fileFormat = fileFormat;
    c->appCount = 0;
    return c;
}

// Null is accepted. The pointer is invalid afterwards, as are those obtained from getters that
// point into the codec.
void JpegLib_DestroyCodec(JpegCodec* codec) {
    if (codec != nullptr)
        codec->cls->Destroy(codec);
}

// Switching the class of a live codec works because all three classes share CreatePlainCodec and
// so the same record; they differ only in WriteHeaders. An unknown format leaves the codec
// unchanged.
int JpegLib_SetFileFormat(JpegCodec* codec, int32_t fileFormat) {
    JpegCodecClass* cls = JpegLib_FindCodecClass(fileFormat);
    if (cls == nullptr) {
        JpegLib_SetError(kJpegErrImageFormat);
        return 0;
    }
    codec->cls = cls;
    codec->fileFormat = fileFormat;
    return 1;
}

void JpegLib_DumpCodec(JpegCodec* codec) {
    codec->cls->Dump(codec);
}

// ---- parameters ----------------------------------------------------------------------------

int JpegLib_SetDataFormat(JpegCodec* c, int32_t f) {
    c->dataFormat = f;
    return 1;
}
int32_t JpegLib_GetDataFormat(JpegCodec* c) {
    return c->dataFormat;
}
// The codec's stream is kept in component 0, where JpegLib_GetStream reads it back.
int JpegLib_SetStream(JpegCodec* c, JpegStream* s) {
    c->components[0].stream = s;
    return 1;
}
JpegStream* JpegLib_GetStream(JpegCodec* c) {
    return c->components[0].stream;
}
int JpegLib_SetProcess(JpegCodec* c, int32_t p) {
    c->process = p;
    return 1;
}
int32_t JpegLib_GetProcess(JpegCodec* c) {
    return c->process;
}

// Sets the component count along with the colour type, so a differing count must be set afterwards
// through JpegLib_SetComponentCount. An unknown type returns 0, changes nothing and sets no error.
int JpegLib_SetColorType(JpegCodec* c, int32_t t) {
    uint16_t count;
    switch (t) {
    case kJpegGrey:
        count = 1;
        break;
    case kJpegRgb:
    case kJpegYcc:
        count = 3;
        break;
    case kJpegYcck:
    case kJpegCmyk:
        count = 4;
        break;
    default:
        return 0;
    }
    c->colorType = t;
    c->componentCount = count;
    return 1;
}
int32_t JpegLib_GetColorType(JpegCodec* c) {
    return c->colorType;
}
int JpegLib_SetInterleaved(JpegCodec* c, int32_t flag) {
    c->interleaved = flag;
    return 1;
}
int32_t JpegLib_GetInterleaved(JpegCodec* c) {
    return c->interleaved;
}
int JpegLib_SetRestartInterval(JpegCodec* c, uint16_t n) {
    c->restartInterval = n;
    return 1;
}
uint16_t JpegLib_GetRestartInterval(JpegCodec* c) {
    return c->restartInterval;
}
int JpegLib_SetRestartRows(JpegCodec* c, uint16_t n) {
    c->restartRows = n;
    return 1;
}
int JpegLib_SetPredictor(JpegCodec* c, uint8_t p) {
    c->predictor = p;
    return 1;
}
uint8_t JpegLib_GetPredictor(JpegCodec* c) {
    return c->predictor;
}
int JpegLib_SetPointTransform(JpegCodec* c, uint8_t t) {
    c->pointTransform = t;
    return 1;
}
uint8_t JpegLib_GetPointTransform(JpegCodec* c) {
    return c->pointTransform;
}

// The low byte is the horizontal factor and the high byte the vertical one: 0x0102 gives h = 2 and
// v = 1. The index is not checked and must be 0 to 3, as four components are allocated.
int JpegLib_SetSampling(JpegCodec* c, int32_t i, const uint16_t* code) {
    c->components[i].h = static_cast<uint8_t>(*code & 0xFF);
    c->components[i].v = static_cast<uint8_t>(*code >> 8);
    return 1;
}
const uint8_t* JpegLib_GetSampling(JpegCodec* c, int32_t i) {
    return &c->components[i].h;
}

// Checks the number only; the table itself may be defined later.
int JpegLib_SetQuantTableIndex(JpegCodec* c, int32_t i, uint16_t n) {
    if (n > 3) {
        JpegLib_SetError(kJpegErrQuantTableId);
        return 0;
    }
    c->components[i].quantTable = n;
    return 1;
}
uint16_t JpegLib_GetQuantTableIndex(JpegCodec* c, int32_t i) {
    return c->components[i].quantTable;
}
// Ids are stored unchecked; JpegLib_BindHuffmanTable validates them when the table is needed.
// 0xFFFF there means that no table is assigned.
int JpegLib_SetHuffmanTableIndex(JpegCodec* c, int32_t i, uint16_t dcId, uint16_t acId) {
    c->components[i].dcTableId = dcId;
    c->components[i].acTableId = acId;
    return 1;
}
int JpegLib_GetHuffmanTableIndex(JpegCodec* c, int32_t i, uint16_t* dcId, uint16_t* acId) {
    *dcId = c->components[i].dcTableId;
    *acId = c->components[i].acTableId;
    return 1;
}
int JpegLib_SetComponentCount(JpegCodec* c, uint16_t n) {
    c->componentCount = n;
    return 1;
}
uint16_t JpegLib_GetComponentCount(JpegCodec* c) {
    return c->componentCount;
}
int JpegLib_SetImageSize(JpegCodec* c, JpegSize size) {
    c->size = size;
    return 1;
}
// Points into the codec, so a later JpegLib_SetImageSize changes what the caller sees.
const JpegSize* JpegLib_GetImageSize(JpegCodec* c) {
    return &c->size;
}
int JpegLib_SetDensity(JpegCodec* c, JpegResolution density) {
    c->density = density;
    return 1;
}
const JpegResolution* JpegLib_GetDensity(JpegCodec* c) {
    return &c->density;
}

// Keeps a private copy, made before the old comment is freed: if memory runs out, the old comment
// survives, and data may even point into it. Length 0 removes the comment.
int JpegLib_SetComment(JpegCodec* c, const void* data, uint32_t length) {
    if (length > kMaxSegmentPayload) {
        JpegLib_SetError(kJpegErrTooLong);
        return 0;
    }
    uint8_t* copy = nullptr;
    if (length > 0) {
        copy = static_cast<uint8_t*>(ComMem_Alloc(length, 0));
        if (copy == nullptr)
            return 0;
        std::memcpy(copy, data, length);
    }
    ComMem_Free(c->comment);
    c->comment = copy;
    c->commentLength = static_cast<uint16_t>(length);
    return 1;
}
// The bytes stay the codec's and are valid until the next JpegLib_SetComment or the codec's
// destruction.
int JpegLib_GetComment(JpegCodec* c, const uint8_t** data, uint16_t* length) {
    *data = c->comment;
    *length = c->commentLength;
    return 1;
}

int JpegLib_SetMarkerOrder(JpegCodec* c, const int32_t codes[4]) {
    std::memcpy(c->markerOrder, codes, sizeof(c->markerOrder));
    return 1;
}
void JpegLib_SetThumbnailMode(JpegCodec* c, int32_t flag) {
    c->thumbnailMode = flag;
}

int JpegLib_SetThumbnail(JpegCodec* c, const void* data, uint32_t size, uint8_t kind, uint8_t width,
                         uint8_t height, const uint8_t* palette) {
    // The segment that carries the thumbnail must fit a 16-bit length: JFIF APP0 16 + data,
    // JFXX 8 + data (JPEG-coded) or 778 + data (palette).
    const uint32_t overhead = kind == kJpegThumbRgb ? 16 : kind == kJpegThumbPalette ? 778 : 8;
    // The limits are 65519 bytes for RGB, 64757 for palette and 65527 for JPEG-coded data.
    // Subtracting the overhead from the limit, instead of adding it to size, keeps a huge size
    // from wrapping round.
    if (size > 0xFFFFu - overhead) {
        JpegLib_SetError(kJpegErrTooLong);
        return 0;
    }
    uint8_t* copy = nullptr;
    if (size > 0) {
        copy = static_cast<uint8_t*>(ComMem_Alloc(size, 0));
        if (copy == nullptr)
            return 0;
        std::memcpy(copy, data, size);
    }
    ComMem_Free(c->thumbData);
    c->thumbData = copy;
    c->thumbSize = size;
    c->thumbKind = kind;
    c->thumbWidth = width;
    c->thumbHeight = height;
    // Only the pointer is stored, unlike the image data, so the palette must outlive its use by
    // the codec.
    c->thumbPalette = palette;
    return 1;
}

const uint8_t* JpegLib_GetJfifFields(JpegCodec* c, uint32_t* size, uint8_t* kind, uint8_t* width,
                                     uint8_t* height, const uint8_t** palette) {
    *size = c->thumbSize;
    *kind = c->thumbKind;
    *width = c->thumbWidth;
    *height = c->thumbHeight;
    // The palette output is optional; the other output pointers must not be null.
    if (palette != nullptr)
        *palette = c->thumbPalette;
    return c->thumbData;
}
int32_t JpegLib_GetJfxxFields(JpegCodec* c, uint32_t* size, uint8_t* kind, uint8_t* width, uint8_t* height,
                              const uint8_t** palette) {
    // JFIF and JFXX thumbnails share the same fields; this variant differs only in returning the
    // position instead of the data pointer.
    JpegLib_GetJfifFields(c, size, kind, width, height, palette);
    return c->thumbPosition;
}

int JpegLib_AddAppSegment(JpegCodec* c, const void* data, uint32_t length, uint8_t marker) {
    if (length > kMaxSegmentPayload) {
        JpegLib_SetError(kJpegErrTooLong);
        return 0;
    }
    // Accepts APP1 to APP15. APP0 (0xE0) is refused because it is the marker of the JFIF and JFXX
    // segments.
    if (c->appCount >= kJpegMaxAppSegments || marker < 0xE1 || marker > 0xEF) {
        JpegLib_SetError(kJpegErrAppMarker);
        return 0;
    }
    // An empty segment still gets one byte, so its data is not null and JpegLib_GetAppSegment can
    // use null for "not found".
    auto* copy = static_cast<uint8_t*>(ComMem_Alloc(length > 0 ? length : 1, 0));
    if (copy == nullptr)
        return 0;
    if (length > 0)
        std::memcpy(copy, data, length);
    // The count grows only once the copy exists, so a failed call leaves the list as it was.
    JpegAppSegment& seg = c->apps[c->appCount++];
    seg.data = copy;
    seg.length = static_cast<uint16_t>(length);
    seg.position = -1;
    seg.marker = marker;
    return 1;
}

// Searches backwards, so among several segments with the same marker the one added last wins. When
// none matches, length is left untouched.
const uint8_t* JpegLib_GetAppSegment(JpegCodec* c, uint8_t marker, uint16_t* length) {
    for (int i = c->appCount - 1; i >= 0; --i) {
        if (c->apps[i].marker == marker) {
            *length = c->apps[i].length;
            return c->apps[i].data;
        }
    }
    return nullptr;
}

int32_t JpegLib_GetCodedSize(JpegCodec* c) {
    return c->codedSize;
}

// ---- tables --------------------------------------------------------------------------------

int JpegLib_SetQuantTable(JpegCodec* c, const uint16_t values[64], int32_t n) {
    if (n < 0 || n > 3) {
        JpegLib_SetError(kJpegErrQuantTableId);
        return 0;
    }
    // All 64 values are checked before any is copied, so a rejected table leaves the slot as it
    // was. Zero is refused because coefficients are divided by these values.
    for (int i = 0; i < 64; ++i) {
        if (values[i] < 1) {
            JpegLib_SetError(kJpegErrQuantValue);
            return 0;
        }
    }
    std::memcpy(c->quant[n].values, values, sizeof(c->quant[n].values));
    c->quant[n].defined = 1;
    return 1;
}

const uint16_t* JpegLib_GetQuantTable(JpegCodec* c, int32_t n) {
    if (n < 0 || n > 3) {
        JpegLib_SetError(kJpegErrQuantTableId);
        return nullptr;
    }
    // An empty slot gives null without an error, whereas a bad number sets one.
    return c->quant[n].defined ? c->quant[n].values : nullptr;
}

int JpegLib_QuantTableDefined(JpegCodec* c, int32_t n) {
    if (n < 0 || n > 3) {
        JpegLib_SetError(kJpegErrQuantTableId);
        return 0;
    }
    return c->quant[n].defined;
}

// Drops only the defined flag; the old values stay in memory but JpegLib_GetQuantTable no longer
// returns them.
void JpegLib_ClearQuantTable(JpegCodec* c, int32_t n) {
    if (n < 0 || n > 3) {
        JpegLib_SetError(kJpegErrQuantTableId);
        return;
    }
    c->quant[n].defined = 0;
}
void JpegLib_ClearQuantTables(JpegCodec* c) {
    for (auto& q : c->quant)
        q.defined = 0;
}
int32_t JpegLib_ListQuantTables(JpegCodec* c, int32_t numbers[4]) {
    int32_t count = 0;
    for (int32_t n = 0; n < 4; ++n) {
        if (c->quant[n].defined)
            numbers[count++] = n;
    }
    return count;
}

// Scales the table in place, so repeated calls compound and each should start from the base table.
// Quality -1 keeps the values; other values below 1 count as 1, and those above 100 as 100.
void JpegLib_ScaleQuantTable(uint16_t values[64], int16_t quality) {
    if (quality == -1)
        return;
    int32_t q = quality <= 0 ? 1 : quality > 100 ? 100 : quality;
    // Quality 25 gives 200 percent, 50 gives 100 and 75 gives 50; at 75 an entry of 16 becomes (50
    // * 16 + 50) / 100 = 8. Quality 100 gives 0 percent, which the lower bound below turns into
    // all ones.
    const int32_t scale = q < 50 ? 5000 / q : 200 - 2 * q;
    for (int i = 0; i < 64; ++i) {
        int32_t v = (scale * values[i] + 50) / 100;
        if (v <= 0)
            v = 1;
        // Values stop at 255 so that they fit the 8-bit entries of a baseline table.
        if (v >= 256)
            v = 255;
        values[i] = static_cast<uint16_t>(v);
    }
}

// Returns the id with the class in the high four bits, so AC 1 gives 17. An invalid pair returns
// -1 without setting an error.
int32_t JpegLib_SetHuffmanTable(JpegCodec* c, const uint8_t definition[273], int32_t tableClass,
                                int32_t number) {
    if (!ValidHuffmanPair(tableClass, number))
        return -1;
    JpegHuffmanTable& slot = c->huffman[HuffmanSlot(tableClass, number)];
    // The code tables are rebuilt only when the slot is empty or its definition differs, so
    // setting the same table again is cheap.
    if (!slot.defined || std::memcmp(slot.definition, definition, sizeof(slot.definition)) != 0) {
        std::memcpy(slot.definition, definition, sizeof(slot.definition));
        JpegLib_BuildHuffmanCodes(&slot);
    }
    // Written even when the definition is unchanged, since the same bytes may now be stored as AC
    // 0 in a slot that held DC 2.
    slot.tableClass = static_cast<uint8_t>(tableClass);
    slot.number = static_cast<uint8_t>(number);
    slot.defined = 1;
    return tableClass * 16 + number;
}

const JpegHuffmanTable* JpegLib_GetHuffmanTable(JpegCodec* c, int32_t id) {
    // Reverses the id from JpegLib_SetHuffmanTable: 17 splits into class 1, number 1.
    const int32_t tableClass = id >> 4, number = id & 15;
    if (id < 0 || !ValidHuffmanPair(tableClass, number))
        return nullptr;
    const JpegHuffmanTable& slot = c->huffman[HuffmanSlot(tableClass, number)];
    return slot.defined ? &slot : nullptr;
}

void JpegLib_ClearHuffmanTable(JpegCodec* c, int32_t id) {
    const int32_t tableClass = id >> 4, number = id & 15;
    if (id < 0 || !ValidHuffmanPair(tableClass, number))
        return;
    // Zeroing also clears the defined flag, so the next JpegLib_SetHuffmanTable rebuilds the codes
    // even for an identical definition.
    std::memset(&c->huffman[HuffmanSlot(tableClass, number)], 0, sizeof(JpegHuffmanTable));
}
void JpegLib_ClearHuffmanTables(JpegCodec* c) {
    std::memset(c->huffman, 0, sizeof(c->huffman));
}

// Ids come from the class and number stored in each slot, not from its index: slot 2 holding AC 0
// is listed as 16.
int32_t JpegLib_ListHuffmanTables(JpegCodec* c, int32_t ids[4]) {
    int32_t count = 0;
    for (const JpegHuffmanTable& t : c->huffman) {
        if (t.defined)
            ids[count++] = t.tableClass * 16 + t.number;
    }
    return count;
}

int JpegLib_BindHuffmanTable(JpegCodec* c, JpegComponent* component, int32_t tableClass) {
    const uint16_t id = tableClass == 0 ? component->dcTableId : component->acTableId;
    const JpegHuffmanTable* table = id == 0xFFFF ? nullptr : JpegLib_GetHuffmanTable(c, id);
    // A slot shared by DC 2 and AC 0 (or DC 3 and AC 1) may hold the other class.
    if (table == nullptr || table->tableClass != tableClass || table->number != (id & 15)) {
        JpegLib_SetError(kJpegErrHuffmanTableId);
        return 0;
    }
    // The component points at the codec's slot and holds no copy, so replacing or clearing that
    // table later affects the bound component as well.
    if (tableClass == 0) {
        component->dcTable = table;
    } else {
        component->acTable = table;
    }
    return 1;
}
