/*
 * Translates between a raster header and the image description that callback stages use.
 * header_from() sets the header fields from a description, and fill_info() derives the description
 * and its planar colour map from those fields. Every constructor except the copy constructor ends
 * in fill_info(); a later write to an inherited field does not update the description. Pixel codes
 * and colour types are matched through one process-wide table, so set_color_types() has to run
 * before headers are converted.
 */
#include "compactpdf/rst/framework/RstHeaderVantle.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstRoot.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

std::atomic<const RstVantleColorTypes*> g_colorTypes{nullptr};

const RstVantleColorTypes::Entry* entry_of_code(int32_t code) {
    // The pointer is loaded once, so the whole search stays in one table even if another is
    // installed meanwhile.
    const RstVantleColorTypes* types = g_colorTypes.load();
    if (types == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < types->count; ++i) {
        if (types->entries[i].code == code) {
            return &types->entries[i];
        }
    }
    return nullptr;
}

const RstVantleColorTypes::Entry* entry_of_type(const RstColorType* type) {
    const RstVantleColorTypes* types = g_colorTypes.load();
    if (types == nullptr || type == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < types->count; ++i) {
        if (types->entries[i].type == type) {
            return &types->entries[i];
        }
    }
    return nullptr;
}

bool four_sample_order(int32_t order) {
    return order == VANTLE_ORDER_012X4 || order == VANTLE_ORDER_210X4 || order == VANTLE_ORDER_X012_4 ||
           order == VANTLE_ORDER_X210_4;
}

} // namespace

void RstHeaderVantle::set_color_types(const RstVantleColorTypes* types) {
    g_colorTypes.store(types);
}

int32_t RstHeaderVantle::pixel_type_of(const RstColorType* type) {
    const RstVantleColorTypes::Entry* e = entry_of_type(type);
    return e != nullptr ? e->code : VANTLE_NONE;
}

const RstColorType* RstHeaderVantle::color_type_of(int32_t code) {
    if (const RstVantleColorTypes::Entry* e = entry_of_code(code & 0xFFFF)) {
        return e->type;
    }
    const RstVantleColorTypes* types = g_colorTypes.load();
    return types == nullptr ? nullptr : types->unknown;
}

RstHeaderVantle::RstHeaderVantle() {
    fill_info();
}

// The description is rebuilt rather than copied from info, so its channel order ends up as
// VANTLE_ORDER_DEFAULT or VANTLE_ORDER_012X4, whichever order info had.
RstHeaderVantle::RstHeaderVantle(const VantleImageInfo& info) {
    header_from(info);
    fill_info();
}

RstHeaderVantle::RstHeaderVantle(const RstHeader& header) : RstHeader(header) {
    fill_info();
}

RstHeaderVantle::RstHeaderVantle(RstRoot* node) : RstHeader(node) {
    fill_info();
}

RstHeaderVantle::RstHeaderVantle(const RstHeaderVantle& other) : RstHeader(other), m_info(other.m_info) {
    std::memcpy(m_planar, other.m_planar, sizeof m_planar);
    // The copied pointer still refers to other's map and would dangle once other is gone, so it is
    // turned to this object's own array. Null stays null, meaning no map.
    if (m_info.colormap != nullptr) {
        m_info.colormap = m_planar;
    }
}

RstHeaderVantle& RstHeaderVantle::operator=(const RstHeaderVantle& other) {
    if (this != &other) {
        RstHeader::operator=(other);
        m_info = other.m_info;
        std::memcpy(m_planar, other.m_planar, sizeof m_planar);
        if (m_info.colormap != nullptr) {
            m_info.colormap = m_planar;
        }
    }
    return *this;
}

// Replaces only the low half of the pixel type: 0x00180008 with a type of code 0x47 becomes
// 0x00180047. The bits per pixel in the high half and the channel order stay as they were.
void RstHeaderVantle::set_color_type(const RstColorType* type) {
    color_type = type;
    m_info.pixel_type = static_cast<int32_t>((static_cast<uint32_t>(m_info.pixel_type) & 0xFFFF0000u) |
                                             static_cast<uint32_t>(pixel_type_of(type) & 0xFFFF));
}

