// The segments the JPEG library writes around the entropy-coded data and reads back (ITU-T T.81
// Annex B; JFIF and JFXX after ITU-T T.871), the DOZUD segment APP1 "RUDO" naming the colour
// type, and the editing of a finished stream (rewriting or inserting application segments,
// adding a JFXX thumbnail).

#include <cstring>

#include "scandesk/Common/ComMem.h"
#include "scandesk/codecs/jpeg/JpegLib.h"
#include "scandesk/codecs/jpeg/JpegLib_internal.h"

using namespace jpeg_internal;

namespace {

// The closing zero belongs to each five-byte identifier: it is written to the stream and included
// in the comparison, so a longer name starting with the same letters does not match.
constexpr uint8_t kRudoId[5] = {'R', 'U', 'D', 'O', 0};
// Earlier writers put this identifier into the segment; their files are read as DOZUD too.
constexpr uint8_t kLegacyRudoId[5] = {'I', 'P', 'U', 'X', 0};
constexpr uint8_t kJfifId[5] = {'J', 'F', 'I', 'F', 0};
constexpr uint8_t kJfxxId[5] = {'J', 'F', 'X', 'X', 0};
// JFXX extension codes (T.871, 10.1): JPEG-coded, one byte a pixel, three bytes a pixel.
constexpr uint8_t kJfxxJpeg = 0x10, kJfxxPalette = 0x11, kJfxxRgb = 0x13;
// Files of earlier writers carry 0x12 for three bytes a pixel.
constexpr uint8_t kLegacyJfxxRgb = 0x12;

// Takes an int so that callers can pass sums such as h * 16 + v directly; the mask keeps the low
// eight bits.
void PutByte(JpegStream* s, int b) {
    s->ops->putc(s, b & 0xFF);
}
// A length of zero writes nothing, so segments without a payload need no test at the call.
void PutBytes(JpegStream* s, const void* data, int32_t n) {
    if (n > 0)
        s->ops->write(s, static_cast<const uint8_t*>(data), n);
}

// A segment's payload, read through a count of the bytes left so that no read passes its end.
struct SegmentReader {
    JpegStream* s;
    // ReadLength's -1 may land here. Every non-negative request is then larger than what is left,
    // so Bytes fails without touching the stream.
    int32_t left;

