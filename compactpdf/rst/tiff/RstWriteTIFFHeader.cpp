/*
 * Turns the attributes of one image into the TIFF directory written ahead of its strips, then
 * fills in the numbers that become known only as strips are stored. Input attributes are taken
 * over and checked against the compression, create_ifd() validates them and lists the entries, and
 * write_directory() places and writes them. The entries point into the header's own lists, so
 * offsets placed after a build still reach the file. After that, record_strip_offset() and
 * record_strip_byte_count() have to be called in turn for each strip.
 */
#include "compactpdf/rst/tiff/RstWriteTIFFHeader.h"
#include "compactpdf/rst/tiff/TiffReport_internal.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"

#include <new>
#include <numeric>

namespace {

using rst_tiff_internal::report;

/// The snapshot before the first build: its artist differs from any header built from defaults.
RstTIFFFXHeader initial_snapshot() {
    RstTIFFFXHeader s(RstTIFF6Types::kLittleEndian);
    s.artist = "initial values";
    return s;
}

bool is_bilevel(const RstHeader& h) {
    return h.bits_per_sample == 1 && h.samples_per_pixel == 1 && !h.colormap;
}

bool answers_gray(const RstColorType* c) {
    return c != nullptr && (c->is_gray() || c->is_gray_reverse());
}

/// The photometric interpretation written for a colour type; false for a type a TIFF cannot carry.
bool photometric_of(const RstHeader& h, uint32_t& out) {
    const RstColorType* c = h.color_type;
    if (c == nullptr)
        return false;
    // The first match wins. The two Lab types are told apart by instance: ITU Lab gives 10, the
    // same as L*, and the other gives 9. When nothing matches, out keeps its old value.
    if (c->is_rgb())
        out = h.colormap ? 3 : 2;
    else if (c->is_ycbcr())
        out = 6;
    else if (c->is_lstar())
        out = 10;
    else if (c == RstLABColorType::itu_instance())
        out = 10;
    else if (c == RstLABColorType::instance())
        out = 9;
    else if (c->is_cmyk() || c->is_cmy())
        out = 5;
    else if (c->is_gray())
        out = 1;
    else if (c->is_gray_reverse())
        out = 0;
    else
        return false;
    return true;
}

} // namespace

RstWriteTIFFHeader::RstWriteTIFFHeader() : RstTIFFFXHeader(kLittleEndian), snapshot(initial_snapshot()) {}

// The directory and snapshot are not copied: the entries of other point into other's lists, so the
// copy has to build its own. The handles of the children are copied, not the child headers, while
// the strip layout is duplicated below.
RstWriteTIFFHeader::RstWriteTIFFHeader(const RstWriteTIFFHeader& other)
    : RstTIFFFXHeader(other), RstTIFFTypes(), offsets_value_position(other.offsets_value_position),
      byte_counts_value_position(other.byte_counts_value_position),
      sub_ifds_value_position(other.sub_ifds_value_position),
      jpeg_length_value_position(other.jpeg_length_value_position), strip_index(other.strip_index),
      snapshot(initial_snapshot()), children(other.children) {
    if (other.write_tile_specs) {
        write_tile_specs =
            RstCountedHandle<RstTileSpecArray>(new (std::nothrow) RstTileSpecArray(*other.write_tile_specs));
        if (!write_tile_specs)
            report(NOT_ENOUGH_MEMORY, "RstWriteTIFFHeader::RstWriteTIFFHeader()");
    }
}

RstWriteTIFFHeader::RstWriteTIFFHeader(const RstTIFFFXHeader& other)
    : RstTIFFFXHeader(other), snapshot(initial_snapshot()) {
    // Writing needs the kind of parameters that carries a directory, so the ones copied by the
    // base are replaced, or left empty when other has none.
    global_parameters = RstCountedHandle<RstTIFFGlobalParameters>();
    if (other.global_parameters) {
        global_parameters = RstCountedHandle<RstTIFFGlobalParameters>(
            new (std::nothrow) RstWriteTIFFGlobalParameters(*other.global_parameters));
        if (!global_parameters)
            report(NOT_ENOUGH_MEMORY, "RstWriteTIFFHeader::RstWriteTIFFHeader()");
    }
    // Offsets and layout caches of a read file mean nothing for the image being written.
    tile_specs_cache = RstCountedHandle<RstTileSpecArray>();
}

