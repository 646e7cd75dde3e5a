// Tables of the JPEG codec: the Annex K defaults of ITU-T T.81, the working quantisation tables of the
// encoder, quality scaling, quantisation and dequantisation records, Huffman table records (T.81 Annex C)
// and the context's life.

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include "compactpdf/rst/framework/RstGlobalMutex.h"
#include "compactpdf/rst/framework/RstMutexLock.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

const int32_t kJPEGZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

namespace {

// T.81 Table K.1 (luminance) and Table K.2 (chrominance), natural order.
constexpr int32_t kDefaultLuminance[64] = {
    16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
    69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99,
};
constexpr int32_t kDefaultChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

/// The working tables: the encoder's quantisation tables before quality scaling, the standard ones until
/// a caller sets others (constant-initialised from them).
struct WorkingTables {
    int32_t values[2][64];
};

constexpr WorkingTables standard_working_tables() {
    WorkingTables w{};
    for (int k = 0; k < 64; ++k) {
        w.values[0][k] = kDefaultLuminance[k];
        w.values[1][k] = kDefaultChrominance[k];
    }
    return w;
}

constinit WorkingTables g_working = standard_working_tables();

// T.81 Tables K.3 to K.6.
constexpr uint8_t kDcLumBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kDcChromBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t kAcLumBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kAcLumValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
    0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
    0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
    0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
    0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
    0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
    0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
    0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};
constexpr uint8_t kAcChromBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kAcChromValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
    0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
    0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
    0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
    0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
    0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
    0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
    0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

const uint8_t* const kStandardBits[4] = {kDcLumBits, kDcChromBits, kAcLumBits, kAcChromBits};
const uint8_t* const kStandardValues[4] = {kDcValues, kDcValues, kAcLumValues, kAcChromValues};

// The clamp table: entry 640 + v is v + 128 saturated to 0..255.
int32_t* g_clamp = nullptr;

RstGlobalMutex& clamp_mutex() {
    static RstGlobalMutex mutex;
    return mutex;
}

// Built when the library loads and freed when it unloads, under the table's mutex.
struct ClampTableLifetime {
    ClampTableLifetime() { rstJPEGInitClampTable(nullptr); }
    ~ClampTableLifetime() { rstJPEGFreeClampTable(); }
};
const ClampTableLifetime g_clampLifetime;

} // namespace

void rstJPEGSetQuantTables(const int32_t* luminance, const int32_t* chrominance) {
    if (luminance != nullptr) {
        std::memcpy(g_working.values[0], luminance, sizeof g_working.values[0]);
    }
    if (chrominance != nullptr) {
        std::memcpy(g_working.values[1], chrominance, sizeof g_working.values[1]);
    }
}

void rstJPEGResetQuantTables() {
    std::memcpy(g_working.values[0], kDefaultLuminance, sizeof g_working.values[0]);
    std::memcpy(g_working.values[1], kDefaultChrominance, sizeof g_working.values[1]);
}

const int32_t* rstJPEGStandardQuantTable(int index) {
    return index == 0 ? kDefaultLuminance : kDefaultChrominance;
}

float rstJPEGQualityScale(int32_t v) {
    if (v > 0) {
        return static_cast<float>(v) * 0.125f;
    }
    return 2.0f - static_cast<float>(2 * -v) * 0.01f;
}

