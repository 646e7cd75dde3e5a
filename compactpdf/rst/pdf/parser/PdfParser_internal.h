#pragma once
// Records and functions shared by the parts of the PDF parser (memory, objects, filters, content,
// document). Nothing outside compactpdf/rst/pdf/parser/ includes this header, except the parser's tests.

#include "compactpdf/rst/pdf/parser/PdfParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// ---------------------------------------------------------------------------------------------------
// Memory: a pool of 64 KiB blocks, arenas carved from it and growable stacks in pool runs.

constexpr int kPdfPoolBlocks = 511;
constexpr uint32_t kPdfPoolBlockBytes = 65536;
constexpr size_t kPdfPoolBytes = 33554432;

struct PdfBlockDescriptor {
    uint8_t* address;
    uint32_t size;
    int16_t run;    ///< blocks of the run starting here; 1 for a free block, 0 inside a run
    int16_t next;   ///< run allocated after this one in the same chain, -1 for none
    int16_t prev;   ///< run allocated before this one, -1 for none
    int16_t in_use; ///< 0 or 1
};

struct PdfBlockPool {
    PdfBlockDescriptor* table; ///< also the start of the one allocation
    int count;
    int free_count;
};

/// An arena: a chain of pool runs whose allocations are released all at once.
struct PdfRegion {
    int first_run;
    int last_run;
    uint8_t* chunk_start;
    uint8_t* chunk_end;
    uint8_t* next_free;
};

struct PdfStackChunk {
    uintptr_t unused;
    int run;
    int capacity;
    PdfStackChunk* next;
    void** items;
};

/// A growable stack of pointers kept in pool runs.
struct PdfChunkStack {
    void** items;
    int capacity;
    int count;
    PdfStackChunk* first;
};

// ---------------------------------------------------------------------------------------------------
// Objects

enum PdfObjectType : int32_t {
    PDF_OPERATOR = 0,
    PDF_BOOLEAN = 1,
    PDF_INTEGER = 2,
    PDF_REAL = 3,
    PDF_STRING = 4,
    PDF_NAME = 5,
    PDF_ARRAY = 6,
    PDF_DICTIONARY = 7,
    PDF_STREAM = 8,
    PDF_NULL = 9,
    PDF_REFERENCE = 10,
    PDF_MARK = 11,
    PDF_END = 12,
};

enum PdfTokenCode : int {
    PDF_TOKEN_END = -1,
    PDF_TOKEN_MALFORMED = 0,
    PDF_TOKEN_KEYWORD = 1,
    PDF_TOKEN_INTEGER = 2,
    PDF_TOKEN_REAL = 3,
    PDF_TOKEN_STRING = 4,
    PDF_TOKEN_HEX = 5,
    PDF_TOKEN_NAME = 6,
    PDF_TOKEN_ARRAY_OPEN = 7,
    PDF_TOKEN_ARRAY_CLOSE = 8,
    PDF_TOKEN_DICT_OPEN = 9,
    PDF_TOKEN_DICT_CLOSE = 10,
    PDF_TOKEN_BRACE_OPEN = 11,
    PDF_TOKEN_BRACE_CLOSE = 12,
};

struct PdfListNode {
    void* value;      ///< PdfObject* (arrays, dictionaries) or a record (sections, pages)
    const char* name; ///< dictionary key (a copy), else null
    int32_t number;   ///< page number of a page record
    PdfListNode* next;
};

/// kind 0 dictionary, 1 sections and page records, 2 array.
struct PdfList {
    PdfListNode* first;
    int kind;
    PdfListNode* last;
};

struct PdfStream;
struct PdfOperatorEntry;

struct PdfReference {
    int32_t number;
    int32_t generation;
};

struct PdfObject {
    int32_t type;
    int32_t length; ///< strings and names
    int32_t integer;
    float real;
    void* pointer; ///< bytes, PdfList, PdfReference or PdfOperatorEntry by type
    PdfStream* stream;
};

/// How the data of a stream is coded, as its filter set-up found it; kept per stream.
enum PdfImageCoding : int {
    PDF_CODING_NONE = 0,
    PDF_CODING_DCT = 1,
    PDF_CODING_CCITT_1D = 2,
    PDF_CODING_G4 = 4
};

