#include "compactpdf/rst/formats/GIFDecoderStage.h"

#include "compactpdf/rst/formats/LZWDecoderStage.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <new>
#include <vector>

// GIF (Graphics Interchange Format 89a): a 6-byte signature, the logical screen descriptor and an optional
// global colour table, then blocks: extensions (0x21), image descriptors (0x2C) and the trailer (0x3B). The
// image descriptor may bring a local colour table and sets the interlace flag; the image data that follows
// is an LZW minimum code size byte and LZW code in data sub-blocks.

namespace {

constexpr int32_t kPalette8 = (8 << 16) | VANTLE_RGB;
constexpr int32_t kGrey1 = (1 << 16) | VANTLE_GRAY;
constexpr int32_t kGreyReverse1 = (1 << 16) | VANTLE_GRAY_REVERSE;
// LZW decodes at most 4096 bytes per 12-bit code (less than 4096 per byte of code): a larger image cannot
// come from the bytes left, and is refused before any buffer is sized from it.
constexpr int64_t kMaxBytesPerCodeByte = 4096;

struct GIFDecoder {
    VantleStage head{};
    VantleStage* lzw = nullptr;
    GIFColourTable table{};
    int32_t pixelType = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t lines = 0;
    int32_t firstLine = 0;
    int32_t nextRow = 0;
    bool interlaced = false;
    // Interlaced images: the even rows (passes 1 to 3), row r at line r / 2, filled at the first read.
    std::vector<uint8_t> evenRows;
    bool evenRowsRead = false;

    ~GIFDecoder() {
        if (lzw != nullptr)
            lzw->callback3(lzw);
    }

    // Decodes passes 1 to 3 (GIF89a appendix E) into the buffer of even rows.
    int32_t read_even_rows() {
        const size_t w = static_cast<size_t>(width);
        try {
            evenRows.assign((static_cast<size_t>(height) / 2 + 1) * w, 0);
        } catch (const std::bad_alloc&) {
            return NOT_ENOUGH_MEMORY;
        }
        struct Pass {
            int32_t start;
            int32_t step;
        };
        static constexpr Pass kEvenPasses[] = {{0, 8}, {4, 8}, {2, 4}};
        for (const Pass& p : kEvenPasses) {
            for (int32_t r = p.start; r < height; r += p.step) {
                const int32_t status = lzw->callback2(lzw, evenRows.data() + static_cast<size_t>(r / 2) * w);
                if (status < 1)
                    return status;
            }
        }
        evenRowsRead = true;
        return RST_TRUE;
    }

    // The next row in image order; pass 4 (the odd rows) is decoded straight into the caller's line.
    int32_t read_interlaced(uint8_t* line) {
        if (!evenRowsRead) {
            const int32_t status = read_even_rows();
            if (status < 1)
                return status;
        }
        const int32_t r = nextRow;
        if ((r & 1) == 0) {
            std::memcpy(line, evenRows.data() + static_cast<size_t>(r / 2) * static_cast<size_t>(width),
                        static_cast<size_t>(width));
        } else {
            const int32_t status = lzw->callback2(lzw, line);
            if (status < 1)
                return status;
        }
        ++nextRow;
        return RST_TRUE;
    }
};

int32_t gif_info(VantleStage* stage, void* arg) {
    auto* s = reinterpret_cast<GIFDecoder*>(stage);
    if (arg == nullptr)
        return INVALID_PARAM;
    auto* out = static_cast<VantleImageInfo*>(arg);
    *out = VantleImageInfo{s->width, s->lines, kPalette8, 0, 0};
    return RST_TRUE;
}

int32_t gif_read(VantleStage* stage, void* arg) {
    auto* s = reinterpret_cast<GIFDecoder*>(stage);
    if (arg == nullptr)
        return INVALID_PARAM;
    if (s->nextRow >= s->firstLine + s->lines)
        return RST_FALSE;
    if (!s->interlaced) {
        const int32_t status = s->lzw->callback2(s->lzw, arg);
        if (status == RST_TRUE)
            ++s->nextRow;
        return status;
    }
    return s->read_interlaced(static_cast<uint8_t*>(arg));
}

int32_t gif_free(VantleStage* stage) {
    if (stage == nullptr)
        return INVALID_PARAM;
    delete reinterpret_cast<GIFDecoder*>(stage);
    return RST_TRUE;
}

// Reads a colour table of 2^bits entries into the planar table (the rest of which is cleared).
bool read_colour_table(RillowStream* st, int bits, GIFColourTable& table) {
    std::memset(&table, 0, sizeof table);
    const int entries = 1 << bits;
    uint8_t rgb[3 * 256];
    if (st->read(rgb, 3, entries, st->handle) != entries)
        return false;
    for (int i = 0; i < entries; ++i)
        for (int c = 0; c < 3; ++c)
            table.planes[c][i] = rgb[3 * i + c];
    return true;
}

// Steps over an extension's data sub-blocks; false when the data ends inside them.
bool skip_sub_blocks(RillowStream* st) {
    for (;;) {
        const int length = st->get_byte(st->handle);
        if (length < 0)
            return false;
        if (length == 0)
            return true;
        if (st->seek(st->handle, length, 1) != 0)
            return false;
    }
}

// Parses the signature, screen descriptor, tables and blocks up to the first image descriptor's colour
// table; the stream is left at the image data.
int32_t parse_header(RillowStream* st, GIFDecoder& g) {
    uint8_t signature[6];
    if (st->read(signature, 6, 1, st->handle) != 1 ||
        (std::memcmp(signature, "GIF87a", 6) != 0 && std::memcmp(signature, "GIF89a", 6) != 0))
        return UNKNOWN_FORMAT;
    uint8_t screen[7];
    if (st->read(screen, 7, 1, st->handle) != 1)
        return INVALID_DATA;
    bool haveTable = false;
    int tableEntries = 0;
    if ((screen[4] & 0x80) != 0) {
        const int bits = (screen[4] & 7) + 1;
        if (!read_colour_table(st, bits, g.table))
            return INVALID_DATA;
        haveTable = true;
        tableEntries = 1 << bits;
    }
    int32_t result = RST_TRUE;
    for (;;) {
        const int block = st->get_byte(st->handle);
        if (block < 0 || block == 0x3B)
            return INVALID_DATA; // no image in the file
        if (block == 0)
            continue;
        if (block == 0x21) {
            if (st->get_byte(st->handle) < 0 || !skip_sub_blocks(st))
                return INVALID_DATA;
            continue;
        }
        if (block != 0x2C) {
            result = INVALID_DATA; // a stray byte: the scan goes on, but the file is not sound
            continue;
        }
        uint8_t d[9];
        if (st->read(d, 9, 1, st->handle) != 1)
            return INVALID_DATA;
        g.width = static_cast<int16_t>(d[4] | (d[5] << 8));
        g.height = static_cast<int16_t>(d[6] | (d[7] << 8));
        if ((d[8] & 0x80) != 0) {
            const int bits = (d[8] & 7) + 1;
            if (!read_colour_table(st, bits, g.table))
                return INVALID_DATA;
            haveTable = true;
            tableEntries = 1 << bits;
        }
        g.interlaced = (d[8] & 0x40) != 0;
        break;
    }
    if (!haveTable || g.width <= 0 || g.height <= 0)
        return INVALID_DATA;
    if (tableEntries == 2) {
        const bool blackFirst =
            g.table.planes[0][0] == 0 && g.table.planes[1][0] == 0 && g.table.planes[2][0] == 0;
        g.pixelType = blackFirst ? kGrey1 : kGreyReverse1;
    } else {
        g.pixelType = kPalette8;
    }
    return result;
}

// Bytes from the stream's position to its end; -1 when the stream cannot tell.
int64_t bytes_left(RillowStream* st) {
    const int here = st->tell(st->handle);
    if (here < 0 || st->seek(st->handle, 0, 2) != 0)
        return -1;
    const int end = st->tell(st->handle);
    if (st->seek(st->handle, here, 0) != 0 || end < here)
        return -1;
    return end - here;
}

} // namespace

