/*
 * Keeps a bit-packed table of bits * channels * entries bits, zeroed by init and then filled from
 * the caller's bytes when they are given. The sizes are stored only after the table is allocated,
 * so they do not change when init fails. Comparison covers only the bits that belong to entries.
 */
#include "compactpdf/rst/framework/RstColormap.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <limits>
#include <new>

RstColormap::RstColormap(int32_t bits, int32_t channels, int32_t entries) {
    init(bits, channels, entries);
}

RstColormap::RstColormap(int32_t bits, int32_t channels, int32_t entries, const uint8_t* table) {
    // An empty table needs no bytes, so a null pointer is accepted for it without a report.
    if (!init(bits, channels, entries) || m_table.empty()) {
        return;
    }
    if (table == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstColormap::init()");
        return; // the table stays zeroed
    }
    std::memcpy(m_table.data(), table, m_table.size());
}

bool RstColormap::init(int32_t bits, int32_t channels, int32_t entries) {
    // The numbers may come from a file: check them before sizing the table.
    if (bits < 0 || channels < 0 || entries < 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstColormap::init()");
        return false;
    }
    const int64_t totalBits = static_cast<int64_t>(bits) * channels * entries;
    // Rounds up to whole bytes: 4 bits, 3 channels and 3 entries make 36 bits, so 5 bytes.
    const int64_t bytes = (totalBits + 7) / 8;
    if (bytes > std::numeric_limits<int32_t>::max()) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstColormap::init()");
        return false;
    }
    try {
        m_table.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstColormap::init()");
        return false;
    }
    m_bits = bits;
    m_channels = channels;
    m_entries = entries;
    return true;
}

bool RstColormap::operator==(const RstColormap& other) const {
    if (this == &other) {
        return true;
    }
    if (m_bits != other.m_bits || m_channels != other.m_channels || m_entries != other.m_entries) {
        return false;
    }
    const int64_t totalBits = static_cast<int64_t>(m_bits) * m_channels * m_entries;
    const size_t wholeBytes = static_cast<size_t>(totalBits / 8);
    if (wholeBytes > 0 && std::memcmp(m_table.data(), other.m_table.data(), wholeBytes) != 0) {
        return false;
    }
    const int usedBits = static_cast<int>(totalBits % 8);
    // Returning here also keeps the index below inside the table, which has no byte at wholeBytes
    // when the bits end on a byte boundary.
    if (usedBits == 0) {
        return true;
    }
    // Only the first usedBits bits of the last byte, most significant first, belong to entries.
    const uint8_t mask = static_cast<uint8_t>(0xFF00u >> usedBits);
    // With 36 bits, usedBits is 4 and the mask 0xF0, so the low four bits of the fifth byte are
    // ignored.
    return (m_table[wholeBytes] & mask) == (other.m_table[wholeBytes] & mask);
}