/// A buffered byte range of the input file.
struct PdfFileWindow {
    uint8_t buffer[4096];
    int64_t limit;
    int64_t buffer_start;
    int64_t buffer_end;
    int64_t position;
    int64_t last_count;
    int32_t unused;
};

using PdfGetByte = int (*)(void* source);
using PdfReadBlock = int (*)(void* source, uint8_t* buffer, int n);
using PdfClose = void (*)(void* source, int flag);

/// A byte source: a file window, possibly with decoders stacked in front (each decoder keeps the source
/// under it), so that it always delivers fully decoded bytes.
struct PdfStream {
    PdfFileWindow* window;
    int pushed;
    int pushed_byte;
    void* source;
    PdfGetByte get_byte;
    PdfReadBlock read_block;
    PdfClose close;
    int32_t unused;
    int coding;          ///< PdfImageCoding of this stream's data
    int black_is_1;      ///< 1, 0, or -1 when unset
    int color_transform; ///< DCT data: /ColorTransform of its parameters, 0 or 1, or -1 when unset
    int64_t data_start;
    int32_t length; ///< /Length as written
};

// ---------------------------------------------------------------------------------------------------
// Document

struct PdfXrefEntry {
    int32_t offset;
    int32_t generation;
    int32_t type; ///< 'n', 'f', 'i', or 0 while no section has set it
};

struct PdfXrefSection {
    int32_t first;
    int32_t count;
    PdfXrefEntry* entries;
};

struct PdfPageRecord {
    PdfObject* contents;
    PdfObject* thumb;
    PdfObject* resources;
    PdfList* annots;
    float* media_box;
    float* crop_box;
    int32_t rotate;
    float user_unit; ///< the page's /UserUnit: the size of its default unit in points (1 when absent)
};

// ---------------------------------------------------------------------------------------------------
// Content interpreter

/// Codes of colour spaces in the graphics state, one bit each (a mask of them says which are allowed).
enum PdfColourSpaceCode : int {
    PDF_CS_GRAY = 1,
    PDF_CS_RGB = 2,
    PDF_CS_CMYK = 4,
    PDF_CS_CALGRAY = 8,
    PDF_CS_CALRGB = 16,
    PDF_CS_LAB = 64,
    PDF_CS_ICC = 128,
    PDF_CS_SEPARATION = 256,
    PDF_CS_DEVICEN = 512,
    PDF_CS_INDEXED = 1024,
    PDF_CS_PATTERN = 2048,
};

struct PdfGraphicsState {
    int32_t unused0;
    uint8_t fill[4];
    float ctm[6];
    int32_t rotation;
    int32_t colour_space;
    int32_t unused1;
    float white_point[3];
    float black_point[3];
    float gamma[3];
    float matrix[9];
    int32_t unused2;
    int32_t text_render_mode; ///< Tr (ISO 32000-1, 9.3.6): 3 shows text invisibly
    /// State the reader does not keep was set inside hidden optional content (a clip, a graphics-state
    /// dictionary, a colour it cannot carry): viewers apply it there too, so an image drawn under it
    /// refuses the page.
    int32_t set_while_hidden;
};

constexpr int kPdfGraphicsStackSize = 20;
constexpr int kPdfResourcesStackSize = 16;

struct PdfImageParameters {
    int bits_per_component;
    int has_decode;
    float decode[8];
    int decode_inverted;
    int mask_kind; ///< 0 none, 1 colour-key array, 2 mask stream, 3 soft mask
    uint8_t colour_keys[8];
};

using PdfOperatorHandler = void (*)(PdfStream* content);

struct PdfOperatorEntry {
    const char* name;
    PdfOperatorHandler handler;
};

// ---------------------------------------------------------------------------------------------------
// Process-wide state of the one parse in progress.

