#pragma once

#include <cstdint>

/// The value of the TIFF Compression tag (1 when absent).
class RstTIFFCompression {
public:
    constexpr RstTIFFCompression() = default;
    constexpr explicit RstTIFFCompression(uint32_t code) : m_code(code) {}
    constexpr uint32_t code() const { return m_code; }
    constexpr bool operator==(const RstTIFFCompression& o) const { return m_code == o.m_code; }
    constexpr bool operator!=(const RstTIFFCompression& o) const { return m_code != o.m_code; }

private:
    uint32_t m_code = 1;
};