RstWriteTIFFHeader::RstWriteTIFFHeader(const RstWriteTIFFHeader& prototype, const RstHeader& h,
                                       uint32_t byteOrder)
    : RstWriteTIFFHeader(prototype) {
    byte_order = byteOrder;
    rst_header(h, true);
    // Positions copied from the prototype belong to another directory; write_directory() sets them
    // anew.
    offsets_value_position = 0;
    byte_counts_value_position = 0;
    sub_ifds_value_position = 0;
    jpeg_length_value_position = 0;
}

RstTIFFGlobalParameters* RstWriteTIFFHeader::new_global_parameters() {
    return new (std::nothrow) RstWriteTIFFGlobalParameters();
}

void RstWriteTIFFHeader::rst_header(const RstHeader& h, bool check) {
    // Checked first, so that a refused input changes neither size nor samples, though t4_options
    // may already have been switched.
    if (check && !accepts_adjusting(h, true)) {
        report(INVALID_DATA, "RstWriteTIFFHeader::rst_header()");
        return;
    }
    image_width = static_cast<uint32_t>(h.width);
    // A height of zero stands for an unknown length and is stored as the largest 32-bit value;
    // validate_attributes() computes no byte counts from it.
    image_length = h.height == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(h.height);
    samples_per_pixel = static_cast<uint32_t>(h.samples_per_pixel);
    try {
        bits_per_sample.assign(samples_per_pixel, static_cast<uint16_t>(h.bits_per_sample));
    } catch (const std::bad_alloc&) {
        report(NOT_ENOUGH_MEMORY, "RstWriteTIFFHeader::rst_header()");
        return;
    }
    rst_colormap(h.colormap);
    uint32_t photometric = 0;
    if (photometric_of(h, photometric))
        photometric_interpretation = photometric;
    else
        report(NOT_IMPLEMENTED, "RstWriteTIFFHeader::rst_header() - not supported color type.");
    const RstColorType* c = h.color_type;
    const bool subsampled = c != nullptr && (c->is_ycbcr() || c == RstLABColorType::itu_instance() ||
                                             c == RstLABColorType::instance());
    if (subsampled && ycbcr_subsampling.empty())
        ycbcr_subsampling = {1, 1};
}

