// The baseline decoder (ITU-T T.81 Annex F.2 with Huffman coding; interchange syntax of Annex B):
// marker parsing, the tables and headers, and the decoder's start and reset. The entropy-coded data,
// the bands and their output are decoded in JPEGDecoder_mcu.cpp, the restart markers between
// intervals read in JPEGDecoder_restart.cpp.

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include "compactpdf/rst/jpeg/codec/JPEGDecoder_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Loads the next chunk into in_buffer and returns its size, or 0 at the end of the data.
// bytes_left counts what has not yet been taken from the stream, so a chunk comes off it when it
// is loaded, not when its bytes are used.
int32_t rst_jpeg_decoder::refill(JPEGCodecContext* c) {
    if (c->bytes_left == 0) {
        return 0;
    }
    const int32_t want = static_cast<int32_t>(std::min<uint32_t>(c->bytes_left, kInBufferSize));
    // A read that brings fewer bytes than asked for counts as the end: nothing of it is used, and
    // bytes_left goes to 0 so that later calls return at once without touching the stream.
    const int32_t got = c->stream->read(c->in_buffer, 1, want, c->stream->handle) == want ? want : 0;
    if (got == 0) {
        c->bytes_left = 0;
        return 0;
    }
    c->bytes_left -= static_cast<uint32_t>(got);
    c->in_fill = got;
    c->in_pos = 0;
    return got;
}

namespace {

using rst_jpeg_decoder::get16;
using rst_jpeg_decoder::get_byte;
using rst_jpeg_decoder::kInBufferSize;

// --- byte input ------------------------------------------------------------------------------------

/// Passes over n bytes; false when the data ended first.
bool skip_bytes(JPEGCodecContext* c, int32_t n) {
    // A segment whose fields used up its whole length ends here with n = 0, which is a success.
    if (n <= 0) {
        return true;
    }
    // Without an input buffer, as during header parsing, the stream's position is the read
    // position and a seek is enough. Once the buffer exists the stream stands ahead of the bytes
    // used, so they must go through get_byte.
    if (c->in_buffer == nullptr) {
        const int32_t here = c->stream->tell(c->stream->handle);
        const int32_t size = [&] {
            const int32_t end =
                c->stream->seek(c->stream->handle, 0, 2) == 0 ? c->stream->tell(c->stream->handle) : -1;
            c->stream->seek(c->stream->handle, here, 0);
            return end;
        }();
        // The distance to the end is compared first, so a length that reaches past the data is
        // reported here and does not depend on how the stream treats a seek beyond its end.
        if (here < 0 || size < 0 || size - here < n) {
            return false;
        }
        return c->stream->seek(c->stream->handle, n, 1) == 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (get_byte(c) < 0) {
            return false;
        }
    }
    return true;
}

// Reads n bytes into out. When it returns false, the bytes read before the data ended are already
// in out, so the caller must discard them.
bool read_bytes(JPEGCodecContext* c, uint8_t* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t b = get_byte(c);
        if (b < 0) {
            return false;
        }
        out[i] = static_cast<uint8_t>(b);
    }
    return true;
}

// --- tables --------------------------------------------------------------------------------------

/// Makes the context own its tables before a segment changes them: tables lent at creation are the
/// caller's and stay as they were.
int32_t own_quant_tables(JPEGCodecContext* c) {
    if (c->quant_borrowed == 0) {
        return 1;
    }
    // At least one record is asked for, because calloc of zero bytes may return null, which would
    // be taken for lack of memory.
    auto* copy = static_cast<JPEGQuantTableRecord*>(
        std::calloc(static_cast<size_t>(std::max(c->quant_table_count, 1)), sizeof(JPEGQuantTableRecord)));
    if (copy == nullptr) {
        return -1;
    }
    for (int t = 0; t < c->quant_table_count; ++t) {
        std::memcpy(copy[t].values, c->quant_tables[t].values, sizeof copy[t].values);
        copy[t].defined = c->quant_tables[t].defined;
    }
    // The context changes only after the copy is complete. If the allocation fails, it still
    // points at the lent tables and still marks them as borrowed.
    c->quant_tables = copy;
    c->quant_borrowed = 0;
    return 1;
}

// Builds new tables from the code counts and values of the old ones instead of copying the
// records, which hold pointers that two owners would then share. A slot without codes stays
// zeroed, so table numbers keep their meaning.
int32_t copy_huffman_array(JPEGHuffmanTableRecord** array, int32_t count) {
    const JPEGHuffmanTableRecord* src = *array;
    auto* copy = static_cast<JPEGHuffmanTableRecord*>(
        std::calloc(static_cast<size_t>(std::max(count, 1)), sizeof(JPEGHuffmanTableRecord)));
    if (copy == nullptr) {
        return -1;
    }
    *array = copy;
    // The caller's pointer was switched to the copy before this loop, so when a build fails the
    // caller still gets the partly filled array and can hand it to the context.
    for (int32_t t = 0; t < count; ++t) {
        if (src[t].codes != nullptr) {
            const int32_t r = rstJPEGBuildHuffmanTable(&copy[t], src[t].bits, src[t].huffval, src[t].entries);
            if (r < 1) {
                return r;
            }
        }
    }
    return 1;
}

