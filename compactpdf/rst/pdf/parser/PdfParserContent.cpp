// Content-stream interpreter of the PDF parser. It does not draw: it follows the graphics state (q, Q, cm,
// gray and RGB fill colours, colour spaces) and lists each image XObject the page paints, and the page's
// thumbnail, as an IMT object record with its placement matrix, colour and the position of its coded
// data in the file. Paths, text and every other drawing feature are refused with 20, except inside a
// text object (BT ... ET), where an operator that fails is passed over unless viewers draw or apply it
// there too, and inside optional content that is off, where what would paint is passed over.

#include "compactpdf/rst/pdf/parser/PdfParser_internal.h"
#include "compactpdf/rst/pdf/parser/PdfParserRaise_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

PdfGraphicsState& gs() {
    return rstPDFState.gstack[rstPDFState.gdepth];
}

// ---------------------------------------------------------------------------------------------------
// Operand pops

float pop_number() {
    const PdfObject* v = rstPDFOperandPop();
    if (v->type == PDF_INTEGER) {
        return static_cast<float>(v->integer);
    }
    if (v->type != PDF_REAL) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    return v->real;
}

int32_t pop_integer() {
    const PdfObject* v = rstPDFOperandPop();
    if (v->type != PDF_INTEGER) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    return v->integer;
}

PdfObject* pop_typed(int32_t type) {
    PdfObject* v = rstPDFOperandPop();
    if (v->type != type) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    return v;
}

void pop_numbers(int n) {
    for (int i = 0; i < n; ++i) {
        pop_number();
    }
}

[[noreturn]] void unsupported() {
    rstPDFRaise(PDF_CODE_NOT_SUPPORTED);
}

// What shows on the page but no image record carries, or changes how the images show: refused, inside a
// text object too, where other failing operators are passed over (painting, a clipping path, a Form
// XObject, an inline image, a graphics-state dictionary, which viewers draw or apply there as anywhere).
[[noreturn]] void refuse_shown() {
    rstPDFState.refuse_page = 1;
    unsupported();
}

float clamp_unit(float v) {
    if (!(v >= 0.0f)) {
        return v < 0.0f ? 0.0f : 1.0f; // a value that does not compare (NaN) counts as 1
    }
    return v > 1.0f ? 1.0f : v;
}

// True when truncating v towards zero gives a 32-bit integer (false for NaN and the infinities).
bool truncates_to_int32(float v) {
    return v >= -2147483648.0f && v < 2147483648.0f;
}

// The low 8 bits of v truncated towards zero. A float of magnitude 2^31 or more is a whole multiple
// of 256, so its low 8 bits are 0; a value that is no number gives 0 as well.
uint8_t truncated_low_byte(float v) {
    return truncates_to_int32(v) ? static_cast<uint8_t>(static_cast<int32_t>(v) & 0xFF) : 0;
}

uint8_t component_byte(float v) {
    return truncated_low_byte(v * 255.0f + 0.5f);
}

// ---------------------------------------------------------------------------------------------------
// Colour spaces

struct NameCode {
    const char* name;
    int code;
};

constexpr NameCode kColourSpaces[] = {
    {"CMYK", PDF_CS_CMYK},
    {"G", PDF_CS_GRAY},
    {"RGB", PDF_CS_RGB},
    {"DeviceCMYK", PDF_CS_CMYK},
    {"DeviceGray", PDF_CS_GRAY},
    {"DeviceRGB", PDF_CS_RGB},
    {"CalGray", PDF_CS_CALGRAY},
    {"CalRGB", PDF_CS_CALRGB},
    {"Lab", PDF_CS_LAB},
    {"ICCBased", PDF_CS_ICC},
    {"Separation", PDF_CS_SEPARATION},
    {"DeviceN", PDF_CS_DEVICEN},
    {"I", PDF_CS_INDEXED},
    {"Indexed", PDF_CS_INDEXED},
    {"Pattern", PDF_CS_PATTERN},
};

/// The colour spaces an alternate space (of ICCBased) may be, and those an image may be in.
constexpr int kMaskAlternate =
    PDF_CS_GRAY | PDF_CS_RGB | PDF_CS_CMYK | PDF_CS_CALGRAY | PDF_CS_CALRGB | PDF_CS_LAB;
constexpr int kMaskImages = kMaskAlternate | PDF_CS_ICC;
constexpr float kSrgbWhite[3] = {0.9505f, 1.0f, 1.089f};
constexpr float kSrgbGamma = 2.222f;
constexpr float kGammaTolerance = 0.005f;
constexpr float kSrgbMatrix[9] = {0.4124f, 0.2126f, 0.0193f, 0.3576f, 0.71519f,
                                  0.1192f, 0.1805f, 0.0722f, 0.9505f};
constexpr float kMatrixTolerance = 0.00005f;

bool gamma_ok(float g) {
    return g >= kSrgbGamma - kGammaTolerance && g < kSrgbGamma + kGammaTolerance;
}

void read_three(PdfList* d, const char* key, float* out, bool required, float fallback) {
    PdfObject* v = rstPDFDictGet(d, key);
    if (v == nullptr) {
        if (required) {
            rstPDFRaise(PDF_CODE_MISSING);
        }
        out[0] = out[1] = out[2] = fallback;
        return;
    }
    if (v->type != PDF_ARRAY || rstPDFNumberArray(static_cast<PdfList*>(v->pointer), 3, out) != 0) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
}

