#pragma once

#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeader.h"

#include <cstdint>

class InputStorage;

/// The parsed headers of a Windows bitmap: the optional 14-byte file header ("BM", file size, reserved,
/// data offset) and the little-endian info header in its 12-byte form or its 16-byte and longer forms,
/// then the channel masks of bit-field images and the colour table. status() is 1 when every check passed,
/// otherwise the code of the first failing check.
class RstBMPHeader : public RstPrivateHeader {
public:
    enum Compression : uint32_t { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };

    /// Stored lines longer than this are refused as INVALID_WIDTH.
    static constexpr int64_t kMaxLineBytes = int64_t{1} << 26;
    /// Images of more lines are refused as INVALID_HEIGHT.
    static constexpr int64_t kMaxHeight = int64_t{1} << 24;

    int32_t status() const { return m_status; }
    uint32_t data_offset() const { return m_dataOffset; }
    uint32_t header_size() const { return m_size; }
    int32_t width() const { return m_width; }
    /// Positive: stored bottom-up; negative: top-down.
    int32_t stored_height() const { return m_height; }
    uint32_t bit_count() const { return m_bitCount; }
    uint32_t compression() const { return m_compression; }
    uint32_t image_size() const { return m_imageSize; }
    int32_t x_pixels_per_metre() const { return m_xPelsPerMeter; }
    int32_t y_pixels_per_metre() const { return m_yPelsPerMeter; }
    /// Entries of the colour table as read (at most 2^bits; 0 above 8 bits).
    uint32_t colours_used() const { return m_coloursUsed; }
    /// Red, green and blue masks of 16- and 32-bit pixels.
    uint32_t mask(int channel) const { return m_masks[channel]; }
    /// Bytes of one stored row: ((bits x width + 31) / 32) x 4.
    uint32_t pitch() const;
    /// Padded to 2^bits entries with black, so that every index has an entry; empty above 8 bits.
    const RstCountedHandle<RstColormap>& colormap() const { return m_colormap; }
    /// The image as delivered by the stored data (before any conversion of the reader).
    const RstHeader& header() const { return m_header; }
    /// Pixels per metre x 0.0254, rounded half up.
    int32_t x_dpi() const;
    int32_t y_dpi() const;

protected:
    /// Parses at the storage's position; with the file header first when fileHeader is set.
    RstBMPHeader(InputStorage* storage, bool fileHeader);

private:
    void parse(InputStorage* storage, bool fileHeader);
    bool read_info(InputStorage* storage);
    int32_t check_fields(InputStorage* storage);
    bool read_colormap(InputStorage* storage);

    uint32_t m_fileSize = 0;
    uint32_t m_reserved = 0;
    uint32_t m_dataOffset = 0;
    uint32_t m_size = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_planes = 0;
    uint32_t m_bitCount = 0;
    uint32_t m_compression = 0;
    uint32_t m_imageSize = 0;
    int32_t m_xPelsPerMeter = 0;
    int32_t m_yPelsPerMeter = 0;
    uint32_t m_coloursUsed = 0;
    uint32_t m_coloursImportant = 0;
    uint32_t m_masks[3] = {};
    bool m_table3 = false;
    RstCountedHandle<RstColormap> m_colormap;
    int32_t m_status = 1;
    RstHeader m_header;
};

/// A bare device-independent bitmap: info header, colour table, pixels.
class RstReadDIBHeader : public RstBMPHeader {
public:
    explicit RstReadDIBHeader(InputStorage* storage) : RstBMPHeader(storage, false) {}

protected:
    RstReadDIBHeader(InputStorage* storage, bool fileHeader) : RstBMPHeader(storage, fileHeader) {}
};

/// A bitmap file: the file header, then a device-independent bitmap.
class RstReadBMPHeader : public RstReadDIBHeader {
public:
    explicit RstReadBMPHeader(InputStorage* storage) : RstReadDIBHeader(storage, true) {}
};