int32_t own_huffman_tables(JPEGCodecContext* c) {
    if (c->huffman_borrowed == 0) {
        return 1;
    }
    // From here on the arrays are the context's (also when a copy fails half way: what was copied is
    // freed with the context).
    JPEGHuffmanTableRecord* dc = c->dc_tables;
    JPEGHuffmanTableRecord* ac = c->ac_tables;
    // The lent pointers and counts leave the context before the first copy is tried. Otherwise a
    // failure with huffman_borrowed already 0 would leave the caller's tables looking like the
    // context's own.
    c->dc_tables = nullptr;
    c->ac_tables = nullptr;
    const int32_t dcCount = c->dc_table_count;
    const int32_t acCount = c->ac_table_count;
    c->dc_table_count = 0;
    c->ac_table_count = 0;
    c->huffman_borrowed = 0;
    JPEGHuffmanTableRecord* dcCopy = dc;
    int32_t r = dc != nullptr ? copy_huffman_array(&dcCopy, dcCount) : 1;
    // A pointer that differs from the lent one means the new array was allocated, even if a table
    // in it failed to build. It is stored before r is tested, so that it has an owner on the error
    // path too.
    if (dc != nullptr && dcCopy != dc) {
        c->dc_tables = dcCopy;
        c->dc_table_count = dcCount;
    }
    if (r < 1) {
        return r;
    }
    JPEGHuffmanTableRecord* acCopy = ac;
    r = ac != nullptr ? copy_huffman_array(&acCopy, acCount) : 1;
    if (ac != nullptr && acCopy != ac) {
        c->ac_tables = acCopy;
        c->ac_table_count = acCount;
    }
    // The new tables were built from counts and values alone, so the next rstJPEGResetDecoder has
    // to make their lookahead tables.
    c->tables_changed = 1;
    return r;
}

// Makes room for at least the needed number of tables and does not shrink the array. Reading table
// 3 first takes the count from 0 to 4 and leaves slots 0 to 2 empty. If realloc fails, the old
// array and count stay valid.
int32_t grow_huffman(JPEGHuffmanTableRecord** array, int32_t* count, int32_t needed) {
    if (needed <= *count) {
        return 1;
    }
    auto* grown = static_cast<JPEGHuffmanTableRecord*>(
        std::realloc(*array, static_cast<size_t>(needed) * sizeof(JPEGHuffmanTableRecord)));
    if (grown == nullptr) {
        return -1;
    }
    // Zeroed records have codes == nullptr, which is how read_sos recognises a slot that no
    // segment has filled.
    std::memset(grown + *count, 0, static_cast<size_t>(needed - *count) * sizeof(JPEGHuffmanTableRecord));
    *array = grown;
    *count = needed;
    return 1;
}

// Reads a quantisation segment, which may hold several tables. As in the other segment readers,
// -11 means the data ended and -3 that its contents are not accepted.
int32_t read_dqt(JPEGCodecContext* c) {
    int32_t length = get16(c);
    if (length < 2) {
        return length < 0 ? -11 : -3;
    }
    length -= 2;
    int32_t r = own_quant_tables(c);
    if (r < 1) {
        return r;
    }
    // One table takes 65 bytes: a precision and number byte, then 64 values. A segment length of
    // 132 less its own two bytes is 130, which gives two tables. A remainder under 65 bytes is
    // skipped after the loop.
    while (length >= 65) {
        const int32_t pt = get_byte(c);
        if (pt < 0) {
            return -11;
        }
        // The high four bits give the precision. Only 0, one byte a value, fits the 65-byte step
        // of this loop.
        if ((pt >> 4) != 0) {
            return -3;
        }
        const int32_t t = pt & 0x0F;
        if (t > 3) {
            return -3;
        }
        if (t >= c->quant_table_count) {
            auto* grown = static_cast<JPEGQuantTableRecord*>(
                std::realloc(c->quant_tables, static_cast<size_t>(t + 1) * sizeof(JPEGQuantTableRecord)));
            if (grown == nullptr) {
                return -1;
            }
            // The gap between the old count and table t is cleared, so numbers that were skipped
            // over read as not defined.
            std::memset(grown + c->quant_table_count, 0,
                        static_cast<size_t>(t + 1 - c->quant_table_count) * sizeof(JPEGQuantTableRecord));
            c->quant_tables = grown;
            c->quant_table_count = t + 1;
        }
        for (int z = 0; z < 64; ++z) {
            const int32_t v = get_byte(c);
            if (v < 0) {
                return -11;
            }
            // The segment lists the values in zigzag order; kJPEGZigZag turns the running index z
            // into the place where the value is kept.
            c->quant_tables[t].values[kJPEGZigZag[z]] = v;
        }
        // Set only after 64 values have arrived, since read_sos accepts a table on the strength of
        // this flag.
        c->quant_tables[t].defined = 1;
        length -= 65;
    }
    return skip_bytes(c, length) ? 1 : -11;
}

