/*
 * Maps 8-bit three-channel pixels to palette indices through a lookup table built before the node
 * exists. The three create() overloads differ in who supplies the map or table; each checks source
 * and map first and ends in the same constructor. initiate() then confirms that the buffer exists
 * and a line holds enough bytes, which read() relies on without checking again.
 */
#include "compactpdf/rst/colour/RstReduceColor8x3To8CCmap.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {
constexpr const char* kReduceColor8x3To8CCmapCreateText = "RstReduceColor8x3To8CCmap::create()";
constexpr unsigned int kTableBits = 5;

// -2 or -3 for a source this reduction cannot take, 1 otherwise (reported).
bool source_fits(RstRoot* source) {
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kReduceColor8x3To8CCmapCreateText);
        return false;
    }
    const RstHeader h(reader);
    // read() steps through the line in byte triples, so coded lines cannot be accepted even when
    // bits and samples match.
    if (h.bits_per_sample != 8 || h.samples_per_pixel != 3 || h.coding != RstHeader::CODING_RAW) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kReduceColor8x3To8CCmapCreateText);
        return false;
    }
    return true;
}

// Takes a plain pointer so that all overloads can use it; an empty handle arrives here as null and
// is reported like a missing map.
bool map_fits(const RstColormap* map) {
    if (map == nullptr || map->bits() != 8 || map->channels() != 3) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kReduceColor8x3To8CCmapCreateText);
        return false;
    }
    return true;
}
} // namespace

RstReduceColor8x3To8CCmap::RstReduceColor8x3To8CCmap(RstRead* source, const RstColormapIndexTable& table)
    : RstReduceColor8xNTo8C(source), m_table(table) {
    // The header must carry the very map the table was built from, since the indices written by
    // read() refer to its entries.
    m_outputColormap = m_table.colormap();
}

RstRoot* RstReduceColor8x3To8CCmap::create(RstRoot* source, const RstColormap* colormap) {
    RstCreateGuard guard(source);
    if (!source_fits(source) || !map_fits(colormap)) {
        return nullptr;
    }
    // The copy detaches the node from the caller's map, which may change or go away after this
    // call.
    RstCountedHandle<RstColormap> copy(new (std::nothrow) RstColormap(
        colormap->bits(), colormap->channels(), colormap->entries(), colormap->table()));
    if (!copy) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kReduceColor8x3To8CCmapCreateText);
        return nullptr;
    }
    const RstColormapIndexTable table(copy, kTableBits);
    return rst_create_end_node(
        new (std::nothrow) RstReduceColor8x3To8CCmap(dynamic_cast<RstRead*>(source), table), guard);
}

RstRoot* RstReduceColor8x3To8CCmap::create(RstRoot* source, const RstCountedHandle<RstColormap>& colormap) {
    RstCreateGuard guard(source);
    if (!source_fits(source) || !map_fits(colormap.get())) {
        return nullptr;
    }
    // No copy here: the table holds the caller's map through the handle.
    const RstColormapIndexTable table(colormap, kTableBits);
    return rst_create_end_node(
        new (std::nothrow) RstReduceColor8x3To8CCmap(dynamic_cast<RstRead*>(source), table), guard);
}

RstRoot* RstReduceColor8x3To8CCmap::create(RstRoot* source, const RstColormapIndexTable& table) {
    RstCreateGuard guard(source);
    if (!source_fits(source) || !map_fits(table.colormap().get())) {
        return nullptr;
    }
    return rst_create_end_node(
        new (std::nothrow) RstReduceColor8x3To8CCmap(dynamic_cast<RstRead*>(source), table), guard);
}

bool RstReduceColor8x3To8CCmap::initiate() {
    // A constructor cannot return a failure, so a missing line buffer shows up here. Passing this
    // test also means m_inputBytes is positive, which makes the unsigned cast below sound.
    if (!m_input) {
        return false; // reported by the constructor
    }
    // The product is taken in 64 bits: a width of 1431655766 times 3 would wrap to 2 in 32 bits
    // and pass. Longer lines are fine; their extra bytes are read and ignored.
    if (static_cast<uint64_t>(m_width) * 3 > static_cast<uint64_t>(m_inputBytes)) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, "RstReduceColor8x3To8CCmap::initiate()");
        return false;
    }
    return true;
}

int RstReduceColor8x3To8CCmap::read(uint8_t* line) {
    // A line of any other length counts as none, and the caller's buffer stays untouched.
    if (source()->read(m_input.get()) != m_inputBytes) {
        return 0;
    }
    const uint8_t* p = m_input.get();
    for (uint32_t x = 0; x < m_width; ++x, p += 3) {
        line[x] = m_table.lookup(p[0], p[1], p[2]);
    }
    // One index byte per pixel: at width 100, at least 300 bytes come in and 100 go out.
    return static_cast<int>(m_width);
}
