#pragma once
// The library's own PDF parser: plain functions over process-wide state. It reads one PDF file at a time
// and, for one page, lists the images the page paints (their placement, colour and the position of their
// coded data in the file) as IMT records. It never renders.
//
// Every sequence of calls runs under the PDF parser lock (rstPDFParserLock()), in this order:
//   rstPDFPoolCreate, rstPDFFileOpen, rstPDFParserBegin, rstPDFDocumentOpen, rstPDFPageRead for any number
//   of pages (each read replaces the previous page's list),
//   rstPDFParserEnd (also after a failed step), and when that gave 0, rstPDFFileClose and rstPDFPoolDestroy.
// The functions that return int give 0 on success or one of the PdfParserCode values.

#include "compactpdf/rst/framework/RstGlobalMutex.h"

#include <cstdint>
#include <vector>

/// Result codes of the parser's interface functions: one per distinguishable cause.
enum PdfParserCode : int {
    PDF_CODE_OK = 0,
    PDF_CODE_SYNTAX = 1,         ///< unexpected token or keyword, bad header line, bad colour-space array
    PDF_CODE_TYPE = 2,           ///< an object of the wrong type or structure (also reference and tree loops)
    PDF_CODE_BAD_VALUE = 3,      ///< negative startxref, empty page box, a stream running past the file,
                                 ///< a placement matrix out of range
    PDF_CODE_STACK_FULL = 4,     ///< graphics-state or resources stack full
    PDF_CODE_STACK_EMPTY = 5,    ///< operand or resources pop on an empty stack
    PDF_CODE_HEADER_LONG = 6,    ///< the header line is longer than its buffer
    PDF_CODE_MISSING = 7,        ///< a required entry or cross-reference entry is missing
    PDF_CODE_FILE = 11,          ///< the file could not be positioned or read
    PDF_CODE_NO_MEMORY = 13,     ///< no pool memory, no heap node, no inflate state
    PDF_CODE_ENCRYPTED = 14,     ///< the document is encrypted, or Flate data is corrupt
    PDF_CODE_ROTATE = 16,        ///< /Rotate is not a multiple of 90
    PDF_CODE_NOT_SUPPORTED = 20, ///< an operator or feature the parser does not implement
};

/// What rstPDFDocumentOpen learns of a document. Each text is the bytes of the document-information entry
/// followed by two zero bytes (UTF-16 texts hold zero bytes), or null when absent; the texts stay valid
/// until rstPDFParserEnd.
struct PdfDocumentSummary {
    int32_t page_count;
    int32_t version; ///< major x 10 + minor: 13 for "%PDF-1.3"
    const char* title;
    const char* author;
    const char* subject;
    const char* keywords;
    const char* creator;
    const char* producer;
    const char* creation_date;
    const char* mod_date;
};

/// One node of the image list of a page: the pointer to the next node, then one IMT record in 32-bit
/// words (floating fields hold IEEE single-precision bits). The list is a head record (kPdfImtHeadWords
/// words: ".imt", version, width and height in 1/600 inch, 600, 600, 1, then /Rotate as found or -1), one
/// object record per painted image (kPdfImtObjectWords words) and an end record (0xDEADFEED, count + 1).
/// An image whose stream is filtered (Flate, LZW, RunLength, ASCII hex or base 85, with any predictor)
/// is decoded while the page is read: its record has the coding kPdfImtCodingDecoded, data offset 0 and
/// the length of data, which holds the decoded rows (the record's row bytes for 1-bit images, the width
/// times the samples per pixel for 8-bit ones). Every other record's data lies in the file.
struct PdfImageList {
    PdfImageList* next;
    uint32_t record[24];
    std::vector<uint8_t> data;
};

constexpr int kPdfImtHeadWords = 8;            ///< 7 words of the 28-byte IMT head, then the rotation word
constexpr int kPdfImtObjectWords = 24;         ///< 96 bytes
constexpr int kPdfImtEndWords = 2;             ///< 8 bytes
constexpr uint32_t kPdfImtMagic = 0x746D692Eu; ///< ".imt" read as a little-endian word
constexpr uint32_t kPdfImtEndKind = 0xDEADFEEDu;
constexpr uint32_t kPdfImtCodingDecoded = 64;            ///< data decoded into the node's data
constexpr uint64_t kPdfDecodedLimit = uint64_t{1} << 30; ///< the most decoded bytes of one page's images

/// Field offsets (in words) of the IMT head: the magic, the version, the page's width and height in page
/// units at its horizontal and vertical resolution, a word 1, and the page's rotation behind them.
enum PdfImtHeadField : int {
    PDF_IMT_HEAD_WIDTH = 2,
    PDF_IMT_HEAD_HEIGHT = 3,
    PDF_IMT_HEAD_X_RESOLUTION = 4,
    PDF_IMT_HEAD_Y_RESOLUTION = 5,
    PDF_IMT_HEAD_ROTATION = 7,
};

static_assert(PDF_IMT_HEAD_ROTATION == kPdfImtHeadWords - 1, "the rotation word ends the head");

