/*
 * Turns the tags of one TIFF directory into the fields of an RstTIFF6Header, then repairs or
 * refuses what contradicts itself. read_tag stores one entry at a time without weighing it against
 * other fields, so validate_consistency has to run after the last tag. For old-style JPEG pages
 * (OJPEG) create_nested_info can first read the header of the embedded stream into m_nested, whose
 * values check_attributes then mostly puts in place of the directory's. The flags byte sets how
 * far the checking goes and which sign many of the repairs are reported with. The methods share
 * m_target and alter it in place, so it may be partly repaired even when the answer is false.
 */
#include "compactpdf/rst/tiff/RstTIFF6IFDReader.h"

#include "compactpdf/rst/framework/NestedInputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/jpeg/RstJPEGTables.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace {
const char* const kCheck = "RstTIFF6IFDReader::validate_consistency()";

// Reports a repair; its sign follows the read flags (recoverable above 1). Answers the status reported.
int32_t report_severity(uint8_t flags, int32_t n, const std::string& text) {
    // The byte is read as signed, so 0x80 to 0xFF count as negative and fall on the same side as 0
    // and 1. With flags 3 an n of 20 is reported as 20, with flags 1 as -20; check_attributes
    // builds its answer on that sign.
    const int32_t status = static_cast<int8_t>(flags) > 1 ? n : -n;
    RstEnvironment::instance()->report(nullptr, status, text);
    return status;
}

// Reports status with the sign it was given, whatever the read flags are. It serves both repairs,
// where the answer is kept as the latest status, and refusals, where the caller returns false
// itself.
int32_t report_fixed(int32_t status, const std::string& text) {
    RstEnvironment::instance()->report(nullptr, status, text);
    return status;
}

// Reads XResolution or YResolution. Given as an SRATIONAL with a negative part it is no resolution at all
// (0/1), as libtiff takes it: the page then has the default one, not the 4 billion dpi of its bits.
void read_resolution(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in, RstRational& out) {
    // The casts bring the sign back from the stored bits: 0xFFFFFFB8 is -72. The type test comes
    // with them so that a plain RATIONAL with its top bit set keeps its large value.
    if (read_rational(e, in, out) && e.type == RstTIFF6Types::TYPE_SRATIONAL &&
        (static_cast<int32_t>(out.numerator) < 0 || static_cast<int32_t>(out.denominator) < 0)) {
        out = RstRational{};
    }
}
} // namespace

