#include "compactpdf/rst/jpeg/RstReadJFIFHeader.h"

#include "compactpdf/rst/colour/RstColorType.h"

#include <cstring>

RstReadJFIFHeader::RstReadJFIFHeader(InputStorage* storage) : RstReadJPEGHeader(storage, true) {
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

int RstReadJFIFHeader::x_resolution() const {
    return jfif.units == 1 ? jfif.x_density
                           : (jfif.units == 2 ? static_cast<int>(jfif.x_density * 2.54 + 0.5) : 0);
}

int RstReadJFIFHeader::y_resolution() const {
    return jfif.units == 1 ? jfif.y_density
                           : (jfif.units == 2 ? static_cast<int>(jfif.y_density * 2.54 + 0.5) : 0);
}

double RstReadJFIFHeader::exact_x_resolution() const {
    return jfif.units == 1 ? jfif.x_density : (jfif.units == 2 ? jfif.x_density * 2.54 : 0);
}

double RstReadJFIFHeader::exact_y_resolution() const {
    return jfif.units == 1 ? jfif.y_density : (jfif.units == 2 ? jfif.y_density * 2.54 : 0);
}

const RstColorType* RstReadJFIFHeader::color_type() const {
    return file_color_type();
}
