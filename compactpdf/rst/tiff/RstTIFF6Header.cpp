#include "compactpdf/rst/tiff/RstTIFF6Header.h"
#include "compactpdf/rst/tiff/TiffReport_internal.h"

#include "compactpdf/rst/bilevel/RstMHOption.h"
#include "compactpdf/rst/bilevel/RstMMROption.h"
#include "compactpdf/rst/bilevel/RstMROption.h"
#include "compactpdf/rst/colour/RstCMYColorType.h"
#include "compactpdf/rst/colour/RstCMYKColorType.h"
#include "compactpdf/rst/colour/RstGrayColorType.h"
#include "compactpdf/rst/colour/RstGrayReverseColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstLstarColorType.h"
#include "compactpdf/rst/colour/RstRGBColorType.h"
#include "compactpdf/rst/colour/RstYCbCrColorType.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {
using rst_tiff_internal::report;

double exact_dpi_of(const RstRational& r, uint32_t unit) {
    if (r.denominator == 0)
        return 0;
    const double v = static_cast<double>(r.numerator) / r.denominator;
    if (unit == 2)
        return v;
    if (unit == 3)
        return v * 2.54;
    return 0;
}

int64_t dpi_of(const RstRational& r, uint32_t unit) {
    return static_cast<int64_t>(std::floor(exact_dpi_of(r, unit) + 0.5));
}
} // namespace

RstTIFF6Header::RstTIFF6Header(uint32_t byteOrder) : byte_order(byteOrder) {}

uint32_t RstTIFF6Header::rows_per_strip_value() {
    if (rows_per_strip == 0)
        rows_per_strip = image_length;
    return rows_per_strip;
}

uint32_t RstTIFF6Header::strip_count(uint32_t /*width*/, uint32_t length) {
    const uint64_t r = rows_per_strip_value();
    if (r != 0)
        return static_cast<uint32_t>((length + r - 1) / r);
    return length == 0 ? 0 : 1;
}

bool RstTIFF6Header::strip_rows(std::vector<uint32_t>& rows) {
    std::size_t n = strip_offsets.size();
    if (n == 0) {
        rows.clear();
        return true;
    }
    // Validate the lists before any arithmetic on them: the rows of the last strip are what the others
    // leave of image_length, which must not underflow.
    const uint32_t r = rows_per_strip_value();
    if (image_length == 0 || r == 0) {
        report(INVALID_HEIGHT, "RstReadTIFFHeader::tile_specs() - image_length is 0.");
        return false;
    }
    const uint64_t needed = (uint64_t(image_length) + r - 1) / r;
    if (n > needed) {
        report(REC_INVALID_ATTRIBUTE,
               "RstReadTIFFHeader::tile_specs() - more strip_offsets than image_length needs.");
        n = static_cast<std::size_t>(needed);
    }
    try {
        rows.assign(n, r);
    } catch (const std::bad_alloc&) {
        report(NOT_ENOUGH_MEMORY, "RstReadTIFFHeader::tile_specs()");
        return false;
    }
    rows.back() = static_cast<uint32_t>(image_length - uint64_t(r) * (n - 1));
    return true;
}

uint32_t RstTIFF6Header::strips_per_image() {
    if (image_length == 0xFFFFFFFFu)
        return 1;
    return strip_count(image_width, image_length);
}

RstCountedHandle<RstTileSpecArray> RstTIFF6Header::tile_specs() {
    if (tile_specs_cache)
        return tile_specs_cache;
    if (compression.code() == RstTIFF6Types::COMPRESSION_OJPEG) {
        tile_specs_cache = RstCountedHandle<RstTileSpecArray>(new (std::nothrow) RstTileSpecArray(
            {jpeg_interchange_format}, {jpeg_interchange_format_length}, image_width, {image_length}));
        if (!tile_specs_cache)
            report(NOT_ENOUGH_MEMORY, "RstTIFF6Header::tile_specs()");
        return tile_specs_cache;
    }
    if (tile_width != 0) {
        report(NOT_IMPLEMENTED, "RstTIFF6Header::tile_specs() - tiling is not supported");
        return {};
    }
    std::vector<uint32_t> rows;
    if (!strip_rows(rows))
        return {};
    // Strips beyond the rows the lists account for hold nothing of the image: they are left out.
    std::vector<uint32_t> offsets(strip_offsets.begin(),
                                  strip_offsets.begin() +
                                      std::ptrdiff_t(std::min(rows.size(), strip_offsets.size())));
    tile_specs_cache = RstCountedHandle<RstTileSpecArray>(
        new (std::nothrow) RstTileSpecArray(offsets, strip_byte_counts, image_width, rows));
    if (!tile_specs_cache)
        report(NOT_ENOUGH_MEMORY, "RstReadTIFFHeader::tile_specs()");
    return tile_specs_cache;
}