// Tells whether input h can be written with this header's compression. In the cases below codings
// 0 and 15 are input still to be encoded; the other numbers are input already coded to match. With
// adjust set, the T.4 options are changed to fit such input.
bool RstWriteTIFFHeader::accepts_adjusting(const RstHeader& h, bool adjust) {
    const uint32_t w = static_cast<uint32_t>(h.width);
    const uint32_t ht = static_cast<uint32_t>(h.height);
    // Cells and tiles may not exceed the image; with a height of zero any non-zero cell or tile
    // length is refused.
    if (cell_width > w || tile_width > w || cell_length > ht || tile_length > ht)
        return false;

    const int32_t c = h.coding;
    const RstColorType* ct = h.color_type;
    const bool bits8or12 = h.bits_per_sample == 8 || h.bits_per_sample == 12;
    const bool samples134 = h.samples_per_pixel == 1 || h.samples_per_pixel == 3 || h.samples_per_pixel == 4;
    const bool jpegSized = w <= kRstJPEGReadableSide && ht <= kRstJPEGReadableSide;
    switch (compression.code()) {
    case 2:
        if (!((c == 0 || c == 15 || c == 1) && is_bilevel(h)))
            return false;
        break;
    case 3:
        if (!((c == 0 || c == 15 || c == 1 || c == 2) && is_bilevel(h)))
            return false;
        // Bit 0 of T4Options announces two-dimensional coding and must agree with the coded data:
        // coding 2 sets it, coding 1 clears it. Input still to be encoded leaves it alone.
        if (adjust && c == 2)
            t4_options |= 1u;
        if (adjust && c == 1)
            t4_options &= ~1u;
        break;
    case 4:
        if (!((c == 0 || c == 15 || c == 3) && is_bilevel(h)))
            return false;
        break;
    // The gray types are compared by instance, so another type that merely answers is_gray() is
    // refused; the case for 7 puts no condition on the colour type.
    case 6: {
        const bool colour =
            ct != nullptr && (ct == RstColorType::gray() || ct == RstColorType::gray_reverse() ||
                              ct->is_rgb() || ct->is_ycbcr() || ct->is_cmyk() || ct->is_cmy());
        if (!((c == 0 || c == 4) && bits8or12 && samples134 && !h.colormap && colour && jpegSized))
            return false;
        break;
    }
    case 7:
        if (!((c == 0 || c == 4) && bits8or12 && samples134 && !h.colormap && jpegSized))
            return false;
        break;
    case 9:
        if (!((c == 0 || c == 6) && is_bilevel(h)))
            return false;
        break;
    case 10: {
        if (!(c == 0 || c == 7) || ct == nullptr)
            return false;
        const int32_t b = h.bits_per_sample;
        const int32_t s = h.samples_per_pixel;
        const bool itu = ct == RstLABColorType::itu_instance();
        // RGB of three one-bit samples passes, of three eight-bit samples not; ITU Lab of three
        // eight-bit samples passes, as does a single ITU Lab palette sample of any depth. Gray
        // needs 2 to 16 bits, so one-bit gray is refused.
        const bool ok = ((ct->is_rgb() || ct->is_cmy()) && b == 1 && s == 3) ||
                        (ct->is_cmyk() && b == 1 && s == 4) || (itu && b >= 2 && b <= 12 && s == 3) ||
                        (itu && s == 1 && h.colormap) ||
                        (answers_gray(ct) && b >= 2 && b <= 16 && !h.colormap);
        if (!ok)
            return false;
        break;
    }
    default:
        break;
    }

    if (c != 0 && c != 15) {
        // Coded input is copied strip by strip: several pieces need their byte counts.
        const uint32_t r = rows_per_strip_value();
        // With 40 rows, 16 rows per strip makes pieces and 40 does not. A zero in the byte counts
        // is refused like an empty list, because it leaves the extent of a coded piece unknown.
        const bool pieces = (r > 1 && r < ht) || strip_row_counts.size() > 1 ||
                            (tile_width > 1 && tile_width < w) || (tile_length > 1 && tile_length < ht);
        if (pieces) {
            if (strip_byte_counts.empty())
                return false;
            for (uint32_t n : strip_byte_counts)
                if (n == 0)
                    return false;
        }
    }
    // YCbCr is three samples: a directory saying otherwise is one libtiff refuses.
    return !(ct != nullptr &&
             ((ct->is_cmyk() && h.samples_per_pixel == 1) || (ct->is_ycbcr() && h.samples_per_pixel != 3)));
}

// Brings the strip heights in line with the image length. A list of heights outranks
// rows_per_strip; one with the wrong total is dropped in favour of the uniform height, as 16, 16
// and 16 (48) would be for 40 rows. False means that something was reported and repaired, not that
// the attributes are unusable.
bool RstWriteTIFFHeader::validate_strip_attrs() {
    bool answer = true;
    if (!strip_row_counts.empty()) {
        const uint64_t total = std::accumulate(strip_row_counts.begin(), strip_row_counts.end(), uint64_t(0));
        if (total != image_length) {
            report(REC_INVALID_HEIGHT,
                   "RstWriteTIFFHeader::validate_strip_attrs() - strip_row_counts' total != "
                   "image_length.");
            strip_row_counts.clear();
            answer = false;
        }
    }
    if (!strip_row_counts.empty())
        return answer;
    const uint32_t r = rows_per_strip_value();
    if (image_length < r) {
        report(REC_INVALID_HEIGHT,
               "RstWriteTIFFHeader::validate_strip_attrs() -  rows_per_strip > image_length.");
        rows_per_strip = image_length;
        answer = false;
    }
    return answer;
}

