/*
 * Builds and runs the nodes that lay foreground pixels over a background wherever a mask is set.
 * Creation narrows in steps: the front factory picks the mask depth, the depth factory the sample
 * count, and the leaf factory builds the node, each running checked() with what it knows by then.
 * Reading pulls one line from each source, with the background landing in the caller's line, and a
 * kernel then overwrites the masked pixels there. The sources pair up by row position, so read,
 * skip and reset move them together. initiate() must have allocated the mask and plane buffers
 * before the first read.
 */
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

// Source i in the order the constructor added them: 0 mask, 1 background, 2 foreground. The
// unchecked cast relies on the constructor adding RstRead pointers and nothing else.
RstRead* at(const RstCompose* node, size_t i) {
    return static_cast<RstRead*>(node->sources()[i]);
}

/// Copies pixel x of the foreground over the background; n bytes a pixel.
template <int N> inline void take(uint8_t* background, const uint8_t* foreground, size_t x) {
    std::memcpy(background + N * x, foreground + N * x, N);
}

// mask has one byte for each pixel, and any non-zero value selects, not just 255. Pixels with a
// zero byte keep what bg already holds.
template <int N> void select_by_bytes(const uint8_t* mask, const uint8_t* fg, uint8_t* bg, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        if (mask[x] != 0) {
            take<N>(bg, fg, static_cast<size_t>(x));
        }
    }
}

// Works by whole mask bytes so that clear and full groups of eight need no test per pixel. Pixel 0
// of a group is the top bit: 0xA0 takes pixels 0 and 2 of its eight.
template <int N> void select_by_bits(const uint8_t* mask, const uint8_t* fg, uint8_t* bg, int32_t width) {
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
    // The last width % 8 pixels sit in the top bits of one more mask byte. For width 10, whole is
    // 1 and bits 7 and 6 of mask[1] decide pixels 8 and 9; the padding bits are ignored. For a
    // multiple of eight the loop does not run, so mask[whole] is not read.
    for (int k = 0; k < width % 8; ++k) {
        if ((mask[whole] >> (7 - k)) & 1) {
            take<N>(bg, fg, static_cast<size_t>(whole) * 8 + static_cast<size_t>(k));
        }
    }
}

} // namespace

// The factory levels share this test and pass 0 for a property they leave open. An empty result is
// the failure sign, as a list that passes yields exactly three readers.
std::vector<RstRead*> RstSelectPlaneMask::checked(const std::vector<RstRoot*>& list, int32_t maskBits,
                                                  int32_t samples, const char* nullText, const char* text) {
    std::vector<RstRead*> readers;
    for (RstRoot* node : list) {
        readers.push_back(dynamic_cast<RstRead*>(node));
    }
    // dynamic_cast gives null both for a null entry and for a node that is no RstRead. This test
    // has to precede the header reads below, which use all three entries.
    if (readers.size() != 3 || std::find(readers.begin(), readers.end(), nullptr) != readers.end()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, nullText);
        return {};
    }
    const RstHeader m(readers[0]);
    const RstHeader b(readers[1]);
    const RstHeader f(readers[2]);
    const bool sameSize =
        m.width == b.width && m.width == f.width && m.height == b.height && m.height == f.height;
    // The line size tests cover the reach of the kernels, which touch up to width * samples bytes
    // of each plane: at width 100 with 3 samples the foreground line must have at least 300 bytes,
    // and the background line no fewer than the foreground. Testing m.width alone for the minimum
    // is enough, because sameSize ties the other two widths to it.
    if (!sameSize || b.bits_per_sample != 8 || f.bits_per_sample != 8 || m.samples_per_pixel != 1 ||
        b.samples_per_pixel != f.samples_per_pixel || b.color_type != f.color_type || m.width < 1 ||
        m.coding != RstHeader::CODING_RAW || b.coding != RstHeader::CODING_RAW ||
        f.coding != RstHeader::CODING_RAW || readers[2]->line_bytes() < f.width * f.samples_per_pixel ||
        readers[1]->line_bytes() < readers[2]->line_bytes() ||
        (maskBits != 0 && m.bits_per_sample != maskBits) ||
        (samples != 0 && f.samples_per_pixel != samples)) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, text);
        return {};
    }
    return readers;
}

namespace {

/// The node factory of the planes' sample count, or -50 text for other counts.
template <int MaskBits>
RstRoot* by_samples(const std::vector<RstRoot*>& list, int32_t samples, const char* text) {
    // Turns the run-time sample count into a template argument, which gives the kernels a fixed
    // pixel size. The default can be reached, since create_of_depth() checks with samples 0:
    // planes of 2 samples each pass there and end here.
    switch (samples) {
    case 1:
        return RstSelectPlaneNode<MaskBits, 1>::create(list);
    case 3:
        return RstSelectPlaneNode<MaskBits, 3>::create(list);
    case 4:
        return RstSelectPlaneNode<MaskBits, 4>::create(list);
    default:
        RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, text);
        return nullptr;
    }
}

/// The leaf texts, by mask depth and samples.
template <int MaskBits, int Samples> constexpr const char* leaf_text() {
    // The number after Plane in each text is bits per pixel, samples times 8, so 3 samples read as
    // 24.
    if constexpr (MaskBits == 8) {
        return Samples == 1
                   ? "RstSelectPlane8Mask8::create()"
                   : (Samples == 3 ? "RstSelectPlane24Mask8::create()" : "RstSelectPlane32Mask8::create()");
    } else {
        return Samples == 1
                   ? "RstSelectPlane8Mask1::create()"
                   : (Samples == 3 ? "RstSelectPlane24Mask1::create()" : "RstSelectPlane32Mask1::create()");
    }
}

} // namespace