// Reads a Huffman segment with one or more tables. Lent tables are replaced by own copies first,
// because a table may be rebuilt in place below.
int32_t read_dht(JPEGCodecContext* c) {
    int32_t length = get16(c);
    if (length < 2) {
        return length < 0 ? -11 : -3;
    }
    length -= 2;
    int32_t r = own_huffman_tables(c);
    if (r < 1) {
        return r;
    }
    // A table takes 17 bytes plus one for each code. With a segment length of 31, 29 bytes remain
    // after the length field, the header takes 17, and 12 codes use up the rest. Unlike in
    // read_dqt, leftover bytes too few for a header are an error.
    while (length > 0) {
        if (length < 17) {
            return -3;
        }
        const int32_t tc = get_byte(c);
        if (tc < 0) {
            return -11;
        }
        const int32_t cls = tc >> 4;
        const int32_t num = tc & 0x0F;
        if (cls > 1 || num > 3) {
            return -3;
        }
        uint8_t bits[16];
        if (!read_bytes(c, bits, 16)) {
            return -11;
        }
        int32_t total = 0;
        for (uint8_t b : bits) {
            total += b;
        }
        length -= 17;
        // The sixteen counts can add up to 4080, so the total is held both to the size of values
        // and to what the segment still has.
        if (total > 256 || total > length) {
            return -3;
        }
        uint8_t values[256];
        if (!read_bytes(c, values, total)) {
            return -11;
        }
        length -= total;
        JPEGHuffmanTableRecord** array = cls == 0 ? &c->dc_tables : &c->ac_tables;
        int32_t* count = cls == 0 ? &c->dc_table_count : &c->ac_table_count;
        r = grow_huffman(array, count, num + 1);
        if (r < 1) {
            return r;
        }
        r = rstJPEGBuildHuffmanTable(&(*array)[num], bits, values, cls == 0 ? 16 : 256);
        if (r < 1) {
            // A -2 from the table builder is passed on as -3, the code the parser uses for
            // malformed data.
            return r == -2 ? -3 : r;
        }
        c->tables_changed = 1;
    }
    return 1;
}

// Finds the height of a frame whose header gives 0 lines: it searches ahead for the DNL marker,
// reads the line count there, and returns the stream to where it stood. No input buffer may be in
// use, since the way back is a plain stream seek.
int32_t read_dnl_height(JPEGCodecContext* c) {
    RillowStream* s = c->stream;
    const int32_t kept = s->tell(s->handle);
    int32_t height = -3;
    for (;;) {
        const int32_t m = rstJPEGNextMarker(c);
        // Reaching the end without a DNL leaves the frame without a height, so it is reported as
        // malformed rather than as data that ran out.
        if (m < 0) {
            height = m == -11 ? -3 : m;
            break;
        }
        if (m == 0xD9) {
            height = -3;
            break;
        }
        if (m == 0xDC) {
            const int32_t len = get16(c);
            const int32_t h = len == 4 ? get16(c) : -1;
            height = h > 0 ? h : -3;
            break;
        }
    }
    // The search may have gone far beyond the frame header. A marker remembered from there would
    // not match the position restored below.
    c->pending_marker = 0;
    if (s->seek(s->handle, kept, 0) != 0) {
        return -11;
    }
    return height;
}

