#pragma once

#include "compactpdf/rst/colour/RstITULABRange.h"
#include "compactpdf/rst/tiff/RstTIFF6Header.h"
#include "compactpdf/rst/tiff/RstTIFFGlobalParameters.h"

#include <cstdint>
#include <vector>

/// One Decode range of a TIFF-FX image: minimum and maximum as signed rationals.
struct RstTIFFDecodeRange {
    int32_t min_numerator = 0;
    int32_t min_denominator = 1;
    int32_t max_numerator = 0;
    int32_t max_denominator = 1;
    bool operator==(const RstTIFFDecodeRange& o) const {
        return min_numerator == o.min_numerator && min_denominator == o.min_denominator &&
               max_numerator == o.max_numerator && max_denominator == o.max_denominator;
    }
};

/// The TIFF 6.0 header model with the TIFF-FX (RFC 2301) attributes and the page classification used to
/// route MRC pages and JBIG pages.
class RstTIFFFXHeader : public RstTIFF6Header {
public:
    static constexpr uint32_t kAbsent = 0xFFFFFFFFu;

    explicit RstTIFFFXHeader(uint32_t byteOrder = RstTIFF6Types::kLittleEndian);
    ~RstTIFFFXHeader() override = default;

    /// The number of StripRowCounts entries when there are any, else the TIFF 6.0 rule.
    uint32_t strip_count(uint32_t width, uint32_t length) override;

    /// Clears the TIFF-FX attributes to their defaults (absent fax counts, no layers, no decode).
    void reset_extension();

    /// NewSubfileType bit 16 set and ImageLayer of at least two values beginning with 2 (primary IFD).
    bool is_mrc() const;
    bool is_background_layer() const { return image_layer.size() == 2 && image_layer[0] == 1; }
    bool is_foreground_layer() const { return image_layer.size() == 2 && image_layer[0] == 3; }
    bool is_mrc_part() const { return is_mrc() || is_background_layer() || is_foreground_layer(); }
    bool is_jbig_t85_page() const { return !is_mrc_part() && compression.code() == 9; }
    bool is_jbig_t43_page() const { return !is_mrc_part() && compression.code() == 10; }
    bool is_jpeg_page() const { return !is_mrc_part() && compression.code() == 7; }
    bool is_mr_or_mmr_page() const {
        return !is_mrc_part() &&
               ((compression.code() == 3 && (t4_options & 1u) != 0) || compression.code() == 4);
    }
    bool is_mh_page() const { return !is_mrc_part() && compression.code() == 3 && (t4_options & 1u) == 0; }

    /// The ITU Lab coding the Decode ranges describe (RFC 2301, section 6.2.3): per channel, range =
    /// max - min and offset = -min x (2^bits - 1) / range, rounded half away from zero, all at 8 bits.
    /// Channels without a Decode range take the T.42 default (L* 100/0, a* 170/128, b* 200/96).
    RstITULABRange decode_range() const;

    /// A new, default set of global parameters of the kind this header keeps; null here (a read header
    /// keeps the set it read, a written one makes its own kind).
    virtual RstTIFFGlobalParameters* new_global_parameters() { return nullptr; }

    /// The TIFF-FX equality: the TIFF 6 attributes, the TIFF-FX attributes but the global parameters' offset,
    /// and equal global parameters.
    bool fx_equals(const RstTIFFFXHeader& o) const;

    uint32_t global_parameters_ifd = 0;
    std::vector<uint32_t> image_layer;
    std::vector<uint32_t> strip_row_counts;
    std::vector<uint16_t> default_image_color;
    std::vector<RstTIFFDecodeRange> decode;
    uint32_t bad_fax_lines = kAbsent;
    uint32_t consecutive_bad_fax_lines = kAbsent;
    uint32_t clean_fax_data = kAbsent;
    uint32_t indexed = 0;
    /// The global parameters the page points to (tag 400), when present.
    RstCountedHandle<RstTIFFGlobalParameters> global_parameters;
};
