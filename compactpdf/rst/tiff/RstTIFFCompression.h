/*
 * Wraps a TIFF Compression code in a small value type whose predicates only compare numbers, so an
 * unlisted code is kept as it is and answers false to all of them.
 */
#pragma once

#include <cstdint>

/// The value of the TIFF Compression tag (1 when absent).
class RstTIFFCompression {
public:
    constexpr RstTIFFCompression() = default;
    constexpr explicit RstTIFFCompression(uint32_t code) : m_code(code) {}
    constexpr uint32_t code() const { return m_code; }
    constexpr bool is_none() const { return m_code == 1; }
    // The range includes 2, so a code that passes is_ccitt_rle() passes here too.
    constexpr bool is_ccitt() const { return m_code >= 2 && m_code <= 4; }
    constexpr bool is_ccitt_rle() const { return m_code == 2; }
    constexpr bool is_jpeg() const { return m_code == 6 || m_code == 7; }
    constexpr bool is_jbig_t85() const { return m_code == 9; }
    constexpr bool is_jbig_t43() const { return m_code == 10; }
    constexpr bool operator==(const RstTIFFCompression& o) const { return m_code == o.m_code; }
    constexpr bool operator!=(const RstTIFFCompression& o) const { return m_code != o.m_code; }

private:
    uint32_t m_code = 1;
};