// Stores one directory entry in the field that belongs to its tag. False means only that the tag
// is unknown here; a value that could not be read still answers true, so the caller cannot take
// true as proof that the field was filled.
bool RstTIFF6IFDReader::read_tag(const RstReadTIFFIFDEntry& e, RstTIFFDataInput& in) {
    RstTIFF6Header& h = *m_target;
    switch (e.tag) {
    case 254:
        expect_long(e);
        h.new_subfile_type = e.value();
        break;
    case 255:
        expect_short(e);
        h.subfile_type = e.value();
        break;
    case 256:
        expect_short_or_long(e);
        h.image_width = e.value();
        break;
    case 257:
        expect_short_or_long(e);
        h.image_length = e.value();
        break;
    case 258:
        expect_short(e);
        read_shorts(e, in, h.bits_per_sample);
        break;
    case 259:
        expect_short(e);
        h.set_compression(e.value());
        break;
    case 262:
        expect_short(e);
        h.photometric_interpretation = e.value();
        break;
    case 263:
        expect_short(e);
        h.threshholding = e.value();
        break;
    case 264:
        expect_short(e);
        h.cell_width = e.value();
        break;
    case 265:
        expect_short(e);
        h.cell_length = e.value();
        break;
    case 266:
        expect_short(e);
        h.fill_order = e.value();
        break;
    case 269:
        expect_ascii(e);
        read_string(e, in, h.document_name);
        break;
    case 270:
        expect_ascii(e);
        read_string(e, in, h.image_description);
        break;
    case 271:
        expect_ascii(e);
        read_string(e, in, h.make);
        break;
    case 272:
        expect_ascii(e);
        read_string(e, in, h.model);
        break;
    case 273:
        expect_short_or_long(e);
        read_longs(e, in, h.strip_offsets);
        break;
    case 274:
        expect_short(e);
        h.orientation = e.value();
        break;
    case 277:
        expect_short(e);
        h.samples_per_pixel = e.value();
        break;
    case 278:
        expect_short_or_long(e);
        // Stored as given, even when it is 0 or 0xFFFFFFFF: those are settled in
        // validate_consistency, when image_length and the strip list are known.
        h.rows_per_strip = e.value();
        break;
    case 279:
        expect_short_or_long(e);
        read_longs(e, in, h.strip_byte_counts);
        break;
    case 280:
        expect_short(e);
        read_shorts(e, in, h.min_sample_value);
        break;
    case 281:
        expect_short(e);
        read_shorts(e, in, h.max_sample_value);
        break;
    case 282:
        expect_rational(e);
        read_resolution(e, in, h.x_resolution);
        break;
    case 283:
        expect_rational(e);
        read_resolution(e, in, h.y_resolution);
        break;
    case 284:
        expect_short(e);
        h.planar_configuration = e.value();
        break;
    case 285:
        expect_ascii(e);
        read_string(e, in, h.page_name);
        break;
    case 286:
        expect_rational(e);
        read_rational(e, in, h.x_position);
        break;
    case 287:
        expect_rational(e);
        read_rational(e, in, h.y_position);
        break;
    case 288:
        expect_long(e);
        h.free_offsets = e.value();
        break;
    case 289:
        expect_long(e);
        h.free_byte_counts = e.value();
        break;
    case 290:
        expect_short(e);
        h.gray_response_unit = e.value();
        break;
    case 291:
        expect_short(e);
        read_shorts(e, in, h.gray_response_curve);
        break;
    case 292:
        expect_long(e);
        h.t4_options = e.value();
        break;
    case 293:
        expect_long(e);
        h.t6_options = e.value();
        break;
    case 296:
        expect_short(e);
        h.resolution_unit = e.value();
        break;
    case 297:
        expect_short(e);
        read_shorts(e, in, h.page_number);
        break;
    case 301:
        expect_short(e);
        read_shorts(e, in, h.transfer_function);
        break;
    case 305:
        expect_ascii(e);
        read_string(e, in, h.software);
        break;
    case 306:
        expect_ascii(e);
        read_string(e, in, h.date_time);
        break;
    case 315:
        expect_ascii(e);
        read_string(e, in, h.artist);
        break;
    case 316:
        expect_ascii(e);
        read_string(e, in, h.host_computer);
        break;
    case 317:
        expect_short(e);
        h.predictor = static_cast<uint16_t>(e.value());
        break;
    case 318:
        expect_rational(e);
        e.read_values(in, h.white_point);
        break;
    case 319:
        expect_rational(e);
        e.read_values(in, h.primary_chromaticities);
        break;
    case 320:
        expect_short(e);
        read_shorts(e, in, h.color_map);
        break;
    case 321:
        expect_short(e);
        read_shorts(e, in, h.halftone_hints);
        break;
    case 322:
        expect_short_or_long(e);
        h.tile_width = e.value();
        break;
    case 323:
        expect_short_or_long(e);
        h.tile_length = e.value();
        break;
    case 324:
        expect_long(e);
        read_longs(e, in, h.tile_offsets);
        break;
    case 325:
        expect_short_or_long(e);
        read_longs(e, in, h.tile_byte_counts);
        break;
    case 330:
        expect_offset(e);
        read_longs(e, in, h.sub_ifds);
        break;
    case 332:
        expect_short(e);
        h.ink_set = static_cast<uint16_t>(e.value());
        break;
    case 333:
        expect_ascii(e);
        read_string(e, in, h.ink_names);
        break;
    case 334:
        expect_short(e);
        h.number_of_inks = e.value();
        break;
    case 336:
        expect_byte_or_short(e);
        read_shorts(e, in, h.dot_range);
        break;
    case 337:
        expect_ascii(e);
        read_string(e, in, h.target_printer);
        break;
    case 338:
        expect_byte_or_short(e);
        read_shorts(e, in, h.extra_samples);
        break;
    case 339:
        expect_short(e);
        read_shorts(e, in, h.sample_format);
        break;
    case 340:
    case 341:
        // Of the page's SampleFormat: floating-point pages (GraphicsMagick's) give them as FLOAT or DOUBLE.
        // Nothing reads them; a page of such samples is refused for its depth, not for this tag.
        if (e.type == RstTIFF6Types::TYPE_FLOAT || e.type == RstTIFF6Types::TYPE_DOUBLE) {
            break;
        }
        expect_integer(e);
        // Both tags share this case, so the tag picks the list again: 340 fills
        // s_min_sample_value, 341 s_max_sample_value.
        read_longs(e, in, e.tag == 340 ? h.s_min_sample_value : h.s_max_sample_value);
        break;
    case 342:
        expect_short(e);
        read_shorts(e, in, h.transfer_range);
        break;
    case 347:
        expect_undefined(e);
        // field() is used as the file offset of the tables and count as their length in bytes,
        // since an UNDEFINED value takes one byte each. The tables are parsed at once and the
        // answer is dropped: tables that cannot be had do not make the tag unknown.
        h.jpeg_tables_offset = e.field();
        read_jpeg_tables(in, e.field(), e.count);
        break;
    case 512:
        expect_short(e);
        h.jpeg_proc = e.value();
        break;
    case 513:
        expect_long(e);
        h.jpeg_interchange_format = e.value();
        break;
    case 514:
        expect_long(e);
        h.jpeg_interchange_format_length = e.value();
        break;
    case 515:
        expect_short(e);
        h.jpeg_restart_interval = e.value();
        break;
    case 517:
        expect_short(e);
        read_shorts(e, in, h.jpeg_lossless_predictors);
        break;
    case 518:
        expect_short(e);
        read_shorts(e, in, h.jpeg_point_transforms);
        break;
    case 519:
        expect_long(e);
        read_longs(e, in, h.jpeg_q_tables);
        break;
    case 520:
        expect_long(e);
        read_longs(e, in, h.jpeg_dc_tables);
        break;
    case 521:
        expect_long(e);
        read_longs(e, in, h.jpeg_ac_tables);
        break;
    case 529:
        expect_rational(e);
        e.read_values(in, h.ycbcr_coefficients);
        break;
    case 530:
        expect_short(e);
        read_shorts(e, in, h.ycbcr_subsampling);
        break;
    case 531:
        expect_short(e);
        h.ycbcr_positioning = e.value();
        break;
    case 532:
        expect_long_or_rational(e);
        // ReferenceBlackWhite is kept in two forms, rational and whole number, and whichever form
        // the file uses the other is derived from it. Code that changes one list has to change the
        // other, or they no longer describe the same page.
        if (e.type == RstTIFF6Types::TYPE_RATIONAL) {
            if (e.read_values(in, h.reference_black_white)) {
                h.reference_black_white_long.assign(h.reference_black_white.size(), 0);
                for (std::size_t i = 0; i < h.reference_black_white.size(); ++i) {
                    const RstRational& r = h.reference_black_white[i];
                    // Adding 0.5 before the cast rounds to the nearest whole number: 511/2 is
                    // 255.5, becomes 256.0 and is stored as 256. A zero denominator gives 0
                    // instead of a division by zero. The largest numerator over 1 gives
                    // 4294967295.5, which the cast still cuts to a value that fits 32 bits.
                    const long double v = r.denominator == 0
                                              ? 0.0L
                                              : static_cast<long double>(r.numerator) / r.denominator + 0.5L;
                    h.reference_black_white_long[i] = static_cast<uint32_t>(v);
                }
            }
        } else if (read_longs(e, in, h.reference_black_white_long)) {
            // Sized to the whole-number list first, because the loop below writes by index.
            h.reference_black_white.assign(h.reference_black_white_long.size(), RstRational{0, 1});
            for (std::size_t i = 0; i < h.reference_black_white_long.size(); ++i)
                h.reference_black_white[i] = RstRational::from_double(h.reference_black_white_long[i]);
        }
        break;
    case 33432:
        expect_ascii(e);
        read_string(e, in, h.copyright);
        break;
    case 34675:
        expect_undefined(e);
        read_bytes(e, in, h.inter_color_profile);
        break;
    default:
        return false;
    }
    return true;
}