RstRoot* RstSelectPlaneMask::create(const std::vector<RstRoot*>& list) {
    constexpr const char* kText = "RstSelectPlaneMask::create()";
    RstCreateGuard guard(list);
    // Depth and samples are both left open with 0, so a 4-bit mask gets through these checks and
    // is reported as not implemented below rather than as invalid data.
    const std::vector<RstRead*> readers = checked(list, 0, 0, "RstSelectPlaneMask()", kText);
    if (readers.empty()) {
        return nullptr;
    }
    const int32_t maskBits = RstHeader(readers[0]).bits_per_sample;
    RstRoot* node = nullptr;
    if (maskBits == 1) {
        node = RstSelectPlaneMask1::create(list);
    } else if (maskBits == 8) {
        node = RstSelectPlaneMask8::create(list);
    } else {
        RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, kText);
        return nullptr;
    }
    return node == nullptr ? nullptr : rst_create_end_node(node, guard);
}

template <int MaskBits>
RstRoot* RstSelectPlaneMask::create_of_depth(const std::vector<RstRoot*>& list, const char* nullText,
                                             const char* text) {
    RstCreateGuard guard(list);
    const std::vector<RstRead*> readers = checked(list, MaskBits, 0, nullText, text);
    if (readers.empty()) {
        return nullptr;
    }
    RstRoot* node = by_samples<MaskBits>(list, RstHeader(readers[2]).samples_per_pixel, text);
    return node == nullptr ? nullptr : rst_create_end_node(node, guard);
}

RstRoot* RstSelectPlaneMask8::create(const std::vector<RstRoot*>& list) {
    return create_of_depth<8>(list, "RstSelectPlaneMask8()", "RstSelectPlaneMask8::create()");
}

RstRoot* RstSelectPlaneMask1::create(const std::vector<RstRoot*>& list) {
    return create_of_depth<1>(list, "RstSelectPlaneMask1()", "RstSelectPlaneMask1::create()");
}

// Repeats the tests of the levels above because it can also be called directly, through aliases
// such as RstSelectPlane24Mask8. Here both the depth and the sample count are fixed, so a mismatch
// in either is invalid data.
template <int MaskBits, int Samples>
RstRoot* RstSelectPlaneNode<MaskBits, Samples>::create(const std::vector<RstRoot*>& list) {
    constexpr const char* kText = leaf_text<MaskBits, Samples>();
    RstCreateGuard guard(list);
    const std::vector<RstRead*> readers = RstSelectPlaneMask::checked(list, MaskBits, Samples, kText, kText);
    if (readers.empty()) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstSelectPlaneNode(readers), guard);
}

// line is background input and output at once, so the kernel writes just the masked pixels. A
// short line from a source gives 0. The members need this-> because the base class depends on
// MaskBits.
template <int MaskBits, int Samples> int RstSelectPlaneNode<MaskBits, Samples>::read(uint8_t* line) {
    if (!this->pull(line)) {
        return 0;
    }
    if constexpr (MaskBits == 8) {
        select_by_bytes<Samples>(this->m_mask.get(), this->m_plane.get(), line, this->m_width);
    } else {
        select_by_bits<Samples>(this->m_mask.get(), this->m_plane.get(), line, this->m_width);
    }
    return this->m_foregroundLineBytes;
}

// The member definitions are in this source file, so users of the header link against these
// instantiations. Another combination needs a line here besides its case in by_samples() and its
// text in leaf_text().
template class RstSelectPlaneNode<8, 1>;
template class RstSelectPlaneNode<8, 3>;
template class RstSelectPlaneNode<8, 4>;
template class RstSelectPlaneNode<1, 1>;
template class RstSelectPlaneNode<1, 3>;
template class RstSelectPlaneNode<1, 4>;

// list must hold mask, background and foreground in that order, as checked() returns them. The
// line sizes are taken once, and pull() measures each read against them.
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
    // Room for the larger of the source's line and what the kernel indexes: 10 pixels need 2 bytes
    // at 1 bit and 10 bytes at 8 bits.
    const int maskRoom = std::max(m_maskLineBytes, m_maskBits == 1 ? (m_width + 7) / 8 : m_width);
    m_mask.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(maskRoom, 1))]);
    m_plane.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_foregroundLineBytes, 1))]);
    if (!m_mask || !m_plane) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstSelectPlaneMask::initiate()");
        return false;
    }
    return true;
}

// The chain stops at the first short source and leaves the later ones unread, so after false the
// sources can stand at different rows until reset() puts them back in step.
bool RstSelectPlaneMask::pull(uint8_t* line) {
    // One line of each; the background is read straight into the caller's line.
    return at(this, 0)->read(m_mask.get()) == m_maskLineBytes &&
           at(this, 1)->read(line) == m_backgroundLineBytes &&
           at(this, 2)->read(m_plane.get()) == m_foregroundLineBytes;
}

// If the mask answers 4 to skip(10), the planes are asked for 4 as well, which keeps the rows
// paired. A count of 0 or less touches no source.
int RstSelectPlaneMask::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    const int r = at(this, 0)->skip(n);
    at(this, 1)->skip(r);
    return at(this, 2)->skip(r);
}

// All three go back together, or rows would pair up wrongly. The buffers stay, as the next pull()
// overwrites them.
void RstSelectPlaneMask::reset() {
    for (size_t i = 0; i < 3; ++i) {
        at(this, i)->reset();
    }
}