// More than a test: it repairs strip heights, drops unneeded subsampling, sizes the per-strip
// lists and sets the offsets back to zero for place_directory() to fill.
bool RstWriteTIFFHeader::validate_attributes() {
    validate_strip_attrs();
    if (image_length == 0 || image_width == 0)
        return false;
    const uint32_t n = strips_per_image();
    // No count or a single one is allowed and filled up below; two or more must match the number
    // of strips.
    if (strip_byte_counts.size() >= 2 && strip_byte_counts.size() != n)
        return false;
    if (n > 1 && (!strip_row_counts.empty() || rows_per_strip_value() != 0) &&
        (tile_length != 0 || tile_width != 0))
        return false;
    const uint32_t p = photometric_interpretation;
    if (compression.code() == 6 && !(p == 0 || p == 1 || p == 2 || p == 5 || p == 6))
        return false;
    if (p == 3 && color_map.empty())
        return false; // a palette image whose colour map was refused
    // Only YCbCr and the Lab interpretations keep subsampling; clearing it keeps tag 530 out of
    // other directories.
    if (!(p == 6 || p == 9 || p == 10))
        ycbcr_subsampling.clear();
    try {
        if (strip_byte_counts.size() < n) {
            // Zero marks a count not yet known, which record_strip_byte_count() fills in after the
            // strip is stored.
            strip_byte_counts.resize(n, 0);
            // Uncompressed sizes are known in advance, which lets place_directory() chain the
            // offsets at once. With 100 bytes a line, 40 rows and 16 rows per strip the counts are
            // 1600, 1600 and 800, the last from 40 - 16 * 2 = 8 rows.
            if (compression.code() == 1 && image_length != 0xFFFFFFFFu) {
                const uint64_t L = line_bytes();
                if (!strip_row_counts.empty()) {
                    for (uint32_t i = 0; i < n; ++i)
                        strip_byte_counts[i] = static_cast<uint32_t>(L * strip_row_counts[i]);
                } else {
                    const uint64_t r = rows_per_strip_value();
                    for (uint32_t i = 0; i + 1 < n; ++i)
                        strip_byte_counts[i] = static_cast<uint32_t>(L * r);
                    strip_byte_counts[n - 1] = static_cast<uint32_t>(L * (image_length - r * (n - 1)));
                }
            }
        }
        jpeg_interchange_format = 0;
        strip_offsets.assign(n, 0);
        sub_ifds.assign(children.size(), 0);
    } catch (const std::bad_alloc&) {
        report(NOT_ENOUGH_MEMORY, "RstWriteTIFFHeader::validate_attributes()");
        return false;
    }
    return true;
}

