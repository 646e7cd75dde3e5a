#include "compactpdf/rst/ops/RstSelectPlaneMask.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

RstRead* at(const RstCompose* node, size_t i) {
    return static_cast<RstRead*>(node->sources()[i]);
}

/// Copies pixel x of the foreground over the background; n bytes a pixel.
template <size_t N> inline void take(uint8_t* background, const uint8_t* foreground, size_t x) {
    std::memcpy(background + N * x, foreground + N * x, N);
}

template <size_t N> void select_by_bytes(const uint8_t* mask, const uint8_t* fg, uint8_t* bg, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        if (mask[x] != 0) {
            take<N>(bg, fg, static_cast<size_t>(x));
        }
    }
}

template <size_t N> void select_by_bits(const uint8_t* mask, const uint8_t* fg, uint8_t* bg, int32_t width) {
    const int32_t whole = width / 8;
    for (int32_t i = 0; i < whole; ++i) {
        const uint8_t m = mask[i];
        if (m == 0) {
            continue;
        }
        const size_t x0 = static_cast<size_t>(i) * 8;
        if (m == 0xFF) {
            std::memcpy(bg + N * x0, fg + N * x0, 8 * N);
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            if ((m >> (7 - k)) & 1) {
                take<N>(bg, fg, x0 + static_cast<size_t>(k));
            }
        }
    }
    for (int k = 0; k < width % 8; ++k) {
        if ((mask[whole] >> (7 - k)) & 1) {
            take<N>(bg, fg, static_cast<size_t>(whole) * 8 + static_cast<size_t>(k));
        }
    }
}

} // namespace

RstRoot* RstSelectPlaneMask::create(const std::vector<RstRoot*>& list) {
    constexpr const char* kText = "RstSelectPlaneMask::create()";
    RstCreateGuard guard(list);
    std::vector<RstRead*> readers;
    for (RstRoot* node : list) {
        readers.push_back(dynamic_cast<RstRead*>(node));
    }
    if (readers.size() != 3 || std::find(readers.begin(), readers.end(), nullptr) != readers.end()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstSelectPlaneMask()");
        return nullptr;
    }
    const RstHeader m(readers[0]);
    const RstHeader b(readers[1]);
    const RstHeader f(readers[2]);
    const bool sameSize =
        m.width == b.width && m.width == f.width && m.height == b.height && m.height == f.height;
    if (!sameSize || b.bits_per_sample != 8 || f.bits_per_sample != 8 || m.samples_per_pixel != 1 ||
        b.samples_per_pixel != f.samples_per_pixel || b.color_type != f.color_type || m.width < 1 ||
        m.coding != RstHeader::CODING_RAW || b.coding != RstHeader::CODING_RAW ||
        f.coding != RstHeader::CODING_RAW || readers[2]->line_bytes() < f.width * f.samples_per_pixel ||
        readers[1]->line_bytes() < readers[2]->line_bytes()) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kText);
        return nullptr;
    }
    if ((m.bits_per_sample != 1 && m.bits_per_sample != 8) ||
        (f.samples_per_pixel != 1 && f.samples_per_pixel != 3 && f.samples_per_pixel != 4)) {
        RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, kText);
        return nullptr;
    }
    return rst_create_end(
        new (std::nothrow) RstSelectPlaneMask(readers, m.bits_per_sample, f.samples_per_pixel), guard);
}

RstSelectPlaneMask::RstSelectPlaneMask(const std::vector<RstRead*>& list, int32_t maskBits, int32_t samples)
    : m_maskBits(maskBits), m_samples(samples) {
    for (RstRead* r : list) {
        add_source(r);
    }
    m_maskLineBytes = list[0]->line_bytes();
    m_backgroundLineBytes = list[1]->line_bytes();
    m_foregroundLineBytes = list[2]->line_bytes();
    m_width = RstHeader(list[0]).width;
}

void RstSelectPlaneMask::header(RstHeader& out) {
    out = RstHeader(at(this, 1));
}

bool RstSelectPlaneMask::initiate() {
    const int maskRoom = std::max(m_maskLineBytes, m_maskBits == 1 ? (m_width + 7) / 8 : m_width);
    m_mask.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(maskRoom, 1))]);
    m_plane.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_foregroundLineBytes, 1))]);
    if (!m_mask || !m_plane) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstSelectPlaneMask::initiate()");
        return false;
    }
    return true;
}

int RstSelectPlaneMask::read(uint8_t* line) {
    // Pull one line of each; the background is read straight into the caller's line.
    if (at(this, 0)->read(m_mask.get()) != m_maskLineBytes ||
        at(this, 1)->read(line) != m_backgroundLineBytes ||
        at(this, 2)->read(m_plane.get()) != m_foregroundLineBytes) {
        return 0;
    }
    const uint8_t* fg = m_plane.get();
    const uint8_t* mask = m_mask.get();
    if (m_maskBits == 8) {
        switch (m_samples) {
        case 1:
            select_by_bytes<1>(mask, fg, line, m_width);
            break;
        case 3:
            select_by_bytes<3>(mask, fg, line, m_width);
            break;
        default:
            select_by_bytes<4>(mask, fg, line, m_width);
            break;
        }
    } else {
        switch (m_samples) {
        case 1:
            select_by_bits<1>(mask, fg, line, m_width);
            break;
        case 3:
            select_by_bits<3>(mask, fg, line, m_width);
            break;
        default:
            select_by_bits<4>(mask, fg, line, m_width);
            break;
        }
    }
    return m_foregroundLineBytes;
}

int RstSelectPlaneMask::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    const int r = at(this, 0)->skip(n);
    at(this, 1)->skip(r);
    return at(this, 2)->skip(r);
}

void RstSelectPlaneMask::reset() {
    for (size_t i = 0; i < 3; ++i) {
        at(this, i)->reset();
    }
}
