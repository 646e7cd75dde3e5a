// Tables of the JPEG codec: the Annex K defaults of ITU-T T.81, the working quantisation tables of the
// encoder, quality scaling, quantisation and dequantisation records, Huffman table records (T.81 Annex C)
// and the context's life.

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include "compactpdf/rst/framework/RstGlobalMutex.h"
#include "compactpdf/rst/framework/RstMutexLock.h"
#include "common/jpeg/JpegStandardTables.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// T.81 Table K.1 (luminance) and Table K.2 (chrominance), natural order.
constexpr jpeg_t81::Table<int32_t, 64> kDefaultLuminanceTable =
    jpeg_t81::widened<int32_t>(jpeg_t81::kLuminanceQuant);
constexpr jpeg_t81::Table<int32_t, 64> kDefaultChrominanceTable =
    jpeg_t81::widened<int32_t>(jpeg_t81::kChrominanceQuant);
constexpr const int32_t (&kDefaultLuminance)[64] = kDefaultLuminanceTable.values;
constexpr const int32_t (&kDefaultChrominance)[64] = kDefaultChrominanceTable.values;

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

// Constant initialisation means no start-up code runs later to overwrite tables that another
// file's static constructor has already set.
constinit WorkingTables g_working = standard_working_tables();

// T.81 Tables K.3 to K.6.
const uint8_t* const kStandardBits[4] = {jpeg_t81::kDcLuminanceBits, jpeg_t81::kDcChrominanceBits,
                                         jpeg_t81::kAcLuminanceBits, jpeg_t81::kAcChrominanceBits};
// Both DC entries share one value list; the two DC tables differ only in their code length counts.
const uint8_t* const kStandardValues[4] = {jpeg_t81::kDcValues, jpeg_t81::kDcValues,
                                           jpeg_t81::kAcLuminanceValues, jpeg_t81::kAcChrominanceValues};

// The clamp table: entry 640 + v is v + 128 saturated to 0..255.
int32_t* g_clamp = nullptr;

// The local static is first used inside the ClampTableLifetime constructor, so it is complete
// before that object is and is destroyed after it. The destructor can therefore still lock it.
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

// A null argument leaves that table as it is. Contexts prepared earlier hold scaled copies, so a
// change reaches only later encoding calls of rstJPEGPrepareQuantTables.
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

// Index 0 gives luminance and any other value chrominance. The result is the constant default,
// unaffected by rstJPEGSetQuantTables.
const int32_t* rstJPEGStandardQuantTable(int index) {
    return index == 0 ? kDefaultLuminance : kDefaultChrominance;
}

float rstJPEGQualityScale(int32_t v) {
    if (v > 0) {
        return static_cast<float>(v) * 0.125f;
    }
    // Widened before the negation: -v of the most negative quality does not fit 32 bits.
    return 2.0f - static_cast<float>(2 * -int64_t{v}) * 0.01f;
}

// With encoding 0 it derives c->dequant from the quantisation tables already in the context and
// ignores quality; otherwise it builds those tables from the working ones. Answers 1, or -1 when
// memory runs out.
int32_t rstJPEGPrepareQuantTables(JPEGCodecContext* c, int32_t encoding, int32_t quality) {
    if (encoding == 0) {
        // Dequantisation: AAN-scaled values for the 8 x 8 transform (f[r*8+c] = a[r] a[c] 16384,
        // a[0] = 1, a[k] = sqrt(2) cos(k pi / 16)).
        static const int32_t* const aan = [] {
            // Filled once, on the first decoding call, and shared by all contexts from then on.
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
        // Released and nulled first, so a repeated call does not leak and the early returns below
        // leave no dangling pointer.
        std::free(c->dequant);
        c->dequant = nullptr;
        if (c->quant_table_count <= 0) {
            return 1;
        }
        // Each table takes 65 slots: 64 values and one more that stays zero. Readers must step by
        // 65, not 64.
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
                // The factors carry 14 fraction bits; the rounded shift leaves 10, so a value of
                // 16 at k = 0 becomes 16384. Even a 16-bit entry of 65535 at the largest factor,
                // 31521, gives 2065728735, which still fits int32_t.
                d[k] =
                    plain ? c->quant_tables[t].values[k] : (c->quant_tables[t].values[k] * aan[k] + 8) >> 4;
            }
        }
        return 1;
    }
    const float scale = rstJPEGQualityScale(quality);
    // A single component needs the luminance table alone; anything else gets both.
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
            // Truncating after the added half rounds to nearest: 16 at quality 1 is 2.0 + 0.5,
            // stored as 2.
            int64_t q = static_cast<int64_t>(v);
            // Keeping entries within 1..255 fits them in one byte and keeps the divisions by q
            // below away from zero.
            rec.values[k] = q <= 0 ? 1 : (q >= 256 ? 255 : static_cast<int32_t>(q));
        }
        for (int k = 0; k < 64; ++k) {
            const auto q = static_cast<uint32_t>(rec.values[k]);
            // Rounded up, as the multipliers below are, so the reciprocal is never smaller than
            // the exact quotient.
            rec.reciprocals[k] = ((1u << kJPEGReciprocalShift) + q - 1) / q;
            uint32_t t = 1;
            // Finds the smallest t of at least 1 with 2^t >= q: 1 for q = 1, 4 for 16, 5 for 17
            // and 8 for 255.
            while ((1u << t) < q) {
                ++t;
            }
            rec.halves[k] = static_cast<uint16_t>(q >> 1);
            // Since 2^t / q is at most 2, this is at most 8192 and fits 16 bits. Together with the
            // post multiplier it makes about 2^28 / q: for q = 16 both are 4096, and their product
            // is 2^24.
            rec.multipliers[k] = static_cast<uint16_t>(((1u << (12 + t)) + q - 1) / q);
            rec.post_multipliers[k] = static_cast<uint16_t>(1u << (16 - t));
        }
    }
    // The first component uses table 0, the other two the last table, which is table 0 again when
    // only one was made.
    c->quant_table_of[0] = 0;
    c->quant_table_of[1] = count - 1;
    c->quant_table_of[2] = count - 1;
    return 1;
}

