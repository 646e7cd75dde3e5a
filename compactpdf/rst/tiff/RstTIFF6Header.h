#pragma once

#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeader.h"
#include "compactpdf/rst/framework/RstCodingOption.h"
#include "compactpdf/rst/jpeg/RstJPEGTables.h"
#include "compactpdf/rst/tiff/RstRational.h"
#include "compactpdf/rst/tiff/RstTIFFCompression.h"
#include "compactpdf/rst/tiff/RstTIFFTypes.h"
#include "compactpdf/rst/tiff/RstTileSpecArray.h"

#include <cstdint>
#include <string>
#include <vector>

class RstColorType;

/// The in-memory model of one TIFF 6.0 image file directory, shared by the readers and the writers.
/// Attributes are named after their tags; lists are empty and scalars take the TIFF defaults until set.
/// The caches (tile layout, colour map, coding option, RstHeader) are filled on first use and never
/// invalidated: change the attributes before the first query.
class RstTIFF6Header : public RstPrivateHeader {
public:
    explicit RstTIFF6Header(uint32_t byteOrder = RstTIFF6Types::kLittleEndian);
    RstTIFF6Header(const RstTIFF6Header&) = default;
    RstTIFF6Header& operator=(const RstTIFF6Header&) = default;
    ~RstTIFF6Header() override = default;

    /// Number of strips of an image of the given length: ceil(length / rows per strip); the width is not
    /// used.
    virtual uint32_t strip_count(uint32_t width, uint32_t length);
    /// Fills rows with the rows of each strip (one entry per strip offset, the last one the remainder);
    /// false after a report when the list cannot be made.
    virtual bool strip_rows(std::vector<uint32_t>& rows);

    /// Rows per strip; a stored 0 is replaced by image_length on this first read.
    uint32_t rows_per_strip_value();
    /// 1 while the height is still open (0xFFFFFFFF), else strip_count(image_width, image_length).
    uint32_t strips_per_image();
    /// The strip layout of a header being read, made once and cached; empty after a report (-50 for a tiled
    /// image, -1 when it cannot be made).
    RstCountedHandle<RstTileSpecArray> tile_specs();

    void set_compression(uint32_t code) { compression = RstTIFFCompression(code); }
    bool is_little_endian() const { return byte_order == RstTIFF6Types::kLittleEndian; }
    bool is_tiled() const { return tile_width != 0; }
    /// Bytes of one stored row: (sum of the first samples_per_pixel bits entries x width + 7) / 8.
    uint64_t line_bytes() const;
    /// Resolution in dots per inch from the rational and the unit (inch, centimetre; 0 for other units).
    int64_t x_dpi() const;
    int64_t y_dpi() const;
    /// The same resolutions unrounded (a page of 40 dots a centimetre is at 101.6 dpi; 0 for other units).
    double exact_x_dpi() const;
    double exact_y_dpi() const;

    /// Fills out from the tags (size, samples, coding, colour type, colour map). Reports -303 for each
    /// bits-per-sample entry that differs from the first.
    void rst_header(RstHeader& out);
    /// Refreshes the cached RstHeader through rst_header and answers it.
    const RstHeader& header();
    /// The RstHeader coding of the compression; -305 under "RstTIFFHeader::encode_type()" and 0 for an
    /// unknown compression.
    int32_t encode_type();
    /// The colour type of the photometric interpretation; -304 and null for an unknown one.
    const RstColorType* color_type();
    /// The colour map made of the ColorMap tag (high bytes, 8 bits, 3 channels), cached; empty without one.
    RstCountedHandle<RstColormap> rst_colormap();
    /// Sets the ColorMap tag from map (8-bit entries widened by x 257 into 2^bits entries per channel).
    void rst_colormap(const RstCountedHandle<RstColormap>& map);
    /// The coding option that the compression and its option tags ask for (empty for none), cached.
    RstCountedHandle<RstCodingOption> coding_option();
    /// The photometric interpretation that h's colour type implies; -304 and 2 for an unknown one.
    static uint32_t photometric_for(const RstHeader& h);

    /// Every attribute equal except the offsets filled in while writing, the byte order, the read status
    /// and the caches.
    bool operator==(const RstTIFF6Header& o) const;
    bool operator!=(const RstTIFF6Header& o) const { return !(*this == o); }