    // Checks the request against the payload before reading and lowers the count only after a full
    // read. A false answer therefore means either that the segment is too short for the request or
    // that the stream ended early; the readers below mostly report both as corrupt data.
    bool Bytes(void* out, int32_t n) {
        if (n < 0 || n > left)
            return false;
        if (n == 0)
            return true;
        uint8_t* p = static_cast<uint8_t*>(out);
        if (s->ops->read(s, &p, n) != n)
            return false;
        left -= n;
        return true;
    }
    bool Byte(uint8_t* out) { return Bytes(out, 1); }
    // JPEG stores its 16-bit numbers high byte first: the bytes 0x01 0x2C give 300.
    bool U16(uint16_t* out) {
        uint8_t b[2];
        if (!Bytes(b, 2))
            return false;
        *out = static_cast<uint16_t>(b[0] << 8 | b[1]);
        return true;
    }
    // Seeks relative to the current position over whatever has not been read, leaving the stream
    // at the next marker. It must not be called with a negative count, which would seek backwards;
    // callers test for that right after ReadLength.
    bool Skip() {
        if (left == 0)
            return true;
        if (s->ops->seek(s, left, 1) != 0)
            return false;
        left = 0;
        return true;
    }
};

// Sets the error and answers 0, so that a reader can report and leave in one statement.
int Corrupt() {
    JpegLib_SetError(kJpegErrCorrupt);
    return 0;
}

// Reads the 2-byte length of a segment and answers its payload size, or -1.
int32_t ReadLength(JpegStream* s) {
    // The stored length includes its own two bytes, so anything below 2 is impossible. A
    // quantisation segment with the length 67 answers 65: one byte for precision and number, 64
    // for the values.
    uint16_t length;
    if (JpegLib_ReadU16(s, &length) != 2 || length < 2)
        return -1;
    return length - 2;
}

// Callers pass the payload alone; the two bytes of the length field are added here. The sum has to
// fit 16 bits, which is why kMaxSegmentPayload is 65533.
void WriteSegmentHeader(JpegStream* s, int code, uint32_t payload) {
    PutByte(s, 0xFF);
    PutByte(s, code);
    JpegLib_WriteU16(s, static_cast<uint16_t>(payload + 2));
}

// A missing or empty comment writes no segment at all, rather than one with an empty payload.
void WriteComment(JpegCodec* c, JpegStream* s) {
    if (c->comment == nullptr || c->commentLength == 0)
        return;
    WriteSegmentHeader(s, 0xFE, c->commentLength);
    PutBytes(s, c->comment, c->commentLength);
}

// Writes the segments in the order of c->apps and records where each payload starts.
// RewriteAppSegment later depends on these positions to find the bytes it replaces.
int WriteAppSegments(JpegCodec* c, JpegStream* s) {
    for (int i = 0; i < c->appCount; ++i) {
        JpegAppSegment& seg = c->apps[i];
        // APP0 is refused because WriteJfif produces the APP0 segments itself. Segments ahead of
        // the refused one have already been written by then.
        if (seg.marker < 0xE1 || seg.marker > 0xEF) {
            JpegLib_SetError(kJpegErrAppMarker);
            return 0;
        }
        WriteSegmentHeader(s, seg.marker, seg.length);
        seg.position = s->ops->tell(s);
        PutBytes(s, seg.data, seg.length);
    }
    return 1;
}

// Writes the JFIF header and, for a JPEG-coded or palette thumbnail, a JFXX segment directly after
// it. An RGB thumbnail travels inside the JFIF segment instead, so at most one of the two places
// carries a picture.
void WriteJfif(JpegCodec* c, JpegStream* s) {
    uint8_t units = 0;
    uint16_t x = c->density.x, y = c->density.y;
    if (c->density.unit == 1) {
        units = 1;
    } else if (c->density.unit == 2) {
        // Unit 2 is dots per centimetre. It is written as dots per inch, cut to a whole number:
        // 118 per centimetre becomes 299.72 and is stored as 299.
        units = 1;
        x = static_cast<uint16_t>(x * 2.54);
        y = static_cast<uint16_t>(y * 2.54);
    }
    // Width and height are written as zero for the other thumbnail kinds, since a reader computes
    // the size of the picture in this segment from them.
    const bool rgbThumb = c->thumbKind == kJpegThumbRgb && c->thumbData != nullptr;
    const uint8_t tw = rgbThumb ? c->thumbWidth : 0, th = rgbThumb ? c->thumbHeight : 0;
    const uint32_t thumbBytes = 3u * tw * th;
    // The fixed part is 14 bytes: identifier 5, version 2, units 1, two densities of 2 each, and
    // one byte each for thumbnail width and height.
    WriteSegmentHeader(s, 0xE0, 14 + thumbBytes);
    PutBytes(s, kJfifId, 5);
    PutByte(s, 0x01);
    PutByte(s, 0x02);
    PutByte(s, units);
    JpegLib_WriteU16(s, x);
    JpegLib_WriteU16(s, y);
    PutByte(s, tw);
    PutByte(s, th);
    if (rgbThumb) {
        c->thumbPosition = s->ops->tell(s);
        // The header has already promised 3 x width x height bytes. Longer data is cut to that
        // size and shorter data is filled up with zeros, so the segment length stays true. For 10
        // x 10 pixels and 290 bytes of data, ten zeros follow.
        PutBytes(s, c->thumbData,
                 static_cast<int32_t>(thumbBytes < c->thumbSize ? thumbBytes : c->thumbSize));
        for (uint32_t i = c->thumbSize; i < thumbBytes; ++i)
            PutByte(s, 0);
    }
    if (c->thumbData != nullptr && c->thumbKind == kJpegThumbJpeg) {
        // The payload is the identifier (5), the extension code (1) and the coded picture.
        WriteSegmentHeader(s, 0xE0, 6 + c->thumbSize);
        PutBytes(s, kJfxxId, 5);
        PutByte(s, kJfxxJpeg);
        c->thumbPosition = s->ops->tell(s);
        PutBytes(s, c->thumbData, static_cast<int32_t>(c->thumbSize));
    } else if (c->thumbData != nullptr && c->thumbKind == kJpegThumbPalette) {
        // 776 is the identifier (5), the code (1), width and height (2) and a palette of 256
        // entries of three bytes (768).
        WriteSegmentHeader(s, 0xE0, 776 + c->thumbSize);
        PutBytes(s, kJfxxId, 5);
        PutByte(s, kJfxxPalette);
        PutByte(s, c->thumbWidth);
        PutByte(s, c->thumbHeight);
        // Without a palette in the codec a zeroed one is written, because the 768 bytes are
        // already counted in the length.
        uint8_t palette[768] = {};
        if (c->thumbPalette != nullptr)
            std::memcpy(palette, c->thumbPalette, sizeof(palette));
        PutBytes(s, palette, 768);
        c->thumbPosition = s->ops->tell(s);
        PutBytes(s, c->thumbData, static_cast<int32_t>(c->thumbSize));
    }
    // New segments go in behind the JFIF and JFXX segments and ahead of the application segments,
    // which WriteHeadersJfif writes next.
    c->insertionPosition = s->ops->tell(s);
}

// The payload is always 8 bytes: identifier, the version 0x0100 and the colour type. ReadRudo
// accepts the segment as its own only at exactly this size.
void WriteRudo(JpegCodec* c, JpegStream* s) {
    WriteSegmentHeader(s, 0xE1, 8);
    PutBytes(s, kRudoId, 5);
    PutByte(s, 0x01);
    PutByte(s, 0x00);
    PutByte(s, c->colorType);
}

// Abbreviated image data leaves its tables out, and the lossless process does not quantise; both
// return without writing.
void WriteDqt(JpegCodec* c, JpegStream* s) {
    if (c->dataFormat == kJpegAbbreviatedImage || c->process == kJpegLossless)
        return;
    // Tables are marked by the components that refer to them and then written by number, so a
    // table shared by two components appears once. With the components using 0, 1, 1, the tables 0
    // and 1 are written.
    bool used[4] = {};
    for (int i = 0; i < c->componentCount; ++i) {
        if (c->components[i].quantTable < 4)
            used[c->components[i].quantTable] = true;
    }
    for (int n = 0; n < 4; ++n) {
        if (!used[n])
            continue;
        // Each table gets its own segment of 65 payload bytes. The high half of the first byte,
        // the precision, is zero for 8-bit values, so the byte is just the table number.
        WriteSegmentHeader(s, 0xDB, 65);
        PutByte(s, n);
        c->quant[n].position = s->ops->tell(s);
        // The values are held in natural (row by row) order and stored in zigzag order; ReadDqt
        // applies the same index table in the other direction.
        for (int k = 0; k < 64; ++k)
            PutByte(s, c->quant[n].values[kJpegZigZag[k]]);
    }
}

void WriteDri(JpegCodec* c, JpegStream* s) {
    // An interval of 0 means that no restart markers are used, so there is nothing to announce.
    // Tables-only data has no scan it could apply to.
    if (c->restartInterval == 0 || c->dataFormat == kJpegAbbreviatedTables)
        return;
    WriteSegmentHeader(s, 0xDD, 2);
    JpegLib_WriteU16(s, c->restartInterval);
}

void WriteSof(JpegCodec* c, JpegStream* s) {
    // The fixed part is precision 1, height 2, width 2 and count 1, then three bytes a component:
    // a colour image with three components has a payload of 15 and a stored length of 17.
    WriteSegmentHeader(s, c->process == kJpegLossless ? 0xC3 : 0xC0, 6 + 3u * c->componentCount);
    PutByte(s, 8);
    // Position of the 16-bit height field, which comes directly after the precision byte.
    c->frameHeightPosition = s->ops->tell(s);
    JpegLib_WriteU16(s, static_cast<uint16_t>(c->size.height));
    JpegLib_WriteU16(s, static_cast<uint16_t>(c->size.width));
    PutByte(s, c->componentCount);
    for (int i = 0; i < c->componentCount; ++i) {
        const JpegComponent& k = c->components[i];
        PutByte(s, k.id);
        // Both sampling factors share one byte, horizontal in the high half: 2 by 1 is written as
        // 0x21.
        PutByte(s, k.h * 16 + k.v);
        // Lossless frames carry no quantisation table (T.81 B.2.2: Tq is 0).
        PutByte(s, c->process == kJpegLossless ? 0 : k.quantTable);
    }
}

void WriteDht(JpegCodec* c, JpegStream* s) {
    if (c->dataFormat == kJpegAbbreviatedImage)
        return;
    // Flags left by an earlier call are cleared first; otherwise a table that no component uses
    // any longer would be written again.
    for (auto& t : c->huffman)
        t.emit = 0;
    // The components point at their tables, and marking through those pointers lets a shared table
    // be written once. AC tables are marked for baseline only, as lossless coding uses the DC
    // class alone.
    for (int i = 0; i < c->componentCount; ++i) {
        const JpegComponent& k = c->components[i];
        if (k.dcTable != nullptr)
            const_cast<JpegHuffmanTable*>(k.dcTable)->emit = 1;
        if (c->process == kJpegBaseline && k.acTable != nullptr)
            const_cast<JpegHuffmanTable*>(k.acTable)->emit = 1;
    }
    for (auto& t : c->huffman) {
        if (!t.emit || !t.defined)
            continue;
        // 17 is one byte for class and number plus the 16 counts of codes per length; the symbols
        // follow. A table with 12 symbols has a payload of 29.
        WriteSegmentHeader(s, 0xC4, 17u + t.symbolCount);
        PutByte(s, t.tableClass * 16 + t.number);
        t.position = s->ops->tell(s);
        // Index 0 of a definition is not part of the segment: the counts for the lengths 1 to 16
        // are at 1 to 16 and the symbols start at 17. ReadDht fills its buffer in the same layout.
        PutBytes(s, t.definition + 1, 16);
        PutBytes(s, t.definition + 17, t.symbolCount);
    }
}

// Turns one entry of c->markerOrder into its segment. Codes other than these four write nothing.
void WriteTableSegment(JpegCodec* c, JpegStream* s, int32_t code) {
    switch (code) {
    case 0xC0:
        WriteSof(c, s);
        break;
    case 0xC4:
        WriteDht(c, s);
        break;
    case 0xDB:
        WriteDqt(c, s);
        break;
    case 0xDD:
        WriteDri(c, s);
        break;
    default:
        break;
    }
}

// ---- readers -------------------------------------------------------------------------------

int ReadDqt(JpegCodec* c, JpegStream* s, int32_t markerPosition) {
    // Only the first quantisation table sets the position; later ones find it no longer negative
    // and leave it.
    if (c->tablePosition < 0)
        c->tablePosition = markerPosition;
    SegmentReader r{s, ReadLength(s)};
    if (r.left < 0)
        return Corrupt();
    // One segment may hold several tables one after another, 65 bytes each, so a payload of 130
    // gives two rounds. The loop ends cleanly only when the count reaches exactly zero.
    while (r.left > 0) {
        uint8_t pqtq;
        if (!r.Byte(&pqtq))
            return Corrupt();
        // The high half is the precision. Non-zero means 16-bit values, which are refused, because
        // the code below reads one byte a value.
        if ((pqtq >> 4) != 0) {
            JpegLib_SetError(kJpegErrQuantPrecision);
            return 0;
        }
        if ((pqtq & 15) > 3) {
            JpegLib_SetError(kJpegErrQuantTableId);
            return 0;
        }
        uint8_t zig[64];
        if (r.left < 64)
            return Corrupt();
        if (!r.Bytes(zig, 64))
            return Corrupt();
        uint16_t natural[64];
        // Undoes the zigzag order of the stream, since JpegLib_SetQuantTable is given the table in
        // natural order.
        for (int k = 0; k < 64; ++k)
            natural[kJpegZigZag[k]] = zig[k];
        if (!JpegLib_SetQuantTable(c, natural, pqtq & 15))
            return 0;
    }
    // Reading a quantisation table selects the baseline process as a side effect.
    // JpegLib_FindNextScan saves and restores c->process around its segments for this reason.
    c->process = kJpegBaseline;
    return 1;
}

int ReadDht(JpegCodec* c, JpegStream* s) {
    SegmentReader r{s, ReadLength(s)};
    if (r.left < 0)
        return Corrupt();
    while (r.left > 0) {
        uint8_t tcth;
        // The size is the unused index 0, 16 counts and at most 256 symbols: 1 + 16 + 256 = 273.
        // The buffer is cleared for each table, so a short one carries no symbols over from the
        // one before.
        uint8_t definition[273] = {};
        if (!r.Byte(&tcth))
            return Corrupt();
        if ((tcth & 15) > 3) {
            JpegLib_SetError(kJpegErrHuffmanTableId);
            return 0;
        }
        if (!r.Bytes(definition + 1, 16))
            return Corrupt();
        int32_t total = 0;
        for (int l = 1; l <= 16; ++l)
            total += definition[l];
        // The sum of 16 byte counts could reach 4080. This limit has to come before the symbols
        // are read, as it is what keeps them within the buffer.
        if (total > 256) {
            JpegLib_SetError(kJpegErrHuffmanCodes);
            return 0;
        }
        if (!r.Bytes(definition + 17, total))
            return Corrupt();
        JpegLib_SetHuffmanTable(c, definition, tcth >> 4, tcth & 15); // a pair it refuses is dropped
    }
    return 1;
}

int ReadDri(JpegCodec* c, JpegStream* s) {
    SegmentReader r{s, ReadLength(s)};
    uint16_t interval;
    // The payload must be exactly the two bytes of the interval; the same test also catches the -1
    // of a bad length.
    if (r.left != 2 || !r.U16(&interval))
        return Corrupt();
    c->restartInterval = interval;
    return 1;
}

// The JFIF APP0 after its identifier (T.871, 10.1).
int ReadJfifHeader(JpegCodec* c, JpegStream* s, SegmentReader& r) {
    uint16_t version, x, y;
    uint8_t units, tw, th;
    if (!r.U16(&version) || !r.Byte(&units) || !r.U16(&x) || !r.U16(&y) || !r.Byte(&tw) || !r.Byte(&th)) {
        return Corrupt();
    }
    const int32_t thumbBytes = 3 * tw * th;
    // The nine header bytes have been read, so what is left must be the thumbnail and nothing
    // else. For 16 x 16 pixels that is 768 bytes.
    if (r.left != thumbBytes)
        return Corrupt();
    if (thumbBytes > 0) {
        auto* data = static_cast<uint8_t*>(ComMem_Alloc(static_cast<uint32_t>(thumbBytes), 0));
        if (data == nullptr)
            return 0;
        c->thumbPosition = s->ops->tell(s);
        // The new picture is read completely before the old one is freed, so a failed read leaves
        // the codec with its former thumbnail.
        if (!r.Bytes(data, thumbBytes)) {
            ComMem_Free(data);
            return Corrupt();
        }
        ComMem_Free(c->thumbData);
        c->thumbData = data;
        c->thumbSize = static_cast<uint32_t>(thumbBytes);
        c->thumbKind = kJpegThumbRgb;
        c->thumbWidth = tw;
        c->thumbHeight = th;
    }
    // The stream is now past the whole segment, and further segments may be inserted here.
    c->insertionPosition = s->ops->tell(s);
    JpegLib_SetFileFormat(c, kJpegFormatJfif);
    if (units == 1) {
        c->density = {1, x, y};
    } else if (units == 2) {
        // Dots per centimetre to dots per inch; a density beyond 16 bits is held at the largest.
        auto perInch = [](uint16_t perCm) {
            // 118 per centimetre gives 299; 25802 gives 65537.08 and is held at 65535, since
            // converting a larger value to 16 bits would have no defined result.
            const double v = perCm * 2.54;
            return static_cast<uint16_t>(v < 65535.0 ? v : 65535.0);
        };
        c->density = {1, perInch(x), perInch(y)};
    } else if (units == 0) {
        // Unit 0 states an aspect ratio and no real density, so 72 dots per inch is assumed in
        // both directions.
        c->density = {1, 72, 72};
    }
    return 1;
}

int ReadJfif(JpegCodec* c, JpegStream* s) {
    SegmentReader r{s, ReadLength(s)};
    if (r.left < 0)
        return Corrupt();
    // An empty APP0 is accepted and merely moves the insertion position behind it.
    if (r.left == 0) {
        c->insertionPosition = s->ops->tell(s);
        return 1;
    }
    // The identifier decides: "JFIF" with its header, "JFXX" with an extension; any other APP0
    // (another application's) is skipped.
    uint8_t id[5] = {};
    if (r.left < 5 || !r.Bytes(id, 5))
        return r.Skip() ? 1 : Corrupt();
    // Nine is the size of the header fields after the identifier. A "JFIF" segment shorter than
    // that does not match "JFXX" either, and so is skipped like a foreign one.
    const bool isJfif = std::memcmp(id, kJfifId, 5) == 0 && r.left >= 9;
    if (!isJfif && std::memcmp(id, kJfxxId, 5) != 0)
        return r.Skip() ? 1 : Corrupt();
    if (isJfif) {
        return ReadJfifHeader(c, s, r);
    }
    // An extension segment: the code, then what the code carries.
    uint8_t code;
    if (!r.Byte(&code))
        return Corrupt();
    // Both codes for three bytes a pixel become the one kind the rest of the library tests for.
    // Other codes are stored as the kind unchanged, so kJpegThumbPalette has to keep the value of
    // the palette code in the file.
    if (code == kJfxxRgb || code == kLegacyJfxxRgb)
        code = kJpegThumbRgb;
    c->thumbKind = code;
    c->thumbWidth = c->thumbHeight = 0;
    if (code == kJpegThumbPalette || code == kJpegThumbRgb) {
        if (!r.Byte(&c->thumbWidth) || !r.Byte(&c->thumbHeight))
            return Corrupt();
    }
    if (code == kJpegThumbPalette) {
        auto* palette = static_cast<uint8_t*>(ComMem_Alloc(768, 0));
        if (palette == nullptr)
            return 0;
        if (!r.Bytes(palette, 768)) {
            ComMem_Free(palette);
            return Corrupt();
        }
        // ownedPalette is the codec's own allocation, while thumbPalette is the pointer the
        // writers read. Both are set here, so the palette is freed through ownedPalette.
        ComMem_Free(c->ownedPalette);
        c->ownedPalette = palette;
        c->thumbPalette = palette;
    }
    // The rest of the payload is the picture. At least one byte is requested, so an empty
    // extension still gets a block and thumbData is not null.
    auto* data = static_cast<uint8_t*>(ComMem_Alloc(r.left > 0 ? static_cast<uint32_t>(r.left) : 1u, 0));
    if (data == nullptr)
        return 0;
    const int32_t size = r.left;
    c->thumbPosition = s->ops->tell(s);
    if (!r.Bytes(data, size)) {
        ComMem_Free(data);
        return Corrupt();
    }
    ComMem_Free(c->thumbData);
    c->thumbData = data;
    c->thumbSize = static_cast<uint32_t>(size);
    c->insertionPosition = s->ops->tell(s);
    return 1;
}

int ReadRudo(JpegCodec* c, JpegStream* s) {
    SegmentReader r{s, ReadLength(s)};
    if (r.left < 0)
        return Corrupt();
    // Eight bytes are the least a RUDO segment can have. Shorter APP1 segments go straight to the
    // skip at the end.
    if (r.left >= 8) {
        uint8_t id[5];
        if (!r.Bytes(id, 5))
            return Corrupt();
        if (std::memcmp(id, kRudoId, 5) == 0 || std::memcmp(id, kLegacyRudoId, 5) == 0) {
            uint16_t version;
            uint8_t type;
            if (!r.U16(&version) || !r.Byte(&type))
                return Corrupt();
            // Nothing may follow the colour type. With another version number the segment is
            // passed over without changing colour type or format, and reading goes on.
            if (r.left == 0) {
                if (version == 0x0100) {
                    JpegLib_SetColorType(c, type); // a bad type is ignored
                    JpegLib_SetFileFormat(c, kJpegFormatDozud);
                }
                return 1;
            }
        }
    }
    // APP1 data of other kinds, Exif for instance, is stepped over; it is not kept in c->apps as
    // APP2 to APP15 are.
    return r.Skip() ? 1 : Corrupt();
}

// An Adobe APP14 segment: "Adobe", version, two flag words, then the transform flag (0 the
// components are coded as they are, 1 YCbCr, 2 YCCK).
void NoteAdobeSegment(JpegCodec* c, const uint8_t* data, int32_t length) {
    // The flag is at index 11: the name takes 5 bytes, the version 2 and the two flag words 4. A
    // payload under 12 bytes has no flag, and the codec keeps its value.
    if (length >= 12 && std::memcmp(data, "Adobe", 5) == 0)
        c->adobeTransform = data[11];
}

int ReadAppSegment(JpegCodec* c, JpegStream* s, int code) {
    SegmentReader r{s, ReadLength(s)};
    if (r.left < 0)
        return Corrupt();
    auto* data = static_cast<uint8_t*>(ComMem_Alloc(r.left > 0 ? static_cast<uint32_t>(r.left) : 1u, 0));
    if (data == nullptr)
        return 0;
    const int32_t position = s->ops->tell(s);
    const int32_t length = r.left;
    if (!r.Bytes(data, length)) {
        ComMem_Free(data);
        return Corrupt();
    }
    // Examined before the limit below, so the colour transform is taken over even when c->apps has
    // no room for the segment.
    if (code == 0xEE)
        NoteAdobeSegment(c, data, length);
    // Segments beyond the limit are dropped without an error. Their bytes have been read by now,
    // so the stream is at the next marker either way.
    if (c->appCount >= kJpegMaxAppSegments) {
        ComMem_Free(data);
        return 1;
    }
    JpegAppSegment& seg = c->apps[c->appCount];
    seg.position = position;
    seg.length = static_cast<uint16_t>(length);
    seg.marker = static_cast<uint8_t>(code);
    // From here the codec owns the block; JpegLib_RewriteAppSegment frees it when it replaces the
    // segment.
    seg.data = data;
    ++c->appCount;
    return 1;
}

// Reads up to the next marker that is not a restart marker and answers its code; -1 at the end of
// the data. Entropy-coded bytes, stuffed zero bytes and fill bytes (T.81 B.1.1.2) are passed over.
int NextMarkerCode(JpegStream* s) {
    for (;;) {
        const int b = s->ops->getc(s);
        if (b < 0)
            return -1;
        if (b != 0xFF)
            continue;
        int code;
        // Any number of 0xFF bytes may stand before a code, and the last one belongs to the
        // marker. In 12 FF 00 FF D3 FF FF DA the stuffed zero and the restart marker D3 are passed
        // over and the answer is DA.
        do {
            code = s->ops->getc(s);
        } while (code == 0xFF);
        if (code < 0)
            return -1;
        if (code != 0x00 && (code < 0xD0 || code > 0xD7))
            return code;
    }
}

int ReadComment(JpegCodec* c, JpegStream* s) {
    SegmentReader r{s, ReadLength(s)};
    if (r.left < 0)
        return Corrupt();
    // An empty comment leaves an earlier one in place. Otherwise the last comment of the stream
    // replaces those before it.
    if (r.left == 0)
        return 1;
    auto* data = static_cast<uint8_t*>(ComMem_Alloc(static_cast<uint32_t>(r.left), 0));
    if (data == nullptr) {
        // The segment is still stepped over, so the stream is left at the next marker despite the
        // failure.
        r.Skip();
        return 0;
    }
    const int32_t length = r.left;
    if (!r.Bytes(data, length)) {
        ComMem_Free(data);
        return Corrupt();
    }
    ComMem_Free(c->comment);
    c->comment = data;
    c->commentLength = static_cast<uint16_t>(length);
    return 1;
}

// Moves the recorded positions of everything at or after `from` by `delta`.
void MovePositions(JpegCodec* c, int32_t from, int32_t delta) {
    // Called after JpegLib_ShiftOutput with the same position and distance, to bring the records
    // in line with the moved bytes. Negative positions lie below any valid `from` and stay as they
    // are.
    for (int i = 0; i < c->appCount; ++i) {
        if (c->apps[i].position >= from)
            c->apps[i].position += delta;
    }
    if (c->thumbPosition >= from)
        c->thumbPosition += delta;
}

} // namespace