// Lists the entries in ascending tag order, which TIFF requires; a new tag belongs at its numeric
// place. Lists are passed by address, so they must not be reallocated between this call and the
// writing of the directory, or the entries would point at freed memory.
bool RstWriteTIFFHeader::create_ifd() {
    if (!validate_attributes()) {
        report(INVALID_ATTRIBUTE, "RstWriteTIFFHeader::create_ifd()");
        return false;
    }
    std::vector<RstWriteTIFFIFDEntry>& list = directory.entries;
    auto add = [&list](uint32_t tag, uint32_t type, uint32_t count, uint32_t value, const void* data) {
        RstWriteTIFFIFDEntry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.value = value;
        e.data = data;
        list.push_back(e);
    };
    auto add_text = [&add](uint32_t tag, const std::string& s) {
        // The count includes the terminating zero, so "abc" is written as 4 bytes; an empty string
        // gives no entry.
        if (!s.empty())
            add(tag, TYPE_ASCII, static_cast<uint32_t>(s.size() + 1), 0, s.c_str());
    };
    const uint32_t c = compression.code();
    const bool layer = image_layer.size() == 2 && (image_layer[0] == 1 || image_layer[0] == 3);
    try {
        // Lists whose count comes from another attribute are made that long, so that every entry's
        // values lie within its own list.
        const uint32_t spp = samples_per_pixel;
        if (bits_per_sample.size() != spp)
            bits_per_sample.resize(spp, bits_per_sample.empty() ? 1 : bits_per_sample[0]);
        if (!page_number.empty())
            page_number.resize(2, 0);
        if (!image_layer.empty())
            image_layer.resize(2, 0);
        if (!ycbcr_subsampling.empty())
            ycbcr_subsampling.resize(2, 1);
        if (!ycbcr_coefficients.empty())
            ycbcr_coefficients.resize(3, RstRational{0, 1});
        if (!default_image_color.empty())
            default_image_color.resize(spp, 0);
        if (!decode.empty())
            decode.resize(spp, RstTIFFDecodeRange{});

        list.clear();
        add(254, TYPE_LONG, 1, new_subfile_type, nullptr);
        add(256, TYPE_LONG, 1, image_width, nullptr);
        add(257, TYPE_LONG, 1, image_length, nullptr);
        add(258, TYPE_SHORT, spp, 0, bits_per_sample.data());
        add(259, TYPE_SHORT, 1, c, nullptr);
        add(262, TYPE_SHORT, 1, photometric_interpretation, nullptr);
        if (threshholding != 1)
            add(263, TYPE_SHORT, 1, threshholding, nullptr);
        add(266, TYPE_SHORT, 1, fill_order, nullptr);
        add_text(269, document_name);
        add_text(270, image_description);
        add_text(271, make);
        add_text(272, model);
        add(273, TYPE_LONG, static_cast<uint32_t>(strip_offsets.size()), 0, strip_offsets.data());
        add(274, TYPE_SHORT, 1, orientation, nullptr);
        add(277, TYPE_SHORT, 1, spp, nullptr);
        // Strips of uniform height are described here, strips of listed heights by tag 559 below,
        // never both.
        if (strip_row_counts.empty() && rows_per_strip_value() != 0)
            add(278, TYPE_LONG, 1, rows_per_strip_value(), nullptr);
        if (!strip_byte_counts.empty())
            add(279, TYPE_LONG, static_cast<uint32_t>(strip_byte_counts.size()), 0, strip_byte_counts.data());
        add(282, TYPE_RATIONAL, 1, 0, &x_resolution);
        add(283, TYPE_RATIONAL, 1, 0, &y_resolution);
        if (x_position != RstRational{0, 1} || layer)
            add(286, TYPE_RATIONAL, 1, 0, &x_position);
        if (y_position != RstRational{0, 1} || layer)
            add(287, TYPE_RATIONAL, 1, 0, &y_position);
        if (c == 3)
            add(292, TYPE_LONG, 1, t4_options, nullptr);
        if (c == 4)
            add(293, TYPE_LONG, 1, t6_options, nullptr);
        add(296, TYPE_SHORT, 1, resolution_unit, nullptr);
        if (!page_number.empty())
            add(297, TYPE_SHORT, 2, 0, page_number.data());
        add_text(305, software);
        add_text(306, date_time);
        add_text(315, artist);
        add_text(316, host_computer);
        if (!color_map.empty())
            add(320, TYPE_SHORT, static_cast<uint32_t>(color_map.size()), 0, color_map.data());
        if (bad_fax_lines != kAbsent)
            add(326, TYPE_LONG, 1, bad_fax_lines, nullptr);
        if (clean_fax_data != kAbsent)
            add(327, TYPE_SHORT, 1, clean_fax_data, nullptr);
        if (consecutive_bad_fax_lines != kAbsent)
            add(328, TYPE_LONG, 1, consecutive_bad_fax_lines, nullptr);
        if (!sub_ifds.empty())
            add(330, TYPE_LONG, static_cast<uint32_t>(sub_ifds.size()), 0, sub_ifds.data());
        add_text(337, target_printer);
        if (indexed != 0)
            add(346, TYPE_SHORT, 1, indexed, nullptr);
        // Passed by address because place_directory() sets the number after the entries are built,
        // as it does for tag 513.
        if (global_parameters)
            add(400, TYPE_LONG, 1, 0, &global_parameters_ifd);
        if (!decode.empty())
            add(433, TYPE_SRATIONAL, 2 * spp, 0, decode.data());
        if (!default_image_color.empty())
            add(434, TYPE_SHORT, spp, 0, default_image_color.data());
        if (c == 6) {
            add(512, TYPE_SHORT, 1, jpeg_proc, nullptr);
            add(513, TYPE_LONG, 1, 0, &jpeg_interchange_format);
            add(514, TYPE_LONG, 1, 0, &jpeg_interchange_format_length);
            add(515, TYPE_SHORT, 1, jpeg_restart_interval, nullptr);
        }
        if (!ycbcr_coefficients.empty())
            add(529, TYPE_RATIONAL, 3, 0, ycbcr_coefficients.data());
        if (!ycbcr_subsampling.empty())
            add(530, TYPE_SHORT, 2, 0, ycbcr_subsampling.data());
        if (ycbcr_positioning != 1)
            add(531, TYPE_SHORT, 1, ycbcr_positioning, nullptr);
        if (!strip_row_counts.empty())
            add(559, TYPE_LONG, static_cast<uint32_t>(strip_row_counts.size()), 0, strip_row_counts.data());
        add_text(33432, copyright);
        if (!inter_color_profile.empty())
            add(34675, TYPE_UNDEFINED, static_cast<uint32_t>(inter_color_profile.size()), 0,
                inter_color_profile.data());
        if (!image_layer.empty())
            add(34732, TYPE_LONG, 2, 0, image_layer.data());
        // Taken after the lists were resized, or the next comparison could find a difference and
        // rebuild.
        snapshot = static_cast<const RstTIFFFXHeader&>(*this);
    } catch (const std::bad_alloc&) {
        report(NOT_ENOUGH_MEMORY, "RstWriteTIFFHeader::create_ifd()");
        return false;
    }
    return true;
}