uint64_t RstTIFF6Header::line_bytes() const {
    if (samples_per_pixel == 0)
        return 0;
    uint64_t bits = 0;
    for (std::size_t i = 0; i < samples_per_pixel && i < bits_per_sample.size(); ++i)
        bits += bits_per_sample[i];
    return (bits * image_width + 7) / 8;
}

int64_t RstTIFF6Header::x_dpi() const {
    return dpi_of(x_resolution, resolution_unit);
}
int64_t RstTIFF6Header::y_dpi() const {
    return dpi_of(y_resolution, resolution_unit);
}
double RstTIFF6Header::exact_x_dpi() const {
    return exact_dpi_of(x_resolution, resolution_unit);
}
double RstTIFF6Header::exact_y_dpi() const {
    return exact_dpi_of(y_resolution, resolution_unit);
}

int32_t RstTIFF6Header::encode_type() {
    switch (compression.code()) {
    case 1:
        return RstHeader::CODING_RAW;
    case 2:
        return RstHeader::CODING_MH;
    case 3:
        return (t4_options & 1u) != 0 ? RstHeader::CODING_MR : RstHeader::CODING_MH;
    case 4:
        return RstHeader::CODING_MMR;
    case 5:
        return RstHeader::CODING_TIFF_LZW;
    case 6:
    case 7:
        return RstHeader::CODING_JPEG;
    case 9:
        return RstHeader::CODING_JBIG;
    case 10:
        return RstHeader::CODING_JBIG_COLOR;
    case 32773:
        return RstHeader::CODING_PACKBITS;
    default:
        report(UNKNOWN_COMPRESS, "RstTIFFHeader::encode_type()");
        return RstHeader::CODING_RAW;
    }
}

const RstColorType* RstTIFF6Header::color_type() {
    switch (photometric_interpretation) {
    case 0:
        return RstGrayReverseColorType::instance();
    case 1:
    case 4:
        return RstGrayColorType::instance();
    case 2:
    case 3:
        return RstRGBColorType::instance();
    case 5:
        if (samples_per_pixel == 4)
            return RstCMYKColorType::instance();
        return RstCMYColorType::instance();
    case 6:
        return RstYCbCrColorType::instance();
    case 8:
    case 9:
        if (samples_per_pixel == 1 && color_map.empty())
            return RstLstarColorType::instance();
        return RstLABColorType::instance();
    case 10:
        if (samples_per_pixel == 1 && color_map.empty())
            return RstLstarColorType::instance();
        return RstLABColorType::itu_instance();
    default:
        report(UNKNOWN_CSPACE, "RstReadTIFFHeader::rst_header()");
        return nullptr;
    }
}

void RstTIFF6Header::rst_header(RstHeader& out) {
    for (std::size_t i = 1; i < bits_per_sample.size(); ++i)
        if (bits_per_sample[i] != bits_per_sample[0])
            report(UNKNOWN_DEPTH, "RstTIFFHeader::rst_header() - can't convert TIFFHeader to RstHeader");
    out.width = static_cast<int32_t>(image_width);
    out.height = static_cast<int32_t>(image_length);
    out.bits_per_sample = bits_per_sample.empty() ? 1 : bits_per_sample[0];
    out.samples_per_pixel = static_cast<int32_t>(samples_per_pixel);
    out.sample_format = RstHeader::SAMPLE_UNSIGNED;
    out.coding = encode_type();
    out.color_type = color_type();
    if (out.color_type != nullptr && (out.color_type->is_gray() || out.color_type->is_gray_reverse()) &&
        !out.color_type->is_lstar())
        out.colormap.reset();
    else
        out.colormap = rst_colormap();
}

const RstHeader& RstTIFF6Header::header() {
    rst_header(header_cache);
    return header_cache;
}

RstCountedHandle<RstColormap> RstTIFF6Header::rst_colormap() {
    if (colormap_cache)
        return colormap_cache;
    const std::size_t n = color_map.size() / 3;
    if (n == 0)
        return {};
    auto* map = new (std::nothrow) RstColormap(8, 3, static_cast<int32_t>(n));
    if (map == nullptr || map->entries() != static_cast<int32_t>(n)) {
        delete map;
        report(NOT_ENOUGH_MEMORY, "RstTIFFHeader::rst_colormap()");
        return {};
    }
    uint8_t* t = map->table();
    for (std::size_t i = 0; i < n; ++i) {
        t[3 * i] = static_cast<uint8_t>(color_map[i] >> 8);
        t[3 * i + 1] = static_cast<uint8_t>(color_map[n + i] >> 8);
        t[3 * i + 2] = static_cast<uint8_t>(color_map[2 * n + i] >> 8);
    }
    colormap_cache = RstCountedHandle<RstColormap>(map);
    return colormap_cache;
}