// ---- writers -------------------------------------------------------------------------------

int JpegLib_WriteMarker(JpegCodec*, int code, JpegStream* s) {
    PutByte(s, 0xFF);
    PutByte(s, code);
    return 1;
}

// Writes to the component's own stream, which may differ from that of component 0. The number runs
// from 0 to 7 and starts over: after D7, (7 + 1) & 7 gives 0 and D0 follows.
int JpegLib_WriteRestart(JpegCodec* c, JpegComponent* component) {
    JpegLib_WriteMarker(c, 0xD0 + component->restartNumber, component->stream);
    component->restartNumber = static_cast<uint8_t>((component->restartNumber + 1) & 7);
    return 1;
}

namespace jpeg_internal {

// Has the same signature as the other two header writers but puts nothing into the stream and
// succeeds.
int WriteHeadersPlain(JpegCodec*, JpegStream*) {
    return 1;
}

int WriteHeadersJfif(JpegCodec* c, JpegStream* s) {
    int result = 1;
    // In thumbnail mode the JFIF header, application segments and comment are left out, and just
    // the tables and the frame header are written.
    if (!c->thumbnailMode) {
        WriteJfif(c, s);
        // A refused application segment makes the result 0, which is returned after the comment
        // and tables have been written.
        result = WriteAppSegments(c, s);
        WriteComment(c, s);
    }
    c->tablePosition = s->ops->tell(s);
    // The codec decides the order of the tables and the frame header here; WriteHeadersDozud uses
    // a fixed one.
    for (int32_t code : c->markerOrder)
        WriteTableSegment(c, s, code);
    return result;
}

int WriteHeadersDozud(JpegCodec* c, JpegStream* s) {
    WriteRudo(c, s);
    WriteComment(c, s);
    // Marks the start of the tables; the editing functions below move it along when they change
    // the size of what comes before.
    c->tablePosition = s->ops->tell(s);
    WriteDqt(c, s);
    WriteDri(c, s);
    WriteSof(c, s);
    WriteDht(c, s);
    return 1;
}

int WriteScanHeader(JpegCodec* c, JpegStream* s, int32_t component) {
    // A negative component asks for the first scan: every component when interleaved, otherwise
    // component 0 alone. Zero or more asks for a scan of just that component.
    const int32_t first = component < 0 ? 0 : component;
    const int32_t count = component < 0 ? (c->interleaved ? c->componentCount : 1) : 1;
    // Four bytes are the count and the three closing parameters, and each component adds two:
    // three components give a payload of 10.
    WriteSegmentHeader(s, 0xDA, 4u + 2u * count);
    PutByte(s, count);
    for (int32_t i = first; i < first + count; ++i) {
        const JpegComponent& k = c->components[i];
        PutByte(s, k.id);
        // The AC ids carry an offset of 16, as set in JpegLib_ReadScan, and the mask removes it.
        // DC 1 and AC 17 become the byte 0x11.
        const int ac = c->process == kJpegLossless ? 0 : (k.acTableId & 15);
        PutByte(s, (k.dcTableId & 15) * 16 + ac);
    }
    // The three closing bytes mean different things by process: for lossless the predictor, 0 and
    // the point transform, for baseline the full coefficient range 0 to 63 with no approximation.
    if (c->process == kJpegLossless) {
        PutByte(s, c->predictor);
        PutByte(s, 0);
        PutByte(s, c->pointTransform & 15);
    } else {
        PutByte(s, 0);
        PutByte(s, 63);
        PutByte(s, 0);
    }
    // Recorded for the first component of the scan only; the entropy-coded data begins here.
    c->components[first].scanDataPosition = s->ops->tell(s);
    return 1;
}

int ReadHeaders(JpegCodec* c) {
    JpegStream* s = c->components[0].stream;
    uint8_t soi[2];
    uint8_t* p = soi;
    if (s->ops->read(s, &p, 2) != 2) {
        JpegLib_SetError(kJpegErrRead);
        return 0;
    }
    if (p[0] != 0xFF || p[1] != 0xD8) {
        JpegLib_SetError(kJpegErrNotJpeg);
        return 0;
    }
    // Initial value, directly behind the SOI; ReadJfif moves it behind each JFIF or JFXX segment
    // it takes in.
    c->insertionPosition = s->ops->tell(s);
    for (;;) {
        int code;
        if (!JpegLib_ReadMarker(c, s, &code))
            return 0;
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // conditioning), which go to JpegLib_ReadSegment. Frame types that cannot be decoded are
        // refused by JpegLib_ReadFrame.
        const bool frame = (code >= 0xC0 && code <= 0xCF) && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            // This reads on through the first scan header, so the stream stands at the
            // entropy-coded data when the loop ends.
            if (!JpegLib_ReadFrame(c, s, code))
                return 0;
            break;
        }
        // An end of image before any frame means a stream of tables only. There is no scan, so the
        // component streams are not prepared.
        if (code == 0xD9) {
            JpegLib_SetFileFormat(c, kJpegFormatDozud);
            c->dataFormat = kJpegAbbreviatedTables;
            return 1;
        }
        if (!JpegLib_ReadSegment(c, s, code))
            return 0;
    }
    if (c->dataFormat == kJpegAbbreviatedTables)
        return 1;
    return PrepareDecodeStreams(c);
}

} // namespace jpeg_internal