// Compares the base header's attributes only, so the value positions and strip_index can move
// without causing a rebuild.
bool RstWriteTIFFHeader::needs_rebuild() const {
    return !snapshot.fx_equals(*this);
}

uint32_t RstWriteTIFFHeader::directory_size() {
    if (needs_rebuild())
        create_ifd();
    return directory.size();
}

// Lays out the file from position: this directory with its values, the global parameters, the
// child directories, then the strip data.
void RstWriteTIFFHeader::place_directory(uint32_t position) {
    uint32_t a = position + directory_size();
    if (RstWriteTIFFGlobalParameters* g = write_global_parameters()) {
        // Rounded up to an even offset, as TIFF asks of directories: 101 becomes 102, 100 stays.
        global_parameters_ifd = (a + 1u) & ~1u;
        a = global_parameters_ifd + g->size();
    }
    // Asking for a child's size builds its directory when due. The bound on sub_ifds is needed
    // because that list gets its length only during validation.
    for (std::size_t i = 0; i < children.size() && i < sub_ifds.size(); ++i) {
        sub_ifds[i] = (a + 1u) & ~1u;
        a = sub_ifds[i] + children[i]->directory_size();
    }
    if (is_mrc_part())
        return; // the MRC writer places the layer data itself
    jpeg_interchange_format = a;
    if (strip_offsets.empty())
        return;
    strip_offsets[0] = a;
    // The chain goes on while counts are known: from 500, counts 1600, 1600 and 800 give 500, 2100
    // and 3700. After the first unknown count the remaining offsets are 0 and
    // record_strip_offset() sets them.
    for (std::size_t i = 1; i < strip_offsets.size(); ++i) {
        const uint32_t before = strip_offsets[i - 1];
        const uint32_t count = i - 1 < strip_byte_counts.size() ? strip_byte_counts[i - 1] : 0;
        strip_offsets[i] = before != 0 && count != 0 ? before + count : 0;
    }
}

// Writes the directory and the global parameters at the current position and answers the bytes
// used, or 0 on failure. Child directories get positions but are not written here. The order is
// build, place, write, because the entries reach the placed offsets through their addresses.
uint32_t RstWriteTIFFHeader::write_directory(OutputStorage* storage) {
    const int32_t s = storage->tell();
    if (needs_rebuild() && !create_ifd())
        return 0;
    place_directory(static_cast<uint32_t>(s));
    RstTIFFDataOutput out(storage, byte_order == kLittleEndian ? 1 : 0);
    RstTIFFValuePositions positions;
    if (directory.write(out, positions) != directory.entries.size())
        return 0; // reported
    offsets_value_position = positions.offsets;
    byte_counts_value_position = positions.byte_counts;
    sub_ifds_value_position = positions.sub_ifds;
    jpeg_length_value_position = positions.jpeg_length;
    if (RstWriteTIFFGlobalParameters* g = write_global_parameters())
        g->write(out);
    return static_cast<uint32_t>(storage->tell() - s);
}

// Overwrites one 32-bit value already in the file, in the file's byte order, then returns to where
// the storage stood so that strip data continues there. The return is tried even when the write
// failed.
bool RstWriteTIFFHeader::patch_u32(OutputStorage* storage, uint32_t position, uint32_t value) const {
    const int32_t back = storage->tell();
    if (storage->seek(static_cast<int32_t>(position)) != static_cast<int32_t>(position))
        return false;
    RstTIFFDataOutput out(storage, byte_order == kLittleEndian ? 1 : 0);
    const bool written = out.write_exact(&value, 4);
    const bool returned = storage->seek(back) == back;
    return written && returned;
}

