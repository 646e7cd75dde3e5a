// Image records of the PDF parser: one IMT object record per image the page paints, with its placement,
// colour and the position of its coded data in the file, or its samples decoded into memory. Before a
// record is made, the image's data is checked against its dictionary: a page-sized limit on its pixels,
// the frame of JPEG data (ITU-T T.81, B.2.2) and the colour transform its Adobe segment states, the least
// length of CCITT data.

#include "compactpdf/rst/pdf/parser/PdfParser_internal.h"
#include "compactpdf/rst/pdf/parser/PdfParserRaise_internal.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstPageLimit.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

std::atomic<uint64_t> g_imagesDecoded{0};

const PdfGraphicsState& current_state() {
    return rstPDFState.gstack[rstPDFState.gdepth];
}

[[noreturn]] void refuse_image() {
    rstPDFRaise(PDF_CODE_NOT_SUPPORTED);
}

void set_real_word(uint32_t* words, int at, float v) {
    std::memcpy(&words[at], &v, sizeof v);
}

PdfImtCoding coding_word(int coding) {
    switch (coding) {
    case PDF_CODING_NONE:
        return PDF_IMT_CODING_UNCODED;
    case PDF_CODING_DCT:
        return PDF_IMT_CODING_JPEG;
    case PDF_CODING_CCITT_1D:
        return PDF_IMT_CODING_MH;
    case PDF_CODING_G4:
        return PDF_IMT_CODING_MMR;
    default:
        rstPDFRaise(PDF_CODE_NOT_SUPPORTED);
    }
}

PdfImtColour colour_word(int code) {
    switch (code) {
    case PDF_CS_GRAY:
        return PDF_IMT_COLOUR_GRAY;
    case PDF_CS_RGB:
        return PDF_IMT_COLOUR_RGB;
    case PDF_CS_CMYK:
        return PDF_IMT_COLOUR_CMYK;
    case PDF_CS_CALGRAY:
        return PDF_IMT_COLOUR_CALGRAY;
    case PDF_CS_CALRGB:
        return PDF_IMT_COLOUR_CALRGB;
    case PDF_CS_LAB:
        return PDF_IMT_COLOUR_LAB;
    default:
        return PDF_IMT_COLOUR_NONE;
    }
}

/// Samples per pixel of a colour-space code (1 for the grey families and unknown codes).
int components_of(int code) {
    switch (code) {
    case PDF_CS_RGB:
    case PDF_CS_CALRGB:
    case PDF_CS_LAB:
        return 3;
    case PDF_CS_CMYK:
        return 4;
    default:
        return 1;
    }
}

/// The most bytes one byte of coded data can decode to, with room to spare: Flate (ISO/IEC 1951: a
/// length-258 match in under two bits, about 1032 to 1), LZW (a 12-bit code for a string of at most 4096
/// bytes) and RunLength (two bytes for 128). Data that claims more bytes than this cannot make the image.
constexpr uint64_t kMostDecodedPerCodedByte = 4096;

/// The bytes the decoded data of a filtered image stream must hold: rows of bytes_per_row. Raises 3 for
/// more bytes than coded data of the stream's length can make, or than kPdfDecodedLimit allows for the
/// images of the page so far.
uint64_t decoded_size(const PdfStream* data, uint64_t bytes_per_row, uint64_t rows) {
    const uint64_t need = bytes_per_row * rows;
    const uint64_t coded = data->length > 0 ? static_cast<uint64_t>(data->length) : 0;
    if (bytes_per_row == 0 || need / bytes_per_row != rows ||
        need > kPdfDecodedLimit - rstPDFState.decoded_bytes ||
        need > (coded + 1) * kMostDecodedPerCodedByte) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    return need;
}