void RstHeaderVantle::header_from(const VantleImageInfo& info) {
    const int32_t code = info.pixel_type & 0xFFFF;
    const int32_t bitsPerPixel =
        static_cast<int32_t>((static_cast<uint32_t>(info.pixel_type) >> 16) & 0xFFFF);
    color_type = color_type_of(code);
    int32_t samples = 0;
    // The order of these tests matters: a palette means one index per pixel whatever the colour
    // type, and a four-sample order overrides the type's own channel count.
    if (info.colormap != nullptr) {
        samples = 1;
    } else if (four_sample_order(info.channel_order)) {
        samples = 4;
    } else if (const RstVantleColorTypes::Entry* e = entry_of_code(code)) {
        samples = e->channels;
    }
    // This also keeps the division below from dividing by zero.
    if (samples < 1) {
        samples = 1; // no channel count known: one sample of the whole pixel keeps the stage's line size
    }
    samples_per_pixel = samples;
    // For pixel type 0x00180008 the high half is 24 bits; with 3 channels that gives 8 bits per
    // sample.
    bits_per_sample = bitsPerPixel / samples;
    width = info.width;
    height = info.height;
    sample_format = SAMPLE_UNSIGNED;
    coding = CODING_RAW;
    colormap = RstCountedHandle<RstColormap>();
    if (info.colormap != nullptr) {
        auto* map = new (std::nothrow) RstColormap(8, 3, 256);
        // The table size is checked too, since the code below writes all 768 bytes. If the report
        // returns, the header keeps one sample and the colour map cleared above.
        if (map == nullptr || map->table_bytes() != 3 * 256) {
            delete map;
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                               "RstHeaderVantle::RstHeaderVantle()");
            return;
        }
        uint8_t* table = map->table();
        for (int i = 0; i < 256; ++i) {
            // The stage's map holds three planes of 256 bytes, while the table interleaves them:
            // entry 5 is gathered from bytes 5, 261 and 517 into bytes 15 to 17.
            table[3 * i] = info.colormap[i];
            table[3 * i + 1] = info.colormap[256 + i];
            table[3 * i + 2] = info.colormap[512 + i];
        }
        colormap = RstCountedHandle<RstColormap>(map);
    }
}

void RstHeaderVantle::fill_info() {
    const int64_t bits = static_cast<int64_t>(bits_per_sample) * samples_per_pixel;
    m_info.width = width;
    m_info.height = height;
    // Bits per pixel go in the high half and the code in the low half: 3 samples of 8 bits with
    // code 0x08 give 0x00180008.
    m_info.pixel_type = static_cast<int32_t>((static_cast<uint32_t>(bits) & 0xFFFFu) << 16 |
                                             static_cast<uint32_t>(pixel_type_of(color_type) & 0xFFFF));
    m_info.channel_order = VANTLE_ORDER_DEFAULT;
    if (samples_per_pixel == 4 && !colormap) {
        // Four samples of a colour type of other than four channels (RGB with a pad byte): said by the
        // order, or the way back would split the pixel's bits into the type's channels.
        const RstVantleColorTypes::Entry* e = entry_of_type(color_type);
        if (e == nullptr || e->channels != 4) {
            // With 8-bit RGB and a pad sample, the default order would read back as 3 samples of
            // 32 / 3 = 10 bits; this one gives 4 samples of 8.
            m_info.channel_order = VANTLE_ORDER_012X4;
        }
    }
    m_info.colormap = nullptr;
    std::memset(m_planar, 0, sizeof m_planar);
    if (colormap && colormap->bits() == 8) {
        const RstColormap& map = *colormap;
        const int32_t entries = std::min(map.entries(), 256);
        const int32_t channels = std::min(map.channels(), 3);
        for (int32_t j = 0; j < entries; ++j) {
            for (int32_t c = 0; c < channels; ++c) {
                // The source steps by the map's full channel count, even when only 3 are taken. In
                // a 3-channel map, channel 1 of entry 2 moves from byte 7 to byte 258.
                m_planar[c * 256 + j] = map.table()[static_cast<size_t>(j) * map.channels() + c];
            }
        }
        m_info.colormap = m_planar;
    }
}
