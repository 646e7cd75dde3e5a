#pragma once

#include <cstdint>
#include <vector>

/// A palette: entries of `channels` samples of `bits` bits each, packed most significant bit first, entry
/// after entry, channel after channel, in (bits x channels x entries + 7) / 8 bytes. Shared between headers
/// through RstCountedHandle<RstColormap>.
class RstColormap {
public:
    /// A map with a zeroed table. Negative numbers report -2 under "RstColormap::init()"; a table that
    /// cannot be allocated reports -1 under the same text. When such a report returns (no throwing observer)
    /// the map is empty: bits, channels and entries 0, no table.
    RstColormap(int32_t bits, int32_t channels, int32_t entries);

    /// The same, then copies table_bytes() bytes from table (which must hold that many); a null table with a
    /// non-empty map reports -2 under "RstColormap::init()" and leaves the table zeroed.
    RstColormap(int32_t bits, int32_t channels, int32_t entries, const uint8_t* table);

    virtual ~RstColormap() = default;

    int32_t bits() const { return m_bits; }
    int32_t channels() const { return m_channels; }
    int32_t entries() const { return m_entries; }

    /// The packed table, table_bytes() long.
    const uint8_t* table() const { return m_table.data(); }
    uint8_t* table() { return m_table.data(); }
    int32_t table_bytes() const { return static_cast<int32_t>(m_table.size()); }

    /// True for the same object; otherwise when bits, channels and entries are equal and so are the packed
    /// entries. Bits of the last byte that no entry covers are not compared.
    bool operator==(const RstColormap& other) const;
    bool operator!=(const RstColormap& other) const { return !(*this == other); }

private:
    bool init(int32_t bits, int32_t channels, int32_t entries);

    int32_t m_bits = 0;
    int32_t m_channels = 0;
    int32_t m_entries = 0;
    std::vector<uint8_t> m_table;
};