int32_t read_sof(JPEGCodecContext* c) {
    const int32_t length = get16(c);
    const int32_t precision = get_byte(c);
    const int32_t height = get16(c);
    const int32_t width = get16(c);
    const int32_t n = get_byte(c);
    // The reads above are tested together, since a negative value in one of them tells that the
    // data ended.
    if (length < 0 || precision < 0 || height < 0 || width < 0 || n < 0) {
        return -11;
    }
    if (precision != 8) {
        return -3;
    }
    if (n > 4) {
        return -14;
    }
    // One- and three-component frames are delivered; others have no line layout here.
    if (n != 1 && n != 3) {
        return n == 0 ? -3 : -14;
    }
    // The header has 8 fixed bytes and 3 for each component, so a three-component frame needs a
    // length of at least 17. A height of 0 is allowed here and settled further down.
    if (width == 0 || length < 8 + 3 * n) {
        return -3;
    }
    int32_t h = height;
    int hv[4][2] = {};
    int maxH = 1, maxV = 1;
    for (int i = 0; i < n; ++i) {
        const int32_t id = get_byte(c);
        const int32_t samp = get_byte(c);
        const int32_t tq = get_byte(c);
        if (id < 0 || samp < 0 || tq < 0) {
            return -11;
        }
        const int hs = samp >> 4, vs = samp & 15;
        if (hs < 1 || hs > 4 || vs < 1 || vs > 4 || tq > 3) {
            return -3;
        }
        c->component_id[i] = id;
        c->quant_table_of[i] = tq;
        hv[i][0] = hs;
        hv[i][1] = vs;
        maxH = std::max(maxH, hs);
        maxV = std::max(maxV, vs);
    }
    if (!skip_bytes(c, length - 8 - 3 * n)) {
        return -11;
    }
    int blocks = 0;
    for (int i = 0; i < n; ++i) {
        // Factors must divide the largest ones: the band layout reduces each component by whole cells.
        if (maxH % hv[i][0] != 0 || maxV % hv[i][1] != 0) {
            return -3;
        }
        blocks += hv[i][0] * hv[i][1];
    }
    // T.81 allows at most ten blocks in an interleaved MCU. Factors 2x2, 1x1 and 1x1 give 4 + 1 +
    // 1 = 6.
    if (n > 1 && blocks > 10) {
        return -3;
    }
    c->components = static_cast<int16_t>(n);
    for (int i = 0; i < n; ++i) {
        // With a single component the MCU is one block whatever factors the header names, so they
        // are replaced by 1.
        c->hs[i] = n == 1 ? 1 : hv[i][0];
        c->vs[i] = n == 1 ? 1 : hv[i][1];
        // Entries 0 to 2 hold the horizontal divisors and 3 to 5 the vertical ones. For factors
        // 2x2, 1x1, 1x1 the first component gets 1 and the other two get 2 in both directions.
        c->divisors[i] = static_cast<uint8_t>(n == 1 ? 1 : maxH / hv[i][0]);
        c->divisors[3 + i] = static_cast<uint8_t>(n == 1 ? 1 : maxV / hv[i][1]);
    }
    for (int i = n; i < 3; ++i) {
        c->divisors[i] = c->divisors[0];
        c->divisors[3 + i] = c->divisors[3];
    }
    c->hmax = n == 1 ? 1 : maxH;
    c->vmax = n == 1 ? 1 : maxV;
    if (h == 0) {
        h = read_dnl_height(c);
        if (h < 0) {
            return h;
        }
    }
    c->width = static_cast<uint16_t>(width);
    c->height = static_cast<uint16_t>(h);
    // last_line is inclusive, and 0 stands for not yet chosen. A choice beyond the frame is pulled
    // back to its last line.
    if (c->last_line == 0 || c->last_line > h - 1) {
        c->last_line = static_cast<uint16_t>(h - 1);
    }
    c->bytes_per_pixel = static_cast<int16_t>(n == 1 ? 1 : 3);
    return 1;
}