int32_t rstJPEGPrepareQuantTables(JPEGCodecContext* c, int32_t encoding, int32_t quality) {
    if (encoding == 0) {
        // Dequantisation: AAN-scaled values for the 8 x 8 transform (f[r*8+c] = a[r] a[c] 16384,
        // a[0] = 1, a[k] = sqrt(2) cos(k pi / 16)).
        static const int32_t* const aan = [] {
            static int32_t f[64];
            double a[8];
            a[0] = 1.0;
            for (int k = 1; k < 8; ++k) {
                a[k] = std::sqrt(2.0) * std::cos(k * M_PI / 16.0);
            }
            for (int r = 0; r < 8; ++r) {
                for (int col = 0; col < 8; ++col) {
                    f[r * 8 + col] = static_cast<int32_t>(std::lround(a[r] * a[col] * 16384.0));
                }
            }
            return f;
        }();
        std::free(c->dequant);
        c->dequant = nullptr;
        if (c->quant_table_count <= 0) {
            return 1;
        }
        c->dequant = static_cast<int32_t*>(
            std::calloc(static_cast<size_t>(c->quant_table_count) * 65, sizeof(int32_t)));
        if (c->dequant == nullptr) {
            return -1;
        }
        for (int t = 0; t < c->quant_table_count; ++t) {
            int32_t* d = c->dequant + t * 65;
            // The reduced transforms take plain values; a table follows the transform of the component
            // with its number.
            const bool plain = c->scale > 1 && t < 4 && c->transform_flag[t] > 1;
            for (int k = 0; k < 64; ++k) {
                d[k] =
                    plain ? c->quant_tables[t].values[k] : (c->quant_tables[t].values[k] * aan[k] + 8) >> 4;
            }
        }
        return 1;
    }
    const float scale = rstJPEGQualityScale(quality);
    const int count = c->components == 1 ? 1 : 2;
    c->quant_tables = static_cast<JPEGQuantTableRecord*>(
        std::calloc(static_cast<size_t>(count), sizeof(JPEGQuantTableRecord)));
    if (c->quant_tables == nullptr) {
        return -1;
    }
    c->quant_table_count = count;
    for (int t = 0; t < count; ++t) {
        JPEGQuantTableRecord& rec = c->quant_tables[t];
        rec.defined = 1;
        for (int k = 0; k < 64; ++k) {
            long double v =
                static_cast<long double>(g_working.values[t][k]) * static_cast<long double>(scale) + 0.5L;
            int64_t q = static_cast<int64_t>(v);
            rec.values[k] = q <= 0 ? 1 : (q >= 256 ? 255 : static_cast<int32_t>(q));
        }
        for (int k = 0; k < 64; ++k) {
            const auto q = static_cast<uint32_t>(rec.values[k]);
            rec.reciprocals[k] = ((1u << kJPEGReciprocalShift) + q - 1) / q;
            uint32_t t = 1;
            while ((1u << t) < q) {
                ++t;
            }
            rec.halves[k] = static_cast<uint16_t>(q >> 1);
            rec.multipliers[k] = static_cast<uint16_t>(((1u << (12 + t)) + q - 1) / q);
            rec.post_multipliers[k] = static_cast<uint16_t>(1u << (16 - t));
        }
    }
    c->quant_table_of[0] = 0;
    c->quant_table_of[1] = count - 1;
    c->quant_table_of[2] = count - 1;
    return 1;
}

void rstJPEGFreeHuffmanTable(JPEGHuffmanTableRecord* record) {
    if (record == nullptr) {
        return;
    }
    std::free(record->codes);
    std::free(record->bits);
    std::free(record->huffval);
    std::free(record->lookahead);
    record->codes = nullptr;
    record->bits = nullptr;
    record->huffval = nullptr;
    record->lookahead = nullptr;
}

