/*
 * Recognises a colour fax JPEG by its first application segment and takes the version and
 * resolution from it.
 */
#include "compactpdf/rst/jpeg/RstReadJPEGFaxHeader.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"

#include <cstring>

RstReadJPEGFaxHeader::RstReadJPEGFaxHeader(InputStorage* storage) : RstReadJPEGHeader(storage, true) {
    if (!set()) {
        m_status = UNKNOWN_FORMAT;
    }
}

bool RstReadJPEGFaxHeader::set() {
    if (applications.segments.empty()) {
        return false;
    }
    // Only the first segment counts; a G3FAX segment further on is not looked for.
    const auto& p = applications.segments.front()->payload;
    if (p.size() < 6 || std::memcmp(p.data(), "G3FAX", 5) != 0) {
        return false;
    }
    if (p.size() < 10) {
        return false;
    }
    version = p[6] << 8 | p[7];
    m_resolution = p[8] << 8 | p[9];
    // Bytes 0x07 0xCA give 7 * 256 + 202 = 1994, the one version accepted.
    return version == 1994;
}

const RstColorType* RstReadJPEGFaxHeader::color_type() const {
    if (!frame_read) {
        return nullptr;
    }
    // One component means lightness alone; any other count is taken as Lab.
    return frame.Nf == 1 ? RstColorType::lstar() : RstLABColorType::itu_instance();
}