struct PdfParserState {
    int last_code;
    int tolerant;
    PdfBlockPool* pool;
    void* (*reserve)(size_t); ///< how the pool is reserved (std::malloc unless a test says otherwise)
    PdfRegion root;
    PdfChunkStack region_stack;
    PdfRegion* current;
    PdfChunkStack operands;
    PdfObject* resources[kPdfResourcesStackSize];
    int resources_depth;
    int begun;
    FILE* file;
    int64_t file_size;
    // Document (allocated in the root region).
    PdfStream* file_stream;
    int version;
    PdfList* sections;
    PdfObject* root_ref;
    PdfObject* id;
    PdfObject* encrypt;
    PdfObject* info;
    PdfObject* catalog;
    PdfList* pages;
    int page_count;
    int resolve_depth;
    // Object streams: counting the bytes a stream delivers.
    int counting;
    int64_t counted;
    // Page.
    float page_width;
    float page_height;
    int device_rotation;
    PdfGraphicsState gstack[kPdfGraphicsStackSize];
    int gdepth;
    PdfImageParameters image;
    int compatibility;
    int marks;
    int invisible_text; ///< text shown in render mode 3 on the page (painting nothing)
    int refuse_page;    ///< a text object paints what no image record can carry: the page is refused
    int marked_depth;   ///< marked-content sequences open (BMC, BDC not yet ended by EMC)
    int hidden_from;    ///< the depth of the sequence that hid the content (optional content off), or 0
    // Image list.
    PdfImageList* list_head;
    PdfImageList* list_tail;
    int record_count;
    uint64_t decoded_bytes; ///< image data decoded into the list's nodes, at most kPdfDecodedLimit a page
    int records_only;       ///< the page is read for its records: no image data is decoded
};

extern PdfParserState rstPDFState;

/// The error exit: records the code and leaves to the running interface function, which returns it.
/// Inside a text object the interpreter catches the exit around each operator and abandons only that
/// operator (the tolerant flag), so a failed check never goes on with the value it rejected.
[[noreturn]] void rstPDFRaise(int code);

/// n bytes (rounded up to 8) from the current region; raises 13 when the region cannot get memory.
void* rstPDFAlloc(size_t n);
/// n bytes from the given region, or null: never raises (zlib's allocator calls it).
void* rstPDFRegionAlloc(PdfRegion* region, size_t n);
void rstPDFPushRegion();
void rstPDFPopRegion();
int rstPDFRegionDepth();

void rstPDFStackCreate(PdfChunkStack* stack);
void rstPDFStackPush(PdfChunkStack* stack, void* item);
void* rstPDFStackPop(PdfChunkStack* stack);
void* rstPDFStackPeek(const PdfChunkStack* stack);
int rstPDFStackCount(const PdfChunkStack* stack);
void rstPDFStackRelease(PdfChunkStack* stack);

void rstPDFOperandPush(PdfObject* object);
PdfObject* rstPDFOperandPop();
int rstPDFOperandCount();

void rstPDFResourcesPush(PdfObject* dictionary);
void rstPDFResourcesPop();
PdfObject* rstPDFResourcesTop();

/// Releases every region, the region stack and the operand stack (the error path and rstPDFParserEnd).
void rstPDFReleaseAll();

int rstPDFFileRead(uint8_t* buffer, int n);
int rstPDFFileSeek(int64_t offset, int whence);
int64_t rstPDFFileTell();

// Object layer.
PdfStream* rstPDFStreamMake(int64_t start, int64_t length);
int rstPDFStreamNext(PdfStream* s);
void rstPDFStreamUnread(PdfStream* s, int byte);
int rstPDFStreamPrevious(PdfStream* s);
void rstPDFStreamSeek(PdfStream* s, int64_t offset, int mode);
int64_t rstPDFStreamTell(PdfStream* s);
void rstPDFStreamClose(PdfStream* s);
/// Reads up to n decoded bytes; the count, 0 at the end.
int rstPDFStreamRead(PdfStream* s, uint8_t* buffer, int n);

constexpr int kPdfTokenBufferSize = 4096;
extern char rstPDFToken[kPdfTokenBufferSize];
extern int rstPDFTokenLength;

int rstPDFNextToken(PdfStream* s);
/// The value of a hex digit of either case, -1 for any other byte.
int rstPDFHexValue(int c);
PdfObject* rstPDFReadObject(PdfStream* s);
PdfObject* rstPDFReadContentObject(PdfStream* s);
PdfObject* rstPDFNewObject(int32_t type);