// Parses the JPEG tables shared by the page's strips or tiles and hangs them on the header as
// jpeg_table_set. Offsets and counts above 0x7FFFFFFF are turned away first, since the stream
// works with signed 32-bit positions and the casts would make them negative.
bool RstTIFF6IFDReader::read_jpeg_tables(RstTIFFDataInput& in, uint32_t offset, uint32_t count) {
    if (offset > 0x7FFFFFFFu || count > 0x7FFFFFFFu ||
        in.seek(static_cast<int32_t>(offset)) != int32_t(offset))
        return false;
    // The window limits the JPEG reader to the count bytes of the tag, so it cannot run on into
    // whatever follows the tables in the file.
    NestedInputStorage window(&in, static_cast<int32_t>(count));
    RstPrivateHeaderPtr<RstReadJPEGHeader> jpeg(RstReadJPEG::private_header(&window));
    if (!jpeg)
        return false;
    std::unique_ptr<RstJPEGOption> option(jpeg->create_option(nullptr));
    if (option && option->tables)
        m_target->jpeg_table_set = option->tables;
    // The test is on the header and not on the option just made, so tables set by an earlier call
    // also satisfy it. Only when there are none at all is read_status changed.
    if (!m_target->jpeg_table_set) {
        m_target->read_status = NOT_ENOUGH_MEMORY;
        return false;
    }
    return true;
}

