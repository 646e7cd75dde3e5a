/*
 * Plain records for the values of an Exif private directory. RstExifPrivateTagsReader fills the
 * Exif 2.2 record, which inherits the 2.1 fields, and a field whose tag does not occur keeps the
 * value set here. The starting values are thus part of the contract: the reader's closing step
 * compares some fields with them to decide where a default belongs.
 */
#pragma once

#include "compactpdf/rst/tiff/RstRational.h"
#include "compactpdf/rst/tiff/RstReadTIFFTagsBase.h"
#include "compactpdf/rst/tiff/RstSRational.h"

#include <cstdint>
#include <string>
#include <vector>

/// The tags of an Exif 2.1 private directory. Each attribute starts at its absent value, which doubles as
/// the marker that the tag was not given.
class RstExif21PrivateTags : public RstReadTIFFTagsBase {
public:
    // No 16-bit value can equal this marker, but a LONG of 0xFFFFFFFF reads as not given.
    static constexpr uint32_t kAbsent = 0xFFFFFFFFu;
    // The denominator of 1 makes this an ordinary number, so test for it before calculating with
    // the value.
    static constexpr RstRational kAbsentRational{0xFFFFFFFFu, 1};

    RstExif21PrivateTags() : exif_version{'0', '2', '1', '0'} {}

    std::vector<uint8_t> exif_version;
    std::vector<uint8_t> flashpix_version;
    std::vector<uint8_t> components_configuration;
    // The marker here is 0xFF00, not kAbsent; the reader's closing step turns it into 1.
    uint32_t color_space = 0xFF00;
    uint32_t pixel_x_dimension = kAbsent;
    uint32_t pixel_y_dimension = kAbsent;
    uint32_t exposure_program = kAbsent;
    uint32_t metering_mode = kAbsent;
    uint32_t light_source = kAbsent;
    uint32_t flash = kAbsent;
    uint32_t focal_plane_resolution_unit = kAbsent;
    uint32_t sensing_method = kAbsent;
    uint32_t file_source = kAbsent;
    uint32_t scene_type = kAbsent;
    // Zero can mark absence because a TIFF header occupies that offset.
    uint32_t interoperability_ifd_offset = 0;
    RstRational exposure_time = kAbsentRational;
    RstRational f_number = kAbsentRational;
    RstRational aperture_value = kAbsentRational;
    RstRational max_aperture_value = kAbsentRational;
    RstRational focal_length = kAbsentRational;
    RstRational flash_energy = kAbsentRational;
    RstRational focal_plane_x_resolution = kAbsentRational;
    RstRational focal_plane_y_resolution = kAbsentRational;
    RstRational exposure_index = kAbsentRational;
    RstRational compressed_bits_per_pixel = kAbsentRational;
    // One less than the other rationals' marker, because Exif uses the numerator 0xFFFFFFFF for an
    // infinite distance.
    RstRational subject_distance{4294967294u, 1};
    RstSRational shutter_speed_value = RstSRational::from_double(-99999.0);
    RstSRational brightness_value = RstSRational::from_double(-99999.0);
    RstSRational exposure_bias_value = RstSRational::from_double(-99999.0);
    // Strings and arrays are absent when empty, so an empty value looks the same as a missing tag.
    std::string spectral_sensitivity;
    std::string date_time_original;
    std::string date_time_digitized;
    std::string subsec_time;
    std::string subsec_time_original;
    std::string subsec_time_digitized;
    std::string related_sound_file;
    std::vector<uint16_t> iso_speed_ratings;
    std::vector<uint16_t> subject_location;
    std::vector<uint8_t> oecf;
    std::vector<uint8_t> maker_note;
    std::vector<uint8_t> user_comment;
    std::vector<uint8_t> spatial_frequency_response;
    std::vector<uint8_t> cfa_pattern;
};

/// The tags Exif 2.2 adds.
class RstExif22PrivateTags : public RstExif21PrivateTags {
public:
    // Runs after the base constructor and so replaces its version 0210.
    RstExif22PrivateTags() { exif_version = {'0', '2', '2', '0'}; }

    std::vector<uint16_t> subject_area;
    uint32_t custom_rendered = kAbsent;
    uint32_t exposure_mode = kAbsent;
    uint32_t white_balance = kAbsent;
    uint32_t scene_capture_type = kAbsent;
    uint32_t gain_control = kAbsent;
    uint32_t contrast = kAbsent;
    uint32_t saturation = kAbsent;
    uint32_t sharpness = kAbsent;
    uint32_t subject_distance_range = kAbsent;
    RstRational digital_zoom_ratio = kAbsentRational;
    // A 16-bit field cannot hold kAbsent; test it against 0xFFFF.
    uint16_t focal_length_in_35mm_film = 0xFFFF;
    std::vector<uint8_t> device_setting_description;
    std::string image_unique_id;
};