VantleStage* rstCreateGIFDecoder(RillowStream* stream, int32_t firstLine, int32_t lineCount) {
    if (stream == nullptr || firstLine < 0 || lineCount <= 0)
        return rstCreateStatusStage(INVALID_PARAM);
    auto* g = new (std::nothrow) GIFDecoder;
    if (g == nullptr)
        return rstCreateStatusStage(NOT_ENOUGH_MEMORY);
    const int start = stream->tell(stream->handle);
    const int previousOrder = stream->set_byte_order(stream, 1);
    int32_t status = parse_header(stream, *g);
    int minCodeSize = -1;
    if (status > 0) {
        minCodeSize = stream->get_byte(stream->handle);
        const int64_t left = bytes_left(stream);
        if (minCodeSize < 0 || left < 0 ||
            static_cast<int64_t>(g->width) * g->height > left * kMaxBytesPerCodeByte)
            status = INVALID_DATA;
    }
    stream->set_byte_order(stream, previousOrder);
    if (status <= 0) {
        stream->seek(stream->handle, start, 0);
        delete g;
        return rstCreateStatusStage(status);
    }
    if (firstLine > g->height - 1)
        firstLine = g->height - 1;
    if (lineCount > g->height - firstLine)
        lineCount = g->height - firstLine;
    g->firstLine = firstLine;
    g->lines = lineCount;
    const VantleImageInfo info{g->width, g->height, kPalette8, 0, 0};
    g->lzw = g->interlaced ? rstCreateLZWDecoder(stream, 0, g->height, info, g->width, minCodeSize,
                                                 LZWVariant::GIF, LZWBitOrder::LSB_FIRST)
                           : rstCreateLZWDecoder(stream, firstLine, lineCount, info, g->width, minCodeSize,
                                                 LZWVariant::GIF, LZWBitOrder::LSB_FIRST);
    if (g->lzw == nullptr || g->lzw->status <= 0) {
        const int32_t lzwStatus = g->lzw == nullptr ? NOT_ENOUGH_MEMORY : g->lzw->status;
        delete g;
        return rstCreateStatusStage(lzwStatus);
    }
    g->head.status = status;
    g->head.callback1 = gif_info;
    g->head.callback2 = gif_read;
    g->head.callback3 = gif_free;
    if (g->interlaced) {
        // The rows before the first line are read and dropped in image order.
        std::vector<uint8_t> dropped(static_cast<size_t>(g->width));
        while (g->nextRow < firstLine && g->read_interlaced(dropped.data()) == RST_TRUE) {
        }
    } else {
        g->nextRow = firstLine;
    }
    return &g->head;
}

const GIFColourTable* rstGIFDecoderColourTable(const VantleStage* stage) {
    if (stage == nullptr || stage->callback1 != gif_info)
        return nullptr;
    return &reinterpret_cast<const GIFDecoder*>(stage)->table;
}

int32_t rstGIFDecoderPixelType(const VantleStage* stage) {
    if (stage == nullptr || stage->callback1 != gif_info)
        return 0;
    return reinterpret_cast<const GIFDecoder*>(stage)->pixelType;
}
