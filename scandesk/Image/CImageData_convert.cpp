// Pixel-type conversion of image data blocks.
//
// A conversion re-lays rows when only the stride changes, and otherwise converts row by row:
// each source row is decoded into colour samples (and the raw value of bilevel, 4-bit and
// palette pixels), then encoded into the target type. The decoder and encoder are chosen once
// per conversion from the pair of types; the per-pixel work is table driven (grey through the
// shared YccTables, palette indices through the 4096-cell inverse colour map).

#include <cstring>
#include <vector>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/CDither.h"
#include "scandesk/Image/CmykToneConverter.h"
#include "scandesk/Image/InverseMap.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/Image/PixelAccess_internal.h"
#include "scandesk/Image/PixelType.h"
#include "scandesk/Image/RowExtent_internal.h"
#include "scandesk/Common/YccTables.h"

namespace {

// One row's pixels between decoder and encoder, one entry per pixel. A conversion reuses a single
// instance for all its rows. raw is written just by the bilevel, 4-bit, palette and direct grey
// decoders, so an encoder that reads raw must be paired with one of those.
struct DecodedRow {
    std::vector<uint8_t> r, g, b, raw;
    explicit DecodedRow(size_t width) : r(width), g(width), b(width), raw(width) {}
};

// What a decoder and encoder share during one conversion. The formats are copies, so they stay
// valid when the block's own format is replaced. inverseMap is null unless the target needs
// palette lookups, and tone is null unless DecodeCmykTone is used.
struct Context {
    int32_t width;
    ImageFormat source;
    ImageFormat target;
    const PaletteRecord* sourcePalette;
    const YccTableSet* tables;
    const uint8_t* inverseMap;
    CmykToneConverter* tone;
};

using Decoder = void (*)(const Context&, const uint8_t*, DecodedRow&);
using Encoder = void (*)(const Context&, const DecodedRow&, uint8_t*);

// The tables must be held by the caller (TablesHeld) for as long as this is used.
uint8_t Grey(const Context& c, const DecodedRow& d, int32_t x) {
    return YccTables_Grey(c.tables, d.r[x], d.g[x], d.b[x]);
}

// Even pixels sit in the low half of the byte and odd ones in the high half: x = 5 goes to bits 4
// to 7 of byte 2. The neighbour's half is kept, so pixels can be written in either order.
void PutNibble(uint8_t* row, int32_t x, uint8_t v) {
    uint8_t& byte = row[x >> 1];
    byte = (x & 1) ? static_cast<uint8_t>((byte & 0x0F) | (v << 4))
                   : static_cast<uint8_t>((byte & 0xF0) | (v & 15));
}

void SetColor(DecodedRow& d, int32_t x, uint8_t r, uint8_t g, uint8_t b) {
    d.r[x] = r;
    d.g[x] = g;
    d.b[x] = b;
}

// The colour of a palette pixel. A palette-less 4-bit grey value g is the grey g x 16; any
// other palette-less index i is the grey i; an index beyond the palette is black.
void PaletteColor(const Context& c, DecodedRow& d, int32_t x, uint8_t index) {
    // The index is kept beside the colour so that EncodeRawIndex8 can pass it on without a palette
    // search.
    d.raw[x] = index;
    if (c.sourcePalette == nullptr) {
        // Grey 15 becomes 240, not 255, because the value is shifted and the low four bits stay
        // zero.
        const uint8_t v = c.source.pixelType == 2 ? static_cast<uint8_t>(index << 4) : index;
        SetColor(d, x, v, v, v);
        return;
    }
    uint8_t rgb[3];
    Palette_Color(c.sourcePalette, index, rgb);
    SetColor(d, x, rgb[0], rgb[1], rgb[2]);
}

// --- decoders -------------------------------------------------------------------------------

void DecodeBilevel(const Context& c, const uint8_t* row, DecodedRow& d) {
    for (int32_t x = 0; x < c.width; ++x) {
        // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5. A set bit is
        // decoded as white.
        const uint8_t bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
        d.raw[x] = bit;
        const uint8_t v = bit ? 255 : 0;
        SetColor(d, x, v, v, v);
    }
}

// The half-byte order matches PutNibble: even pixels low, odd pixels high.
void DecodeNibblePalette(const Context& c, const uint8_t* row, DecodedRow& d) {
    for (int32_t x = 0; x < c.width; ++x) {
        PaletteColor(c, d, x, static_cast<uint8_t>((x & 1) ? row[x >> 1] >> 4 : row[x >> 1] & 15));
    }
}

void DecodeBytePalette(const Context& c, const uint8_t* row, DecodedRow& d) {
    for (int32_t x = 0; x < c.width; ++x)
        PaletteColor(c, d, x, row[x]);
}

// Copies the two bytes instead of casting the pointer, so the row needs no 2-byte alignment. The
// value is in the machine's byte order.
uint16_t Word(const uint8_t* row, int32_t x) {
    uint16_t v;
    std::memcpy(&v, row + 2 * x, 2);
    return v;
}

// 16-bit colour with its 5-bit fields widened by 3 bits (grey, 4-bit, palette targets).
void DecodeWordFields(const Context& c, const uint8_t* row, DecodedRow& d) {
    for (int32_t x = 0; x < c.width; ++x) {
        const uint16_t v = Word(row, x);
        // Red is in bits 10 to 14, green in 5 to 9 and blue in 0 to 4; the top bit is ignored. A
        // full field of 31 becomes 248, so white does not reach 255.
        SetColor(d, x, static_cast<uint8_t>(((v >> 10) & 31) << 3),
                 static_cast<uint8_t>(((v >> 5) & 31) << 3), static_cast<uint8_t>((v & 31) << 3));
    }
}

// FirstSample is the number of samples to skip before red: 0 for type 7 and 1 for type 8. The
// distance between samples and between pixels comes from the source format, so the same loop reads
// different layouts.
template <int FirstSample> void DecodeSamples(const Context& c, const uint8_t* row, DecodedRow& d) {
    const int32_t off = c.source.sampleOffset;
    const uint8_t* p = row + FirstSample * off;
    for (int32_t x = 0; x < c.width; ++x, p += c.source.bytesPerPixel)
        SetColor(d, x, p[0], p[off], p[2 * off]);
}

// CMYK by the plain formula: red = 255 - k - c (255 - k) / 255, green and blue likewise.
void DecodeCmykInline(const Context& c, const uint8_t* row, DecodedRow& d) {
    const int32_t off = c.source.sampleOffset;
    const uint8_t* p = row;
    for (int32_t x = 0; x < c.width; ++x, p += c.source.bytesPerPixel) {
        const int32_t k = p[3 * off];
        // The ink share is at most 255 - k, so the result stays within 0 to 255. The division
        // truncates: ink 100 with k = 55 gives 200 - 20000 / 255 = 200 - 78 = 122.
        auto channel = [k](int32_t ink) { return static_cast<uint8_t>(255 - k - (ink * (255 - k)) / 255); };
        SetColor(d, x, channel(p[0]), channel(p[off]), channel(p[2 * off]));
    }
}

// Needs c.tone, which ConvertFromCmyk sets when the target is type 7 or 8. The four samples are
// gathered first because they may lie apart in the row, while the converter takes them side by
// side.
void DecodeCmykTone(const Context& c, const uint8_t* row, DecodedRow& d) {
    const int32_t off = c.source.sampleOffset;
    const uint8_t* p = row;
    for (int32_t x = 0; x < c.width; ++x, p += c.source.bytesPerPixel) {
        const uint8_t cmyk[4] = {p[0], p[off], p[2 * off], p[3 * off]};
        uint8_t rgb[3];
        c.tone->ConvertOne(cmyk, rgb);
        SetColor(d, x, rgb[0], rgb[1], rgb[2]);
    }
}

// Takes the byte as the grey even if the source format names a palette, unlike DecodeBytePalette.
void DecodeGrey8Direct(const Context& c, const uint8_t* row, DecodedRow& d) {
    for (int32_t x = 0; x < c.width; ++x) {
        d.raw[x] = row[x];
        SetColor(d, x, row[x], row[x], row[x]);
    }
}

void DecodeGrey4Direct(const Context& c, const uint8_t* row, DecodedRow& d) {
    for (int32_t x = 0; x < c.width; ++x) {
        const auto g = static_cast<uint8_t>((x & 1) ? row[x >> 1] >> 4 : row[x >> 1] & 15);
        d.raw[x] = g;
        const auto v = static_cast<uint8_t>(g << 4);
        SetColor(d, x, v, v, v);
    }
}

// --- encoders -------------------------------------------------------------------------------

void EncodeBilevel(const Context& c, const DecodedRow& d, uint8_t* out) {
    for (int32_t x = 0; x < c.width; ++x) {
        // Only white pixels are written, by setting bits, so the output row must start zeroed.
        // AllocateRows provides that.
        if (Grey(c, d, x) >= 128)
            out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
}

// 16-bit colour to bilevel: the grey of the 5-bit fields taken as plain values, above 15.
void EncodeBilevelFromFields(const Context& c, const DecodedRow& d, uint8_t* out) {
    for (int32_t x = 0; x < c.width; ++x) {
        // Shifting right by 3 exactly undoes the widening in DecodeWordFields, so the grey is
        // computed on the 0 to 31 scale and 16 is the first white value.
        if (YccTables_Grey(c.tables, d.r[x] >> 3, d.g[x] >> 3, d.b[x] >> 3) > 15) {
            out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
}

void EncodeGrey4(const Context& c, const DecodedRow& d, uint8_t* out) {
    for (int32_t x = 0; x < c.width; ++x)
        PutNibble(out, x, static_cast<uint8_t>(Grey(c, d, x) >> 4));
}

void EncodeGrey8(const Context& c, const DecodedRow& d, uint8_t* out) {
    for (int32_t x = 0; x < c.width; ++x)
        out[x] = Grey(c, d, x);
}

// The map must be one built for at most 16 entries, because an index above 15 would lose its upper
// bits in PutNibble.
void EncodeIndex4(const Context& c, const DecodedRow& d, uint8_t* out) {
    for (int32_t x = 0; x < c.width; ++x)
        PutNibble(out, x, c.inverseMap[InverseMap_Cell(d.r[x], d.g[x], d.b[x])]);
}

void EncodeIndex8(const Context& c, const DecodedRow& d, uint8_t* out) {
    for (int32_t x = 0; x < c.width; ++x)
        out[x] = c.inverseMap[InverseMap_Cell(d.r[x], d.g[x], d.b[x])];
}

// Passes the source index through unchanged, so neither palette is consulted and colours are not
// matched again.
void EncodeRawIndex8(const Context& c, const DecodedRow& d, uint8_t* out) {
    std::memcpy(out, d.raw.data(), static_cast<size_t>(c.width));
}

// White becomes index 15 and black index 0 whatever the target palette holds, so no inverse map is
// needed.
void EncodeBilevelTo4(const Context& c, const DecodedRow& d, uint8_t* out) {
    for (int32_t x = 0; x < c.width; ++x)
        PutNibble(out, x, d.raw[x] ? 15 : 0);
}

void EncodeBilevelTo5(const Context& c, const DecodedRow& d, uint8_t* out) {
    for (int32_t x = 0; x < c.width; ++x)
        out[x] = d.raw[x] ? 255 : 0;
}

void EncodeBilevelTo6(const Context& c, const DecodedRow& d, uint8_t* out) {
    for (int32_t x = 0; x < c.width; ++x) {
        // White sets all 16 bits, including the top one that EncodeWord leaves clear.
        const uint16_t v = d.raw[x] ? 0xFFFF : 0;
        std::memcpy(out + 2 * x, &v, 2);
    }
}

void EncodeNothing(const Context&, const DecodedRow&, uint8_t*) {}

void EncodeWord(const Context& c, const DecodedRow& d, uint8_t* out) {
    for (int32_t x = 0; x < c.width; ++x) {
        // The low three bits of each sample are dropped: red 255, green 128, blue 0 gives 31, 16,
        // 0, which packs to 0x7E00.
        const auto v = static_cast<uint16_t>((d.r[x] >> 3) << 10 | (d.g[x] >> 3) << 5 | (d.b[x] >> 3));
        std::memcpy(out + 2 * x, &v, 2);
    }
}

// The counterpart of DecodeSamples, using the target's distances. For type 8 the sample before red
// is not written and keeps the zero of the fresh buffer.
template <int FirstSample> void EncodeSamples(const Context& c, const DecodedRow& d, uint8_t* out) {
    const int32_t off = c.target.sampleOffset;
    uint8_t* p = out + FirstSample * off;
    for (int32_t x = 0; x < c.width; ++x, p += c.target.bytesPerPixel) {
        p[0] = d.r[x];
        p[off] = d.g[x];
        p[2 * off] = d.b[x];
    }
}

// Encoders that work from the decoded colour alone. Types 4 and 5 also need c.inverseMap set
// before the first row. Type 9 has no encoder here, so callers must handle a null result.
Encoder EncoderFromColor(int32_t target) {
    switch (target) {
    case 1:
        return &EncodeBilevel;
    case 2:
        return &EncodeGrey4;
    case 3:
        return &EncodeGrey8;
    case 4:
        return &EncodeIndex4;
    case 5:
        return &EncodeIndex8;
    case 6:
        return &EncodeWord;
    case 7:
        return &EncodeSamples<0>;
    case 8:
        return &EncodeSamples<1>;
    default:
        return nullptr;
    }
}

// The choice for one pair of types. A null decode or encode makes ConvertRows return false before
// it touches the block; needsInverseMap tells it to fetch the map for the target palette.
struct RowConverter {
    Decoder decode = nullptr;
    Encoder encode = nullptr;
    bool needsInverseMap = false;
};

// The converter of a pair of types for CImageData::ConvertTo; no decoder when the pair does
// not convert.
RowConverter SelectConverter(const ImageFormat& s, const ImageFormat& t) {
    RowConverter rc;
    const int32_t from = s.pixelType;
    const int32_t to = t.pixelType;
    if (to < 1 || to > 8)
        return rc;
    switch (from) {
    case 1:
        rc.decode = &DecodeBilevel;
        // These three targets are written from the raw bit, which is why needsInverseMap stays
        // false even for palette targets.
        rc.encode = to == 4   ? &EncodeBilevelTo4
                    : to == 5 ? &EncodeBilevelTo5
                    : to == 6 ? &EncodeBilevelTo6
                              : EncoderFromColor(to);
        return rc;
    case 2:
    case 4:
        // Both types hold 4-bit values, so no converter is chosen. ConvertRows then returns false
        // and ConvertTo just takes over the target format.
        if (to == 4)
            return rc;
        rc.decode = &DecodeNibblePalette;
        // An 8-bit palette target receives the 4-bit value itself as its index, so there is no
        // inverse map to ask for.
        rc.encode = to == 5 ? &EncodeRawIndex8 : EncoderFromColor(to);
        return rc;
    case 3:
    case 5:
        rc.decode = &DecodeBytePalette;
        break;
    case 6:
        // Every target takes each 5-bit field alone (pure green 0x03E0 has no red).
        rc.decode = &DecodeWordFields;
        rc.encode = to == 1 ? &EncodeBilevelFromFields : EncoderFromColor(to);
        rc.needsInverseMap = to == 4 || to == 5;
        return rc;
    case 7:
        // Re-laying RGB has nothing to do when the layout is the same.
        if (to == 7 && s.sampleOffset == t.sampleOffset && s.bytesPerPixel == t.bytesPerPixel &&
            s.bytesPerRow == t.bytesPerRow) {
            return rc;
        }
        rc.decode = &DecodeSamples<0>;
        break;
    case 8:
        if (to == 8 && s.sampleOffset == t.sampleOffset && s.bytesPerPixel == t.bytesPerPixel &&
            s.bytesPerRow == t.bytesPerRow) {
            return rc;
        }
        rc.decode = &DecodeSamples<1>;
        break;
    default:
        return rc;
    }
    // Reached by types 3, 5, 7 and 8, which have no special encoders: the target alone decides,
    // and both palette targets search the inverse map.
    rc.encode = EncoderFromColor(to);
    rc.needsInverseMap = to == 4 || to == 5;
    return rc;
}

// Holds a reference on the shared tables for the length of a conversion.
class TablesHeld {
public:
    // If the tables cannot be acquired the constructor throws and the destructor does not run, so
    // each release matches a successful acquire. When a later step of the conversion throws, the
    // reference is still given back.
    TablesHeld() {
        if (YccTables_Acquire() != 1)
            ComThrow(kComErrOutOfMemory);
    }
    ~TablesHeld() { YccTables_Release(); }
    TablesHeld(const TablesHeld&) = delete;
    TablesHeld& operator=(const TablesHeld&) = delete;
};

// Decodes each row of the block and encodes it into its row of out, the target's stride apart.
void ConvertEachRow(const CImageData& block, const Context& c, Decoder decode, Encoder encode, uint8_t* out) {
    // A negative width would turn into a huge size, so it is taken as 0. The block must still have
    // its source buffer and format here; callers replace them only after this loop.
    DecodedRow decoded(static_cast<size_t>(c.width > 0 ? c.width : 0));
    for (int32_t y = 0; y < block.Rows(); ++y) {
        decode(c, block.Row(y), decoded);
        encode(c, decoded, out + static_cast<intptr_t>(y) * c.target.bytesPerRow);
    }
}

} // namespace

// Returns the map from colour cells to indices of this palette. The block keeps ownership, and the
// pointer holds until a call with another palette or entry limit replaces the map. A null palette
// throws.
const uint8_t* CImageData::InverseMapFor(const PaletteRecord* palette, int32_t maxEntries) {
    if (palette == nullptr)
        ComThrow(kComErrPixelType);
    // The map is kept for later conversions, and rebuilt when they name another palette.
    if (m_inverseMap != nullptr && m_inverseMapEntries == maxEntries &&
        Palette_IsEqual(m_inverseMapPalette, palette)) {
        return m_inverseMap;
    }
    uint8_t* map = InverseMap_Build(palette, maxEntries);
    // The block compares against its own copy, so the check does not depend on the caller keeping
    // its palette alive or unchanged.
    void* copy = ComMem_Duplicate(palette);
    if (copy == nullptr) {
        ComMem_Free(map);
        ComThrow(kComErrOutOfMemory);
    }
    // The old map is freed only once both new blocks exist, so running out of memory for the copy
    // leaves the previous map usable.
    ComMem_Free(m_inverseMap);
    ComMem_Free(m_inverseMapPalette);
    m_inverseMap = map;
    m_inverseMapPalette = static_cast<PaletteRecord*>(copy);
    m_inverseMapEntries = maxEntries;
    return m_inverseMap;
}

// Changes only the distance between rows. Each row keeps as many bytes as fit both strides; when
// rows grow, the added bytes are zero.
void CImageData::RelayRows(int32_t bytesPerRow) {
    const int32_t rows = Rows();
    const int32_t old = m_format.bytesPerRow;
    // With no pixels to move, only the stride is recorded.
    if (m_buffer == nullptr || rows == 0) {
        m_format.bytesPerRow = bytesPerRow;
        return;
    }
    const size_t kept = static_cast<size_t>(old < bytesPerRow ? old : bytesPerRow);
    if (bytesPerRow < old) {
        // Shrinking rows move towards the start, each after the previous one: in place is safe.
        for (int32_t y = 1; y < rows; ++y) {
            // Row 0 is already in place. A row can overlap its own new position, hence memmove:
            // going from 8 to 6 bytes, row 2 moves from bytes 16-21 to 12-17.
            std::memmove(static_cast<uint8_t*>(m_buffer) + static_cast<intptr_t>(y) * bytesPerRow, Row(y),
                         kept);
        }
    } else {
        // AllocateRows sizes the buffer from the format it is given, so it gets a copy with the
        // new stride while the block's own format still describes the old rows.
        ImageFormat wider = m_format;
        wider.bytesPerRow = bytesPerRow;
        auto* fresh = static_cast<uint8_t*>(AllocateRows(wider));
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(fresh + static_cast<intptr_t>(y) * bytesPerRow, Row(y), kept);
        ReplaceBuffer(fresh);
    }
    // Set last, because Row(y) has to find the source rows by the old stride until they have all
    // been moved.
    m_format.bytesPerRow = bytesPerRow;
}

CDither* CImageData::DitherFor(int32_t kind, bool toPalette) {
    if (m_dither != nullptr && m_ditherKind == kind && m_ditherToPalette == toPalette)
        return m_dither;
    // The old dither goes first and the member is cleared, so if creation or Prepare throws the
    // block holds no dangling pointer. The kind and reduction fields count only while m_dither is
    // set.
    delete m_dither;
    m_dither = nullptr;
    CDither* dither = toPalette ? CreatePaletteDither(kind) : CreateBilevelDither(kind);
    if (dither == nullptr)
        return nullptr;
    try {
        // The dither is stored only after Prepare succeeds, so a kept one is ready to use. On
        // failure it is deleted here, since nothing else owns it yet.
        dither->Prepare();
    } catch (...) {
        delete dither;
        throw;
    }
    m_dither = dither;
    m_ditherKind = kind;
    m_ditherToPalette = toPalette;
    return m_dither;
}

// On success the pixels and the format are already those of the target, and ConvertTo stops. On
// false the pixels are as they were.
bool CImageData::ConvertByDither(const ImageFormat& target, int32_t ditherKind) {
    const int32_t type = m_format.pixelType;
    const bool toBilevel = target.pixelType == 1;
    const bool toPalette = target.pixelType == 5;
    // Bilevel and 4-bit sources go by rows whatever dither is asked for, as do targets other than
    // bilevel and 8-bit palette.
    if (ditherKind == -1 || (!toBilevel && !toPalette) || type == 1 || type == 2 || type == 4)
        return false;
    CDither* dither = DitherFor(ditherKind, toPalette);
    if (dither == nullptr || dither->LeavesConversionToCaller())
        return false;
    CheckLayout();
    if (RowExtent(target, Width()) > target.bytesPerRow)
        ComThrow(kComErrPixelType);
    // Fetched before any pixel changes, so a target without a palette throws while the block still
    // holds its original pixels. The RGB step below does not replace the map, so the pointer stays
    // valid.
    const uint8_t* inverseMap = toPalette ? InverseMapFor(target.palette, 256) : nullptr;
    // The dithers read grey, palette and RGB pixels: 16-bit and CMYK pixels become RGB first.
    if (type == 6 || type == 9) {
        const int32_t width = Width() > 0 ? Width() : 0;
        // Packed RGB without padding: 3 bytes per pixel, samples 1 apart, so a width of 5 gives
        // 15-byte rows.
        const ImageFormat rgb{7, 3 * width, 3, 1, nullptr};
        if (type == 9) {
            ConvertFromCmyk(rgb);
        } else {
            ConvertRows(rgb);
        }
    }
    if (toBilevel) {
        dither->ToBilevel(this, target.bytesPerRow);
    } else {
        dither->ToPalette(this, target.bytesPerRow, inverseMap, target.palette);
    }
    // The full target format is recorded after the dither has run, because the dither is given the
    // block itself and must find it described by its source format.
    m_format = target;
    return true;
}

// Tries the cheapest way first: a change of stride or format alone, then a dither, then conversion
// by rows.
void CImageData::ConvertTo(const ImageFormat& target, int32_t ditherKind) {
    const int32_t type = m_format.pixelType;
    const bool sameType = type == target.pixelType;
    // Types 7, 8 and 9 are left out because their sample layout may change along with the stride,
    // which moving whole rows cannot do.
    if (sameType && type != 7 && type != 8 && type != 9 && m_format.bytesPerRow != target.bytesPerRow) {
        CheckLayout();
        RelayRows(target.bytesPerRow);
    }
    // The stride already matches here, so just the format is left to take over. For type 5 this
    // holds only if the palettes are equal, since otherwise the indices would show other colours.
    if ((sameType && type != 5 && type != 7 && type != 8 && type != 9) ||
        (sameType && type == 5 && Palette_IsEqual(m_format.palette, target.palette))) {
        m_format = target;
        return;
    }
    if (ConvertByDither(target, ditherKind))
        return;
    if (sameType && m_format.sampleOffset == target.sampleOffset &&
        m_format.bytesPerRow == target.bytesPerRow && m_format.bytesPerPixel == target.bytesPerPixel) {
        return;
    }
    // A CMYK block that no dither has taken, or a CMYK target, is left unchanged and raises no
    // error. Callers use ConvertFromCmyk for a CMYK source.
    if (type == 9 || target.pixelType == 9)
        return;
    // ConvertRows passes this palette to the decoder. A grey block that already names a palette is
    // decoded through that one, whereas ConvertGrey8 ignores it.
    if (type == 3 && m_format.palette == nullptr)
        m_format.palette = Palette_SharedGrayRamp();
    if (ConvertRows(target))
        return;
    // Reached when the pair has no converter, as from 4-bit grey to a 4-bit palette: the bytes
    // stay and only their description changes.
    m_format = target;
}

// Builds the result in a new buffer beside the old one. The block's pixels and format change only
// at the end, so a failed check or allocation leaves both as they were.
bool CImageData::ConvertRows(const ImageFormat& target) {
    const RowConverter rc = SelectConverter(m_format, target);
    if (rc.decode == nullptr || rc.encode == nullptr) {
        return false;
    }
    CheckLayout();
    // The encoders write the full width without checking bounds, so a stride shorter than the
    // row's extent would let one row run into the next and the last one past the rows.
    if (RowExtent(target, Width()) > target.bytesPerRow)
        ComThrow(kComErrPixelType);
    // Must come before YccTables_Get and outlive the row loop, since the encoders compute greys
    // from the shared tables.
    TablesHeld held;
    Context c{Width(), m_format, target, m_format.palette, YccTables_Get(), nullptr, nullptr};
    // A 4-bit target can store only indices 0 to 15, so its map is limited to 16 entries.
    if (rc.needsInverseMap)
        c.inverseMap = InverseMapFor(target.palette, target.pixelType == 4 ? 16 : 256);
    auto* fresh = static_cast<uint8_t*>(AllocateRows(target));
    if (m_buffer != nullptr) {
        ConvertEachRow(*this, c, rc.decode, rc.encode, fresh);
    }
    ReplaceBuffer(fresh);
    m_format = target;
    return true;
}

// Targets 7 and 8 go through the tone converter and the other colour targets through the plain
// formula. Another CMYK layout is copied sample by sample without any colour step.
void CImageData::ConvertFromCmyk(const ImageFormat& target) {
    if (m_format.pixelType != 9 || target.pixelType < 1 || target.pixelType > 9)
        ComThrow(kComErrPixelType);
    CheckLayout();
    if (RowExtent(target, Width()) > target.bytesPerRow)
        ComThrow(kComErrPixelType);
    TablesHeld held;
    Context c{Width(), m_format, target, nullptr, YccTables_Get(), nullptr, nullptr};
    Decoder decode = &DecodeCmykInline;
    Encoder encode = EncoderFromColor(target.pixelType);
    switch (target.pixelType) {
    case 4:
        encode = &EncodeNothing;
        break;
    case 5:
        c.inverseMap = InverseMapFor(target.palette, 256);
        break;
    case 7:
    case 8:
        // Made on the first conversion to type 7 or 8 and kept in the block, so later conversions
        // reuse it.
        if (m_toneTable == nullptr) {
            m_toneTable = new CmykToneConverter;
            m_toneTable->SetLimits(0, 255);
        }
        c.tone = m_toneTable;
        decode = &DecodeCmykTone;
        break;
    default:
        break;
    }
    auto* fresh = static_cast<uint8_t*>(AllocateRows(target));
    // EncoderFromColor gives null for type 9, so this target must not reach ConvertEachRow. The
    // decoded row has no place for a fourth sample either.
    if (m_buffer != nullptr && target.pixelType == 9) {
        // Another CMYK layout: all four samples move.
        const PixelLayout from{m_format.bytesPerPixel, m_format.sampleOffset, 4};
        const PixelLayout to{target.bytesPerPixel, target.sampleOffset, 4};
        for (int32_t y = 0; y < Rows(); ++y) {
            uint8_t* out = fresh + static_cast<intptr_t>(y) * target.bytesPerRow;
            for (int32_t x = 0; x < Width(); ++x) {
                SetPixel<PixelKind::Samples>(out, x, to, GetPixel<PixelKind::Samples>(Row(y), x, from));
            }
        }
    } else if (m_buffer != nullptr) {
        ConvertEachRow(*this, c, decode, encode, fresh);
    }
    ReplaceBuffer(fresh);
    m_format = target;
}

void CImageData::ConvertGrey8(const ImageFormat& target) {
    if (m_format.pixelType != 3)
        ComThrow(kComErrPixelType);
    ConvertGreyDirect(target);
}

void CImageData::ConvertGrey4(const ImageFormat& target) {
    if (m_format.pixelType != 2)
        ComThrow(kComErrPixelType);
    ConvertGreyDirect(target);
}

// Works like ConvertRows but leaves the source palette out and picks the decoder by the block's
// type, so callers must have checked that it is 3 or 2. No dither is applied, even for a bilevel
// target.
void CImageData::ConvertGreyDirect(const ImageFormat& target) {
    const Decoder decode = m_format.pixelType == 3 ? &DecodeGrey8Direct : &DecodeGrey4Direct;
    // Checked before the encoder is chosen, so EncoderFromColor cannot return null here.
    if (target.pixelType < 1 || target.pixelType > 8)
        ComThrow(kComErrPixelType);
    const Encoder encode = EncoderFromColor(target.pixelType);
    CheckLayout();
    if (RowExtent(target, Width()) > target.bytesPerRow)
        ComThrow(kComErrPixelType);
    TablesHeld held;
    Context c{Width(), m_format, target, nullptr, YccTables_Get(), nullptr, nullptr};
    if (target.pixelType == 4 || target.pixelType == 5) {
        c.inverseMap = InverseMapFor(target.palette, target.pixelType == 4 ? 16 : 256);
    }
    auto* fresh = static_cast<uint8_t*>(AllocateRows(target));
    if (m_buffer != nullptr) {
        ConvertEachRow(*this, c, decode, encode, fresh);
    }
    // The old rows are given up only after the last one has been read, and the format follows at
    // once so that buffer and description match again.
    ReplaceBuffer(fresh);
    m_format = target;
}