// ---- readers -------------------------------------------------------------------------------

int JpegLib_ReadMarker(JpegCodec*, JpegStream* s, int* code) {
    // Expects the marker exactly at the current position and allows no fill bytes, unlike
    // NextMarkerCode, which searches for one. Segments of the header must therefore follow each
    // other directly.
    const int ff = s->ops->getc(s);
    const int value = s->ops->getc(s);
    if (ff != 0xFF || value < 0)
        return Corrupt();
    *code = value;
    return 1;
}

int JpegLib_ReadSegment(JpegCodec* c, JpegStream* s, int code) {
    // The marker has already been read, so its first byte is two back. Every caller must leave the
    // stream directly behind the marker code for this to hold.
    const int32_t markerPosition = s->ops->tell(s) - 2;
    switch (code) {
    case 0xC4:
        return ReadDht(c, s);
    case 0xCC:
        JpegLib_SetError(kJpegErrArithmetic);
        return 0;
    case 0xDB:
        return ReadDqt(c, s, markerPosition);
    case 0xDD:
        return ReadDri(c, s);
    case 0xE0:
        return ReadJfif(c, s);
    case 0xE1:
        return ReadRudo(c, s);
    case 0xFE:
        return ReadComment(c, s);
    default:
        // APP0 and APP1 have their own readers above; this covers APP2 to APP15.
        if (code >= 0xE2 && code <= 0xEF)
            return ReadAppSegment(c, s, code);
        return Corrupt();
    }
}