    uint32_t image_width = 0;
    uint32_t image_length = 0;
    uint32_t samples_per_pixel = 1;
    uint32_t jpeg_interchange_format = 0;
    RstTIFFCompression compression;
    uint32_t photometric_interpretation = 0;
    std::vector<uint32_t> sub_ifds;
    std::vector<uint32_t> strip_offsets;
    std::vector<uint32_t> tile_offsets;
    std::vector<uint16_t> ycbcr_subsampling;
    std::vector<uint16_t> bits_per_sample{1};
    std::vector<uint16_t> min_sample_value;
    std::vector<uint16_t> max_sample_value;
    std::vector<uint32_t> strip_byte_counts;
    std::vector<uint32_t> tile_byte_counts;
    std::string image_description;
    std::string model;
    std::string document_name;
    std::string make;
    uint32_t new_subfile_type = 0;
    uint32_t subfile_type = 0;
    uint32_t cell_width = 0;
    uint32_t cell_length = 0;
    uint32_t rows_per_strip = 0;
    uint32_t free_byte_counts = 0;
    uint32_t free_offsets = 0;
    uint32_t t4_options = 0;
    uint32_t t6_options = 0;
    uint16_t predictor = 0;
    uint32_t tile_width = 0;
    uint32_t tile_length = 0;
    uint16_t ink_set = 0;
    uint32_t number_of_inks = 0;
    uint32_t jpeg_interchange_format_length = 0;
    uint32_t jpeg_restart_interval = 0;
    uint32_t jpeg_tables_offset = 0;
    uint32_t byte_order;
    uint32_t gray_response_unit = 2;
    uint32_t jpeg_proc = 1;
    uint32_t planar_configuration = 1;
    uint32_t orientation = 1;
    uint32_t fill_order = 1;
    uint32_t threshholding = 1;
    uint32_t ycbcr_positioning = 1;
    uint32_t resolution_unit = 2;
    RstCountedHandle<RstTileSpecArray> tile_specs_cache;
    bool jpeg_stream_inconsistent = false;
    RstCountedHandle<RstJPEGTables> jpeg_table_set;
    RstHeader header_cache;
    RstCountedHandle<RstCodingOption> coding_option_cache;
    RstCountedHandle<RstColormap> colormap_cache;
    RstRational x_resolution{0, 1};
    RstRational y_resolution{0, 1};
    RstRational x_position{0, 1};
    RstRational y_position{0, 1};
    std::string page_name;
    std::string software;
    std::string date_time;
    std::string artist;
    std::string host_computer;
    std::string ink_names;
    std::string target_printer;
    std::string copyright;
    std::vector<uint16_t> gray_response_curve;
    std::vector<uint16_t> page_number;
    std::vector<uint16_t> transfer_function;
    std::vector<RstRational> white_point;
    std::vector<RstRational> primary_chromaticities;
    std::vector<uint16_t> color_map;
    std::vector<uint16_t> halftone_hints;
    std::vector<uint16_t> dot_range;
    std::vector<uint16_t> extra_samples;
    std::vector<uint16_t> sample_format;
    std::vector<uint32_t> s_min_sample_value;
    std::vector<uint32_t> s_max_sample_value;
    std::vector<uint16_t> transfer_range;
    std::vector<uint16_t> jpeg_lossless_predictors;
    std::vector<uint16_t> jpeg_point_transforms;
    std::vector<uint32_t> jpeg_q_tables;
    std::vector<uint32_t> jpeg_dc_tables;
    std::vector<uint32_t> jpeg_ac_tables;
    std::vector<RstRational> ycbcr_coefficients;
    std::vector<RstRational> reference_black_white;
    std::vector<uint32_t> reference_black_white_long;
    std::vector<uint8_t> inter_color_profile;
    /// 1 while reading went well; a status (-12 not TIFF, -206 no such page, -1 out of memory) otherwise;
    /// 2 and above for recoverable problems.
    int32_t read_status = 1;
};

/// Sets the compression of header (and bit 0 of t4_options) for an RstHeader coding: raw 1, MH 3 (1-D),
/// MR 3 (2-D), MMR 4, JPEG 7, JBIG 9, JBIG colour 10, PackBits 32773, LZW 5. Any other coding reports -2
/// under "RstWriteRasterOptionTIFF" and answers false, the compression unchanged.
bool RstWriteRasterOptionTIFF(RstTIFF6Header& header, int32_t coding);
