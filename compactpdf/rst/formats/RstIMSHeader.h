#pragma once

#include "compactpdf/rst/framework/RstHeader.h"

#include <array>
#include <cstdint>
#include <vector>

/// One object record of an IMS/IMT page-record stream: the 24 little-endian words as stored (words 18 to
/// 21 hold the bits of the placement matrix's a, b, c, d as IEEE single floats), the matrix decoded, and the
/// raster header the record describes.
struct RstIMSRecord {
    /// The end record's kind word.
    static constexpr uint32_t kEndMarker = 0xDEADFEEDu;

    /// Object kinds (word 0).
    enum Kind : uint32_t {
        KIND_IMAGE = 1,
        KIND_MASK = 2,
        KIND_STENCIL = 3,
        KIND_RECTANGLE = 4,
        KIND_THUMBNAIL = 6,
        KIND_BILEVEL = 7,
    };

    std::array<uint32_t, 24> words{};
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    int32_t e = 0;
    int32_t f = 0;
    RstHeader header;

    uint32_t kind() const { return words[0]; }
    uint32_t placement_x() const { return words[1]; }
    uint32_t placement_y() const { return words[2]; }
    uint32_t placement_width() const { return words[3]; }
    uint32_t placement_height() const { return words[4]; }
    uint32_t image_width() const { return words[5]; }
    uint32_t image_height() const { return words[6]; }
    /// Bytes per stored row of raw data; 0 means "worked out from the width".
    uint32_t row_bytes() const { return words[7]; }
    /// 1, 2, 3 raw; 16 modified Huffman; 17 MMR; 32 JPEG.
    uint32_t data_coding() const { return words[8]; }
    uint32_t colour_kind() const { return words[9]; }
    uint32_t data_length() const { return words[16]; }
    uint32_t data_offset() const { return words[17]; }

    /// True for a grey, L*, RGB, Lab or YCbCr picture in a coding an image object can hold.
    bool carries_image() const;
    /// True for a bilevel picture (colour kind 1 or 2) raw, MH or MMR coded.
    bool carries_mask() const;
};

/// What the readers of a parsed IMS/IMT stream ask of it: the page head and the records in stream order.
class RstIMSHeader {
public:
    virtual ~RstIMSHeader() = default;

    /// True for the ".ims" form, whose objects are placed by their rectangle (words 1 to 4); the ".imt"
    /// form places them by the matrix.
    virtual bool is_ims() const = 0;
    virtual uint32_t page_width() const = 0;
    virtual uint32_t page_height() const = 0;
    virtual uint32_t x_resolution() const = 0;
    virtual uint32_t y_resolution() const = 0;
    virtual uint32_t page_type() const = 0;
    /// The object records, without the end record.
    virtual const std::vector<RstIMSRecord>& records() const = 0;
};