int JpegLib_ReadFrame(JpegCodec* c, JpegStream* s, int code) {
    // Only baseline (C0) and lossless (C3) frames are accepted. The process is set before the
    // tables between frame and scan are read.
    if (code == 0xC0) {
        c->process = kJpegBaseline;
    } else if (code == 0xC3) {
        c->process = kJpegLossless;
    } else {
        JpegLib_SetError(kJpegErrFrame);
        return 0;
    }
    SegmentReader r{s, ReadLength(s)};
    uint8_t precision, count;
    uint16_t height, width;
    if (r.left < 0 || !r.Byte(&precision) || !r.U16(&height) || !r.U16(&width))
        return Corrupt();
    // A height of zero would mean that a DNL marker supplies it after the first scan. It is
    // refused, because the size must be known before decoding starts.
    if (height == 0) {
        JpegLib_SetError(kJpegErrHeightZero);
        return 0;
    }
    if (!r.Byte(&count))
        return Corrupt();
    // One, three or four components pass these two tests; the upper limit also bounds the writes
    // to c->components below.
    if (count == 0 || count == 2) {
        JpegLib_SetError(kJpegErrComponentCount);
        return 0;
    }
    if (count >= 5) {
        JpegLib_SetError(kJpegErrTooManyComponents);
        return 0;
    }
    c->componentCount = count;
    c->size = {width, height};
    // Three bytes a component must remain, no more and no less: 9 for three components.
    if (r.left != 3 * count)
        return Corrupt();
    for (int i = 0; i < count; ++i) {
        uint8_t id, hv, tq;
        if (!r.Byte(&id) || !r.Byte(&hv) || !r.Byte(&tq))
            return Corrupt();
        JpegComponent& k = c->components[i];
        k.id = id;
        k.h = static_cast<uint8_t>(hv >> 4);
        k.v = static_cast<uint8_t>(hv & 15);
        k.quantTable = tq;
    }
    // Tables, comments and application segments may stand between the frame header and the scan.
    // The loop ends at SOS, whose segment JpegLib_ReadScan then reads.
    for (;;) {
        int next;
        if (!JpegLib_ReadMarker(c, s, &next))
            return 0;
        if (next == 0xDA)
            break;
        if (!JpegLib_ReadSegment(c, s, next))
            return 0;
    }
    int32_t ns = 0;
    if (!JpegLib_ReadScan(c, s, 0, &ns))
        return 0;
    // A first scan with a single component counts as not interleaved, which includes images that
    // have just one component.
    c->interleaved = ns != 1 ? 1 : 0;
    return 1;
}

