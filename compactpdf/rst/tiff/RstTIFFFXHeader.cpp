#include "compactpdf/rst/tiff/RstTIFFFXHeader.h"

RstTIFFFXHeader::RstTIFFFXHeader(uint32_t byteOrder) : RstTIFF6Header(byteOrder) { reset_extension(); }

uint32_t RstTIFFFXHeader::strip_count(uint32_t width, uint32_t length)
{
    if (!strip_row_counts.empty())
        return static_cast<uint32_t>(strip_row_counts.size());
    return RstTIFF6Header::strip_count(width, length);
}

void RstTIFFFXHeader::reset_extension()
{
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

bool RstTIFFFXHeader::is_mrc() const
{
    return (new_subfile_type & 16u) != 0 && image_layer.size() >= 2 && image_layer[0] == 2;
}

bool RstTIFFFXHeader::fx_equals(const RstTIFFFXHeader& o) const
{
    if (!(static_cast<const RstTIFF6Header&>(*this) == o))
        return false;
    // The global parameters' offset is placed while writing, like the strip offsets: not compared.
    if (image_layer != o.image_layer ||
        strip_row_counts != o.strip_row_counts || default_image_color != o.default_image_color ||
        decode != o.decode || bad_fax_lines != o.bad_fax_lines ||
        consecutive_bad_fax_lines != o.consecutive_bad_fax_lines || clean_fax_data != o.clean_fax_data ||
        indexed != o.indexed)
        return false;
    const RstTIFFGlobalParameters* a = global_parameters.get();
    const RstTIFFGlobalParameters* b = o.global_parameters.get();
    if (a == nullptr || b == nullptr)
        return a == b;
    return *a == *b;
}