// Reads a scan header, records which components and tables the scan uses, and checks that these
// can be decoded. A progressive image passes here once for each scan, and coefficient_bits carries
// the history from one scan to the next.
int32_t read_sos(JPEGCodecContext* c) {
    const int32_t length = get16(c);
    const int32_t n = get_byte(c);
    if (length < 0 || n < 0) {
        return -11;
    }
    if (c->components == 0) {
        return -3; // a scan before any frame
    }
    // The length must match the component count exactly, 12 for three components. A sequential
    // frame must have its components together in one scan; a progressive scan may name fewer.
    if (n < 1 || n > 4 || length != 6 + 2 * n || (c->frame_type == 0xC0 && n != c->components)) {
        return -3;
    }
    for (int i = 0; i < 4; ++i) {
        c->in_scan[i] = 0;
    }
    for (int j = 0; j < n; ++j) {
        const int32_t sel = get_byte(c);
        const int32_t tables = get_byte(c);
        if (sel < 0 || tables < 0) {
            return -11;
        }
        int found = -1;
        // If two components share an id, the later one is found. A second selector with that id
        // finds it again and is refused by the in_scan test.
        for (int i = 0; i < c->components; ++i) {
            if (c->component_id[i] == sel) {
                found = i;
            }
        }
        if (found < 0 || c->in_scan[found] != 0) {
            return -3;
        }
        c->in_scan[found] = 1;
        // The high four bits choose the DC table and the low four the AC table. The numbers are
        // stored as read and compared with the table counts at the end of this function.
        c->dc_table_of[found] = tables >> 4;
        c->ac_table_of[found] = tables & 15;
    }
    const int32_t ss = get_byte(c), se = get_byte(c), a = get_byte(c);
    if (ss < 0 || se < 0 || a < 0) {
        return -11;
    }
    c->ss = static_cast<uint8_t>(ss);
    c->se = static_cast<uint8_t>(se);
    c->ahal = static_cast<uint8_t>(a);
    c->scan_components = n;
    c->marker_counter = 0; // the restart markers of a scan count from RST0
    if (c->frame_type == 0xC2) {
        // T.81 G.1.1.1: DC scans code Ss = Se = 0, AC scans one component and Ss <= Se <= 63.
        if (ss > se || se > 63 || (ss == 0 && se != 0) || (ss > 0 && n != 1) || (a & 15) > 13 ||
            (a >> 4) > 13) {
            return -3;
        }
        // T.81 G.1.1.1.2: a refinement scan refines by one bit what the scans before it left, and AC scans
        // follow the component's first DC scan. A scan out of that order tells of damaged data.
        const int ah = a >> 4, al = a & 15;
        for (int i = 0; i < c->components; ++i) {
            if (c->in_scan[i] == 0) {
                continue;
            }
            bool inOrder = (ah == 0 || al == ah - 1) && (ss == 0 || c->coefficient_bits[i][0] != 0);
            // coefficient_bits holds the last scan's Al plus 1, with 0 for not yet coded. A first
            // scan with Ah 0 and Al 1 stores 2; the refinement with Ah 1 and Al 0 then finds left
            // = 1, which matches its Ah, and stores 1.
            for (int k = ss; k <= se; ++k) {
                const int left = c->coefficient_bits[i][k] == 0 ? 0 : c->coefficient_bits[i][k] - 1;
                inOrder = inOrder && ah == left;
                c->coefficient_bits[i][k] = static_cast<uint8_t>(al + 1);
            }
            // A scan out of order is only noted and is still decoded. A value already in
            // data_broken is kept.
            if (!inOrder && c->data_broken == 0) {
                c->data_broken = 1;
            }
        }
    }
    // Every component of the scan dequantises by the table its frame names, which an earlier DQT segment
    // (or the tables lent to the decoder) must have defined (T.81 B.2.4.1).
    for (int i = 0; i < c->components; ++i) {
        const int32_t t = c->quant_table_of[i];
        if (c->in_scan[i] != 0 && (t >= c->quant_table_count || c->quant_tables[t].defined == 0)) {
            return -3;
        }
    }
    if (c->sos_needs_tables != 0) {
        // A sequential scan is checked for both kinds of table, a progressive one only for the
        // kind that its Ss points to.
        const bool needAc = c->frame_type == 0xC0 || ss > 0;
        const bool needDc = c->frame_type == 0xC0 || ss == 0;
        for (int i = 0; i < c->components; ++i) {
            if (c->in_scan[i] == 0) {
                continue;
            }
            if (needDc && (c->dc_table_of[i] >= c->dc_table_count ||
                           c->dc_tables[c->dc_table_of[i]].codes == nullptr)) {
                return -3;
            }
            if (needAc && (c->ac_table_of[i] >= c->ac_table_count ||
                           c->ac_tables[c->ac_table_of[i]].codes == nullptr)) {
                return -3;
            }
        }
    }
    return 1;
}

// Reads the JFIF or JFXX segment for resolution and marker_mode. It returns 100 instead of 1 when
// the densities carry no unit; other APP0 segments are skipped and change nothing.
int32_t read_app0(JPEGCodecContext* c) {
    int32_t length = get16(c);
    if (length < 2) {
        return length < 0 ? -11 : -3;
    }
    length -= 2;
    uint8_t id[5] = {};
    if (length < 5) {
        return skip_bytes(c, length) ? 1 : -11;
    }
    if (!read_bytes(c, id, 5)) {
        return -11;
    }
    length -= 5;
    int32_t result = 1;
    if (std::memcmp(id, "JFIF", 4) == 0 && length >= 9) {
        uint8_t f[9];
        if (!read_bytes(c, f, 9)) {
            return -11;
        }
        length -= 9;
        // f holds the version in bytes 0 and 1, the unit in 2, the two densities in 3 to 6 and the
        // thumbnail size in 7 and 8. Another major version is skipped before marker_mode is set.
        if (f[0] != 1) {
            return skip_bytes(c, length) ? 1 : -11;
        }
        const int units = f[2];
        const int xd = f[3] << 8 | f[4], yd = f[5] << 8 | f[6];
        if (units == 1) {
            c->x_resolution = xd;
            c->y_resolution = yd;
        } else if (units == 2) {
            // Densities per centimetre become dots per inch: 118 * 2.54 = 299.72, which rounds to
            // 300.
            c->x_resolution = static_cast<int32_t>(std::lround(xd * 2.54));
            c->y_resolution = static_cast<int32_t>(std::lround(yd * 2.54));
        } else {
            // 0, and any unit JFIF does not define: the densities have no unit, the image no resolution.
            c->x_resolution = 0;
            c->y_resolution = 0;
            result = 100;
        }
        c->marker_mode = 1;
    } else if (std::memcmp(id, "JFXX", 4) == 0 && length >= 1) {
        const int32_t code = get_byte(c);
        if (code < 0) {
            return -11;
        }
        --length;
        // These are the three thumbnail forms that JFXX defines. The thumbnail itself is not read
        // but passed over with the rest of the segment.
        if (code != 0x10 && code != 0x11 && code != 0x13) {
            return -12;
        }
        c->marker_mode = 1;
    }
    if (!skip_bytes(c, length)) {
        return -11;
    }
    return result;
}