// Looks into the embedded JPEG stream of an OJPEG page and keeps its header and resolution in
// m_nested for check_attributes. It answers true on every path: a stream that cannot be opened or
// parsed is no failure, m_nested is then just not set and the directory's own values are what gets
// checked.
bool RstTIFF6IFDReader::create_nested_info(uint8_t flags, RstTIFFDataInput& in) {
    RstTIFF6Header& h = *m_target;
    if (h.compression.code() != RstTIFF6Types::COMPRESSION_OJPEG)
        return true;
    // The interchange stream may not begin behind the first strip. With a stream offset of 900 and
    // a first strip at 500 the conflict is reported and 500 is used; without strips the offset
    // stays as it is, and an offset of 0 is then skipped below.
    if (h.jpeg_interchange_format == 0 ||
        (!h.strip_offsets.empty() && h.jpeg_interchange_format > h.strip_offsets[0])) {
        report_severity(flags, REC_INVALID_ATTRIBUTE,
                        "RstTIFF6IFDReader::create_nested_info()- jpeg_interchange_format doesn't exist or "
                        "conflicts with strip_offsets.");
        if (!h.strip_offsets.empty())
            h.jpeg_interchange_format = h.strip_offsets[0];
    }
    // The position is put back at the end, so looking into the stream does not disturb a caller
    // that is still reading from in.
    const int32_t remembered = in.tell();
    const uint32_t at = h.jpeg_interchange_format;
    if (at != 0 && at < 0x7FFFFFFFu && in.seek(static_cast<int32_t>(at)) == static_cast<int32_t>(at)) {
        // The window runs from the stream's start to the end of the file. The length tag plays no
        // part here; it is compared with the strips only later, in check_attributes.
        NestedInputStorage rest(&in, in.size() - static_cast<int32_t>(at));
        RstPrivateHeaderPtr<RstReadJPEGHeader> jpeg(RstReadJPEG::private_header(&rest));
        if (jpeg && jpeg->status() > 0) {
            auto info = std::make_unique<NestedInfo>();
            info->header = jpeg->rst_header();
            // Negative resolutions become 0, which check_attributes takes as none stated. Cast
            // directly, -1 would turn into 4294967295 dpi.
            info->x_resolution = static_cast<uint32_t>(std::max(0, jpeg->x_resolution()));
            info->y_resolution = static_cast<uint32_t>(std::max(0, jpeg->y_resolution()));
            m_nested = std::move(info);
        }
    }
    in.seek(remembered);
    return true;
}

