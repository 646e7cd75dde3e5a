/*
 * Fills an Exif private record from directory entries and then supplies defaults. For each entry
 * handed to it, read_tag() calls the expect_ helper for the tag's type and stores the value:
 * single numbers come straight from the entry, while rationals, strings and arrays go through a
 * read_ helper that also takes the data input. validate_consistency() belongs after the last
 * entry, because it takes a field still at its starting value for a tag that was not given.
 */
#include "compactpdf/rst/tiff/RstExifPrivateTagsReader.h"

namespace {

// Reads a signed rational through the unsigned reader. The casts keep the bit pattern both ways,
// so a numerator of 0xFFFFFFFF comes out as -1. When read_rational() returns false, out keeps its
// former value and with it the absent marker.
void read_signed(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in, RstSRational& out) {
    RstRational r{static_cast<uint32_t>(out.numerator), static_cast<uint32_t>(out.denominator)};
    if (read_rational(e, in, r))
        out = RstSRational{static_cast<int32_t>(r.numerator), static_cast<int32_t>(r.denominator)};
}

} // namespace

// Returns whether the tag is one of those listed, not whether its value could be read, since the
// results of the read_ helpers are not passed on. If a tag with a single number occurs twice, the
// later entry wins.
bool RstExifPrivateTagsReader::read_tag(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in) {
    RstExif22PrivateTags& t = *m_target;
    switch (e.tag) {
    case 33434:
        expect_rational(e);
        read_rational(e, in, t.exposure_time);
        break;
    case 33437:
        expect_rational(e);
        read_rational(e, in, t.f_number);
        break;
    case 34850:
        expect_short(e);
        // One SHORT fits in the value field of a TIFF entry, so the data input is not needed.
        t.exposure_program = e.value();
        break;
    case 34852:
        expect_ascii(e);
        read_string(e, in, t.spectral_sensitivity);
        break;
    case 34855:
        expect_short(e);
        // The tag may carry several ratings, so all are kept as an array.
        read_shorts(e, in, t.iso_speed_ratings);
        break;
    case 34856:
        expect_undefined(e);
        read_bytes(e, in, t.oecf);
        break;
    case 36864:
        expect_undefined(e);
        read_bytes(e, in, t.exif_version);
        break;
    case 36867:
        expect_ascii(e);
        read_string(e, in, t.date_time_original);
        break;
    case 36868:
        expect_ascii(e);
        read_string(e, in, t.date_time_digitized);
        break;
    case 37121:
        expect_undefined(e);
        read_bytes(e, in, t.components_configuration);
        break;
    case 37122:
        expect_rational(e);
        read_rational(e, in, t.compressed_bits_per_pixel);
        break;
    case 37377:
        expect_srational(e);
        // Signed because the value is a base-2 logarithm of speed: an exposure of 2 seconds is -1.
        // Brightness and exposure bias can be negative as well.
        read_signed(e, in, t.shutter_speed_value);
        break;
    case 37378:
        expect_rational(e);
        read_rational(e, in, t.aperture_value);
        break;
    case 37379:
        expect_srational(e);
        read_signed(e, in, t.brightness_value);
        break;
    case 37380:
        expect_srational(e);
        read_signed(e, in, t.exposure_bias_value);
        break;
    case 37381:
        expect_rational(e);
        read_rational(e, in, t.max_aperture_value);
        break;
    case 37382:
        expect_rational(e);
        read_rational(e, in, t.subject_distance);
        break;
    case 37383:
        expect_short(e);
        t.metering_mode = e.value();
        break;
    case 37384:
        expect_short(e);
        t.light_source = e.value();
        break;
    case 37385:
        expect_short(e);
        t.flash = e.value();
        break;
    case 37386:
        expect_rational(e);
        read_rational(e, in, t.focal_length);
        break;
    case 37396:
        expect_short(e);
        // The number of values tells a point, a circle and a rectangle apart, so the array's
        // length matters as much as its contents.
        read_shorts(e, in, t.subject_area);
        break;
    case 37500:
        expect_undefined(e);
        // Kept as raw bytes; nothing here interprets the contents.
        read_bytes(e, in, t.maker_note);
        break;
    case 37510:
        expect_undefined(e);
        // The bytes include the 8-byte character code that Exif puts before the text, so the field
        // is not ready to use as a string.
        read_bytes(e, in, t.user_comment);
        break;
    case 37520:
        expect_ascii(e);
        read_string(e, in, t.subsec_time);
        break;
    case 37521:
        expect_ascii(e);
        read_string(e, in, t.subsec_time_original);
        break;
    case 37522:
        expect_ascii(e);
        read_string(e, in, t.subsec_time_digitized);
        break;
    case 40960:
        expect_undefined(e);
        read_bytes(e, in, t.flashpix_version);
        break;
    case 40961:
        expect_short(e);
        t.color_space = e.value();
        break;
    case 40962:
        // Exif allows both widths for the pixel dimensions.
        expect_short_or_long(e);
        t.pixel_x_dimension = e.value();
        break;
    case 40963:
        expect_short_or_long(e);
        t.pixel_y_dimension = e.value();
        break;
    case 40964:
        expect_ascii(e);
        read_string(e, in, t.related_sound_file);
        break;
    case 40965:
        expect_long(e);
        // Only the offset is recorded; the directory it points to is not read here.
        t.interoperability_ifd_offset = e.value();
        break;
    case 41483:
        expect_rational(e);
        read_rational(e, in, t.flash_energy);
        break;
    case 41484:
        expect_undefined(e);
        read_bytes(e, in, t.spatial_frequency_response);
        break;
    case 41486:
        expect_rational(e);
        read_rational(e, in, t.focal_plane_x_resolution);
        break;
    case 41487:
        expect_rational(e);
        read_rational(e, in, t.focal_plane_y_resolution);
        break;
    case 41488:
        expect_short(e);
        t.focal_plane_resolution_unit = e.value();
        break;
    case 41492:
        expect_short(e);
        read_shorts(e, in, t.subject_location);
        break;
    case 41493:
        expect_rational(e);
        read_rational(e, in, t.exposure_index);
        break;
    case 41495:
        expect_short(e);
        t.sensing_method = e.value();
        break;
    case 41728:
        expect_undefined(e);
        // A single byte fits in the entry itself, unlike the byte arrays that go through
        // read_bytes().
        t.file_source = e.value();
        break;
    case 41729:
        expect_undefined(e);
        t.scene_type = e.value();
        break;
    case 41730:
        expect_undefined(e);
        read_bytes(e, in, t.cfa_pattern);
        break;
    case 41985:
        expect_short(e);
        t.custom_rendered = e.value();
        break;
    case 41986:
        expect_short(e);
        t.exposure_mode = e.value();
        break;
    case 41987:
        expect_short(e);
        t.white_balance = e.value();
        break;
    case 41988:
        expect_rational(e);
        read_rational(e, in, t.digital_zoom_ratio);
        break;
    case 41989:
        expect_short(e);
        // The mask fits the value to the 16-bit field: 0x10032 is kept as 50, and a given 0xFFFF
        // equals the absent marker.
        t.focal_length_in_35mm_film = static_cast<uint16_t>(e.value() & 0xFFFFu);
        break;
    case 41990:
        expect_short(e);
        t.scene_capture_type = e.value();
        break;
    case 41991:
        expect_short(e);
        t.gain_control = e.value();
        break;
    case 41992:
        expect_short(e);
        t.contrast = e.value();
        break;
    case 41993:
        expect_short(e);
        t.saturation = e.value();
        break;
    case 41994:
        expect_short(e);
        t.sharpness = e.value();
        break;
    case 41995:
        expect_undefined(e);
        read_bytes(e, in, t.device_setting_description);
        break;
    case 41996:
        expect_short(e);
        t.subject_distance_range = e.value();
        break;
    case 42016:
        expect_ascii(e);
        read_string(e, in, t.image_unique_id);
        break;
    default:
        // The record is unchanged at this point, so the caller may treat the tag as unknown.
        return false;
    }
    return true;
}

