#include "compactpdf/src/JPIOC.h"

#include "compactpdf/src/NLayFail.h"
#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include <cstring>

namespace {

constexpr const char* kJPIOCUnit = ".\\src\\JPIOC.cpp";

// Stores one byte, growing the buffer by 65536 bytes when fewer than 512 remain.
void PutByte(JPEGCCoder* c, unsigned char b) {
    ByteBuf* o = c->out;
    if (o->capacity - o->used < 512) {
        const int cap = o->capacity + 65536;
        unsigned char* grown =
            static_cast<unsigned char*>(SState_Realloc(c->ctx, o->data, static_cast<size_t>(cap)));
        if (grown == nullptr) {
            SState_Message(c->ctx, "alloc failed in JPIOC_FlushBytesIntoBuf()\n");
            NLay_Fail(c->ctx, kJPIOCUnit, __LINE__);
        }
        o->data = grown;
        o->capacity = cap;
    }
    o->data[o->used++] = b;
}

void Put16(JPEGCCoder* c, int v) {
    PutByte(c, static_cast<unsigned char>(v >> 8));
    PutByte(c, static_cast<unsigned char>(v & 0xFF));
}

void PutDht(JPEGCCoder* c, int tableClass, int number, const JPHuffTable& t) {
    JPIOC_PutMarker(c, 0xC4);
    Put16(c, 19 + t.symbolCount);
    PutByte(c, static_cast<unsigned char>(16 * tableClass + number));
    for (int i = 0; i < 16; ++i)
        PutByte(c, t.counts[i]);
    for (int i = 0; i < t.symbolCount; ++i)
        PutByte(c, t.symbols[i]);
}

bool TableUsed(const JPEGCCoder* c, bool ac, int number) {
    for (int i = 0; i < c->components; ++i)
        if ((ac ? c->comp[i].acTable : c->comp[i].dcTable) == number)
            return true;
    return false;
}

} // namespace

void JPIOC_PutBits(JPEGCCoder* c, uint32_t bits, int length) {
    c->bitBuf = (c->bitBuf << length) | (bits & ((1u << length) - 1));
    c->bitCount += length;
    while (c->bitCount >= 8) {
        c->bitCount -= 8;
        const unsigned char b = static_cast<unsigned char>(c->bitBuf >> c->bitCount);
        PutByte(c, b);
        if (b == 0xFF)
            PutByte(c, 0x00);
    }
    c->bitBuf &= (1u << c->bitCount) - 1;
}

void JPIOC_FlushBits(JPEGCCoder* c) {
    if (c->bitCount > 0)
        JPIOC_PutBits(c, 0x7F, 8 - c->bitCount);
}

void JPIOC_PutMarker(JPEGCCoder* c, int marker) {
    PutByte(c, 0xFF);
    PutByte(c, static_cast<unsigned char>(marker));
}

void JPIOC_PutHeaders(JPEGCCoder* c) {
    JPIOC_PutMarker(c, 0xD8); // SOI
    for (int t = 0; t < 4; ++t) {
        if (!c->quant[t].defined)
            continue;
        bool wide = false;
        for (int i = 0; i < 64; ++i)
            wide = wide || c->quant[t].table[i] > 255;
        JPIOC_PutMarker(c, 0xDB); // DQT
        Put16(c, wide ? 131 : 67);
        PutByte(c, static_cast<unsigned char>((wide ? 16 : 0) + t));
        for (int i = 0; i < 64; ++i) {
            if (wide)
                Put16(c, c->quant[t].table[i]);
            else
                PutByte(c, static_cast<unsigned char>(c->quant[t].table[i]));
        }
    }
    for (int n = 0; n < 4; ++n) {
        for (int ac = 0; ac < 2; ++ac) {
            const JPHuffTable& t = ac ? c->ac[n] : c->dc[n];
            if (t.defined) {
                PutDht(c, ac, n, t);
            } else if (TableUsed(c, ac != 0, n)) {
                SState_Message(c->ctx, "Huffman table 0x%02x was not defined\n", 16 * ac + n);
                NLay_Fail(c->ctx, kJPIOCUnit, __LINE__);
            }
        }
    }
    if (c->comment != nullptr) {
        const size_t n = std::strlen(c->comment);
        if (n <= 65533) {
            JPIOC_PutMarker(c, 0xFE); // COM
            Put16(c, static_cast<int>(2 + n));
            for (size_t i = 0; i < n; ++i)
                PutByte(c, static_cast<unsigned char>(c->comment[i]));
        }
    }
    if (c->width > 65535 || c->height > 65535) {
        SState_Message(c->ctx, "Maximum image dimension for JFIF is 65535 pixels\n");
        NLay_Fail(c->ctx, kJPIOCUnit, __LINE__);
    }
    JPIOC_PutMarker(c, 0xC0); // SOF0
    Put16(c, 8 + 3 * c->components);
    PutByte(c, 8);
    Put16(c, c->height);
    Put16(c, c->width);
    PutByte(c, static_cast<unsigned char>(c->components));
    for (int i = 0; i < c->components; ++i) {
        PutByte(c, static_cast<unsigned char>(c->comp[i].id));
        PutByte(c, static_cast<unsigned char>(16 * c->comp[i].h + c->comp[i].v));
        PutByte(c, static_cast<unsigned char>(c->comp[i].quantTable));
    }
    if (c->restartInterval > 0) {
        JPIOC_PutMarker(c, 0xDD); // DRI
        Put16(c, 4);
        Put16(c, c->restartInterval);
    }
    JPIOC_PutMarker(c, 0xDA); // SOS
    Put16(c, 6 + 2 * c->components);
    PutByte(c, static_cast<unsigned char>(c->components));
    for (int i = 0; i < c->components; ++i) {
        PutByte(c, static_cast<unsigned char>(c->comp[i].id));
        PutByte(c, static_cast<unsigned char>(16 * c->comp[i].dcTable + c->comp[i].acTable));
    }
    PutByte(c, 0);
    PutByte(c, 63);
    PutByte(c, 0);
}

const int* JPIOC_Zigzag() {
    return kJPEGZigZag; // the JPEG codec's table
}
