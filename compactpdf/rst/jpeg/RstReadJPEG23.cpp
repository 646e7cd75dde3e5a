/*
 * Decodes JPEG lines through a decoder stage that the raster base class drives. create() builds
 * the reader with a borrowed option, and create_stage() turns that option's tables into a codec
 * context once and hands it to each decoder it makes. The context belongs to the reader and is
 * freed in its destructor. read() also watches the decoder for a missing end marker. The two
 * static table builders return null both for nothing to build and for failure, so callers have to
 * tell these apart by the table counts.
 */
#include "compactpdf/rst/jpeg/RstReadJPEG23.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstHeaderVantle.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

RstReadJPEG23::RstReadJPEG23(InputStorage* storage, const RstJPEGOption* option)
    : RstReadRasterVantle(storage), m_option(option) {
    // Without a colour type, m_outputCode keeps its default from the class.
    if (option != nullptr && option->color_type != nullptr) {
        m_outputCode = RstHeaderVantle::pixel_type_of(option->color_type);
    }
    m_lines = option != nullptr ? option->lines : 0;
}

RstReadJPEG23::~RstReadJPEG23() {
    if (m_tables != nullptr) {
        rstJPEGFreeHuffmanTables(m_tables);
        rstJPEGFreeCodecContext(m_tables);
    }
}

RstReadJPEG23* RstReadJPEG23::create(InputStorage* storage, int, const RstJPEGOption* option) {
    if (storage == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadJPEG23::create()");
        return nullptr;
    }
    RstRootPtr reader(new (std::nothrow) RstReadJPEG23(storage, option));
    RstReadJPEG23* made = rst_create_end_owned<RstReadJPEG23>(reader);
    if (made != nullptr) {
        // From here on create_stage() has to rely on what was already taken from the option.
        made->m_option = nullptr; // the caller's option is not kept
    }
    return made;
}

bool RstReadJPEG23::initiate() {
    // Set before the base class starts up, because create_stage() passes the count to the decoder.
    m_byteCount = static_cast<uint32_t>(window_size());
    return RstReadRasterVantle::initiate();
}

int RstReadJPEG23::read(uint8_t* line) {
    const int bytes = RstReadRasterVantle::read(line);
    // The stage is a decoder stage unless create_stage answered with a status stage.
    const VantleStage* s = stage();
    // The free callback identifies a decoder stage. Without this test the cast below would read a
    // status stage as a JPEGDecodeStage.
    if (!m_endMarkerNoted && s != nullptr && s->callback3 == rstJPEGDecodeFree) {
        const JPEGCodecContext* c = reinterpret_cast<const JPEGDecodeStage*>(s)->context;
        if (c != nullptr && c->end_marker_missing != 0) {
            // Set before the report, so that the note is not repeated even if the report throws.
            m_endMarkerNoted = true;
            RstEnvironment::instance()->report(this, RST_TRUE,
                                               "RstReadJPEG23::read(): the JPEG data ends after its last "
                                               "line without EOI; the image is whole");
        }
    }
    return bytes;
}

VantleStage* RstReadJPEG23::create_stage() {
    // The flag is separate from m_tables because null is a valid result for an option without
    // tables. Later stages reuse the same context and do not look at the option again.
    if (!m_tablesMade) {
        m_tables = create_jpeg_tables(m_option);
        m_tablesMade = true;
    }
    RillowStream* s = stream();
    if (s == nullptr) {
        return nullptr;
    }
    return rstCreateJPEGDecodeStage(s, 0, 0, m_tables, m_outputCode, 0xFFFF, 0, 0, 8, m_byteCount, m_fastRgb,
                                    m_scale, m_lines);
}

bool RstReadJPEG23::rewind_stage() {
    // Only an answer of 1 counts as rewound.
    return rstJPEGDecodeRewind(stage()) == 1;
}