PdfList* cie_dictionary(PdfList* array) {
    if (rstPDFListCount(array) != 2) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    PdfObject* d = rstPDFArrayGet(array, 1);
    if (d == nullptr || d->type != PDF_DICTIONARY) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    return static_cast<PdfList*>(d->pointer);
}

// The dictionary of a CIE-based space and its white and black points, into a copy of the current state.
PdfList* cie_points(PdfList* array, PdfGraphicsState* next) {
    PdfList* d = cie_dictionary(array);
    *next = gs();
    read_three(d, "WhitePoint", next->white_point, true, 0.0f);
    read_three(d, "BlackPoint", next->black_point, false, 0.0f);
    return d;
}

bool srgb_like(const PdfGraphicsState& s) {
    for (int i = 0; i < 3; ++i) {
        if (s.white_point[i] != kSrgbWhite[i] || s.black_point[i] != 0.0f) {
            return false;
        }
    }
    return true;
}

void set_cal_gray(PdfList* array) {
    PdfGraphicsState next;
    PdfList* d = cie_points(array, &next);
    PdfObject* gamma = rstPDFDictGet(d, "Gamma");
    if (gamma != nullptr && gamma->type != PDF_INTEGER && gamma->type != PDF_REAL) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    next.gamma[0] = gamma == nullptr             ? 1.0f
                    : gamma->type == PDF_INTEGER ? static_cast<float>(gamma->integer)
                                                 : gamma->real;
    if (gamma == nullptr || !srgb_like(next) || !gamma_ok(next.gamma[0])) {
        unsupported();
    }
    next.colour_space = PDF_CS_CALGRAY;
    gs() = next;
}

void set_cal_rgb(PdfList* array) {
    PdfGraphicsState next;
    PdfList* d = cie_points(array, &next);
    read_three(d, "Gamma", next.gamma, false, 1.0f);
    PdfObject* matrix = rstPDFDictGet(d, "Matrix");
    if (matrix == nullptr) {
        unsupported(); // the identity matrix is not sRGB
    }
    if (matrix->type != PDF_ARRAY ||
        rstPDFNumberArray(static_cast<PdfList*>(matrix->pointer), 9, next.matrix) != 0) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    bool ok = srgb_like(next);
    for (int i = 0; i < 3; ++i) {
        ok = ok && gamma_ok(next.gamma[i]);
    }
    for (int i = 0; i < 9; ++i) {
        ok = ok && std::fabs(next.matrix[i] - kSrgbMatrix[i]) <= kMatrixTolerance;
    }
    if (!ok) {
        unsupported();
    }
    next.colour_space = PDF_CS_CALRGB;
    gs() = next;
}

void set_lab(PdfList* array) {
    PdfGraphicsState next;
    PdfList* d = cie_points(array, &next);
    float range[4] = {-100.0f, 100.0f, -100.0f, 100.0f};
    if (PdfObject* r = rstPDFDictGet(d, "Range")) {
        if (r->type != PDF_ARRAY || rstPDFNumberArray(static_cast<PdfList*>(r->pointer), 4, range) != 0) {
            rstPDFRaise(PDF_CODE_SYNTAX);
        }
    }
    // The range takes the three gamma places and the first matrix place.
    next.gamma[0] = range[0];
    next.gamma[1] = range[1];
    next.gamma[2] = range[2];
    next.matrix[0] = range[3];
    next.colour_space = PDF_CS_LAB;
    gs() = next;
}

int rstPDFSetColorSpace(PdfObject* space, int mask);