PdfObject* rstPDFDictGet(const PdfList* dictionary, const char* key);
PdfObject* rstPDFDictGetRaw(const PdfList* dictionary, const char* key);
PdfObject* rstPDFArrayGet(const PdfList* array, int index);
PdfObject* rstPDFArrayGetRaw(const PdfList* array, int index);
int rstPDFListCount(const PdfList* list);
/// Reads n numbers of an array as floats; -1 when an element is missing or not a number, else 0.
int rstPDFNumberArray(const PdfList* array, int n, float* out);
/// The dictionary list of a dictionary or stream object, null for other objects.
PdfList* rstPDFDictOf(const PdfObject* object);
bool rstPDFIsName(const PdfObject* object, const char* name);

PdfStream* rstPDFOpenStream(PdfStream* file, PdfList* dictionary);
void rstPDFSetupFilter(PdfStream* stream, const char* filter, PdfList* dictionary, int parameter_index);

// Filters.
void rstPDFPushHexDecoder(PdfStream* s);
void rstPDFPushA85Decoder(PdfStream* s);
void rstPDFPushRunLengthDecoder(PdfStream* s);
void rstPDFPushFlateDecoder(PdfStream* s);
void rstPDFPushLZWDecoder(PdfStream* s, int early_change);
/// Puts the predictor stage of /DecodeParms in front of a Flate or LZW decoder.
void rstPDFPushPredictor(PdfStream* s, PdfList* parameters);

// Document.
PdfObject* rstPDFResolve(PdfObject* reference);
void rstPDFReadDocument();
PdfPageRecord* rstPDFFindPage(int n);

// Optional content.
/// More marked-content sequences open at once than this refuse the page (the count must not wrap).
constexpr int kPdfMarkedContentDepthLimit = 1 << 30;
/// Whether content under an /OC entry (an optional content group or membership dictionary, or a
/// reference to one) shows in the document's default configuration; raises 20 when that cannot be told.
bool rstPDFOptionalContentShows(PdfObject* entry);
/// BMC and BDC: a sequence tagged /OC whose group is off hides what it holds, up to its EMC.
void rstPDFMarkedContentBegin(const char* tag, PdfObject* properties);
/// EMC; one without an open sequence refuses the page (20).
void rstPDFMarkedContentEnd();
/// Whether content drawn now is hidden optional content.
bool rstPDFContentHidden();

// Content.
const PdfOperatorEntry* rstPDFLookupOperator(const char* name);
int rstPDFLookupName(const char* name);
/// The device matrix of a page whose box has this lower left corner, in units of `unit` points.
void rstPDFPageStart(float left, float bottom, float unit);
void rstPDFGraphicsSave();
void rstPDFRunContents(PdfObject* contents);
void rstPDFThumbnail(PdfObject* thumb);
/// Appends a record to the image list; data, when given, is moved into the node (decoded image data).
void rstPDFAppendListNode(const uint32_t* words, int count, std::vector<uint8_t>* data = nullptr);

/// How an image's samples make its record: its kind and how its data reads.
enum class PdfImageClass { Sampled, Bilevel, Thumb8, Thumb1 };

/// One image record to make (rstPDFAddImageRecord).
struct PdfImageRecord {
    int colour_code = -1; ///< the image's colour-space code; -1 the current one (and a stencil's kind)
    int width = 0;
    int height = 0;
    PdfImageClass cls = PdfImageClass::Sampled;
    PdfStream* data = nullptr; ///< its position, /Length and coding
    bool placed = true;        ///< the current matrix places it (a thumbnail is not placed)
    bool polarity = false;    ///< a bilevel image whose samples read inverted (PDF_IMT_KIND_BILEVEL_INVERTED)
    uint32_t kind = 0;        ///< a PdfImtKind; 0: the kind of its class
    int colour_word = -1;     ///< a PdfImtColour; -1: the word of its colour code
    bool decode_8bit = false; ///< the image parameters' /Decode applies to its 8-bit samples
    bool invert_bits = false; ///< 1-bit samples are read into memory inverted
};

/// Checks the image's data against its dictionary and appends its object record to the page's list;
/// filtered data (and 1-bit data read inverted) is decoded into the record's node. Raises 20 for an image
/// of more pixels than a page may have and for data read as it is that would come out other than shown, 3
/// for data that cannot make the image its dictionary describes.
void rstPDFAddImageRecord(const PdfImageRecord& record);