/// Reads the decoded data of a filtered image stream (Flate, LZW, RunLength, ASCII hex or base-85, with
/// any predictor) into memory: exactly the bytes its rows need, rows of bytes_per_row, into one buffer of
/// that size. Raises as decoded_size, 3 for data that ends before the last row, 13 for no memory; a
/// decoder that meets damaged data raises its own code.
std::vector<uint8_t> decoded_data(PdfStream* data, uint64_t bytes_per_row, uint64_t rows) {
    PdfParserState& g = rstPDFState;
    const uint64_t need = decoded_size(data, bytes_per_row, rows);
    std::vector<uint8_t> out;
    try {
        out.resize(static_cast<size_t>(need));
    } catch (const std::bad_alloc&) {
        rstPDFRaise(PDF_CODE_NO_MEMORY);
    }
    constexpr uint64_t kStep = uint64_t{1} << 30;
    for (uint64_t at = 0; at < need;) {
        const int step = static_cast<int>(need - at < kStep ? need - at : kStep);
        if (rstPDFStreamRead(data, out.data() + at, step) < step) {
            rstPDFRaise(PDF_CODE_BAD_VALUE); // the data ends before the image does
        }
        at += static_cast<uint64_t>(step);
    }
    g.decoded_bytes += need;
    g_imagesDecoded.fetch_add(1, std::memory_order_relaxed);
    return out;
}

/// What the header of JPEG data says of its image.
struct JpegFrame {
    int width;
    int height;
    int components;
    bool rgb_coded; ///< the samples are R, G and B themselves, not Y, Cb and Cr
};

/// The Adobe application segment (APP14) of JPEG data: its transform flag (0 none, 1 YCbCr, 2 YCCK), or
/// -1 when the data has none.
int adobe_transform(const RstReadJPEGHeader& header) {
    for (const auto& segment : header.applications.segments) {
        const std::vector<uint8_t>& p = segment->payload;
        if (segment->marker == 0xFFEE && p.size() >= 12 && std::memcmp(p.data(), "Adobe", 5) == 0) {
            return p[11];
        }
    }
    return -1;
}

/// Whether three-component JPEG data holds RGB samples, as PDF readers tell: by the Adobe segment's
/// transform where there is one, else by /ColorTransform, else by the components' names (R, G and B, as
/// libjpeg names them; any others are YCbCr, the default of /ColorTransform). Where the Adobe segment and
/// /ColorTransform disagree, readers do not agree on the colours: raises 3.
bool rgb_coded(const RstReadJPEGHeader& header, int color_transform) {
    const int adobe = adobe_transform(header);
    if (adobe >= 0) {
        if (color_transform >= 0 && color_transform != (adobe == 0 ? 0 : 1)) {
            rstPDFRaise(PDF_CODE_BAD_VALUE);
        }
        return adobe == 0;
    }
    if (color_transform >= 0) {
        return color_transform == 0;
    }
    const auto& c = header.frame.components;
    return c.size() == 3 && c[0].Ci == 'R' && c[1].Ci == 'G' && c[2].Ci == 'B';
}

/// The frame of the JPEG data of a stream (its whole data is read), by the JPEG reader's own header reader;
/// raises 3 when the data does not start with SOI or holds no readable frame header before its first scan.
/// What follows the frame header is the decoder's to judge: data that ends early makes a damaged page.
JpegFrame jpeg_frame(PdfStream* data) {
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(data->length > 0 ? data->length : 0));
    } catch (const std::bad_alloc&) {
        rstPDFRaise(PDF_CODE_NO_MEMORY);
    }
    const int got = rstPDFStreamRead(data, bytes.data(), static_cast<int>(bytes.size()));
    ByteArrayInputStorage storage(bytes.data(), got > 0 ? got : 0);
    const RstReadJPEGHeader header(&storage, true);
    if (!header.frame_read) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    const int components = header.frame.Nf;
    return JpegFrame{header.frame.X, header.frame.Y, components,
                     components == 3 && rgb_coded(header, data->color_transform)};
}

/// Whether a record's data needs its samples decoded into memory: filtered data, and 1-bit data that is
/// read inverted.
bool decoded_in_memory(const PdfImageRecord& r) {
    return r.data->coding == PDF_CODING_NONE && (r.data->source != r.data->window || r.invert_bits);
}

/// What an image record's samples are, once its colour space is settled.
struct ImageSamples {
    int colour_code; ///< the PdfColourSpaceCode of its colour space
    bool one_bit;
    int components; ///< samples per pixel
};

ImageSamples samples_of(const PdfImageRecord& r) {
    const int colour_code = r.colour_code == -1 ? current_state().colour_space : r.colour_code;
    const bool one_bit = r.cls == PdfImageClass::Bilevel || r.cls == PdfImageClass::Thumb1;
    return ImageSamples{colour_code, one_bit, one_bit ? 1 : components_of(colour_code)};
}

