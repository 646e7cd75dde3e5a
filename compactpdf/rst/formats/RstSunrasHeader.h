#pragma once

#include "compactpdf/rst/framework/RstPrivateHeader.h"

#include <cstdint>

class InputStorage;

/// The parsed 32-byte header of a Sun raster file: eight big-endian 32-bit words (magic, width, height,
/// depth, data length, type, map type, map length), checked in that order. status() is 1 when every check
/// passed, otherwise the code of the first failing check, and then no field is stored.
class RstSunrasHeader : public RstPrivateHeader {
public:
    static constexpr uint32_t kMagic = 0x59A66A95u;
    /// Lines longer than this are refused as INVALID_WIDTH: no buffer of that size is made from a header.
    static constexpr int64_t kMaxLineBytes = int64_t{1} << 26;

    /// Parses the header at the storage's position (the storage is left after the bytes read). A storage
    /// that ends within the 32 bytes gives UNKNOWN_FORMAT.
    explicit RstSunrasHeader(InputStorage* storage);
    RstSunrasHeader(const RstSunrasHeader& other) = default;
    RstSunrasHeader& operator=(const RstSunrasHeader&) = default;

    int32_t status() const { return m_status; }
    /// 0 old, 1 standard, 2 byte-encoded, 3 RGB order; 0xFFFF until a header was accepted.
    int32_t type() const { return m_type; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t depth() const { return m_depth; }
    /// Bytes of image data: the stored length for type 2, else the padded lines x height.
    int32_t data_length() const { return m_dataLength; }
    int32_t map_length() const { return m_mapLength; }
    /// Bytes of one stored line without the pad byte: ceil(width x depth / 8).
    int32_t line_bytes() const;

private:
    int32_t m_type = 0xFFFF;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_depth = 0;
    int32_t m_dataLength = 0;
    int32_t m_mapLength = 0;
    int32_t m_status = 1;
};