void RstTIFF6Header::rst_colormap(const RstCountedHandle<RstColormap>& map) {
    colormap_cache = map;
    if (!map)
        return;
    if (bits_per_sample.empty()) {
        report(INVALID_OPERATION, "RstTIFFHeader::rst_colormap() - bits_per_sample must be set before.");
        return;
    }
    if (map->bits() != 8) {
        report(NOT_IMPLEMENTED, "RstTIFFHeader::rst_colormap()");
        return;
    }
    if (bits_per_sample[0] > 16) {
        report(INVALID_PARAM, "RstTIFFHeader::rst_colormap()");
        return;
    }
    const std::size_t n = std::size_t(1) << bits_per_sample[0];
    if (map->entries() < 0 || static_cast<std::size_t>(map->entries()) > n) {
        // Entries the samples cannot address would be lost or, written, overrun the ColorMap's 3 x 2^bits.
        report(INVALID_PARAM, "RstTIFFHeader::rst_colormap() - the colour map has more entries than "
                              "bits_per_sample can address.");
        color_map.clear();
        return;
    }
    try {
        color_map.assign(3 * n, 0);
    } catch (const std::bad_alloc&) {
        report(NOT_ENOUGH_MEMORY, "RstTIFFHeader::rst_colormap()");
        return;
    }
    const std::size_t entries = static_cast<std::size_t>(map->entries());
    const int32_t channels = map->channels();
    const uint8_t* t = map->table();
    for (std::size_t i = 0; i < entries && i < n; ++i) {
        const uint8_t* e = t + i * static_cast<std::size_t>(channels);
        const uint8_t r = e[0];
        const uint8_t g = channels > 1 ? e[1] : e[0];
        const uint8_t b = channels > 2 ? e[2] : e[0];
        color_map[i] = static_cast<uint16_t>(r * 257);
        color_map[n + i] = static_cast<uint16_t>(g * 257);
        color_map[2 * n + i] = static_cast<uint16_t>(b * 257);
    }
}

RstCountedHandle<RstCodingOption> RstTIFF6Header::coding_option() {
    RstCodingOption* option = nullptr;
    const bool bit1 = (t4_options & 2u) != 0;
    const bool fill = (t4_options & 4u) != 0;
    switch (compression.code()) {
    case 2:
        option = new (std::nothrow) RstMHOption(false, false, false, false, true);
        break;
    case 3:
        if ((t4_options & 1u) == 0) {
            option = new (std::nothrow) RstMHOption(true, bit1, true, false, fill);
        } else {
            const int32_t k = y_resolution.value() > 98.0 ? 4 : 2;
            option = new (std::nothrow) RstMROption(true, bit1, false, fill, k);
        }
        break;
    case 4:
        option = new (std::nothrow) RstMMROption(true, (t6_options & 2u) != 0, false);
        break;
    case 6:
        option = new (std::nothrow) RstJPEGOption(
            nullptr, color_type(), 0, jpeg_stream_inconsistent ? static_cast<int>(rows_per_strip) : 0);
        break;
    case 7:
        option = new (std::nothrow) RstJPEGOption(jpeg_table_set.get(), color_type(), 0, 0);
        break;
    case 1:
    case 5:
    case 9:
    case 10:
    case 32773:
        coding_option_cache.reset();
        return coding_option_cache;
    default:
        break;
    }
    if (option == nullptr) {
        report(NOT_ENOUGH_MEMORY, "RstTIFFHeader::coding_option()");
        return coding_option_cache;
    }
    coding_option_cache = RstCountedHandle<RstCodingOption>(option);
    return coding_option_cache;
}

uint32_t RstTIFF6Header::photometric_for(const RstHeader& h) {
    const RstColorType* c = h.color_type;
    if (c != nullptr) {
        if (c->is_rgb())
            return h.colormap ? 3 : 2;
        if (c->is_cmyk() || c->is_cmy())
            return 5;
        if (c->is_ycbcr())
            return 6;
        if (c->is_lstar())
            return 10;
        if (c->is_gray())
            return 1;
        if (c->is_gray_reverse())
            return 0;
        if (c == RstLABColorType::itu_instance())
            return 10;
        if (c == RstLABColorType::instance())
            return 9;
    }
    report(UNKNOWN_CSPACE, "RstTIFFHeader::photometric_for()");
    return 2;
}