// Call once for each strip, in order and before its first byte: the place of the next value moves
// on by 4 each time, even when the offset was known from the layout and nothing is written.
bool RstWriteTIFFHeader::record_strip_offset(OutputStorage* storage) {
    std::vector<uint32_t>& offsets = strip_offsets.empty() ? tile_offsets : strip_offsets;
    const uint32_t k = strip_index;
    if (k >= offsets.size())
        return false;
    if (offsets[k] != 0) {
        offsets_value_position += 4;
        return true;
    }
    const uint32_t p = static_cast<uint32_t>(storage->tell());
    if (!patch_u32(storage, offsets_value_position, p))
        return false;
    offsets[k] = p;
    offsets_value_position += 4;
    return true;
}

// Call after the strip's last byte and after record_strip_offset() for the same strip, since
// strip_index advances only here. A strip begun at 500 with the storage now at 1750 gets the count
// 1250; a count known beforehand is kept.
bool RstWriteTIFFHeader::record_strip_byte_count(OutputStorage* storage) {
    const uint32_t k = strip_index;
    if (k >= strip_byte_counts.size() || k >= strip_offsets.size())
        return false;
    if (strip_byte_counts[k] == 0) {
        const uint32_t c = static_cast<uint32_t>(storage->tell()) - strip_offsets[k];
        if (!patch_u32(storage, byte_counts_value_position, c))
            return false;
        strip_byte_counts[k] = c;
    }
    // The first strip's count also serves as the JPEG stream length; later strips find it set.
    if (compression.code() == 6 && jpeg_interchange_format_length == 0) {
        if (!patch_u32(storage, jpeg_length_value_position, strip_byte_counts[k]))
            return false;
        jpeg_interchange_format_length = strip_byte_counts[k];
    }
    byte_counts_value_position += 4;
    strip_index += 1;
    return true;
}

// The child takes this header's byte order. Add children before create_ifd() runs, because
// validation there sizes sub_ifds from them.
bool RstWriteTIFFHeader::add_child(const RstHeader& h, const RstWriteTIFFHeader& prototype) {
    RstCountedHandle<RstWriteTIFFHeader> child(new (std::nothrow)
                                                   RstWriteTIFFHeader(prototype, h, byte_order));
    const std::size_t before = children.size();
    if (child) {
        try {
            children.push_back(child);
        } catch (const std::bad_alloc&) {
        }
    }
    if (children.size() == before) {
        report(NOT_ENOUGH_MEMORY, "RstWriteTIFFHeader::add_child()");
        return false;
    }
    return true;
}

// The strip layout is worked out once and then kept, so later attribute changes do not reach it.
// The first call runs validate_attributes(), which zeroes offsets placed earlier.
RstCountedHandle<RstTileSpecArray> RstWriteTIFFHeader::tile_specs() {
    if (write_tile_specs)
        return write_tile_specs;
    if (!validate_attributes()) {
        report(INVALID_ATTRIBUTE, "RstWriteTIFFHeader::tile_specs()");
        return {};
    }
    RstTileSpecArray* specs = nullptr;
    try {
        if (compression.code() == 6) {
            specs = new RstTileSpecArray(std::vector<uint32_t>{jpeg_interchange_format_length}, image_width,
                                         image_length);
        } else if (tile_width != 0) {
            report(NOT_IMPLEMENTED,
                   "RstWriteTIFFHeader::tile_specs() - writing tiled image is not supported.");
            return {};
        } else {
            std::vector<uint32_t> rows = strip_row_counts;
            if (rows.empty()) {
                const uint32_t n = strips_per_image();
                const uint32_t r = rows_per_strip_value();
                // For 40 rows at 16 per strip this gives 16, 16 and 8; the test on n keeps back()
                // from an empty list.
                rows.assign(n, r);
                if (n > 0)
                    rows.back() = image_length - r * (n - 1);
            }
            specs = new RstTileSpecArray(strip_byte_counts, image_width, rows);
        }
    } catch (const std::bad_alloc&) {
        report(NOT_ENOUGH_MEMORY, "RstWriteTIFFHeader::tile_specs()");
        return {};
    }
    write_tile_specs = RstCountedHandle<RstTileSpecArray>(specs);
    return write_tile_specs;
}