bool RstExifPrivateTagsReader::validate_consistency(uint8_t flags, RstTIFFDataInput& /*in*/) {
    // Leaves the markers in place, so that a caller can still tell given tags from absent ones.
    if (flags == 0xFF)
        return true;
    RstExif22PrivateTags& t = *m_target;
    constexpr uint32_t absent = RstExif21PrivateTags::kAbsent;
    // A value read from the directory is kept unless it equals the marker, and running the step
    // again changes nothing more.
    auto set_if_absent = [](uint32_t& v, uint32_t value) {
        if (v == absent)
            v = value;
    };
    // Handled apart from the lambda because this field has a marker of its own.
    if (t.color_space == 0xFF00)
        t.color_space = 1;
    // Fields outside this list, such as exposure_mode, white_balance, gain_control and flash, stay
    // at kAbsent when not given, so users of the record still have to test them.
    for (uint32_t* v : {&t.exposure_program, &t.metering_mode, &t.light_source, &t.custom_rendered,
                        &t.scene_capture_type, &t.contrast, &t.saturation, &t.sharpness})
        set_if_absent(*v, 0);
    // In Exif terms these defaults mean inches, a digital still camera and a directly photographed
    // scene.
    set_if_absent(t.focal_plane_resolution_unit, 2);
    set_if_absent(t.file_source, 3);
    set_if_absent(t.scene_type, 1);
    return true;
}