int JpegLib_ReadScan(JpegCodec* c, JpegStream* s, int32_t firstComponent, int32_t* count) {
    SegmentReader r{s, ReadLength(s)};
    uint8_t ns;
    if (r.left < 0 || !r.Byte(&ns))
        return Corrupt();
    // After the count, two bytes a component and three parameter bytes must remain: 9 for a scan
    // of three.
    if (r.left != 2 * ns + 3)
        return Corrupt();
    if (ns > 4 || ns > c->componentCount) {
        JpegLib_SetError(kJpegErrTooManyComponents);
        return 0;
    }
    // A scan holds one component or all of them.
    if ((ns != 1 && ns != c->componentCount) || (firstComponent != 0 && ns != 1) ||
        firstComponent + ns > c->componentCount) {
        JpegLib_SetError(kJpegErrComponentCount);
        return 0;
    }
    // A scan of all components fills them in frame order from here. A scan of one out of several
    // replaces this with the component its id names.
    int32_t first = firstComponent;
    for (int i = 0; i < ns; ++i) {
        uint8_t id, tables;
        if (!r.Byte(&id) || !r.Byte(&tables))
            return Corrupt();
        if (ns == 1 && c->componentCount > 1) {
            // One component of several: the scan names it by its frame id; scans may come in any
            // order.
            first = -1;
            for (int32_t k = 0; k < c->componentCount && first < 0; ++k) {
                if (c->components[k].id == id)
                    first = k;
            }
            if (first < 0) {
                JpegLib_SetError(kJpegErrComponentCount);
                return 0;
            }
        }
        JpegComponent& k = c->components[first + i];
        k.id = id;
        k.dcTableId = tables >> 4;
        // AC tables are numbered from 16 so that both classes share one range of ids: the byte
        // 0x11 gives DC 1 and AC 17.
        k.acTableId = static_cast<uint16_t>((tables & 15) + 16);
    }
    uint8_t ss, se, ahal;
    if (!r.Byte(&ss) || !r.Byte(&se) || !r.Byte(&ahal))
        return Corrupt();
    // For a lossless frame the first parameter is the predictor and the low half of the last the
    // point transform. Both overwrite the values of the scan before, so JpegLib_FindNextScan
    // copies those first.
    c->predictor = ss;
    c->pointTransform = static_cast<uint8_t>(ahal & 15);
    c->scanComponent = first;
    c->components[first].scanDataPosition = s->ops->tell(s);
    if (count != nullptr)
        *count = ns;
    return 1;
}

