#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>

class RstColorType;
class RstRoot;

/// The colour subsystem's part of the stage adapters. The colour types are its singletons, which this
/// layer may not name, so it hands in their pixel codes at start-up (RstHeaderVantle::set_color_types).
struct RstVantleColorTypes {
    struct Entry {
        int32_t code;             ///< VantlePixelCode
        const RstColorType* type; ///< the singleton of that code
        int32_t channels;         ///< its samples per pixel
    };
    /// One entry per pixel code of VantlePixelCode but VANTLE_NONE.
    const Entry* entries;
    int32_t count;
    /// The colour type of every code not listed (the unknown colour type, 0 channels).
    const RstColorType* unknown;
};

/// A header together with the image description (VantleImageInfo) a callback-struct stage speaks, and the
/// planar colour map that description points to when the header has a colour map. Copies point their
/// description at their own map.
///
/// VantleImageInfo to header: the colour type from the pixel code; 1 sample when a colour map is given,
/// else 4 for the four-sample channel orders, else the colour type's channel count; bits per sample =
/// bits per pixel / samples; raw lines, unsigned samples; a given colour map becomes an RstColormap of 8
/// bits, 3 channels and 256 entries. A code whose colour type has no channels (the unknown colour type)
/// and no map or four-sample order is taken as one sample of all the pixel's bits, so the line size stays
/// the stage's.
///
/// Header to VantleImageInfo: the colour type's pixel code with bits x samples in the high half; the
/// default channel order, but for four samples of a colour type of other than four channels (RGB and a pad
/// sample), which take 0x010200FF so that the way back gives four samples again; an 8-bit colour map is
/// spread into the planar map (its first 256 entries and 3 channels; entries and channels it lacks are 0); a
/// map of other bits gives no planar map.
class RstHeaderVantle : public RstHeader {
public:
    /// An empty header and its description.
    RstHeaderVantle();
    /// The header of a stage's description, then the description rebuilt from that header.
    explicit RstHeaderVantle(const VantleImageInfo& info);
    /// A copy of header, and its description.
    explicit RstHeaderVantle(const RstHeader& header);
    /// The header of node (asked through its header operation), and its description.
    explicit RstHeaderVantle(RstRoot* node);

    RstHeaderVantle(const RstHeaderVantle& other);
    RstHeaderVantle& operator=(const RstHeaderVantle& other);
    ~RstHeaderVantle() override = default;

    /// The description; its colour map pointer, when set, points into this object.
    VantleImageInfo image_info() const { return m_info; }
    const VantleImageInfo& info() const { return m_info; }
    /// Sets the colour type and the matching pixel code in the description's low 16 bits.
    void set_color_type(const RstColorType* type);
    /// The description's pixel code.
    int32_t pixel_type() const { return m_info.pixel_type & 0xFFFF; }
    /// The pixel code of a colour type: RGB 0x08, CIELAB 0x25, ITU Lab 0x27, YCbCr 0x28, L* 0x47, grey 0x48,
    /// reversed grey 0x49, CMYK 0x60; any other (or null, or before the colour types are installed) 0xFFFF.
    static int32_t pixel_type_of(const RstColorType* type);
    /// The colour type of a pixel code (the low 16 bits of code); the unknown colour type for codes not
    /// listed, null before the colour types are installed.
    static const RstColorType* color_type_of(int32_t code);

    /// Installs the colour types (the table must outlive every use); null removes them.
    static void set_color_types(const RstVantleColorTypes* types);

private:
    /// The header fields from info.
    void header_from(const VantleImageInfo& info);
    /// The description from the header fields.
    void fill_info();

    VantleImageInfo m_info{};
    uint8_t m_planar[3 * 256]{};
};
