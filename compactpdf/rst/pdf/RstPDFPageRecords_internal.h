#pragma once
// The page records the PDF parser lists for one page (a head, one record per painted image, an end record)
// and their rescaling from page units to the pixels of the page's images.

#include "compactpdf/rst/pdf/parser/PdfParser.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace rst_pdf_read {

/// Sizes of the records: the head as handed on (the parser's head carries a rotation word behind it), an
/// object record and the end record.
constexpr size_t kHeadBytes = 28;
constexpr size_t kParserHeadBytes = 4 * kPdfImtHeadWords;
constexpr size_t kObjectBytes = 4 * kPdfImtObjectWords;
constexpr size_t kEndBytes = 4 * kPdfImtEndWords;
constexpr uint32_t kEndKind = kPdfImtEndKind;

/// Word indices of the head, as the parser lays it out.
enum HeadWord : int {
    kHeadWidth = PDF_IMT_HEAD_WIDTH,
    kHeadHeight = PDF_IMT_HEAD_HEIGHT,
    kHeadXResolution = PDF_IMT_HEAD_X_RESOLUTION,
    kHeadYResolution = PDF_IMT_HEAD_Y_RESOLUTION,
    kHeadRotation = PDF_IMT_HEAD_ROTATION,
};

/// Word indices of an object record, as the parser lays it out.
enum ObjectWord : int {
    kKind = PDF_IMT_KIND,
    kImageWidth = PDF_IMT_WIDTH,
    kImageHeight = PDF_IMT_HEIGHT,
    kBytesPerRow = PDF_IMT_ROW_BYTES,
    kCoding = PDF_IMT_CODING,
    kColorCode = PDF_IMT_COLOUR,
    kDataLength = PDF_IMT_DATA_LENGTH,
    kDataOffset = PDF_IMT_DATA_OFFSET,
    kMatrixA = PDF_IMT_A,
    kMatrixB = PDF_IMT_B,
    kMatrixC = PDF_IMT_C,
    kMatrixD = PDF_IMT_D,
    kMatrixE = PDF_IMT_E,
    kMatrixF = PDF_IMT_F,
};

/// Kinds of object records, as the parser names them.
enum Kind : uint32_t {
    kImage = PDF_IMT_KIND_IMAGE,
    kMaskOfNext = PDF_IMT_KIND_MASK_OF_NEXT,
    kStencil = PDF_IMT_KIND_STENCIL,
    kThumbnail = PDF_IMT_KIND_THUMBNAIL,
    kBilevel = PDF_IMT_KIND_BILEVEL,
    kBilevelThumbnail = PDF_IMT_KIND_BILEVEL_THUMBNAIL,
    kBilevelInverted = PDF_IMT_KIND_BILEVEL_INVERTED,
};

/// Codings and colour codes of object records, as the parser names them.
enum : uint32_t {
    kUncoded = PDF_IMT_CODING_UNCODED,
    kCodedMH = PDF_IMT_CODING_MH,
    kCodedMMR = PDF_IMT_CODING_MMR,
    kCodedJPEG = PDF_IMT_CODING_JPEG,
    /// Decoded by the parser into memory (never handed to the IMT reader).
    kCodedDecoded = kPdfImtCodingDecoded,
    kColorBilevelWhite0 = PDF_IMT_COLOUR_BILEVEL_WHITE0,
    kColorBilevelBlack0 = PDF_IMT_COLOUR_BILEVEL_BLACK0,
    kColorDeviceGray = PDF_IMT_COLOUR_GRAY,
    kColorDeviceRGB = PDF_IMT_COLOUR_RGB,
    kColorCalRGB = PDF_IMT_COLOUR_CALRGB,
    kColorYCbCr = PDF_IMT_COLOUR_YCBCR,
    kColorDeviceCMYK = PDF_IMT_COLOUR_CMYK,
};

/// Little-endian 32-bit words of a record.
inline uint32_t word(const uint8_t* record, int index) {
    const uint8_t* p = record + 4 * index;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void set_word(uint8_t* record, int index, uint32_t value) {
    uint8_t* p = record + 4 * index;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}
inline float float_word(const uint8_t* record, int index) {
    const uint32_t bits = word(record, index);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline void set_float_word(uint8_t* record, int index, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    set_word(record, index, bits);
}

/// Whether the records of a page (head, objects, end) place no image: none at all, or a thumbnail alone.
/// Such a page paints nothing (an empty content stream, an OCR layer, images in hidden content only).
bool paints_nothing(const std::vector<uint8_t*>& records);

/// The resolution of a page that paints nothing, whose box is width600 x height600 in 1/600 inch: the one
/// taken for a page whose input gives none (kRstDefaultDpi), or the highest whole one below it at which the
/// box keeps within the 32767 pixels a side of the PDF writers and within the page pixel limit; 1 at the
/// least.
uint32_t blank_page_dpi(uint32_t width600, uint32_t height600);

/// Rescales the records of one page in place: records[0] is the parser's head, then the object records in
/// painting order, the last one the end record. The placements (page units, 1/600 inch, y down) become
/// pixels of the reference image (the first mask or stencil, else the first image) relative to the top-left
/// corner of the box all placements cover, which is stored in originX and originY; the head takes that
/// box's size and the reference resolution. A page that paints nothing (paints_nothing) is its page box at
/// blank_page_dpi: the head takes the box's size in those pixels and that resolution, the origin is 0, 0,
/// and its records are left as they are. Answers false after a report under
/// "RstReadPDFToMRCCanvasImpl::mod_imt()": -3 for a list without its head or end, a reference of zero width
/// or height or a rotated or sheared placement, -50 for uncoded data of another length than its rows need.
bool rescale_page_records(const std::vector<uint8_t*>& records, int32_t& originX, int32_t& originY);
/// The same, giving also the page box (the head's size before the rescaling) in the reference's pixels.
bool rescale_page_records(const std::vector<uint8_t*>& records, int32_t& originX, int32_t& originY,
                          int32_t& pageWidth, int32_t& pageHeight);

} // namespace rst_pdf_read