int32_t rstJPEGBuildHuffmanTable(JPEGHuffmanTableRecord* record, const uint8_t* bits, const uint8_t* huffval,
                                 int32_t entries) {
    rstJPEGFreeHuffmanTable(record);
    int32_t total = 0;
    for (int l = 0; l < 16; ++l) {
        total += bits[l];
        if (total > entries) {
            return -2;
        }
    }
    // A symbol outside the table's range has no slot in the code array.
    for (int32_t i = 0; i < total; ++i) {
        if (huffval[i] >= entries) {
            return -2;
        }
    }
    record->codes =
        static_cast<JPEGHuffmanCode*>(std::calloc(static_cast<size_t>(entries), sizeof(JPEGHuffmanCode)));
    record->bits = static_cast<uint8_t*>(std::malloc(16));
    record->huffval = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(total > 0 ? total : 1)));
    if (record->codes == nullptr || record->bits == nullptr || record->huffval == nullptr) {
        rstJPEGFreeHuffmanTable(record);
        return -1;
    }
    std::memcpy(record->bits, bits, 16);
    std::memcpy(record->huffval, huffval, static_cast<size_t>(total));
    record->entries = entries;
    // Code generation of T.81 Annex C: canonical codes, doubling at each next length.
    int32_t code = 0;
    int32_t index = 0;
    for (int l = 0; l < 16; ++l) {
        const int n = bits[l];
        record->first_index[l] = index;
        if (n == 0) {
            record->first_code[l] = 0;
            record->last_code[l] = -1;
        } else {
            record->first_code[l] = code;
            for (int i = 0; i < n; ++i) {
                record->codes[huffval[index]] = {l + 1, code};
                ++index;
                ++code;
            }
            record->last_code[l] = code - 1;
            // Codes must fit their length (all ones is reserved by T.81 C.2 only for the decoder's sake).
            if (code > (1 << (l + 1))) {
                rstJPEGFreeHuffmanTable(record);
                return -2;
            }
        }
        code <<= 1;
    }
    return 1;
}

const uint8_t* rstJPEGStandardBits(int which) {
    return kStandardBits[which & 3];
}

const uint8_t* rstJPEGStandardValues(int which) {
    return kStandardValues[which & 3];
}

void rstJPEGFreeHuffmanTables(JPEGCodecContext* c) {
    if (c->dc_tables != nullptr) {
        for (int i = 0; i < c->dc_table_count; ++i) {
            rstJPEGFreeHuffmanTable(&c->dc_tables[i]);
        }
        std::free(c->dc_tables);
    }
    if (c->ac_tables != nullptr) {
        for (int i = 0; i < c->ac_table_count; ++i) {
            rstJPEGFreeHuffmanTable(&c->ac_tables[i]);
        }
        std::free(c->ac_tables);
    }
    c->dc_tables = nullptr;
    c->ac_tables = nullptr;
    c->dc_table_count = 0;
    c->ac_table_count = 0;
}

JPEGCodecContext* rstJPEGCreateCodecContext() {
    return static_cast<JPEGCodecContext*>(std::calloc(1, sizeof(JPEGCodecContext)));
}

void rstJPEGFreeCodecContext(JPEGCodecContext* c) {
    if (c == nullptr) {
        return;
    }
    if (c->planes != nullptr) {
        for (int i = 0; i < 3; ++i) {
            std::free(c->planes[i].start);
        }
        std::free(c->planes);
    }
    std::free(c->blocks);
    std::free(c->in_buffer);
    std::free(c->out_buffer);
    if (c->huffman_borrowed == 0) {
        rstJPEGFreeHuffmanTables(c);
    }
    for (auto& t : c->standard_tables) {
        rstJPEGFreeHuffmanTable(&t);
    }
    if (c->quant_borrowed == 0) {
        std::free(c->quant_tables);
    }
    std::free(c->dequant);
    std::free(c->comment);
    std::free(c);
}

int32_t rstJPEGInitClampTable(JPEGCodecContext* c) {
    if (g_clamp == nullptr) {
        RstMutexLock lock(clamp_mutex());
        if (g_clamp == nullptr) {
            auto* table = static_cast<int32_t*>(std::malloc(2048 * sizeof(int32_t)));
            if (table == nullptr) {
                return -1;
            }
            for (int i = 0; i < 2048; ++i) {
                table[i] = i < 512 ? 0 : (i < 768 ? i - 512 : 255);
            }
            g_clamp = table;
        }
    }
    if (c != nullptr) {
        c->clamp = g_clamp + 640;
    }
    return 1;
}

void rstJPEGFreeClampTable() {
    RstMutexLock lock(clamp_mutex());
    std::free(g_clamp);
    g_clamp = nullptr;
}