int32_t read_app1(JPEGCodecContext* c) {
    int32_t length = get16(c);
    if (length < 2) {
        return length < 0 ? -11 : -3;
    }
    length -= 2;
    // Ten bytes cover the 6-byte identifier, the version and the resolution. An APP1 segment with
    // another identifier, such as Exif, is skipped after its first six bytes.
    if (length >= 10) {
        uint8_t id[6];
        if (!read_bytes(c, id, 6)) {
            return -11;
        }
        length -= 6;
        if (std::memcmp(id, "G3FAX", 5) == 0) {
            const int32_t version = get16(c);
            const int32_t res = get16(c);
            if (version < 0 || res < 0) {
                return -11;
            }
            length -= 4;
            // Only this version sets marker_mode to 4, from which rstJPEGReadHeaders derives the
            // pixel codes 0x47 and 0x27. One value serves for both directions.
            if (version == 1994) {
                c->x_resolution = res;
                c->y_resolution = res;
                c->marker_mode = 4;
            }
        }
    }
    return skip_bytes(c, length) ? 1 : -11;
}

// Appends the comment to those read before, with a line break between. After "abc", a comment of 5
// bytes needs 3 + 2 + 5 + 1 = 11 bytes. The old length comes from strlen, so a zero byte inside a
// comment ends it there.
int32_t read_com(JPEGCodecContext* c) {
    int32_t length = get16(c);
    if (length < 2) {
        return length < 0 ? -11 : -3;
    }
    length -= 2;
    const size_t old = c->comment != nullptr ? std::strlen(c->comment) : 0;
    const size_t extra = old > 0 ? 2 : 0;
    auto* text = static_cast<char*>(std::realloc(c->comment, old + extra + static_cast<size_t>(length) + 1));
    if (text == nullptr) {
        return -1;
    }
    // realloc may have released the old block, so the new pointer is stored before a failed read
    // can return.
    c->comment = text;
    if (extra > 0) {
        std::memcpy(text + old, "\r\n", 2);
    }
    if (!read_bytes(c, reinterpret_cast<uint8_t*>(text + old + extra), length)) {
        // Cuts the text back to the earlier comments, dropping the separator and the partial
        // bytes.
        text[old] = '\0';
        return -11;
    }
    text[old + extra + static_cast<size_t>(length)] = '\0';
    return 1;
}

// Sets the number of MCUs between restart markers. An interval of 0 turns restarts off, and the
// marker count starts again.
int32_t read_dri(JPEGCodecContext* c) {
    const int32_t length = get16(c);
    if (length < 0) {
        return -11;
    }
    if (length != 4) {
        return -3;
    }
    const int32_t interval = get16(c);
    if (interval < 0) {
        return -11;
    }
    c->restart_interval = static_cast<uint32_t>(interval);
    c->marker_counter = 0;
    return 1;
}

int32_t skip_segment(JPEGCodecContext* c) {
    const int32_t length = get16(c);
    if (length < 2) {
        return length < 0 ? -11 : -3;
    }
    return skip_bytes(c, length - 2) ? 1 : -11;
}

} // namespace

// Handles a segment whose marker has already been read. Markers other than DHT and DRI are passed
// over by their length field, so the caller must not come here with one that has none, such as a
// restart marker.
int32_t rstJPEGReadTableSegment(JPEGCodecContext* c, int32_t marker) {
    if (marker == 0xC4) {
        return read_dht(c);
    }
    if (marker == 0xDD) {
        return read_dri(c);
    }
    return skip_segment(c);
}

// Applies the checks used for the first scan to a later one. Since these also update
// coefficient_bits, scan headers must pass through in stream order and only once.
int32_t rstJPEGReadScanHeader(JPEGCodecContext* c) {
    return read_sos(c);
}

