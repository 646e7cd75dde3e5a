/*
 * Flips pictures left to right, one line per read, without changing the header.
 * RstMirrorX::create() looks at coding, bit depth and sample count and passes the source to the
 * matching form, whose own create() checks the layout again, so each can also be called directly.
 * The raw forms read into the caller's buffer and mirror it in place. The run-length form needs a
 * scratch line, which initiate() must have allocated before the first read().
 */
#include "compactpdf/rst/geometry/RstMirrorX.h"
#include "compactpdf/rst/framework/BitReversal.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/MirrorForms_internal.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

using rstgeometry::fail;

namespace {

bool raw(const RstHeader& h, int bits, int samples) {
    // A samples value of 0 accepts any number of samples per pixel.
    return h.coding == RstHeader::CODING_RAW && h.bits_per_sample == bits &&
           (samples == 0 || h.samples_per_pixel == samples);
}

} // namespace

RstMirrorX::RstMirrorX(RstRead* source) : RstProcess(source) {
    const RstHeader h(source);
    // Taken once from the source header, because read() needs these values for every line.
    m_lineBytes = h.raw_line_bytes();
    m_width = h.width;
    m_samples = h.samples_per_pixel;
}

void RstMirrorX::header(RstHeader& out) {
    out = RstHeader(source());
}

template <class Node, class Accepts>
RstRoot* RstMirrorX::create_form(RstRoot* source, Accepts accepts, const char* text) {
    // The width test is added here for all raw forms, so their read() methods can rely on at least
    // one pixel per line.
    return rstgeometry::create_mirror_form(
        source, text, [&accepts](const RstHeader& h) { return accepts(h) && h.width > 0; },
        [](RstRead* reader) { return new (std::nothrow) Node(reader); });
}

RstRoot* RstMirrorX::create(RstRoot* source) {
    constexpr const char* kText = "RstMirrorX::create()";
    // The guard is set up only in the failing branches; on the other paths the chosen form's
    // create() takes over the source, and a second guard here would compete with it.
    if (source == nullptr) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    if (h.bits_per_sample == 1 && h.samples_per_pixel == 1) {
        if (h.coding == RstHeader::CODING_RAW) {
            return RstMirrorX1::create(source);
        }
        if (h.coding == RstHeader::CODING_RLE_BILEVEL) {
            return RstMirrorXRLE::create(source);
        }
    }
    if (h.coding == RstHeader::CODING_RAW && h.bits_per_sample == 8) {
        switch (h.samples_per_pixel) {
        case 1:
            return RstMirrorX8::create(source);
        case 3:
            return RstMirrorX24::create(source);
        case 4:
            return RstMirrorX32::create(source);
        default:
            // Takes the remaining sample counts, such as 2 or 5; a count of 0 also arrives here
            // and is turned down by the form's own check.
            return RstMirrorXany::create(source);
        }
    }
    RstCreateGuard guard(source);
    return fail(NOT_IMPLEMENTED, kText);
}

RstRoot* RstMirrorX1::create(RstRoot* source) {
    return create_form<RstMirrorX1>(
        source, [](const RstHeader& h) { return raw(h, 1, 1); }, "RstMirrorX1::create()");
}
RstRoot* RstMirrorX8::create(RstRoot* source) {
    return create_form<RstMirrorX8>(
        source, [](const RstHeader& h) { return raw(h, 8, 1); }, "RstMirrorX8::create()");
}
RstRoot* RstMirrorX24::create(RstRoot* source) {
    return create_form<RstMirrorX24>(
        source, [](const RstHeader& h) { return raw(h, 8, 3); }, "RstMirrorX24::create()");
}
RstRoot* RstMirrorX32::create(RstRoot* source) {
    return create_form<RstMirrorX32>(
        source, [](const RstHeader& h) { return raw(h, 8, 4); }, "RstMirrorX32::create()");
}
RstRoot* RstMirrorXany::create(RstRoot* source) {
    return create_form<RstMirrorXany>(
        source, [](const RstHeader& h) { return raw(h, 8, 0) && h.samples_per_pixel > 0; },
        "RstMirrorXany::create()");
}