/// Field offsets (in words) of an IMT object record.
enum PdfImtField : int {
    PDF_IMT_KIND = 0,
    PDF_IMT_WIDTH = 5,
    PDF_IMT_HEIGHT = 6,
    PDF_IMT_ROW_BYTES = 7,
    PDF_IMT_CODING = 8,
    PDF_IMT_COLOUR = 9,
    PDF_IMT_FILL = 13, ///< three words: red, green, blue
    PDF_IMT_DATA_LENGTH = 16,
    PDF_IMT_DATA_OFFSET = 17,
    PDF_IMT_A = 18, ///< a, b, c, d as floats
    PDF_IMT_B = 19,
    PDF_IMT_C = 20,
    PDF_IMT_D = 21,
    PDF_IMT_E = 22, ///< e, f as signed integers
    PDF_IMT_F = 23,
};
static_assert(PDF_IMT_F == kPdfImtObjectWords - 1, "the placement ends an object record");

/// Kinds of IMT object records (the word PDF_IMT_KIND).
enum PdfImtKind : uint32_t {
    PDF_IMT_KIND_IMAGE = 1,             ///< a sampled image in its colour space
    PDF_IMT_KIND_MASK_OF_NEXT = 2,      ///< a stencil whose 1 bits let the next record's image show
    PDF_IMT_KIND_STENCIL = 3,           ///< a stencil painted in the fill colour where its bit is 1
    PDF_IMT_KIND_THUMBNAIL = 6,         ///< the page's 8-bit thumbnail (not placed)
    PDF_IMT_KIND_BILEVEL = 7,           ///< a 1-bit grey image, 0 black
    PDF_IMT_KIND_BILEVEL_THUMBNAIL = 8, ///< the page's 1-bit thumbnail (not placed)
    PDF_IMT_KIND_BILEVEL_INVERTED = 9,  ///< a 1-bit grey image whose samples read inverted, 1 black
};

/// Codings of the data of IMT object records (the word PDF_IMT_CODING), and kPdfImtCodingDecoded.
enum PdfImtCoding : uint32_t {
    PDF_IMT_CODING_UNCODED = 1,
    PDF_IMT_CODING_MH = 16,  ///< ITU-T T.4 one-dimensional
    PDF_IMT_CODING_MMR = 17, ///< ITU-T T.6 (Group 4)
    PDF_IMT_CODING_JPEG = 32,
};

/// Colour words of IMT object records (the word PDF_IMT_COLOUR).
enum PdfImtColour : uint32_t {
    PDF_IMT_COLOUR_NONE = 0,           ///< a colour space no record carries
    PDF_IMT_COLOUR_BILEVEL_WHITE0 = 1, ///< 1-bit samples, 0 white (a mask: its 1 bits let the image show)
    PDF_IMT_COLOUR_BILEVEL_BLACK0 = 2, ///< 1-bit samples, 0 black
    PDF_IMT_COLOUR_GRAY = 16,          ///< DeviceGray
    PDF_IMT_COLOUR_CALGRAY = 18,       ///< CalGray, as sRGB-like grey
    PDF_IMT_COLOUR_RGB = 32,           ///< DeviceRGB
    PDF_IMT_COLOUR_CALRGB = 33,        ///< CalRGB, as sRGB
    PDF_IMT_COLOUR_LAB = 36,           ///< Lab
    PDF_IMT_COLOUR_YCBCR = 38,         ///< JPEG data of RGB coded as YCbCr
    PDF_IMT_COLOUR_CMYK = 48,          ///< DeviceCMYK
};

/// The process-wide lock around every sequence of parser calls.
RstGlobalMutex& rstPDFParserLock();

/// Reserves the block pool of the parse. When it cannot be reserved, rstPDFParserBegin fails with 13.
void rstPDFPoolCreate();
/// Opens the file for reading; 0, or -1 when it cannot be opened.
int rstPDFFileOpen(const char* path);
/// Makes the root region, the region stack, the operand stack and the resources stack.
int rstPDFParserBegin();
/// Reads the document structure and fills *summary (its page count only on success).
int rstPDFDocumentOpen(PdfDocumentSummary* summary);
/// Interprets page n (1-based) and stores the head of its image list in *head (not written on failure).
/// A page that paints text or paths (which no image record carries) fails with 20, also inside a text
/// object; text shown invisibly (render mode 3, an OCR layer) paints nothing and is only counted.
int rstPDFPageRead(int n, PdfImageList** head);
/// As rstPDFPageRead, but no image data is decoded: a record of filtered data gets the coding
/// kPdfImtCodingDecoded and the length its rows need, after the same checks of its size, and no data.
/// For what the records tell of a page (its size, resolution and images) without its pixels.
int rstPDFPageReadRecords(int n, PdfImageList** head);
/// The text-showing operators of the last page read that painted nothing (render mode 3).
int rstPDFPageInvisibleText();
/// The images whose data the parser has decoded into memory since the process started, over every page
/// read: each read of a page decodes each of its filtered images once, a read of its records none.
uint64_t rstPDFImagesDecoded();
/// Releases every region, the operand stack and the image list; accepts what a failed step released.
int rstPDFParserEnd();
/// Closes the file.
void rstPDFFileClose();
/// Frees the pool.
void rstPDFPoolDestroy();