// Flattens each table into the code counts and value list that the codec's builder takes. count
// must not exceed the number of slots, which are indexed unchecked. The caller owns the returned
// array.
JPEGHuffmanTableRecord* RstReadJPEG23::create_huffman_info(int count, const RstHuffmanTableArray& tables,
                                                           int entries) {
    if (count <= 0) {
        return nullptr;
    }
    auto* records = static_cast<JPEGHuffmanTableRecord*>(
        std::calloc(static_cast<size_t>(count), sizeof(JPEGHuffmanTableRecord)));
    if (records == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                           "RstReadJPEG23::create_huffman_info()");
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        const RstHuffmanTable* t = tables.slots[static_cast<size_t>(i)].get();
        if (t == nullptr) {
            // An empty slot keeps its zeroed record, so the table numbers of the others do not
            // shift.
            continue;
        }
        uint8_t bits[16] = {};
        std::vector<uint8_t> values;
        for (size_t l = 0; l < 16 && l < t->counts.size(); ++l) {
            bits[l] = t->counts[l];
        }
        // Values are joined from the shortest code length to the longest, the order in which JPEG
        // assigns codes. With {0} at index 1 and {1, 2} at index 2, bits starts 0, 1, 2 and values
        // starts 0, 1, 2.
        for (size_t l = 0; l < t->values_by_length.size() && l < 16; ++l) {
            values.insert(values.end(), t->values_by_length[l].begin(), t->values_by_length[l].end());
        }
        // Brings the list to exactly 256 bytes, padded with zeros, whatever the table held.
        values.resize(256, 0);
        const int32_t r = rstJPEGBuildHuffmanTable(&records[i], bits, values.data(), entries);
        if (r < 1) {
            // Freed before the report, which may not return.
            for (int k = 0; k <= i; ++k) {
                rstJPEGFreeHuffmanTable(&records[k]);
            }
            std::free(records);
            RstEnvironment::instance()->report(nullptr, r, "RstReadJPEG23::create_huffman_info()");
            return nullptr;
        }
    }
    return records;
}

// Builds a context whose arrays are indexed by the option's table numbers. On success the caller
// owns it; on each early return the unique_ptr frees what was made so far.
JPEGCodecContext* RstReadJPEG23::create_jpeg_tables(const RstJPEGOption* option) {
    static const char* const kText = "RstReadJPEG23::create_jpeg_tables()";
    if (option == nullptr || !option->tables) {
        return nullptr;
    }
    const RstJPEGTables& set = *option->tables;
    // The context is held until it is complete: building a table may report, and under a throwing
    // observer the report does not return.
    struct FreeContext {
        void operator()(JPEGCodecContext* c) const { rstJPEGFreeCodecContext(c); }
    };
    std::unique_ptr<JPEGCodecContext, FreeContext> c(rstJPEGCreateCodecContext());
    if (c == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kText);
        return nullptr;
    }
    const int nq = set.quantization.size();
    if (nq > 0) {
        c->quant_tables = static_cast<JPEGQuantTableRecord*>(
            std::calloc(static_cast<size_t>(nq), sizeof(JPEGQuantTableRecord)));
        if (c->quant_tables == nullptr) {
            c.reset();
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kText);
            return nullptr;
        }
        c->quant_table_count = nq;
        for (int t = 0; t < nq; ++t) {
            if (const RstJPEGQTable* q = set.quantization.slots[static_cast<size_t>(t)].get()) {
                for (int k = 0; k < 64; ++k) {
                    c->quant_tables[t].values[k] = static_cast<int32_t>(q->data[k]);
                }
                // Only filled slots are marked; calloc left the others at 0.
                c->quant_tables[t].defined = 1;
            }
        }
    }
    // Each array counts its tables only once it is there, so that freeing the context frees what exists.
    c->dc_tables = create_huffman_info(set.dc.size(), set.dc, 16);
    if (c->dc_tables != nullptr) {
        c->dc_table_count = set.dc.size();
    }
    c->ac_tables = create_huffman_info(set.ac.size(), set.ac, 256);
    if (c->ac_tables != nullptr) {
        c->ac_table_count = set.ac.size();
    }
    // Null for a non-empty array means that create_huffman_info() failed and has already reported
    // it, so nothing is reported again.
    if ((set.dc.size() > 0 && c->dc_tables == nullptr) || (set.ac.size() > 0 && c->ac_tables == nullptr)) {
        return nullptr;
    }
    return c.release();
}