// Expects a marker at the present position. One held in pending_marker is handed out first and
// cleared, so it is delivered once. On -3 the offending bytes are already used up, and
// rstJPEGNextMarker can search on from there.
int32_t rstJPEGReadMarker(JPEGCodecContext* c) {
    if (c->pending_marker != 0) {
        const auto m = static_cast<int32_t>(c->pending_marker);
        c->pending_marker = 0;
        c->last_marker = static_cast<uint8_t>(m);
        return m;
    }
    int32_t b = get_byte(c);
    if (b < 0) {
        return -11;
    }
    if (b != 0xFF) {
        return -3;
    }
    // A marker may be preceded by extra 0xFF fill bytes.
    do {
        b = get_byte(c);
    } while (b == 0xFF);
    if (b < 0) {
        return -11;
    }
    if (b == 0) {
        return -3;
    }
    c->last_marker = static_cast<uint8_t>(b);
    return b;
}

// Searches forward for the next marker, passing over whatever lies before it, entropy-coded data
// included.
int32_t rstJPEGNextMarker(JPEGCodecContext* c) {
    if (c->pending_marker != 0) {
        const auto m = static_cast<int32_t>(c->pending_marker);
        c->pending_marker = 0;
        c->last_marker = static_cast<uint8_t>(m);
        return m;
    }
    for (;;) {
        int32_t b = get_byte(c);
        while (b >= 0 && b != 0xFF) {
            b = get_byte(c);
        }
        if (b < 0) {
            return -11;
        }
        do {
            b = get_byte(c);
        } while (b == 0xFF);
        if (b < 0) {
            return -11;
        }
        // FF 00 is a data byte 0xFF with its stuffed zero, not a marker, so the search goes on.
        if (b != 0) {
            c->last_marker = static_cast<uint8_t>(b);
            return b;
        }
    }
}

// Parses from SOI up to and including the first scan header, leaving the stream at the first
// entropy-coded byte. It returns 1, or 100 when the image has no resolution, or a negative status.
int32_t rstJPEGReadHeaders(JPEGCodecContext* c) {
    RillowStream* s = c->stream;
    // The parse runs with byte order 0. The exits below go through done, which gives the stream
    // its former order back.
    const int previousOrder = s->set_byte_order(s, 0);
    c->marker_counter = 0;
    c->restart_interval = 0;
    c->x_resolution = 0;
    c->y_resolution = 0;
    c->pixel_type = 0;
    auto done = [&](int32_t r) {
        s->set_byte_order(s, previousOrder);
        return r;
    };
    if (get_byte(c) != 0xFF || get_byte(c) != 0xD8) {
        return done(-12);
    }
    int32_t remembered = 1;
    bool sawFrame = false;
    for (;;) {
        int32_t m = rstJPEGReadMarker(c);
        // Stray bytes between segments are tolerated: for 00 FF DB the strict reader uses up the
        // 00 and fails, and the search then finds DB.
        if (m < 0) {
            m = rstJPEGNextMarker(c);
        }
        if (m < 0) {
            return done(m == -11 ? -11 : m);
        }
        int32_t r;
        switch (m) {
        case 0xC0:
        case 0xC1:
        case 0xC2:
            if (sawFrame) {
                return done(-3);
            }
            // Extended sequential Huffman (SOF1, ITU-T T.81 Annex F) of 8 bits decodes as baseline does: its
            // further tables (four of each class) the table readers take; 12-bit samples read_sof refuses.
            c->frame_type = m == 0xC1 ? 0xC0 : m;
            r = read_sof(c);
            sawFrame = true;
            break;
        case 0xC4:
            r = read_dht(c);
            break;
        case 0xDB:
            r = read_dqt(c);
            break;
        case 0xDD:
            r = read_dri(c);
            break;
        case 0xE0:
            r = read_app0(c);
            break;
        case 0xE1:
            r = read_app1(c);
            break;
        case 0xFE:
            r = read_com(c);
            break;
        case 0xDA:
            r = read_sos(c);
            break;
        case 0xD9:
            // A stream without image data.
            return done(sawFrame ? -3 : -3);
        // APP2 to APP15 have a length and can be skipped. Markers left over here, such as
        // arithmetic-coded frames, end the parse.
        default:
            if (m >= 0xE2 && m <= 0xEF) {
                r = skip_segment(c);
            } else {
                return done(-14);
            }
            break;
        }
        if (r < 0) {
            return done(r);
        }
        // Keeps a 100 from read_app0, which the 1 of a later segment does not overwrite.
        if (r != 1) {
            remembered = r;
        }
        if (m == 0xDA) {
            break;
        }
    }
    if (c->pixel_type == 0) {
        // The upper half holds the bits per pixel and the lower half the code, so three components
        // in marker_mode 1 give 0x180028. Without a known marker the code stays 0xFFFF, and
        // rstCreateJPEGDecodeStage puts the requested one in its place.
        const int32_t bits = c->components * 8;
        int32_t code = 0xFFFF;
        if (c->marker_mode == 1) {
            code = c->components == 1 ? 0x48 : 0x28;
        } else if (c->marker_mode == 4) {
            code = c->components == 1 ? 0x47 : 0x27;
        }
        c->pixel_type = (bits << 16) | code;
    }
    // A resolution counts only when both directions have one; a single value is dropped.
    if (c->x_resolution == 0 || c->y_resolution == 0) {
        c->x_resolution = 0;
        c->y_resolution = 0;
        return done(100);
    }
    return done(remembered);
}