// The DNL segment is used purely as a check: its line count has to agree with the height the frame
// header gave.
int JpegLib_ReadDnl(JpegCodec* c, JpegStream* s) {
    SegmentReader r{s, ReadLength(s)};
    uint16_t lines;
    if (r.left != 2 || !r.U16(&lines)) {
        JpegLib_SetError(kJpegErrRead);
        return 0;
    }
    if (lines != c->size.height) {
        JpegLib_SetError(kJpegErrDnl);
        return 0;
    }
    return 1;
}

// Used between the scans of a frame coded one scan per component. Bit n of `taken` is set when
// component n already had its scan; on success `component` receives the index of the new one and
// the stream stands at its data.
int JpegLib_FindNextScan(JpegCodec* c, JpegStream* s, uint32_t taken, int32_t* component) {
    // The frame's process stays what its SOF said, whatever tables come between the scans.
    const int32_t process = c->process;
    for (;;) {
        const int code = NextMarkerCode(s);
        if (code < 0) {
            JpegLib_SetError(kJpegErrRead);
            return 0;
        }
        if (code == 0xDA)
            break;
        if (code == 0xDC) {
            if (!JpegLib_ReadDnl(c, s))
                return 0;
            continue;
        }
        // Tables, a restart interval, comments and application data may come between scans
        // (T.81 B.2.4); anything else (an EOI before every component had its scan) is corrupt.
        const bool between =
            code == 0xC4 || code == 0xDB || code == 0xDD || code == 0xFE || (code >= 0xE0 && code <= 0xEF);
        if (!between)
            return Corrupt();
        if (!JpegLib_ReadSegment(c, s, code))
            return 0;
        // Undone after each segment, since a quantisation table would otherwise turn a lossless
        // frame into a baseline one.
        c->process = process;
    }
    const uint8_t predictor = c->predictor, pointTransform = c->pointTransform;
    int32_t ns = 0;
    if (!JpegLib_ReadScan(c, s, 0, &ns))
        return 0;
    // With taken at binary 011, a scan of component 2 passes, while a second scan of component 1
    // is refused.
    if (ns != 1 || (taken >> c->scanComponent & 1) != 0) {
        JpegLib_SetError(kJpegErrComponentCount);
        return 0;
    }
    // The lossless scans of one frame share their predictor and point transform.
    if (c->process == kJpegLossless && (c->predictor != predictor || c->pointTransform != pointTransform)) {
        JpegLib_SetError(kJpegErrNotImplemented);
        return 0;
    }
    *component = c->scanComponent;
    return 1;
}

// The marker must be next in the stream and carry the expected number, so a lost or repeated
// interval is noticed. The number advances only after a match.
int JpegLib_ReadRestart(JpegCodec*, JpegComponent* component) {
    JpegStream* s = component->stream;
    const int ff = s->ops->getc(s);
    const int code = s->ops->getc(s);
    if (ff != 0xFF || code != 0xD0 + component->restartNumber) {
        JpegLib_SetError(kJpegErrMissingRst);
        return 0;
    }
    component->restartNumber = static_cast<uint8_t>((component->restartNumber + 1) & 7);
    return 1;
}

// ---- post-write editing --------------------------------------------------------------------

int JpegLib_ShiftOutput(JpegCodec* c, int32_t position, int32_t delta) {
    JpegStream* s = c->components[0].stream;
    if (delta == 0)
        return 1;
    const int32_t end = c->dataEnd;
    // When shrinking, the moved tail must not land before the start of the stream.
    if (position < 0 || position > end || (delta < 0 && position + delta < 0)) {
        JpegLib_SetError(kJpegErrSeek);
        return 0;
    }
    const int32_t tail = end - position;
    if (s->kind == kJpegStreamMemory || s->kind == kJpegStreamGrowable) {
        // In place: the grown data must still fit the block (a growable block grows first).
        if (delta > 0 && end + delta > s->length) {
            const int32_t here = s->ops->tell(s);
            // Seeking to the last byte needed makes a growable block extend itself. s->begin is
            // read only afterwards, in the move below, because growing may relocate the block.
            if (s->kind != kJpegStreamGrowable || s->ops->seek(s, end + delta - 1, 0) != 0) {
                JpegLib_SetError(kJpegErrWrite);
                return 0;
            }
            s->ops->seek(s, here, 0);
        }
        // Source and destination overlap whenever the distance is smaller than the tail, hence
        // memmove.
        if (tail > 0)
            std::memmove(s->begin + position + delta, s->begin + position, static_cast<size_t>(tail));
        // Growing can only raise the mark, while shrinking sets it to the new end.
        s->highWater = end + delta > s->highWater || delta < 0 ? end + delta : s->highWater;
    } else {
        // Files: the tail moves in pieces of 16384 bytes, from the end backwards when growing.
        uint8_t piece[16384];
        if (delta > 0 && s->ops->setLength(s, end + delta) != 0)
            return 0;
        for (int32_t done = 0; done < tail;) {
            const int32_t n = tail - done < 16384 ? tail - done : 16384;
            // Growing must start at the end, or a piece would overwrite bytes not yet read;
            // shrinking starts at the front for the same reason. With position 100, end 40100 and
            // delta 10, the pieces start at 23716, 7332 and 100.
            const int32_t from = delta > 0 ? end - done - n : position + done;
            uint8_t* p = piece;
            if (s->ops->seek(s, from, 0) != 0 || s->ops->read(s, &p, n) != n)
                return Corrupt();
            if (s->ops->seek(s, from + delta, 0) != 0 || s->ops->write(s, p, n) != n) {
                JpegLib_SetError(kJpegErrWrite);
                return 0;
            }
            s->ops->flush(s);
            done += n;
        }
        // Cut only after the move, when the last bytes of the old length are no longer needed.
        if (delta < 0 && s->comFile != nullptr)
            s->ops->setLength(s, end + delta);
    }
    c->dataEnd = end + delta;
    return 1;
}