/// Refuses an image whose data cannot be the image its dictionary describes, before anything of its size
/// is allocated: more pixels than a page may have; JPEG data whose frame is of another size (a frame of
/// height 0 leaves the height to the data) or of another number of components than the colour space;
/// CCITT data of fewer bits than the image has rows (a row takes at least one bit). Whether JPEG data of
/// three components holds YCbCr samples of an RGB space.
bool check_data(const PdfImageRecord& r, const ImageSamples& samples) {
    if (!rst_pixels_within_limit(static_cast<uint64_t>(r.width), static_cast<uint64_t>(r.height))) {
        refuse_image();
    }
    PdfStream* data = r.data;
    if (data->coding == PDF_CODING_DCT) {
        const JpegFrame frame = jpeg_frame(data);
        if (frame.width != r.width || (frame.height != 0 && frame.height != r.height) ||
            frame.components != samples.components) {
            rstPDFRaise(PDF_CODE_BAD_VALUE);
        }
        const bool rgb_space = samples.colour_code == PDF_CS_RGB || samples.colour_code == PDF_CS_CALRGB;
        const bool ycbcr = frame.components == 3 && !frame.rgb_coded;
        if (ycbcr && !rgb_space) {
            refuse_image(); // YCbCr data of a colour space whose samples are not RGB
        }
        return ycbcr;
    }
    if (data->coding == PDF_CODING_G4 || data->coding == PDF_CODING_CCITT_1D) {
        if (static_cast<uint64_t>(r.height) > static_cast<uint64_t>(data->length) * 8) {
            rstPDFRaise(PDF_CODE_BAD_VALUE);
        }
    }
    return false;
}

/// The record kind of an image: the one its caller names, else its class's (a bilevel image without a
/// colour code of its own is a stencil).
PdfImtKind record_kind(const PdfImageRecord& r) {
    if (r.kind != 0) {
        return static_cast<PdfImtKind>(r.kind);
    }
    switch (r.cls) {
    case PdfImageClass::Bilevel:
        return r.colour_code == -1 ? PDF_IMT_KIND_STENCIL
               : r.polarity        ? PDF_IMT_KIND_BILEVEL_INVERTED
                                   : PDF_IMT_KIND_BILEVEL;
    case PdfImageClass::Thumb8:
        return PDF_IMT_KIND_THUMBNAIL;
    case PdfImageClass::Thumb1:
        return PDF_IMT_KIND_BILEVEL_THUMBNAIL;
    case PdfImageClass::Sampled:
        break;
    }
    return PDF_IMT_KIND_IMAGE;
}

/// Components whose 8-bit samples a /Decode array inverts.
struct Inversion {
    bool component[8] = {};
    bool any = false;
};

/// With decode_8bit, the /Decode array of the image parameters applies to its 8-bit samples: every pair
/// is [0 1] or [1 0], and an inverted component is only read from data decoded into memory (inverted
/// there); other data with an inverted component is refused.
Inversion decode_inversion(const PdfImageRecord& r, int components) {
    Inversion inversion;
    if (!r.decode_8bit) {
        return inversion;
    }
    const PdfImageParameters& p = rstPDFState.image;
    for (int i = 0; i < components && i < 4; ++i) {
        const float d0 = p.decode[2 * i];
        const float d1 = p.decode[2 * i + 1];
        if (d0 == 1 && d1 == 0) {
            inversion.component[i] = inversion.any = true;
        } else if (!(d0 == 0 && d1 == 1)) {
            refuse_image(); // a range other than the whole one, or its inverse
        }
    }
    const PdfStream* data = r.data;
    if (inversion.any && !(data->coding == PDF_CODING_NONE && data->source != data->window)) {
        refuse_image(); // coded or uncoded data in the file is read as it is: it would come out negative
    }
    return inversion;
}