bool RstTIFF6Header::operator==(const RstTIFF6Header& o) const {
    return image_width == o.image_width && image_length == o.image_length &&
           samples_per_pixel == o.samples_per_pixel && jpeg_interchange_format == o.jpeg_interchange_format &&
           compression == o.compression && photometric_interpretation == o.photometric_interpretation &&
           ycbcr_subsampling == o.ycbcr_subsampling && bits_per_sample == o.bits_per_sample &&
           min_sample_value == o.min_sample_value && max_sample_value == o.max_sample_value &&
           strip_byte_counts == o.strip_byte_counts && tile_byte_counts == o.tile_byte_counts &&
           image_description == o.image_description && model == o.model && document_name == o.document_name &&
           make == o.make && new_subfile_type == o.new_subfile_type && subfile_type == o.subfile_type &&
           cell_width == o.cell_width && cell_length == o.cell_length && rows_per_strip == o.rows_per_strip &&
           free_byte_counts == o.free_byte_counts && free_offsets == o.free_offsets &&
           t4_options == o.t4_options && t6_options == o.t6_options && predictor == o.predictor &&
           tile_width == o.tile_width && tile_length == o.tile_length && ink_set == o.ink_set &&
           number_of_inks == o.number_of_inks &&
           jpeg_interchange_format_length == o.jpeg_interchange_format_length &&
           jpeg_restart_interval == o.jpeg_restart_interval && jpeg_tables_offset == o.jpeg_tables_offset &&
           gray_response_unit == o.gray_response_unit && jpeg_proc == o.jpeg_proc &&
           planar_configuration == o.planar_configuration && orientation == o.orientation &&
           fill_order == o.fill_order && threshholding == o.threshholding &&
           ycbcr_positioning == o.ycbcr_positioning && resolution_unit == o.resolution_unit &&
           x_resolution == o.x_resolution && y_resolution == o.y_resolution && x_position == o.x_position &&
           y_position == o.y_position && page_name == o.page_name && software == o.software &&
           date_time == o.date_time && artist == o.artist && host_computer == o.host_computer &&
           ink_names == o.ink_names && target_printer == o.target_printer && copyright == o.copyright &&
           gray_response_curve == o.gray_response_curve && page_number == o.page_number &&
           transfer_function == o.transfer_function && white_point == o.white_point &&
           primary_chromaticities == o.primary_chromaticities && color_map == o.color_map &&
           halftone_hints == o.halftone_hints && dot_range == o.dot_range &&
           extra_samples == o.extra_samples && sample_format == o.sample_format &&
           s_min_sample_value == o.s_min_sample_value && s_max_sample_value == o.s_max_sample_value &&
           transfer_range == o.transfer_range && jpeg_lossless_predictors == o.jpeg_lossless_predictors &&
           jpeg_point_transforms == o.jpeg_point_transforms && jpeg_q_tables == o.jpeg_q_tables &&
           jpeg_dc_tables == o.jpeg_dc_tables && jpeg_ac_tables == o.jpeg_ac_tables &&
           ycbcr_coefficients == o.ycbcr_coefficients && reference_black_white == o.reference_black_white &&
           reference_black_white_long == o.reference_black_white_long &&
           inter_color_profile == o.inter_color_profile;
}

bool RstWriteRasterOptionTIFF(RstTIFF6Header& header, int32_t coding) {
    switch (coding) {
    case RstHeader::CODING_RAW:
        header.set_compression(1);
        break;
    case RstHeader::CODING_MH:
        header.set_compression(3);
        header.t4_options &= ~1u;
        break;
    case RstHeader::CODING_MR:
        header.set_compression(3);
        header.t4_options |= 1u;
        break;
    case RstHeader::CODING_MMR:
        header.set_compression(4);
        break;
    case RstHeader::CODING_JPEG:
        header.set_compression(7);
        break;
    case RstHeader::CODING_JBIG:
        header.set_compression(9);
        break;
    case RstHeader::CODING_JBIG_COLOR:
        header.set_compression(10);
        break;
    case RstHeader::CODING_PACKBITS:
        header.set_compression(32773);
        break;
    case RstHeader::CODING_GIF_LZW:
    case RstHeader::CODING_TIFF_LZW:
        header.set_compression(5);
        break;
    default:
        report(INVALID_PARAM, "RstWriteRasterOptionTIFF");
        return false;
    }
    return true;
}