int JpegLib_RewriteAppSegment(JpegCodec* c, const void* data, uint16_t newLength, uint8_t marker,
                              int32_t* delta) {
    if (newLength > kMaxSegmentPayload) {
        JpegLib_SetError(kJpegErrTooLong);
        return 0;
    }
    // The first segment with this marker is taken if there are several.
    JpegAppSegment* seg = nullptr;
    for (int i = 0; i < c->appCount && seg == nullptr; ++i) {
        if (c->apps[i].marker == marker)
            seg = &c->apps[i];
    }
    if (seg == nullptr || seg->position < 0)
        return 0;
    // The copy is made before anything changes, so `data` may point into the segment's present
    // bytes, and a failed allocation leaves the stream untouched.
    auto* copy = static_cast<uint8_t*>(ComMem_Alloc(newLength > 0 ? newLength : 1u, 0));
    if (copy == nullptr)
        return 0;
    if (newLength > 0)
        std::memcpy(copy, data, newLength);
    // The tail behind the old payload moves by the difference. A payload of 20 bytes at 30
    // replaced by 12 gives oldEnd 50 and d -8, so the tail lands at 42, where the new payload
    // ends.
    const int32_t d = int32_t{newLength} - seg->length;
    const int32_t oldEnd = seg->position + seg->length;
    if (!JpegLib_ShiftOutput(c, oldEnd, d)) {
        ComMem_Free(copy);
        return 0;
    }
    c->tablePosition += d;
    c->codedSize += d;
    // The rewritten segment keeps its start; only what lies behind it has moved.
    for (int i = 0; i < c->appCount; ++i) {
        if (&c->apps[i] != seg && c->apps[i].position >= oldEnd)
            c->apps[i].position += d;
    }
    if (c->thumbPosition >= oldEnd)
        c->thumbPosition += d;
    ComMem_Free(seg->data);
    seg->data = copy;
    seg->length = newLength;
    JpegStream* s = c->components[0].stream;
    // The recorded position is that of the payload, so the length field is two bytes before it.
    // The marker itself stays unchanged.
    s->ops->seek(s, seg->position - 2, 0);
    JpegLib_WriteU16(s, static_cast<uint16_t>(newLength + 2));
    PutBytes(s, copy, newLength);
    s->ops->flush(s);
    if (delta != nullptr)
        *delta = d;
    return 1;
}

// Answers the number of bytes added, or 0 on failure. The new segment is not entered in c->apps,
// where JpegLib_RewriteAppSegment looks for its target.
int32_t JpegLib_InsertAppSegment(JpegCodec* c, const void* data, uint16_t length, uint8_t marker) {
    if (length > kMaxSegmentPayload) {
        JpegLib_SetError(kJpegErrTooLong);
        return 0;
    }
    if (c->insertionPosition < 0)
        return 0;
    const int32_t at = c->insertionPosition;
    // Marker and length field take two bytes each on top of the payload.
    const int32_t size = int32_t{length} + 4;
    if (!JpegLib_ShiftOutput(c, at, size))
        return 0;
    c->tablePosition += size;
    c->codedSize += size;
    // A payload recorded at or behind the insertion point has moved with the tail, so its record
    // has to follow.
    MovePositions(c, at, size);
    JpegStream* s = c->components[0].stream;
    s->ops->seek(s, at, 0);
    WriteSegmentHeader(s, marker, length);
    PutBytes(s, data, length);
    s->ops->flush(s);
    // The next insertion goes behind this segment, so repeated calls keep their order in the
    // stream.
    c->insertionPosition = at + size;
    return size;
}

int32_t JpegLib_WriteJfifExtension(JpegCodec* c, const void* data, uint32_t size, uint8_t kind, uint8_t width,
                                   uint8_t height) {
    if (c->insertionPosition < 0)
        return 0;
    // Size of the whole segment with marker and length field: 10 is marker 2, length 2, identifier
    // 5 and code 1. RGB adds width and height (12), and a palette thumbnail adds its 768 palette
    // bytes to those (780).
    uint32_t segment;
    switch (kind) {
    case kJpegThumbJpeg:
        segment = size + 10;
        break;
    case kJpegThumbPalette:
        segment = size + 780;
        break;
    case kJpegThumbRgb:
        segment = size + 12;
        break;
    default:
        JpegLib_SetError(kJpegErrNotImplemented);
        return 0;
    }
    // The length field counts everything but the marker, hence the 2. A JPEG thumbnail can have up
    // to 65527 bytes.
    if (segment - 2 > 0xFFFF) {
        JpegLib_SetError(kJpegErrTooLong);
        return 0;
    }
    const int32_t at = c->insertionPosition;
    const auto grow = static_cast<int32_t>(segment);
    if (!JpegLib_ShiftOutput(c, at, grow))
        return 0;
    c->tablePosition += grow;
    c->codedSize += grow;
    MovePositions(c, at, grow);
    JpegStream* s = c->components[0].stream;
    s->ops->seek(s, at, 0);
    // WriteSegmentHeader wants the payload alone, so marker and length field are taken off again.
    WriteSegmentHeader(s, 0xE0, segment - 4);
    PutBytes(s, kJfxxId, 5);
    if (kind == kJpegThumbJpeg) {
        PutByte(s, kJfxxJpeg);
    } else {
        PutByte(s, kind == kJpegThumbPalette ? kJfxxPalette : kJfxxRgb);
        PutByte(s, width);
        PutByte(s, height);
        if (kind == kJpegThumbPalette) {
            uint8_t palette[768] = {};
            if (c->thumbPalette != nullptr)
                std::memcpy(palette, c->thumbPalette, sizeof(palette));
            PutBytes(s, palette, 768);
        }
    }
    // Set after MovePositions, so it replaces the shifted position of any earlier thumbnail with
    // that of the new one.
    c->thumbPosition = s->ops->tell(s);
    PutBytes(s, data, static_cast<int32_t>(size));
    s->ops->flush(s);
    c->insertionPosition = at + grow;
    c->thumbWidth = width;
    c->thumbHeight = height;
    c->thumbKind = kind;
    return grow;
}