// The flags choose the depth: 0xFF touches nothing, 0 makes only the silent repairs at the top, 1
// and 2 add check_attributes, and 3 to 127 also look into the embedded stream first. The remaining
// values, negative as signed bytes, act like 1.
bool RstTIFF6IFDReader::validate_consistency(uint8_t flags, RstTIFFDataInput& in) {
    RstTIFF6Header& h = *m_target;
    if (flags == 0xFF)
        return true;
    // This call already writes: a stored 0 becomes image_length. So rps is 0 only while the length
    // is 0 too.
    const uint32_t rps = h.rows_per_strip_value();
    // 0xFFFFFFFF is the TIFF default and means that the whole image is one strip, so with a single
    // strip it becomes the image's length. With several strips it is left for check_attributes,
    // which cuts it down to image_length.
    if ((rps == 0 || rps == 0xFFFFFFFFu) && h.strip_offsets.size() == 1)
        h.rows_per_strip = h.image_length;
    // check_attributes calls back() on this list, which is undefined for an empty one, so it must
    // hold an entry before that call.
    if (h.bits_per_sample.empty())
        h.bits_per_sample.assign(1, 1);
    if (flags == 0)
        return true;
    if (static_cast<int8_t>(flags) > 2 && !create_nested_info(flags, in))
        return false;
    return check_attributes(flags);
}

