#include "compactpdf/rst/jpeg/RstReadJFIFHeader.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <new>

namespace {

/// Cursor over a segment's bytes.
struct Cursor {
    const uint8_t* p;
    int32_t left;
    bool u8(int& v)
    {
        if (left < 1) {
            return false;
        }
        v = *p++;
        --left;
        return true;
    }
    bool u16(int& v)
    {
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

bool RstReadJFIFAppMarker::read_JFIF_segment(const uint8_t* data, int32_t length)
{
    Cursor c{data, length};
    if (!c.u8(major_version) || major_version != 1) {
        return false;
    }
    if (!c.u8(minor_version) || !c.u8(units)) {
        return false;
    }
    const bool densities = c.u16(x_density) && c.u16(y_density);
    if (units == 0) {
        RstEnvironment::instance()->report(this, REC_NO_RESOLUTION, "RstReadJFIFAppMarker::read_JFIF_segment()");
    } else if (units != 1 && units != 2) {
        return false;
    }
    const bool sizes = c.u8(x_thumbnail) && c.u8(y_thumbnail);
    thumbnail_data.clear();
    if (x_thumbnail != 0) {
        thumbnail_kind = 0x13;
        thumbnail_data.assign(c.p, c.p + c.left);
    } else {
        thumbnail_kind = 0;
    }
    return densities && sizes;
}

bool RstReadJFIFAppMarker::read_JFXX_segment(const uint8_t* data, int32_t length)
{
    Cursor c{data, length};
    if (!c.u8(thumbnail_kind)) {
        return false;
    }
    if (thumbnail_kind == 0x11 || thumbnail_kind == 0x13) {
        if (!c.u8(x_thumbnail) || !c.u8(y_thumbnail)) {
            return false;
        }
        if (thumbnail_kind == 0x11) {
            if (c.left < 768) {
                return false;
            }
            thumbnail_palette = RstCountedHandle<RstColormap>(new (std::nothrow) RstColormap(8, 3, 256, c.p));
            if (!thumbnail_palette) {
                RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstReadJFIFAppMarker::read_JFXX_segment()");
                return false;
            }
            c.p += 768;
            c.left -= 768;
        }
    } else if (thumbnail_kind != 0x10) {
        return false;
    }
    thumbnail_data.assign(c.p, c.p + c.left);
    return true;
}

RstReadJFIFHeader::RstReadJFIFHeader(InputStorage* storage) : RstReadJPEGHeader(storage, true)
{
    int found = -1;
    for (const auto& seg : applications.segments) {
        const auto& p = seg->payload;
        if (p.size() < 5) {
            continue;
        }
        if (std::memcmp(p.data(), "JFIF", 4) == 0) {
            found = jfif.read_JFIF_segment(p.data() + 5, static_cast<int32_t>(p.size()) - 5) ? 1 : 0;
        } else if (std::memcmp(p.data(), "JFXX", 4) == 0) {
            found = jfif.read_JFXX_segment(p.data() + 5, static_cast<int32_t>(p.size()) - 5) ? 1 : 0;
        }
    }
    if (found != 1) {
        m_status = UNKNOWN_FORMAT;
    }
}

int RstReadJFIFHeader::x_resolution() const
{
    return jfif.units == 1 ? jfif.x_density : (jfif.units == 2 ? static_cast<int>(jfif.x_density * 2.54 + 0.5) : 0);
}

int RstReadJFIFHeader::y_resolution() const
{
    return jfif.units == 1 ? jfif.y_density : (jfif.units == 2 ? static_cast<int>(jfif.y_density * 2.54 + 0.5) : 0);
}

const RstColorType* RstReadJFIFHeader::color_type() const
{
    return frame.Nf == 1 ? RstColorType::gray() : RstColorType::ycbcr();
}

RstReadJPEGFaxHeader::RstReadJPEGFaxHeader(InputStorage* storage) : RstReadJPEGHeader(storage, true)
{
    if (!set()) {
        m_status = UNKNOWN_FORMAT;
    }
}

bool RstReadJPEGFaxHeader::set()
{
    if (applications.segments.empty()) {
        return false;
    }
    const auto& p = applications.segments.front()->payload;
    if (p.size() < 6 || std::memcmp(p.data(), "G3FAX", 5) != 0) {
        return false;
    }
    if (p.size() < 10) {
        return false;
    }
    version = p[6] << 8 | p[7];
    m_resolution = p[8] << 8 | p[9];
    return version == 1994;
}

const RstColorType* RstReadJPEGFaxHeader::color_type() const
{
    if (!frame_read) {
        return nullptr;
    }
    return frame.Nf == 1 ? RstColorType::lstar() : RstLABColorType::itu_instance();
}