int RstMirrorX1::read(uint8_t* line) {
    const int32_t L = m_lineBytes;
    if (source()->read(line) != L) {
        return 0;
    }
    // Swaps bytes from both ends and reverses the bits in each. With an odd L the middle byte
    // meets itself, and because its old value is saved in left, it is still reversed exactly once.
    for (int32_t i = 0; i < (L + 1) / 2; ++i) {
        const uint8_t left = line[i];
        line[i] = kBitReversal[line[L - 1 - i]];
        line[L - 1 - i] = kBitReversal[left];
    }
    // After the reversal the padding bits stand at the front of the line and have to be shifted
    // out. For width 10, b is 2 and L is 2: each byte moves left by 6 and takes its lower 6 bits
    // from the next byte's top.
    const int32_t b = m_width % 8;
    if (b != 0) {
        for (int32_t i = 0; i + 1 < L; ++i) {
            line[i] = static_cast<uint8_t>((line[i] << (8 - b)) | (line[i + 1] >> b));
        }
        // There is no following byte to draw from, so zeros fill the padding at the right end.
        line[L - 1] = static_cast<uint8_t>(line[L - 1] << (8 - b));
    }
    return L;
}

template <int PixelBytes> int RstMirrorXBytes<PixelBytes>::read(uint8_t* line) {
    if (source()->read(line) != m_lineBytes) {
        return 0;
    }
    // A PixelBytes of 0 means that the size is known only at run time and comes from the sample
    // count.
    const size_t p = PixelBytes > 0 ? static_cast<size_t>(PixelBytes) : static_cast<size_t>(m_samples);
    uint8_t pixel[256];
    std::vector<uint8_t> wide;
    uint8_t* tmp = pixel;
    // Pixels of up to 256 bytes are swapped through the stack buffer; only larger ones cost an
    // allocation on each line.
    if (p > sizeof(pixel)) {
        wide.resize(p);
        tmp = wide.data();
    }
    // Whole pixels change places, so the order of samples inside a pixel is kept. With an odd
    // width the middle pixel stays where it is.
    for (int32_t i = 0; i < m_width / 2; ++i) {
        uint8_t* a = line + static_cast<size_t>(i) * p;
        uint8_t* b = line + static_cast<size_t>(m_width - 1 - i) * p;
        std::memcpy(tmp, a, p);
        std::memcpy(a, b, p);
        std::memcpy(b, tmp, p);
    }
    return m_lineBytes;
}

// The body of read() is visible only in this source file, so each pixel size in use has to be
// instantiated here; a new size without its line would fail to link.
template class RstMirrorXBytes<0>;
template class RstMirrorXBytes<1>;
template class RstMirrorXBytes<3>;
template class RstMirrorXBytes<4>;

RstMirrorXRLE::RstMirrorXRLE(RstRead* source) : RstProcess(source) {
    m_scratchBytes = source->line_bytes();
    // Mirroring maps column x to width - 1 - x, so the last column is kept rather than the width.
    m_lastColumn = RstHeader(source).width - 1;
}

void RstMirrorXRLE::header(RstHeader& out) {
    out = RstHeader(source());
}

RstRoot* RstMirrorXRLE::create(RstRoot* source) {
    return rstgeometry::create_mirror_form(
        source, "RstMirrorXRLE::create()", rstgeometry::rle_bilevel,
        [](RstRead* reader) { return new (std::nothrow) RstMirrorXRLE(reader); });
}

bool RstMirrorXRLE::initiate() {
    // At least 8 bytes are allocated, enough for the terminator that ends even an empty line.
    m_scratch.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_scratchBytes, 8))]);
    if (!m_scratch) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstMirrorXRLE::initiate()");
        return false;
    }
    return true;
}

int RstMirrorXRLE::read(uint8_t* line) {
    const int n = source()->read(m_scratch.get());
    if (n <= 0) {
        return 0;
    }
    // A line is a sequence of 8-byte runs closed by a terminator, which is not counted: 24 bytes
    // hold 2 runs, 8 bytes hold none.
    const int runs = n / 8 - 1;
    if (runs < 0) {
        return 0;
    }
    std::vector<RstRLERun> in(static_cast<size_t>(runs));
    if (runs > 0) {
        std::memcpy(in.data(), m_scratch.get(), in.size() * sizeof(RstRLERun));
    }
    for (int k = 0; k < runs; ++k) {
        // Runs are taken from last to first so that the mirrored ones still ascend from left to
        // right.
        const RstRLERun& r = in[static_cast<size_t>(runs - 1 - k)];
        // Start and end change roles because the end column is inclusive. At width 100, the run 10
        // to 19 becomes 80 to 89.
        const RstRLERun out{m_lastColumn - r.end, m_lastColumn - r.start};
        std::memcpy(line + 8 * k, &out, sizeof out);
    }
    const RstRLERun terminator{-1, -1};
    std::memcpy(line + 8 * runs, &terminator, sizeof terminator);
    // The length equals that of the line read, terminator included; an empty line answers 8, which
    // keeps it distinct from the 0 that signals the end.
    return 8 * (runs + 1);
}
