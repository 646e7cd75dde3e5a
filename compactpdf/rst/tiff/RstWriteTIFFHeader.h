#pragma once

#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/tiff/RstTIFFFXHeader.h"
#include "compactpdf/rst/tiff/RstTIFFTypes.h"
#include "compactpdf/rst/tiff/RstTileSpecArray.h"
#include "compactpdf/rst/tiff/RstWriteTIFFGlobalParameters.h"
#include "compactpdf/rst/tiff/RstWriteTIFFImageFileDirectory.h"

#include <cstdint>
#include <vector>

/// The header model of an image being written: filled from the write options and the input's RstHeader,
/// checked against the chosen compression, turned into the entries of one image file directory, placed
/// and written, and then kept up to date while the strips are written (their offsets and byte counts are
/// patched into the directory already in the file).
///
/// Calling order for one image: set the attributes, tile_specs(), write_directory() at the (even) position
/// where the image begins, then for each strip record_strip_offset(), the strip's bytes,
/// record_strip_byte_count().
class RstWriteTIFFHeader : public RstTIFFFXHeader, public RstTIFFTypes {
public:
    /// Defaults, byte order "II".
    RstWriteTIFFHeader();
    /// Everything, the children shared, the strip list copied and the global parameters shared.
    RstWriteTIFFHeader(const RstWriteTIFFHeader& other);
    /// The attributes of a header read from a file or given as an option; its global parameters, when
    /// present, are copied into a set of the writer's kind.
    explicit RstWriteTIFFHeader(const RstTIFFFXHeader& other);
    /// A copy of prototype with byteOrder, then rst_header(h, check on), the positions zeroed.
    RstWriteTIFFHeader(const RstWriteTIFFHeader& prototype, const RstHeader& h, uint32_t byteOrder);
    RstWriteTIFFHeader& operator=(const RstWriteTIFFHeader&) = delete;
    ~RstWriteTIFFHeader() override = default;

    RstTIFFGlobalParameters* new_global_parameters() override;

    using RstTIFF6Header::rst_header;
    /// Takes the image attributes from h: size (a height of 0 gives 0xFFFFFFFF, still open), samples, bits,
    /// colour map and photometric interpretation. With check set, an h that accepts_adjusting refuses is
    /// reported as -3 and nothing changes.
    void rst_header(const RstHeader& h, bool check);

    /// True when an image with header h can be written with this header's compression and layout; with
    /// adjust set, bit 0 of t4_options follows an MH or MR input.
    virtual bool accepts_adjusting(const RstHeader& h, bool adjust);
    bool accepts(const RstHeader& h) { return accepts_adjusting(h, false); }
    /// Repairs strip_row_counts that do not add up to image_length (emptied) and rows_per_strip beyond
    /// image_length (cut), each with status 202; false when something was repaired.
    virtual bool validate_strip_attrs();
    /// Checks the attribute combination and prepares the strip lists (offsets zeroed, byte counts sized
    /// and, uncompressed, computed); false when the header cannot be written.
    bool validate_attributes();
    /// Validates and rebuilds the directory's entries; false after -13 (invalid attributes) or -1.
    bool create_ifd();

    /// True when the attributes differ from those the directory was last built from.
    bool needs_rebuild() const;
    /// Bytes the directory occupies, out-of-line values included.
    uint32_t directory_size();
    /// Fixes the positions of the global parameters directory, the child directories and the strips for a
    /// directory starting at position.
    void place_directory(uint32_t position);
    /// Places and writes the directory (and the global parameters directory) at the storage's position;
    /// answers the bytes written.
    uint32_t write_directory(OutputStorage* storage);
    /// Records the current position as the offset of the strip about to be written; false when the
    /// patch could not be made.
    bool record_strip_offset(OutputStorage* storage);
    /// Records the byte count of the strip just written (and the JPEG stream length); false when the
    /// patch could not be made.
    bool record_strip_byte_count(OutputStorage* storage);
    /// Appends a child header made from prototype and h in this header's byte order (-1 when it cannot).
    bool add_child(const RstHeader& h, const RstWriteTIFFHeader& prototype);
    /// The strips to write, made once; empty after -13 (invalid attributes), -50 (tiles) or -1.
    RstCountedHandle<RstTileSpecArray> tile_specs();

    uint32_t next_ifd_offset() const { return directory.next_ifd_offset; }
    uint32_t next_ifd_offset_position() const { return directory.next_ifd_offset_position; }
    /// The global parameters of the writer's kind, or null.
    RstWriteTIFFGlobalParameters* write_global_parameters() const {
        return static_cast<RstWriteTIFFGlobalParameters*>(global_parameters.get());
    }

    uint32_t offsets_value_position = 0;
    uint32_t byte_counts_value_position = 0;
    uint32_t sub_ifds_value_position = 0;
    uint32_t jpeg_length_value_position = 0;
    uint32_t strip_index = 0;
    RstCountedHandle<RstTileSpecArray> write_tile_specs;
    RstWriteTIFFImageFileDirectory directory;
    RstTIFFFXHeader snapshot;
    std::vector<RstCountedHandle<RstWriteTIFFHeader>> children;

private:
    bool patch_u32(OutputStorage* storage, uint32_t position, uint32_t value) const;
};
