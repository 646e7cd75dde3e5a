/*
 * Turns separate 8-bit planes into one line of pixel-ordered bytes. The factory admits raw
 * one-sample planes that match the first in size, and the constructor registers them in list order
 * and notes how many bytes each delivers per line. initiate() allocates one buffer for a line of
 * all planes, so it must have succeeded before read(), which fills that buffer plane by plane and
 * then spreads the bytes. skip() and reset() go to each plane, which keeps them on a common row.
 */
#include "compactpdf/rst/ops/RstMerge8bitPlanes.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstRoot* RstMerge8bitPlanes::create(const std::vector<RstRoot*>& planes, const RstColorType* colorType) {
    constexpr const char* kText = "RstMerge8bitPlanes::create()";
    RstCreateGuard guard(planes);
    auto report = [&](int32_t status) {
        RstEnvironment::instance()->report(nullptr, status, kText);
        return nullptr;
    };
    if (planes.empty() || colorType == nullptr) {
        return report(INVALID_PARAM);
    }
    // A single plane is handed back before any header test, so its own header stands and colorType
    // is not applied. The guard lets go because the caller receives that very object.
    if (planes.size() == 1) {
        guard.disarm();
        return planes[0];
    }
    std::vector<RstRead*> readers;
    for (RstRoot* plane : planes) {
        // The cast gives null for a null entry and also for an object that is no RstRead, so both
        // end in the same report.
        auto* reader = dynamic_cast<RstRead*>(plane);
        if (reader == nullptr) {
            return report(NOT_ENOUGH_MEMORY);
        }
        readers.push_back(reader);
    }
    const RstHeader first(readers[0]);
    for (RstRead* reader : readers) {
        const RstHeader h(reader);
        // The line_bytes() test protects read(), which takes width bytes from each plane's line. A
        // longer line passes; its surplus bytes are fetched but not copied.
        if (h.bits_per_sample != 8 || h.samples_per_pixel != 1 || h.colormap ||
            h.coding != RstHeader::CODING_RAW || h.width != first.width || h.height != first.height ||
            h.width < 1 || reader->line_bytes() < h.width) {
            return report(INVALID_DATA);
        }
    }
    return rst_create_end(new (std::nothrow) RstMerge8bitPlanes(readers, colorType, first.width), guard);
}

RstMerge8bitPlanes::RstMerge8bitPlanes(const std::vector<RstRead*>& planes, const RstColorType* colorType,
                                       int32_t width)
    : m_lineBytes(static_cast<int>(planes.size()) * width), m_width(width),
      m_planes(static_cast<int32_t>(planes.size())), m_colorType(colorType) {
    for (RstRead* plane : planes) {
        add_source(plane);
        m_planeLineBytes.push_back(plane->line_bytes());
    }
}

void RstMerge8bitPlanes::header(RstHeader& out) {
    out = RstHeader(sources()[0]);
    out.samples_per_pixel = m_planes;
    out.color_type = m_colorType;
}

bool RstMerge8bitPlanes::initiate() {
    // Sums the planes' own line sizes, not the output size, because each plane writes its full
    // line. Three planes of width 10 with 12-byte lines need 36 bytes here, while the merged line
    // has 30.
    size_t total = 0;
    for (int bytes : m_planeLineBytes) {
        total += static_cast<size_t>(bytes);
    }
    m_buffer.reset(new (std::nothrow) uint8_t[total]);
    if (!m_buffer) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstMerge8bitPlanes::initiate()");
        return false;
    }
    return true;
}

int RstMerge8bitPlanes::read(uint8_t* line) {
    // Pull one line of every plane, then interleave.
    uint8_t* part = m_buffer.get();
    std::vector<const uint8_t*> starts(static_cast<size_t>(m_planes));
    for (int32_t j = 0; j < m_planes; ++j) {
        const int bytes = m_planeLineBytes[static_cast<size_t>(j)];
        // A plane that delivers anything but its full line ends the image. Nothing has been
        // written to line by then, but the planes before it have already moved on one row.
        if (static_cast<RstRead*>(sources()[static_cast<size_t>(j)])->read(part) != bytes) {
            return 0;
        }
        starts[static_cast<size_t>(j)] = part;
        part += bytes;
    }
    const size_t n = static_cast<size_t>(m_planes);
    // Three planes are written a whole pixel at a time in one pass; the result is the same as that
    // of the general loop below.
    if (n == 3) {
        const uint8_t *p0 = starts[0], *p1 = starts[1], *p2 = starts[2];
        for (int32_t x = 0; x < m_width; ++x) {
            line[3 * x] = p0[x];
            line[3 * x + 1] = p1[x];
            line[3 * x + 2] = p2[x];
        }
    } else {
        for (size_t j = 0; j < n; ++j) {
            const uint8_t* p = starts[j];
            for (int32_t x = 0; x < m_width; ++x) {
                // With n = 4, byte x = 5 of plane 2 lands at 5 * 4 + 2 = 22.
                line[static_cast<size_t>(x) * n + j] = p[x];
            }
        }
    }
    return m_lineBytes;
}

int RstMerge8bitPlanes::skip(int n) {
    int last = 0;
    for (RstRoot* plane : sources()) {
        last = static_cast<RstRead*>(plane)->skip(n);
    }
    return last;
}

void RstMerge8bitPlanes::reset() {
    for (RstRoot* plane : sources()) {
        static_cast<RstRead*>(plane)->reset();
    }
}
