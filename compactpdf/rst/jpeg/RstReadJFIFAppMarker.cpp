/*
 * Parses the bytes after the identifier of a JFIF or JFXX segment into the marker's fields. Both
 * readers walk the segment with a bounds-checked cursor and answer false when it is too short or
 * of a kind they do not take; fields read before that point keep their new values. They share the
 * thumbnail fields, so a JFXX segment accepted after a JFIF one replaces its thumbnail data.
 */
#include "compactpdf/rst/jpeg/RstReadJFIFAppMarker.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {

/// Cursor over a segment's bytes.
struct Cursor {
    const uint8_t* p;
    int32_t left;
    // A refused read leaves both v and the cursor as they were.
    bool u8(int& v) {
        if (left < 1) {
            return false;
        }
        v = *p++;
        --left;
        return true;
    }
    bool u16(int& v) {
        if (left < 2) {
            return false;
        }
        v = p[0] << 8 | p[1];
        p += 2;
        left -= 2;
        return true;
    }
};

} // namespace

bool RstReadJFIFAppMarker::read_JFIF_segment(const uint8_t* data, int32_t length) {
    Cursor c{data, length};
    if (!c.u8(major_version) || major_version != 1) {
        return false;
    }
    if (!c.u8(minor_version) || !c.u8(units)) {
        return false;
    }
    // Missing densities do not end the parse: the failure is held until the return, so the unit
    // report and the thumbnail handling still run.
    const bool densities = c.u16(x_density) && c.u16(y_density);
    if (units != 1 && units != 2) {
        // 0, and any unit JFIF does not define, gives the densities no unit: the image has no resolution.
        RstEnvironment::instance()->report(this, REC_NO_RESOLUTION,
                                           "RstReadJFIFAppMarker::read_JFIF_segment()");
    }
    const bool sizes = c.u8(x_thumbnail) && c.u8(y_thumbnail);
    thumbnail_data.clear();
    // 0x13 is the code read_JFXX_segment() takes for a thumbnail without a palette. The data is
    // whatever follows the two size bytes.
    if (x_thumbnail != 0) {
        thumbnail_kind = 0x13;
        thumbnail_data.assign(c.p, c.p + c.left);
    } else {
        thumbnail_kind = 0;
    }
    return densities && sizes;
}

bool RstReadJFIFAppMarker::read_JFXX_segment(const uint8_t* data, int32_t length) {
    Cursor c{data, length};
    if (!c.u8(thumbnail_kind)) {
        return false;
    }
    if (thumbnail_kind == 0x11 || thumbnail_kind == 0x13) {
        if (!c.u8(x_thumbnail) || !c.u8(y_thumbnail)) {
            return false;
        }
        if (thumbnail_kind == 0x11) {
            // The palette is 256 entries of 3 bytes. A segment of 871 bytes has 868 left after the
            // code and the sizes, so 100 remain as thumbnail data.
            if (c.left < 768) {
                return false;
            }
            thumbnail_palette = RstCountedHandle<RstColormap>(new (std::nothrow) RstColormap(8, 3, 256, c.p));
            if (!thumbnail_palette) {
                RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY,
                                                   "RstReadJFIFAppMarker::read_JFXX_segment()");
                return false;
            }
            c.p += 768;
            c.left -= 768;
        }
    } else if (thumbnail_kind != 0x10) {
        return false;
    }
    // For code 0x10 no sizes are read: x_thumbnail and y_thumbnail keep their values and the data
    // starts right after the code.
    thumbnail_data.assign(c.p, c.p + c.left);
    return true;
}