// Frees the arrays but not the record, and nulls the pointers so that a second call does nothing.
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

// Answers 1, -2 for counts or symbols that do not form a valid table, or -1 without memory. The
// record must be zeroed or built before, because its old arrays are freed first; bits and huffval
// must not point into them.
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
    // Zeroed, so a symbol that is not listed keeps a code length of 0.
    record->codes =
        static_cast<JPEGHuffmanCode*>(std::calloc(static_cast<size_t>(entries), sizeof(JPEGHuffmanCode)));
    record->bits = static_cast<uint8_t*>(std::malloc(16));
    // An empty table still asks for one byte, because malloc(0) may answer null and would look
    // like a failure.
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
    // With counts 0, 1, 5, 1 the two-bit code is 00, the three-bit codes run from 010 to 110, and
    // the four-bit code is 1110.
    for (int l = 0; l < 16; ++l) {
        const int n = bits[l];
        record->first_index[l] = index;
        if (n == 0) {
            record->first_code[l] = 0;
            // A last code of -1 makes the range empty, so no code matches this length.
            record->last_code[l] = -1;
        } else {
            record->first_code[l] = code;
            for (int i = 0; i < n; ++i) {
                // Indexed by symbol, for encoding; first_index, first_code and last_code describe
                // the same codes by length.
                record->codes[huffval[index]] = {l + 1, code};
                ++index;
                ++code;
            }
            record->last_code[l] = code - 1;
            // Codes must fit their length (all ones is reserved by T.81 C.2 only for the decoder's sake).
            if (code > (1 << (l + 1))) {
                // Two one-bit codes leave code at 2 and pass; a third makes it 3, above 1 << 1,
                // and the half-built table is dropped.
                rstJPEGFreeHuffmanTable(record);
                return -2;
            }
        }
        code <<= 1;
    }
    return 1;
}

// The order is DC luminance, DC chrominance, AC luminance, AC chrominance; the mask wraps other
// numbers into it.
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

// Zeroed memory gives null pointers and cleared borrowed flags, so rstJPEGFreeCodecContext can
// take a context at any stage of filling.
JPEGCodecContext* rstJPEGCreateCodecContext() {
    return static_cast<JPEGCodecContext*>(std::calloc(1, sizeof(JPEGCodecContext)));
}

void rstJPEGFreeCodecContext(JPEGCodecContext* c) {
    if (c == nullptr) {
        return;
    }
    if (c->planes != nullptr) {
        // The plane array must hold three entries whatever the component count.
        for (int i = 0; i < 3; ++i) {
            std::free(c->planes[i].start);
        }
        std::free(c->planes);
    }
    std::free(c->blocks);
    std::free(c->coefficients);
    std::free(c->in_buffer);
    std::free(c->out_buffer);
    // Borrowed tables belong to another owner and are left alone, here and for the quantisation
    // tables below.
    if (c->huffman_borrowed == 0) {
        rstJPEGFreeHuffmanTables(c);
    }
    // These records lie inside the context, so only their arrays are freed, borrowed tables or
    // not.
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

// A null context just builds the shared table, as the load-time call does.
int32_t rstJPEGInitClampTable(JPEGCodecContext* c) {
    if (g_clamp == nullptr) {
        RstMutexLock lock(clamp_mutex());
        if (g_clamp == nullptr) {
            auto* table = static_cast<int32_t*>(std::malloc(2048 * sizeof(int32_t)));
            if (table == nullptr) {
                return -1;
            }
            for (int i = 0; i < 2048; ++i) {
                // Entry 512 stands for v = -128 and gives 0, entry 640 for v = 0 gives 128, and
                // entry 767 for v = 127 gives 255.
                table[i] = i < 512 ? 0 : (i < 768 ? i - 512 : 255);
            }
            g_clamp = table;
        }
    }
    if (c != nullptr) {
        // The offset pointer lets a sample index the table directly, for v from -640 to 1407.
        c->clamp = g_clamp + 640;
    }
    return 1;
}

// Contexts keep pointers into this table, so each needs rstJPEGInitClampTable again before it is
// used after this call.
void rstJPEGFreeClampTable() {
    RstMutexLock lock(clamp_mutex());
    std::free(g_clamp);
    g_clamp = nullptr;
}