/// Decodes filtered data (and 1-bit data read inverted) into memory while its stream is open, inverted as
/// the record says; the record then points into the copy. A read for the records only decodes nothing but
/// still checks the size and counts it against the page's limit.
std::vector<uint8_t> decode_into_memory(const PdfImageRecord& r, const ImageSamples& samples,
                                        const Inversion& inversion, uint32_t* w) {
    const int depth = samples.one_bit ? 1 : rstPDFState.image.bits_per_component;
    const uint64_t bits = static_cast<uint64_t>(r.width) * static_cast<uint64_t>(samples.components) *
                          static_cast<uint64_t>(depth);
    const uint64_t row_bytes = (bits + 7) / 8;
    std::vector<uint8_t> decoded;
    uint64_t length = 0;
    if (rstPDFState.records_only) {
        length = decoded_size(r.data, row_bytes, static_cast<uint64_t>(r.height));
        rstPDFState.decoded_bytes += length;
    } else {
        decoded = decoded_data(r.data, row_bytes, static_cast<uint64_t>(r.height));
        length = decoded.size();
    }
    if (r.invert_bits) {
        for (uint8_t& byte : decoded) {
            byte = static_cast<uint8_t>(~byte);
        }
    } else if (inversion.any) {
        const auto components = static_cast<size_t>(samples.components);
        for (size_t i = 0; i < decoded.size(); ++i) {
            if (inversion.component[i % components]) {
                decoded[i] = static_cast<uint8_t>(255 - decoded[i]);
            }
        }
    }
    w[PDF_IMT_CODING] = kPdfImtCodingDecoded;
    w[PDF_IMT_DATA_LENGTH] = static_cast<uint32_t>(length);
    w[PDF_IMT_DATA_OFFSET] = 0;
    return decoded;
}

/// The placement words: the current matrix. The page box alone can move the origin out of reach (a corner
/// at -1e30): raises 3. The origin is rounded to the nearest unit: cut off, an image 38.4 points from the
/// edge (319.99998 units) would move a pixel at 600 dpi and leave a gap beside its neighbour.
void place(uint32_t* w) {
    const PdfGraphicsState& s = current_state();
    for (int i = 0; i < 4; ++i) {
        set_real_word(w, PDF_IMT_A + i, s.ctm[i]);
    }
    const double e = std::round(static_cast<double>(s.ctm[4]));
    const double f = std::round(static_cast<double>(s.ctm[5]));
    if (!(e >= -2147483648.0 && e <= 2147483647.0) || !(f >= -2147483648.0 && f <= 2147483647.0)) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    w[PDF_IMT_E] = static_cast<uint32_t>(static_cast<int32_t>(e));
    w[PDF_IMT_F] = static_cast<uint32_t>(static_cast<int32_t>(f));
}

} // namespace

uint64_t rstPDFImagesDecoded() {
    return g_imagesDecoded.load(std::memory_order_relaxed);
}

void rstPDFAddImageRecord(const PdfImageRecord& r) {
    const ImageSamples samples = samples_of(r);
    const bool ycbcr = check_data(r, samples);
    PdfStream* data = r.data;
    uint32_t w[kPdfImtObjectWords] = {};
    w[PDF_IMT_KIND] = record_kind(r);
    w[PDF_IMT_WIDTH] = static_cast<uint32_t>(r.width);
    w[PDF_IMT_HEIGHT] = static_cast<uint32_t>(r.height);
    w[PDF_IMT_ROW_BYTES] = static_cast<uint32_t>((r.width + 7) / 8);
    w[PDF_IMT_CODING] = coding_word(data->coding);
    w[PDF_IMT_COLOUR] = r.colour_word >= 0 ? static_cast<uint32_t>(r.colour_word)
                        : ycbcr            ? PDF_IMT_COLOUR_YCBCR
                                           : colour_word(samples.colour_code);
    for (int i = 0; i < 3; ++i) {
        w[PDF_IMT_FILL + i] = current_state().fill[i];
    }
    w[PDF_IMT_DATA_LENGTH] = static_cast<uint32_t>(data->length);
    w[PDF_IMT_DATA_OFFSET] = static_cast<uint32_t>(data->data_start);
    const Inversion inversion = decode_inversion(r, samples.components);
    std::vector<uint8_t> decoded;
    if (decoded_in_memory(r)) {
        decoded = decode_into_memory(r, samples, inversion, w);
    }
    if (r.placed) {
        place(w);
    }
    rstPDFAppendListNode(w, kPdfImtObjectWords, &decoded);
}