// Brings the attributes into agreement one after another, and the order matters: the photometric
// interpretation decides the sample count, the sample count the length of bits_per_sample, and the
// image size the rows per strip. Expects bits_per_sample not to be empty. A directory past repair
// is reported and answered with false at once.
bool RstTIFF6IFDReader::check_attributes(uint8_t flags) {
    RstTIFF6Header& h = *m_target;
    const std::string prefix = std::string(kCheck) + " - ";
    // Has to come first, because strip_offsets[0] is read further down without another test.
    if (h.strip_offsets.empty()) {
        report_fixed(INVALID_ATTRIBUTE, prefix + "strip_offsets doesn't exist.");
        return false;
    }
    int32_t last = 1;
    const uint32_t comp = h.compression.code();
    const bool ccitt = comp == 2 || comp == 3 || comp == 4;
    // Null unless create_nested_info has read a stream, so the branches without it are the
    // ordinary case.
    const NestedInfo* nested = m_nested.get();
    // Photometric interpretation: the embedded stream's, or white-is-zero for CCITT data.
    if (nested != nullptr && nested->header.color_type != nullptr) {
        const uint32_t p = RstTIFF6Header::photometric_for(nested->header);
        if (p != h.photometric_interpretation) {
            last =
                report_severity(flags, REC_INVALID_CSPACE,
                                prefix + "photometric_interpretation conflicts with the nested image's one.");
            h.photometric_interpretation = p;
        }
    } else if (h.photometric_interpretation != 0 && ccitt) {
        last = report_severity(flags, REC_INVALID_CSPACE,
                               prefix + "photometric_interpretation conflicts with the nested image's one.");
        h.photometric_interpretation = 0;
    }
    if (nested != nullptr && nested->x_resolution != 0 && int64_t(nested->x_resolution) != h.x_dpi()) {
        // x_dpi() is asked before the field is overwritten, so the code reported tells a wrong
        // resolution from a missing one. The stream's figure is compared as dpi and therefore
        // stored over 1 with unit 2 (inch): 300 becomes 300/1.
        last = report_fixed(h.x_dpi() != 0 ? REC_INVALID_RESOLUTION : REC_NO_RESOLUTION,
                            prefix + "x_resolution conflicts with the nested image's one.");
        h.x_resolution = RstRational{nested->x_resolution, 1};
        h.resolution_unit = 2;
    } else if (h.x_resolution.value() == 0.0) {
        // Only reported: the resolution stays 0, and no default is put in here.
        last = report_severity(flags, REC_NO_RESOLUTION, prefix + "no x_resolution.");
    }
    if (nested != nullptr && nested->y_resolution != 0 && int64_t(nested->y_resolution) != h.y_dpi()) {
        last = report_fixed(h.y_dpi() != 0 ? REC_INVALID_RESOLUTION : REC_NO_RESOLUTION,
                            prefix + "y_resolution doesn't exist or conflicts with the nested image's one.");
        h.y_resolution = RstRational{nested->y_resolution, 1};
        h.resolution_unit = 2;
    } else if (h.y_resolution.value() == 0.0) {
        last = report_severity(flags, REC_NO_RESOLUTION, prefix + "no y_resolution.");
    }
    // With two or more tiles the frame's size is not held against the page, as a frame may then
    // cover just one tile.
    if (nested != nullptr && h.tile_offsets.size() <= 1) {
        // A negative size becomes 0 before the cast; otherwise it would turn into a huge number
        // and be refused below as a frame larger than the page.
        const uint32_t w = static_cast<uint32_t>(std::max(0, nested->header.width));
        const uint32_t len = static_cast<uint32_t>(std::max(0, nested->header.height));
        // A frame larger than the page its directory describes contradicts it: readers that take the
        // directory's size (libtiff) cannot decode it, and taking the frame's would be another page.
        if ((h.image_width != 0 && w > h.image_width) || (h.image_length != 0 && len > h.image_length)) {
            report_fixed(INVALID_DATA, prefix + "the nested image's frame of " + std::to_string(w) + " x " +
                                           std::to_string(len) + " is larger than the page of " +
                                           std::to_string(h.image_width) + " x " +
                                           std::to_string(h.image_length) + ".");
            return false;
        }
        // Larger frames were refused above, so here the page has no width or a wider one: a page
        // of 1000 with a frame of 992 becomes 992. A frame width of 0 is carried over as well and
        // refused by the test for a zero width.
        if (h.image_width != w) {
            last = report_fixed(h.image_width != 0 ? REC_INVALID_WIDTH : REC_NO_WIDTH,
                                prefix + "width doesn't exist or conflicts with the nested image's one.");
            h.image_width = w;
        }
        // The height is taken over only with a single strip, since with several a frame may cover
        // one strip and not the page. A frame height of 0 states nothing and is skipped.
        // rows_per_strip follows, to keep the one strip as long as the image.
        if (h.strip_offsets.size() == 1 && len != 0 && h.image_length != len) {
            last = report_fixed(h.image_length != 0 ? REC_INVALID_HEIGHT : REC_NO_HEIGHT,
                                prefix + "height doesn't exist or conflicts with the nested image's one.");
            h.image_length = len;
            h.rows_per_strip = len;
        }
    }
    // The size is tested only now, so that a directory without width or length could still get
    // them from the embedded stream.
    if (h.image_width == 0) {
        report_fixed(INVALID_WIDTH, kCheck);
        return false;
    }
    if (h.image_length == 0) {
        report_fixed(INVALID_HEIGHT, kCheck);
        return false;
    }
    const uint32_t pi = h.photometric_interpretation;
    const uint32_t spp = h.samples_per_pixel;
    // Starts as the count found, so that a branch which accepts it leaves want alone and nothing
    // is reported. Without an embedded stream, palette with 3 samples gets 1, RGB with 2 gets 3,
    // and photometric 5 keeps 3 or 4 and gets 4 for any other count.
    uint32_t want = spp;
    if (nested == nullptr && pi <= 2 && spp <= 64) {
        // More samples than the colour channels and the ExtraSamples listed (grey and alpha, RGBA, three
        // samples of grey without the tag): the surplus are extra samples of no stated meaning, as libtiff
        // takes them, and the page reader drops them; read as colour they would interleave into the image.
        const uint32_t colour = pi == 2 ? 3 : 1;
        if (spp > colour + h.extra_samples.size()) {
            last = report_severity(flags, REC_INVALID_DEPTH,
                                   prefix + "samples_per_pixel is " + std::to_string(spp) + ", " +
                                       std::to_string(colour) + " colour samples and " +
                                       std::to_string(h.extra_samples.size()) +
                                       " extra samples: the rest are taken as extra samples.");
            // Entries already listed stay and only the missing ones are added as 0 (unspecified).
            // RGB with 4 samples and no list gets one entry; the test below then finds 4 = 3 + 1
            // and keeps the count, where it would otherwise be cut to 3.
            h.extra_samples.resize(spp - colour, 0);
        }
    }
    if (nested != nullptr) {
        const uint32_t ns = static_cast<uint32_t>(std::max(0, nested->header.samples_per_pixel));
        if (ns != spp) {
            last = report_fixed(
                spp != 0 ? REC_INVALID_DEPTH : REC_NO_DEPTH,
                prefix + "samples_per_pixel doesn't exist or conflicts with the nested image's one.");
            h.samples_per_pixel = ns;
        }
        want = h.samples_per_pixel;
    } else if ((pi == 0 || pi == 1) && !h.extra_samples.empty() && spp == 1 + h.extra_samples.size()) {
        // Grey or RGB with extra samples (alpha, TIFF 6.0 section 18): the count is right, the page reader
        // takes the extra samples off.
    } else if (pi == 2 && !h.extra_samples.empty() && spp == 3 + h.extra_samples.size()) {
    } else if ((pi == 0 || pi == 1 || pi == 3) && spp != 1)
        want = 1;
    else if (pi == 2 && spp != 3)
        want = 3;
    else if (pi == 5 && spp != 3 && spp != 4)
        want = 4;
    if (want != spp) {
        last = report_severity(
            flags, spp == 0 ? REC_NO_DEPTH : REC_INVALID_DEPTH,
            prefix + "samples_per_pixel doesn't exist or conflicts with photometric_interpretation.");
        h.samples_per_pixel = want;
    }
    // Wrong counts were replaced above for several photometric values, so this catches what is
    // left: 0 samples with YCbCr, for example, or 65 samples of grey whose extra_samples lists 64.
    // It also keeps the resize of bits_per_sample below small.
    if (h.samples_per_pixel == 0 || h.samples_per_pixel > 64) {
        // Nothing sensible can be read with no samples or more samples than any photometric uses.
        report_fixed(INVALID_DEPTH, kCheck);
        return false;
    }
    if (h.photometric_interpretation == 6 && h.samples_per_pixel != 3) {
        // YCbCr is three samples (TIFF 6.0 section 21); no count can be guessed for data coded with
        // another, and a page taken with it would be written as a directory no reader opens.
        report_fixed(INVALID_DEPTH, prefix + "samples_per_pixel is " + std::to_string(h.samples_per_pixel) +
                                        ", photometric_interpretation YCbCr takes 3.");
        return false;
    }
    if (h.bits_per_sample.size() != h.samples_per_pixel) {
        last = report_severity(flags, REC_INVALID_DEPTH,
                               prefix + "bits_per_sample doesn't exist or conflicts with samples_per_pixel.");
        // A list that is too short is filled up with its last entry, so {8} with 3 samples becomes
        // {8, 8, 8}; one that is too long loses its tail.
        const uint16_t fill = h.bits_per_sample.back();
        h.bits_per_sample.resize(h.samples_per_pixel, fill);
    }
    if (nested != nullptr) {
        const uint16_t nb = static_cast<uint16_t>(std::max(0, nested->header.bits_per_sample));
        if (h.bits_per_sample[0] != nb) {
            last = report_fixed(REC_INVALID_DEPTH,
                                prefix + "bits_per_sample conflicts with the nested image's one.");
            for (uint16_t& b : h.bits_per_sample)
                b = nb;
        }
    } else if (h.bits_per_sample[0] != 1 && (ccitt || comp == 9)) {
        last =
            report_severity(flags, REC_INVALID_DEPTH, prefix + "bits_per_sample conflicts with compression.");
        // CCITT data and compression 9 (JBIG) are taken as one bit a sample, whatever the tag
        // says.
        h.bits_per_sample[0] = 1;
    }
    // The call on the left runs first and turns a stored 0 into image_length, so the plain field
    // on the right is already settled. A single strip must span the image: length 100 with 64 rows
    // per strip becomes 100.
    if (h.rows_per_strip_value() > h.image_length ||
        (h.strip_offsets.size() == 1 && h.rows_per_strip != h.image_length)) {
        last = report_severity(flags, REC_INVALID_ATTRIBUTE,
                               prefix + "rows_per_strip conflicts with image_length.");
        h.rows_per_strip = h.image_length;
    }
    // With one sample, separate planes and interleaved samples are the same bytes, so 1 can be set
    // without changing how the data is read.
    if (h.planar_configuration != 1 && (nested != nullptr || h.samples_per_pixel == 1)) {
        last = report_severity(flags, REC_INVALID_ATTRIBUTE,
                               prefix + "planar_configuration conflicts with other attributes.");
        h.planar_configuration = 1;
    }
    if (comp == RstTIFF6Types::COMPRESSION_OJPEG && !h.strip_byte_counts.empty() &&
        h.jpeg_interchange_format != 0) {
        const uint64_t jif = h.jpeg_interchange_format;
        // Added in 64 bits, because two 32-bit values could wrap round and make the end look
        // smaller than the start.
        const uint64_t end = jif + h.jpeg_interchange_format_length;
        const uint64_t so0 = h.strip_offsets[0];
        if (end == so0) {
            last = report_severity(flags, REC_INVALID_ATTRIBUTE,
                                   prefix + "jpeg_interchange_format_length is too small.");
            // The stream stops exactly where the first strip begins, so its length leaves out the
            // image data. With offset 8, length 600 and a strip at 608 of 5000 bytes the length
            // becomes 5600. Only the first strip's bytes are added.
            h.jpeg_interchange_format_length += h.strip_byte_counts[0];
        } else if (jif > so0 || so0 > end) {
            last = report_fixed(REC_INVALID_ATTRIBUTE,
                                prefix + "jpeg_interchange_format_length is too small or something wrong.");
            // Reached when the first strip lies outside the stated stream, before its start or
            // past its end. The offsets are left alone and only the flag records it.
            h.jpeg_stream_inconsistent = true;
        }
    }
    if (h.strip_byte_counts.size() != h.strip_offsets.size()) {
        last = report_fixed(REC_INVALID_ATTRIBUTE, prefix + "invalid strip_byte_counts.");
        // Gives each strip offset a count at the same index, with 0 for the missing ones. It comes
        // after the OJPEG test above, which must see whether the file gave counts at all.
        h.strip_byte_counts.resize(h.strip_offsets.size(), 0);
    }
    if (nested == nullptr && pi == 3 && h.color_map.empty()) {
        // A palette page is its ColorMap's colours (TIFF 6.0 section 5): without them there is nothing to
        // read, whatever a reader might guess.
        report_fixed(INVALID_ATTRIBUTE,
                     prefix + "photometric_interpretation is palette, color_map doesn't exist.");
        return false;
    }
    if (h.ycbcr_subsampling.empty() && pi == 6) {
        // Without the tag, uncompressed data shows its subsampling by its size. At 100 pixels of 3
        // x 8 bits and 10 rows a full strip has 3000 bytes, so it is {1, 1}; {2, 2} would need
        // only 1500. Any other case takes {2, 2}, the TIFF default. line_bytes() depends on the
        // width, samples and bits settled above.
        if (comp == 1 && !h.strip_byte_counts.empty() &&
            uint64_t(h.strip_byte_counts[0]) == h.line_bytes() * h.rows_per_strip_value())
            h.ycbcr_subsampling = {1, 1};
        else
            h.ycbcr_subsampling = {2, 2};
    }
    // Without a report last is still 1 and the answer is true; otherwise the sign of the latest
    // repair's status decides.
    return last > 0;
}