// Switches byte input from the stream to in_buffer, so the headers must have been parsed and
// bytes_left set before. A lookahead width outside 1 to 12 becomes 8.
int32_t rstJPEGStartDecoder(JPEGCodecContext* c, int32_t lookahead_bits) {
    c->zigzag = kJPEGZigZag;
    c->lookahead_bits = lookahead_bits < 1 || lookahead_bits > 12 ? 8 : lookahead_bits;
    c->in_buffer = static_cast<uint8_t*>(std::malloc(kInBufferSize));
    if (c->in_buffer == nullptr) {
        return -1;
    }
    c->in_fill = 0;
    c->in_pos = 0;
    // Forces the reset below to build the lookahead tables; a failure there comes back through
    // entropy_status.
    c->tables_changed = 1;
    rstJPEGResetDecoder(c);
    return c->entropy_status == -1 ? -1 : 1;
}

// Tells whether the decoder has used padding as data. With 16 zero bits inserted and 10 bits still
// held, 6 were taken and the result is true; with 20 held, none were.
bool rstJPEGDataExhausted(const JPEGCodecContext* c) {
    // More zero bits were put in than are still held: some of them were taken as data. After a reset
    // (nothing held, nothing inserted) a supply that ended in the bytes stays cut.
    return c->supply_end == -3 && (c->bits_held < c->inserted_bits || c->inserted_bits == 0);
}

// Brings the entropy decoder to the state it needs at the start of a scan or restart interval. The
// order matters: the first three steps judge and give back what the old bit state holds, and only
// then is it cleared.
void rstJPEGResetDecoder(JPEGCodecContext* c) {
    // The bytes ran out and the decoder has taken zero bits put in their place: the data was cut short,
    // and a restart cannot bring it back.
    const bool cutShort = rstJPEGDataExhausted(c);
    // The end of an interval or a scan: what the bits held say of the data before they go.
    rstJPEGNoteBrokenData(c, true);
    // Runs while bits_held still tells what was read ahead; after the zeroing below there would be
    // nothing left to give back.
    rstJPEGReturnExcessBytes(c);
    c->bit_buffer = 0;
    c->bits_held = 0;
    // A marker already met stops the reader until someone takes it.
    c->reader_state = c->pending_marker != 0 ? -9999 : 1;
    c->inserted_bits = 0;
    c->marker_bits = 0;
    // After EOI nothing more can come, whatever reset follows; nor after data cut short (the reset at the
    // end of the last restart interval would otherwise forget that the interval was incomplete).
    c->supply_end = c->pending_marker == 0xD9 ? -9999 : (cutShort ? -3 : 0);
    for (int i = 0; i < 4; ++i) {
        c->dc_prediction[i] = 0;
    }
    // An end-of-band run belongs to the interval it was coded in and must not blank blocks of the
    // next.
    c->eob_run = 0;
    c->entropy_status = 1;
    // Chosen anew at each reset, because successive progressive scans can differ in kind: DC or
    // AC, first pass or refinement.
    c->decode_block = c->frame_type == 0xC2 ? rstJPEGProgressiveBlockRoutine(c) : rstJPEGDecodeBlock;
    // Restarts within a scan skip this work unless a table was replaced. A failed build does not
    // stop the loops; it leaves entropy_status at -1, which the caller has to test after the
    // reset.
    if (c->tables_changed != 0) {
        for (int t = 0; t < c->dc_table_count; ++t) {
            if (rstJPEGBuildLookahead(&c->dc_tables[t], c->lookahead_bits) < 1) {
                c->entropy_status = -1;
            }
        }
        for (int t = 0; t < c->ac_table_count; ++t) {
            if (rstJPEGBuildLookahead(&c->ac_tables[t], c->lookahead_bits) < 1) {
                c->entropy_status = -1;
            }
        }
        c->tables_changed = 0;
    }
}
