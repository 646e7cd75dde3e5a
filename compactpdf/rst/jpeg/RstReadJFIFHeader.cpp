/*
 * Accepts a JPEG stream only if it carries a readable JFIF or JFXX segment, and answers its
 * resolution. The base class collects the application segments, and the constructor passes the
 * matching ones to jfif. When the densities give no resolution, the installed Exif probe is asked
 * once, during construction, and the four resolution getters choose between the two sources in the
 * same way.
 */
#include "compactpdf/rst/jpeg/RstReadJFIFHeader.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"

#include <cstring>

RstReadJFIFHeader::RstReadJFIFHeader(InputStorage* storage) : RstReadJPEGHeader(storage, true) {
    int found = -1;
    // found is -1 with no matching segment, else the outcome of the last matching one; segments
    // with other identifiers do not change it.
    for (const auto& seg : applications.segments) {
        const auto& p = seg->payload;
        // Four letters and a terminator must be there, or the length passed on below would be
        // negative.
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
        // check_header() drops a header with this status without a report, so that the next probe
        // can try.
        m_status = UNKNOWN_FORMAT;
    } else if (status() > 0 && !jfif_gives_resolution()) {
        take_exif_resolution(storage);
    }
}

double RstReadJFIFHeader::jfif_dpi(int density) const {
    return jfif.units == 1 ? density : (jfif.units == 2 ? density * 2.54 : 0);
}

bool RstReadJFIFHeader::jfif_gives_resolution() const {
    // One non-zero axis is enough: densities 300 and 0 give 300 and 0, and the Exif values are not
    // mixed in.
    return jfif_dpi(jfif.x_density) != 0 || jfif_dpi(jfif.y_density) != 0;
}

void RstReadJFIFHeader::take_exif_resolution(InputStorage* storage) {
    const RstReadJPEG::ExifProbe probe = RstReadJPEG::exif_probe();
    if (probe == nullptr) {
        return;
    }
    const int32_t at = storage->tell();
    try {
        RstPrivateHeaderPtr<RstReadJPEGHeader> exif(probe(storage));
        // Both axes must be positive, so the pair is taken whole or not at all.
        if (exif && exif->x_resolution() > 0 && exif->y_resolution() > 0) {
            m_exifX = exif->x_resolution();
            m_exifY = exif->y_resolution();
            m_exactExifX = exif->exact_x_resolution();
            m_exactExifY = exif->exact_y_resolution();
        }
    } catch (...) {
        // An Exif block that cannot be read gives the stream no resolution: the JFIF segment's stands.
        m_exifX = m_exifY = 0;
        m_exactExifX = m_exactExifY = 0;
    }
    // Reached after a result, a null answer and a caught exception alike, so the storage is back
    // where it was.
    storage->seek(at);
}

int RstReadJFIFHeader::x_resolution() const {
    // 118 dots a centimetre are 118 * 2.54 = 299.72 dots an inch, which the added 0.5 rounds to
    // 300.
    return jfif_gives_resolution() ? static_cast<int>(jfif_dpi(jfif.x_density) + 0.5) : m_exifX;
}

int RstReadJFIFHeader::y_resolution() const {
    return jfif_gives_resolution() ? static_cast<int>(jfif_dpi(jfif.y_density) + 0.5) : m_exifY;
}

double RstReadJFIFHeader::exact_x_resolution() const {
    return jfif_gives_resolution() ? jfif_dpi(jfif.x_density) : m_exactExifX;
}

double RstReadJFIFHeader::exact_y_resolution() const {
    return jfif_gives_resolution() ? jfif_dpi(jfif.y_density) : m_exactExifY;
}

const RstColorType* RstReadJFIFHeader::color_type() const {
    return file_color_type();
}