void set_icc(PdfList* array, int mask) {
    if (rstPDFListCount(array) != 2) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    PdfObject* profile = rstPDFArrayGet(array, 1);
    PdfList* d = rstPDFDictOf(profile);
    if (d == nullptr) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    const PdfObject* n = rstPDFDictGet(d, "N");
    if (n == nullptr || n->type != PDF_INTEGER) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    PdfObject* alternate = rstPDFDictGet(d, "Alternate");
    if (profile->type == PDF_STREAM) {
        rstPDFStreamClose(profile->stream);
    }
    if (alternate != nullptr && rstPDFSetColorSpace(alternate, mask & kMaskAlternate) == 0) {
        return;
    }
    if (n->integer == 1) {
        gs().colour_space = PDF_CS_GRAY;
    } else if (n->integer == 3) {
        gs().colour_space = PDF_CS_RGB;
    } else if (n->integer == 4) {
        unsupported();
    } else {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
}

int rstPDFSetColorSpace(PdfObject* space, int mask) {
    if (space == nullptr || (space->type != PDF_NAME && space->type != PDF_ARRAY)) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    if (space->type == PDF_NAME) {
        // The device families by name; DeviceCMYK too, so that raw CMYK pages of our own writer read.
        const int code = rstPDFLookupName(static_cast<const char*>(space->pointer));
        if (code == PDF_CS_GRAY || code == PDF_CS_RGB || code == PDF_CS_CMYK) {
            gs().colour_space = code;
            return 0;
        }
        PdfObject* spaces = rstPDFDictGet(rstPDFDictOf(rstPDFResourcesTop()), "ColorSpace");
        if (spaces == nullptr) {
            rstPDFRaise(PDF_CODE_MISSING);
        }
        if (spaces->type != PDF_DICTIONARY) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        PdfObject* named =
            rstPDFDictGet(static_cast<PdfList*>(spaces->pointer), static_cast<const char*>(space->pointer));
        if (named == nullptr) {
            rstPDFRaise(PDF_CODE_MISSING);
        }
        if (named->type == PDF_NAME) {
            const int named_code = rstPDFLookupName(static_cast<const char*>(named->pointer));
            if (named_code != PDF_CS_GRAY && named_code != PDF_CS_RGB) {
                rstPDFRaise(PDF_CODE_TYPE);
            }
            gs().colour_space = named_code;
            return 0;
        }
        if (named->type != PDF_ARRAY) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        space = named;
    }
    auto* array = static_cast<PdfList*>(space->pointer);
    const PdfObject* family = rstPDFArrayGet(array, 0);
    if (family == nullptr || family->type != PDF_NAME) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    const int code = rstPDFLookupName(static_cast<const char*>(family->pointer));
    if (code != -1 && (code & mask) == 0) {
        return -1;
    }
    switch (code) {
    case 1:
    case 2:
    case 4:
        gs().colour_space = code;
        break;
    case 8:
        set_cal_gray(array);
        break;
    case 16:
        set_cal_rgb(array);
        break;
    case 64:
        set_lab(array);
        break;
    case 128:
        set_icc(array, mask);
        break;
    default:
        unsupported();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Colour components of sc, SC, scn and SCN: at most four operands fit.

constexpr int kMaxComponents = 4;

void set_components(int n, const float* c, bool fill) {
    PdfGraphicsState& s = gs();
    uint8_t rgb[3];
    if (n == 1) {
        if (s.colour_space != PDF_CS_GRAY && s.colour_space != PDF_CS_CALGRAY) {
            s.colour_space = PDF_CS_GRAY;
        }
        rgb[0] = rgb[1] = rgb[2] = component_byte(c[0]);
    } else if (n == 3) {
        if (s.colour_space == PDF_CS_LAB) {
            rgb[0] = truncated_low_byte(c[0] * 2.55f);
            rgb[1] = truncated_low_byte(c[1] + 128.0f);
            rgb[2] = truncated_low_byte(c[2] + 128.0f);
        } else {
            if (s.colour_space != PDF_CS_RGB && s.colour_space != PDF_CS_CALRGB) {
                s.colour_space = PDF_CS_RGB;
            }
            for (int i = 0; i < 3; ++i) {
                rgb[i] = component_byte(c[i]);
            }
        }
    } else if (s.colour_space == PDF_CS_CMYK) {
        unsupported();
    } else {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    if (fill) {
        std::memcpy(s.fill, rgb, 3);
    }
}

int component_operands() {
    const int n = rstPDFOperandCount();
    if (n > kMaxComponents) {
        rstPDFRaise(n == 4 ? PDF_CODE_NOT_SUPPORTED : PDF_CODE_SYNTAX);
    }
    return n;
}

void op_sc_common(bool fill) {
    const int n = component_operands();
    float c[kMaxComponents] = {};
    for (int i = n - 1; i >= 0; --i) {
        c[i] = pop_number();
    }
    set_components(n, c, fill);
}

void op_scn_common(bool fill) {
    const int n = component_operands();
    float c[kMaxComponents] = {};
    bool pattern = false;
    for (int i = n - 1; i >= 0; --i) {
        const PdfObject* v = rstPDFOperandPop();
        if (v->type == PDF_NAME) {
            pattern = true;
        } else if (v->type == PDF_INTEGER) {
            c[i] = static_cast<float>(v->integer);
        } else if (v->type == PDF_REAL) {
            c[i] = v->real;
        } else {
            rstPDFRaise(PDF_CODE_TYPE);
        }
    }
    if (pattern) {
        unsupported();
    }
    if (fill) {
        set_components(n, c, true);
    }
}

struct ImageEntries {
    int width;
    int height;
    int bits;
};

// /Width, /Height and /BitsPerComponent of an image; an image mask may leave the bits out (ISO 32000-1,
// 8.9.5, table 89: they can only be 1).
ImageEntries image_entries(PdfList* d) {
    ImageEntries e{};
    const char* keys[3] = {"Width", "Height", "BitsPerComponent"};
    int* out[3] = {&e.width, &e.height, &e.bits};
    const PdfObject* image_mask = rstPDFDictGet(d, "ImageMask");
    const bool is_mask = image_mask != nullptr && image_mask->type == PDF_BOOLEAN && image_mask->integer != 0;
    for (int i = 0; i < 3; ++i) {
        const PdfObject* v = rstPDFDictGet(d, keys[i]);
        if (v == nullptr && i == 2 && is_mask) {
            e.bits = 1;
            continue;
        }
        if (v == nullptr) {
            rstPDFRaise(PDF_CODE_MISSING);
        }
        if (v->type != PDF_INTEGER) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        *out[i] = v->integer;
    }
    if (e.width <= 0 || e.height <= 0) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    return e;
}

// The /Decode array into the image-parameter block: more numbers than the block holds (8, the most any
// allowed colour space needs) is refused.
void read_decode(PdfObject* decode, bool bilevel) {
    PdfImageParameters& p = rstPDFState.image;
    static constexpr float kDefault[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    std::memcpy(p.decode, kDefault, sizeof kDefault);
    p.has_decode = decode != nullptr ? 1 : 0;
    p.decode_inverted = 0;
    if (decode == nullptr) {
        return;
    }
    if (decode->type != PDF_ARRAY) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    auto* list = static_cast<PdfList*>(decode->pointer);
    const int n = rstPDFListCount(list);
    if (n > 8 || rstPDFNumberArray(list, n, p.decode) != 0) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    if (bilevel) {
        if (n != 2 || !((p.decode[0] == 0 && p.decode[1] == 1) || (p.decode[0] == 1 && p.decode[1] == 0))) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        p.decode_inverted = p.decode[0] == 1 ? 1 : 0;
    }
}

void read_mask(PdfObject* mask) {
    PdfImageParameters& p = rstPDFState.image;
    p.mask_kind = 0;
    if (mask == nullptr) {
        return;
    }
    if (mask->type != PDF_ARRAY) {
        p.mask_kind = 2;
        return;
    }
    p.mask_kind = 1;
    auto* list = static_cast<PdfList*>(mask->pointer);
    const int n = rstPDFListCount(list);
    if (n > 8) {
        rstPDFRaise(PDF_CODE_TYPE); // more colour keys than any allowed colour space has
    }
    for (int i = 0; i < n; ++i) {
        const PdfObject* v = rstPDFArrayGet(list, i);
        if (v == nullptr || v->type != PDF_INTEGER) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        p.colour_keys[i] = static_cast<uint8_t>(v->integer);
    }
}

// Whether the bits a stencil's data decodes to are 1 where it paints. A stencil paints where its sample
// is 0, or 1 under /Decode [1 0] (ISO 32000-1, 8.9.6.2); uncoded and filtered data decode to the samples
// themselves, CCITT data to 1 for black, which is sample 0 unless /BlackIs1 is true.
bool ones_paint(const PdfStream* data, bool decode_inverted) {
    const int painting_sample = decode_inverted ? 1 : 0;
    if (data->coding == PDF_CODING_NONE) {
        return painting_sample == 1;
    }
    const int black_sample = data->black_is_1 == 1 ? 1 : 0;
    return black_sample == painting_sample;
}

// A stencil mask stream of a masked image: its record (kind 2) comes right before the image's, with colour
// word 1: its 1 bits paint the image. Data whose 0 bits paint is read into memory inverted; coded data
// cannot be, and is refused.
void add_mask_record(PdfObject* mask) {
    if (mask->type != PDF_STREAM) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    PdfList* d = static_cast<PdfList*>(mask->pointer);
    const ImageEntries e = image_entries(d);
    const PdfObject* image_mask = rstPDFDictGet(d, "ImageMask");
    if (e.bits != 1 || image_mask == nullptr || image_mask->type != PDF_BOOLEAN || image_mask->integer == 0) {
        rstPDFRaise(PDF_CODE_NOT_SUPPORTED);
    }
    const PdfImageParameters saved = rstPDFState.image;
    read_decode(rstPDFDictGet(d, "Decode"), true);
    const bool ones = ones_paint(mask->stream, rstPDFState.image.decode_inverted != 0);
    rstPDFState.image = saved;
    if (!ones && mask->stream->coding != PDF_CODING_NONE) {
        unsupported();
    }
    PdfImageRecord record;
    record.colour_code = PDF_CS_GRAY;
    record.width = e.width;
    record.height = e.height;
    record.cls = PdfImageClass::Bilevel;
    record.data = mask->stream;
    record.kind = PDF_IMT_KIND_MASK_OF_NEXT;
    record.colour_word = PDF_IMT_COLOUR_BILEVEL_WHITE0;
    record.invert_bits = !ones;
    rstPDFAddImageRecord(record);
    rstPDFStreamClose(mask->stream);
}

// A stencil painted in the fill colour (kind 3): its record's reader paints where a bit is 1, so data whose
// 0 bits paint is read into memory inverted; coded data cannot be, and is refused.
void add_stencil_record(const ImageEntries& e, PdfStream* data) {
    PdfImageRecord record;
    record.width = e.width;
    record.height = e.height;
    record.cls = PdfImageClass::Bilevel;
    record.data = data;
    if (!ones_paint(data, rstPDFState.image.decode_inverted != 0)) {
        if (data->coding != PDF_CODING_NONE) {
            unsupported();
        }
        record.invert_bits = true;
    }
    rstPDFAddImageRecord(record);
}

// The XObject of that name in the current resources.
PdfObject* xobject_named(const char* name) {
    PdfObject* xobjects = rstPDFDictGet(rstPDFDictOf(rstPDFResourcesTop()), "XObject");
    if (xobjects == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    if (xobjects->type != PDF_DICTIONARY) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    PdfObject* xobject = rstPDFDictGet(static_cast<PdfList*>(xobjects->pointer), name);
    if (xobject == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    if (xobject->type != PDF_STREAM) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    return xobject;
}

// Do of an XObject stream: an image becomes its record (and its mask's before it); other XObjects are
// refused (Form) or passed over.
void rstPDFDoImage(PdfObject* xobject) {
    PdfParserState& g = rstPDFState;
    PdfList* d = static_cast<PdfList*>(xobject->pointer);
    const PdfObject* type = rstPDFDictGet(d, "Type");
    if (type != nullptr && !rstPDFIsName(type, "XObject")) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    const PdfObject* subtype = rstPDFDictGet(d, "Subtype");
    if (subtype == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    if (subtype->type != PDF_NAME) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    if (rstPDFIsName(subtype, "Form")) {
        refuse_shown();
    }
    if (!rstPDFIsName(subtype, "Image")) {
        rstPDFStreamClose(xobject->stream);
        return;
    }
    const ImageEntries e = image_entries(d);
    if (e.bits != 1 && e.bits != 8) {
        unsupported();
    }
    const PdfObject* image_mask = rstPDFDictGet(d, "ImageMask");
    const bool is_mask = image_mask != nullptr && image_mask->type == PDF_BOOLEAN && image_mask->integer != 0;
    PdfObject* space = rstPDFDictGet(d, "ColorSpace");
    PdfObject* mask = rstPDFDictGet(d, "Mask");
    PdfObject* smask = rstPDFDictGet(d, "SMask");
    PdfObject* decode = rstPDFDictGet(d, "Decode");
    if (is_mask) {
        if (e.bits != 1 || space != nullptr || mask != nullptr) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
    } else {
        if (space == nullptr) {
            rstPDFRaise(PDF_CODE_MISSING);
        }
        if (rstPDFSetColorSpace(space, kMaskImages) == -1) {
            rstPDFRaise(PDF_CODE_SYNTAX);
        }
    }
    g.image.bits_per_component = e.bits;
    read_decode(decode, is_mask || e.bits == 1);
    read_mask(mask);
    if (smask != nullptr) {
        g.image.mask_kind = 3;
    }
    PdfStream* data = xobject->stream;
    PdfImageRecord record;
    record.width = e.width;
    record.height = e.height;
    record.data = data;
    if (is_mask) {
        add_stencil_record(e, data);
    } else if (e.bits == 1 && gs().colour_space == PDF_CS_GRAY && g.image.mask_kind == 0) {
        bool polarity = g.image.decode_inverted != 0;
        if (data->black_is_1 == 1) {
            polarity = !polarity;
        }
        record.colour_code = PDF_CS_GRAY;
        record.cls = PdfImageClass::Bilevel;
        record.polarity = polarity;
        rstPDFAddImageRecord(record);
    } else if (g.image.mask_kind == 0 || g.image.mask_kind == 2) {
        if (g.image.mask_kind == 2) {
            add_mask_record(mask);
        }
        record.colour_code = gs().colour_space;
        record.decode_8bit = e.bits == 8;
        rstPDFAddImageRecord(record);
    } else {
        unsupported(); // colour-key masks and soft masks
    }
    rstPDFStreamClose(data);
}

// ---------------------------------------------------------------------------------------------------
// Operators

void op_q(PdfStream*) {
    rstPDFGraphicsSave();
}

void op_Q(PdfStream*) {
    if (rstPDFState.gdepth > 0) {
        --rstPDFState.gdepth;
    }
}

void op_cm(PdfStream*) {
    float m[6];
    for (int i = 5; i >= 0; --i) {
        m[i] = pop_number();
    }
    float* c = gs().ctm;
    const float a = m[0] * c[0] + m[1] * c[2];
    const float b = m[0] * c[1] + m[1] * c[3];
    const float cc = m[2] * c[0] + m[3] * c[2];
    const float d = m[2] * c[1] + m[3] * c[3];
    const float e = m[4] * c[0] + m[5] * c[2] + c[4];
    const float f = m[4] * c[1] + m[5] * c[3] + c[5];
    // An image record carries e and f as 32-bit integers and a to d as numbers: a matrix that is
    // not finite, or whose origin lies beyond that range, places nothing anywhere.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(cc) || !std::isfinite(d) ||
        !truncates_to_int32(e) || !truncates_to_int32(f)) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    c[0] = a;
    c[1] = b;
    c[2] = cc;
    c[3] = d;
    c[4] = e;
    c[5] = f;
}

void gray(bool fill) {
    const uint8_t v = component_byte(clamp_unit(pop_number()));
    gs().colour_space = PDF_CS_GRAY;
    if (!fill) {
        unsupported();
    }
    gs().fill[0] = gs().fill[1] = gs().fill[2] = v;
}

void rgb(bool fill) {
    uint8_t c[3];
    for (int i = 2; i >= 0; --i) {
        c[i] = component_byte(clamp_unit(pop_number()));
    }
    gs().colour_space = PDF_CS_RGB;
    if (!fill) {
        unsupported();
    }
    std::memcpy(gs().fill, c, 3);
}

void op_g(PdfStream*) {
    gray(true);
}
void op_G(PdfStream*) {
    gray(false);
}
void op_rg(PdfStream*) {
    rgb(true);
}
void op_RG(PdfStream*) {
    rgb(false);
}

void op_cs(PdfStream*) {
    PdfObject* v = rstPDFOperandPop();
    if (v->type != PDF_NAME && v->type != PDF_ARRAY) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    rstPDFSetColorSpace(v, kMaskImages);
}

void op_sc(PdfStream*) {
    op_sc_common(true);
}
void op_SC(PdfStream*) {
    op_sc_common(false);
    unsupported();
}
void op_scn(PdfStream*) {
    op_scn_common(true);
}
void op_SCN(PdfStream*) {
    op_scn_common(false);
}

void op_Do(PdfStream*) {
    const PdfObject* name = pop_typed(PDF_NAME);
    PdfObject* xobject = xobject_named(static_cast<const char*>(name->pointer));
    // Hidden optional content draws nothing: an XObject inside it, or one whose own group is off, is
    // passed over (a form too, which the reader could not draw).
    PdfObject* group = rstPDFDictGetRaw(static_cast<PdfList*>(xobject->pointer), "OC");
    const bool has_group = group != nullptr && group->type != PDF_NULL;
    if (rstPDFContentHidden() || (has_group && !rstPDFOptionalContentShows(group))) {
        rstPDFStreamClose(xobject->stream);
        return;
    }
    if (gs().set_while_hidden != 0) {
        refuse_shown(); // a clip or state hidden content set applies to this image, as viewers draw it
    }
    rstPDFDoImage(xobject);
}

void op_BT(PdfStream*) {
    rstPDFState.tolerant = 1;
}
void op_ET(PdfStream*) {
    rstPDFState.tolerant = 0;
}
void op_BX(PdfStream*) {
    rstPDFState.compatibility = 1;
}
void op_EX(PdfStream*) {
    rstPDFState.compatibility = 0;
}
void op_pop_name(PdfStream*) {
    pop_typed(PDF_NAME);
}
void op_BMC(PdfStream*) {
    const PdfObject* tag = pop_typed(PDF_NAME);
    rstPDFMarkedContentBegin(static_cast<const char*>(tag->pointer), nullptr);
}
void op_BDC(PdfStream*) {
    PdfObject* v = rstPDFOperandPop();
    if (v->type != PDF_DICTIONARY && v->type != PDF_NAME) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    const PdfObject* tag = pop_typed(PDF_NAME);
    rstPDFMarkedContentBegin(static_cast<const char*>(tag->pointer), v);
}
void op_EMC(PdfStream*) {
    rstPDFMarkedContentEnd();
}
void op_DP(PdfStream*) {
    pop_typed(PDF_DICTIONARY);
    pop_typed(PDF_NAME);
}
void op_nothing(PdfStream*) {}
void op_Tm(PdfStream*) {
    pop_numbers(6);
}
void op_refuse(PdfStream*) {
    unsupported();
}
// An inline image's data (ISO 32000-1, 8.9.7) is no tokens: it is skipped up to the EI that ends it, a
// white-space byte, "EI" and a white-space byte, a delimiter or the stream's end, as viewers find it. Only
// hidden content gets here: BI refuses the page everywhere else.
bool white_space(int c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
bool ends_keyword(int c) {
    return c < 0 || white_space(c) || std::strchr("()<>[]{}/%", c) != nullptr;
}
void op_ID(PdfStream* content) {
    // The one white-space byte after ID, which is also the one before the EI of an image of no data.
    int last = rstPDFStreamNext(content);
    int before = -1;
    for (int c = rstPDFStreamNext(content);; c = rstPDFStreamNext(content)) {
        if (c < 0) {
            rstPDFRaise(PDF_CODE_SYNTAX); // the stream ends before its EI
        }
        if (c == 'I' && last == 'E' && white_space(before)) {
            const int next = rstPDFStreamNext(content);
            if (ends_keyword(next)) {
                if (next >= 0) {
                    rstPDFStreamUnread(content, next);
                }
                return;
            }
            rstPDFStreamUnread(content, next); // "EI" inside the data: go on from the byte after it
        }
        before = last;
        last = c;
    }
}
// Painting a path or a shading, a clipping path, an inline image and a graphics-state dictionary: refused,
// inside a text object too.
void op_refuse_shown(PdfStream*) {
    refuse_shown();
}
void op_paints(PdfStream*) {
    refuse_shown();
}
void op_paint_shade(PdfStream*) {
    pop_typed(PDF_NAME);
    refuse_shown();
}
void op_gs(PdfStream*) {
    pop_typed(PDF_NAME);
    refuse_shown();
}
// Showing text: in render mode 3 nothing is painted (an OCR layer over a scan) and the page goes on
// without it; any other mode paints glyphs the reader cannot carry over, and text outside a text object
// is no content at all.
void show_text() {
    PdfParserState& g = rstPDFState;
    if (g.tolerant && g.gstack[g.gdepth].text_render_mode == 3) {
        ++g.invisible_text;
        return;
    }
    refuse_shown();
}
void op_Tr_set(PdfStream*) {
    const int32_t mode = pop_integer();
    PdfParserState& g = rstPDFState;
    g.gstack[g.gdepth].text_render_mode = mode;
}
void op_six(PdfStream*) {
    pop_numbers(6);
    unsupported();
}
void op_four(PdfStream*) {
    pop_numbers(4);
    unsupported();
}
void op_two(PdfStream*) {
    pop_numbers(2);
    unsupported();
}
void op_one(PdfStream*) {
    pop_numbers(1);
    unsupported();
}
void op_int(PdfStream*) {
    pop_integer();
    unsupported();
}
void op_d(PdfStream*) {
    pop_number();
    pop_typed(PDF_ARRAY);
    unsupported();
}
void op_name_refuse(PdfStream*) {
    pop_typed(PDF_NAME);
    unsupported();
}
void op_Tf(PdfStream*) {
    pop_number();
    pop_typed(PDF_NAME);
    unsupported();
}
void op_string(PdfStream*) {
    pop_typed(PDF_STRING);
    show_text();
}
void op_quote2(PdfStream*) {
    pop_typed(PDF_STRING);
    pop_numbers(2);
    show_text();
}
void op_TJ(PdfStream*) {
    pop_typed(PDF_ARRAY);
    show_text();
}

constexpr PdfOperatorEntry kOperators[] = {
    {"b", op_paints},
    {"B", op_paints},
    {"b*", op_paints},
    {"B*", op_paints},
    {"BDC", op_BDC},
    {"BI", op_refuse_shown},
    {"BMC", op_BMC},
    {"BT", op_BT},
    {"BX", op_BX},
    {"c", op_six},
    {"cm", op_cm},
    {"cs", op_cs},
    {"CS", op_cs},
    {"d", op_d},
    {"d0", op_two},
    {"d1", op_six},
    {"Do", op_Do},
    {"DP", op_DP},
    {"EI", op_nothing},
    {"EMC", op_EMC},
    {"ET", op_ET},
    {"EX", op_EX},
    {"f", op_paints},
    {"F", op_paints},
    {"f*", op_paints},
    {"g", op_g},
    {"G", op_G},
    {"gs", op_gs},
    {"h", op_refuse},
    {"i", op_one},
    {"ID", op_ID},
    {"j", op_int},
    {"J", op_int},
    {"k", op_four},
    {"K", op_four},
    {"l", op_two},
    {"m", op_two},
    {"M", op_one},
    {"MP", op_pop_name},
    {"n", op_refuse},
    {"q", op_q},
    {"Q", op_Q},
    {"re", op_four},
    {"rg", op_rg},
    {"RG", op_RG},
    {"ri", op_name_refuse},
    {"s", op_paints},
    {"S", op_paints},
    {"sc", op_sc},
    {"SC", op_SC},
    {"scn", op_scn},
    {"SCN", op_SCN},
    {"sh", op_paint_shade},
    {"Tc", op_one},
    {"Td", op_two},
    {"TD", op_two},
    {"Tf", op_Tf},
    {"Tj", op_string},
    {"TJ", op_TJ},
    {"TL", op_one},
    {"Tm", op_Tm},
    {"Tr", op_Tr_set},
    {"Ts", op_int},
    {"Tw", op_one},
    {"Tz", op_one},
    {"T*", op_refuse},
    {"v", op_four},
    {"w", op_one},
    {"W", op_refuse_shown},
    {"W*", op_refuse_shown},
    {"y", op_four},
    {"'", op_string},
    {"\"", op_quote2},
    {nullptr, nullptr},
};

// The operators that only paint, or set what only painting uses (paths, lines, stroking colours, text):
// inside hidden content they are passed over and leave nothing behind. Any other that fails there sets
// state the reader cannot keep (a clip, a graphics-state dictionary, a CMYK fill colour, a rendering
// intent), which viewers apply though the content is hidden: it is passed over, but marks the graphics
// state, so that an image drawn under it refuses the page.
constexpr const char* kPaintingOnly[] = {
    "b",  "B",  "b*", "B*", "BI", "c",  "d",  "d0", "d1", "f", "F",  "f*", "G",  "h",  "j",
    "J",  "K",  "l",  "m",  "M",  "n",  "re", "RG", "s",  "S", "SC", "sh", "Tc", "Td", "TD",
    "Tf", "Tj", "TJ", "TL", "Ts", "Tw", "Tz", "T*", "v",  "w", "y",  "'",  "\"",
};

bool paints_only(const PdfOperatorEntry* op) {
    for (const char* name : kPaintingOnly) {
        if (std::strcmp(name, op->name) == 0) {
            return true;
        }
    }
    return false;
}

// Runs one operator. Inside a text object an operator that fails is abandoned and the page goes on,
// unless it refused the page; inside hidden optional content so is one the reader does not support,
// whatever it paints (memory and file failures still end it).
void run_operator(const PdfOperatorEntry* op, PdfStream* content) {
    PdfParserState& g = rstPDFState;
    const bool hidden = rstPDFContentHidden();
    if (!g.tolerant && !hidden) {
        op->handler(content);
        return;
    }
    const int depth = g.gdepth;
    const int refusing = g.refuse_page;
    try {
        op->handler(content);
    } catch (const PdfRaised& raised) {
        if (raised.code == PDF_CODE_NO_MEMORY || raised.code == PDF_CODE_FILE) {
            throw;
        }
        if (hidden && raised.code == PDF_CODE_NOT_SUPPORTED && refusing == 0) {
            g.refuse_page = 0;
            if (g.gdepth > depth) {
                g.gdepth = depth;
            }
            if (!paints_only(op)) {
                g.gstack[g.gdepth].set_while_hidden = 1;
            }
            return;
        }
        if (!g.tolerant || g.refuse_page != 0) {
            throw;
        }
        if (g.gdepth > depth) {
            g.gdepth = depth;
        }
    }
}

// The next content object; inside a text object a token that fails is passed over (null). Every token
// consumes at least one byte, so this ends.
PdfObject* read_content_object(PdfStream* content) {
    if (!rstPDFState.tolerant) {
        return rstPDFReadContentObject(content);
    }
    try {
        return rstPDFReadContentObject(content);
    } catch (const PdfRaised& raised) {
        if (raised.code == PDF_CODE_NO_MEMORY || raised.code == PDF_CODE_FILE) {
            throw;
        }
        return nullptr;
    }
}

void drop_operands() {
    while (rstPDFStackPop(&rstPDFState.operands) != nullptr) {
    }
}

// Runs one content stream; true when it ended right after an operator.
bool rstPDFRunContentStream(PdfStream* content, bool open_region) {
    PdfParserState& g = rstPDFState;
    if (open_region) {
        rstPDFPushRegion();
    }
    bool after_operator = true;
    for (;;) {
        PdfObject* object = read_content_object(content);
        if (object == nullptr) {
            continue; // a malformed token inside a text object, passed over
        }
        if (object->type == PDF_END) {
            break;
        }
        if (object->type == PDF_OPERATOR) {
            run_operator(static_cast<const PdfOperatorEntry*>(object->pointer), content);
            if (g.marks == 0) {
                drop_operands();
                rstPDFPopRegion();
                rstPDFPushRegion();
            }
            after_operator = true;
            continue;
        }
        if (object->type == PDF_MARK) {
            ++g.marks;
        } else if (object->type == PDF_ARRAY || object->type == PDF_DICTIONARY) {
            if (g.marks == 0) {
                rstPDFRaise(PDF_CODE_SYNTAX); // "]" or ">>" without its opening
            }
            --g.marks;
        }
        rstPDFOperandPush(object);
        after_operator = false;
    }
    if (after_operator) {
        rstPDFPopRegion();
    }
    return after_operator;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

const PdfOperatorEntry* rstPDFLookupOperator(const char* name) {
    for (const PdfOperatorEntry* row = kOperators; row->name != nullptr; ++row) {
        if (std::strcmp(row->name, name) == 0) {
            return row;
        }
    }
    return nullptr;
}

int rstPDFLookupName(const char* name) {
    for (const NameCode& row : kColourSpaces) {
        if (std::strcmp(row.name, name) == 0) {
            return row.code;
        }
    }
    return -1;
}

void rstPDFPageStart(float left, float bottom, float unit) {
    PdfParserState& g = rstPDFState;
    g.gdepth = 0;
    PdfGraphicsState& s = g.gstack[0];
    s = PdfGraphicsState{};
    s.colour_space = PDF_CS_RGB;
    // Page units to 1/600 inch with y growing downwards from the top of the page box.
    const float scale = 8.333333f * unit;
    s.ctm[0] = scale;
    s.ctm[3] = -scale;
    s.ctm[4] = -left * scale;
    s.ctm[5] = static_cast<float>(static_cast<double>(g.page_height) * 600.0 * 0.013888888888888888) +
               bottom * scale;
}

void rstPDFGraphicsSave() {
    PdfParserState& g = rstPDFState;
    if (g.gdepth + 1 >= kPdfGraphicsStackSize) {
        rstPDFRaise(PDF_CODE_STACK_FULL);
    }
    g.gstack[g.gdepth + 1] = g.gstack[g.gdepth];
    ++g.gdepth;
}

void rstPDFRunContents(PdfObject* contents) {
    PdfParserState& g = rstPDFState;
    if (contents == nullptr) {
        return;
    }
    if (contents->type == PDF_REFERENCE) {
        contents = rstPDFResolve(contents);
    }
    g.marks = 0;
    g.compatibility = 0;
    g.tolerant = 0;
    if (contents->type == PDF_ARRAY) {
        PdfRegion* outer = g.current;
        bool open = true;
        auto* list = static_cast<PdfList*>(contents->pointer);
        for (PdfListNode* node = list->first; node != nullptr; node = node->next) {
            // The element is resolved in the outer region, so that it outlives the operators' regions.
            PdfRegion* inner = g.current;
            g.current = outer;
            PdfObject* element = static_cast<PdfObject*>(node->value);
            if (element != nullptr && element->type == PDF_REFERENCE) {
                element = rstPDFResolve(element);
            }
            g.current = inner;
            if (element == nullptr || element->type != PDF_STREAM) {
                continue;
            }
            open = rstPDFRunContentStream(element->stream, open);
            rstPDFStreamClose(element->stream);
        }
        if (!open) {
            rstPDFPopRegion();
        }
        g.tolerant = 0;
        return;
    }
    if (contents->type == PDF_STREAM) {
        if (!rstPDFRunContentStream(contents->stream, true)) {
            rstPDFPopRegion();
        }
        rstPDFStreamClose(contents->stream);
        g.tolerant = 0;
        return;
    }
    if (contents->type != PDF_NULL) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
}

void rstPDFThumbnail(PdfObject* thumb) {
    if (thumb->type != PDF_REFERENCE) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    PdfObject* image = rstPDFResolve(thumb);
    if (image == nullptr || image->type != PDF_STREAM) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    PdfList* d = static_cast<PdfList*>(image->pointer);
    const ImageEntries e = image_entries(d);
    if (e.bits != 1 && e.bits != 8) {
        return;
    }
    PdfObject* space = rstPDFDictGet(d, "ColorSpace");
    if (space == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    if (rstPDFSetColorSpace(space, kMaskImages) == -1) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    const int code = gs().colour_space;
    if (code != PDF_CS_GRAY && code != PDF_CS_RGB) {
        return;
    }
    rstPDFState.image.bits_per_component = e.bits;
    read_decode(nullptr, false);
    rstPDFState.image.mask_kind = 0;
    PdfImageRecord record;
    record.colour_code = code;
    record.width = e.width;
    record.height = e.height;
    record.cls = e.bits == 8 ? PdfImageClass::Thumb8 : PdfImageClass::Thumb1;
    record.data = image->stream;
    record.placed = false;
    rstPDFAddImageRecord(record);
    rstPDFStreamClose(image->stream);
}

void rstPDFAppendListNode(const uint32_t* words, int count, std::vector<uint8_t>* data) {
    PdfParserState& g = rstPDFState;
    auto* node = new (std::nothrow) PdfImageList{};
    if (node == nullptr) {
        rstPDFRaise(PDF_CODE_NO_MEMORY);
    }
    std::memcpy(node->record, words, sizeof(uint32_t) * static_cast<size_t>(count));
    if (data != nullptr) {
        node->data.swap(*data);
    }
    if (g.list_tail != nullptr) {
        g.list_tail->next = node;
    } else {
        g.list_head = node;
    }
    g.list_tail = node;
    if (words[0] != kPdfImtMagic && words[0] != kPdfImtEndKind) {
        ++g.record_count;
    }
}
