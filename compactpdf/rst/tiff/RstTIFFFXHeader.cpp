/*
 * Holds the fax-specific attributes on top of the TIFF 6.0 header and derives strip counts, page
 * kind, equality and the Lab coding from them. Construction and reset_extension() bring these
 * attributes to the same defaults, and the derived answers are computed from the current fields on
 * each call, so they follow whatever was last stored.
 */
#include "compactpdf/rst/tiff/RstTIFFFXHeader.h"

#include <cmath>

RstTIFFFXHeader::RstTIFFFXHeader(uint32_t byteOrder) : RstTIFF6Header(byteOrder) {
    reset_extension();
}

// Explicit row counts win over the arithmetic on width and length because their strips may differ
// in height: entries of 100, 20 and 8 rows give 3 strips.
uint32_t RstTIFFFXHeader::strip_count(uint32_t width, uint32_t length) {
    if (!strip_row_counts.empty())
        return static_cast<uint32_t>(strip_row_counts.size());
    return RstTIFF6Header::strip_count(width, length);
}

void RstTIFFFXHeader::reset_extension() {
    global_parameters_ifd = 0;
    image_layer.clear();
    strip_row_counts.clear();
    default_image_color.clear();
    decode.clear();
    bad_fax_lines = kAbsent;
    consecutive_bad_fax_lines = kAbsent;
    clean_fax_data = kAbsent;
    indexed = 0;
    global_parameters = RstCountedHandle<RstTIFFGlobalParameters>();
}

bool RstTIFFFXHeader::is_mrc() const {
    return (new_subfile_type & 16u) != 0 && image_layer.size() >= 2 && image_layer[0] == 2;
}

bool RstTIFFFXHeader::fx_equals(const RstTIFFFXHeader& o) const {
    if (!(static_cast<const RstTIFF6Header&>(*this) == o))
        return false;
    // The global parameters' offset is placed while writing, like the strip offsets: not compared.
    if (image_layer != o.image_layer || strip_row_counts != o.strip_row_counts ||
        default_image_color != o.default_image_color || decode != o.decode ||
        bad_fax_lines != o.bad_fax_lines || consecutive_bad_fax_lines != o.consecutive_bad_fax_lines ||
        clean_fax_data != o.clean_fax_data || indexed != o.indexed)
        return false;
    const RstTIFFGlobalParameters* a = global_parameters.get();
    const RstTIFFGlobalParameters* b = o.global_parameters.get();
    // Two absent records are equal, but an absent one never equals a present one, even if that
    // holds only defaults.
    if (a == nullptr || b == nullptr)
        return a == b;
    return *a == *b;
}

RstITULABRange RstTIFFFXHeader::decode_range() const {
    int32_t range[3] = {100, 170, 200};
    int32_t offset[3] = {0, 128, 96};
    auto rounded = [](long double v) {
        return static_cast<int32_t>(v >= 0 ? std::trunc(v + 0.5L) : std::trunc(v - 0.5L));
    };
    for (std::size_t i = 0; i < 3 && i < decode.size(); ++i) {
        const RstTIFFDecodeRange& d = decode[i];
        if (d.min_denominator == 0 || d.max_denominator == 0)
            continue; // no value to take: the channel keeps the default
        const long double lo = static_cast<long double>(d.min_numerator) / d.min_denominator;
        const long double hi = static_cast<long double>(d.max_numerator) / d.max_denominator;
        const long double r = hi - lo;
        if (r == 0)
            continue;
        const uint32_t bits = i < bits_per_sample.size() ? bits_per_sample[i] : 8;
        // Capped at 31 bits so that an oversized BitsPerSample value cannot inflate the scale; 8
        // bits give 255.
        const long double maxCode = std::ldexp(1.0L, static_cast<int>(bits > 31 ? 31 : bits)) - 1;
        range[i] = rounded(r);
        // For a* from -85 to 85 at 8 bits, range is 170 and offset is 85 x 255 / 170 = 127.5,
        // rounded to 128, which equals the default.
        offset[i] = rounded(-lo * maxCode / r);
    }
    return RstITULABRange(range[0], offset[0], range[1], offset[1], range[2], offset[2], 8);
}
