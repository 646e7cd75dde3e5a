#pragma once

#include <cstdint>

/// Puts the bytes of one value between a file's byte order and the machine's.
class EndianConversion {
public:
    /// Installs the conversion for a file byte order: flag 1 is little-endian, any other value
    /// big-endian. Answers true when no conversion was in force before.
    bool set_byte_order(int flag);

    /// True when the bytes of a value are reversed.
    bool converts() const { return m_reverse; }

    /// Converts the n bytes at buf, taken as one value, in place.
    void convert(void* buf, int32_t n) const;

private:
    bool m_reverse = false;
};
