// Mask-referenced scaling. Fixed-point products are (a x b) >> 12 in 64 bits.
#include "compactpdf/rst/geometry/RstScaleMaskRef.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

inline int64_t fx(int64_t a, int64_t b) {
    return (a * b) >> 12;
}

bool is_layer(const RstHeader& h) {
    return h.bits_per_sample == 8 &&
           (h.samples_per_pixel == 1 || h.samples_per_pixel == 3 || h.samples_per_pixel == 4);
}
bool is_reference(const RstHeader& h) {
    return h.bits_per_sample == 8 && h.samples_per_pixel == 1;
}

} // namespace

// ---- basic ---------------------------------------------------------------------------------------------

RstScaleMaskRefBasic::RstScaleMaskRefBasic(RstRead* image, RstRead* reference, int32_t w, int32_t h,
                                           int32_t samples)
    : m_w(w), m_h(h), m_samples(samples) {
    add_source(image);
    add_source(reference);
    const RstHeader hi(image);
    m_W = hi.width;
    m_H = hi.height;
}

RstRead* RstScaleMaskRefBasic::image() const {
    return static_cast<RstRead*>(sources()[0]);
}
RstRead* RstScaleMaskRefBasic::reference() const {
    return static_cast<RstRead*>(sources()[1]);
}

void RstScaleMaskRefBasic::header(RstHeader& out) {
    out = RstHeader(image());
    out.width = m_w;
    out.height = m_h;
}

int RstScaleMaskRefBasic::line_bytes() {
    return m_w * m_samples;
}

void RstScaleMaskRefBasic::reset() {
    image()->reset();
    reference()->reset();
    m_rowsLoaded = 0;
    m_rowsOut = 0;
    prepare();
}

// ---- linear --------------------------------------------------------------------------------------------

template <class Node>
RstRoot* RstScaleMaskRefLI::create_form(RstRoot* image, RstRoot* reference, int32_t w, int32_t h,
                                        int32_t samples, const char* text) {
    RstCreateGuard guard(image, reference);
    auto* im = dynamic_cast<RstRead*>(image);
    auto* ref = dynamic_cast<RstRead*>(reference);
    if (im == nullptr || ref == nullptr || w <= 0 || h <= 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    const RstHeader hi(im);
    if (hi.width == w && hi.height == h) {
        guard.disarm();
        reference->release();
        return image;
    }
    // The reference is read pixel for pixel and row for row with the image: a reference of another size
    // would leave part of the window unset.
    const RstHeader hr(ref);
    if (hi.bits_per_sample != 8 || hi.samples_per_pixel != samples || hi.width <= 0 || hi.height <= 0 ||
        !is_reference(hr) || hr.width != hi.width || hr.height != hi.height) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, text);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) Node(im, ref, w, h, samples), guard);
}

RstRoot* RstScaleMaskRefLI8::create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h) {
    return create_form<RstScaleMaskRefLI8>(image, reference, w, h, 1, "RstScaleMaskRefLI8::create()");
}
RstRoot* RstScaleMaskRefLI24::create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h) {
    return create_form<RstScaleMaskRefLI24>(image, reference, w, h, 3, "RstScaleMaskRefLI24::create()");
}
RstRoot* RstScaleMaskRefLI32::create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h) {
    return create_form<RstScaleMaskRefLI32>(image, reference, w, h, 4, "RstScaleMaskRefLI32::create()");
}

RstRoot* RstScaleMaskRefLI::create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h) {
    const char* text = "RstScaleMaskRefLI::create()";
    auto* im = dynamic_cast<RstRead*>(image);
    auto* ref = dynamic_cast<RstRead*>(reference);
    if (im == nullptr || ref == nullptr || w <= 0 || h <= 0) {
        RstCreateGuard guard(image, reference);
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    const RstHeader hi(im);
    const RstHeader hr(ref);
    if (!is_layer(hi) || !is_reference(hr)) {
        RstCreateGuard guard(image, reference);
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, text);
        return nullptr;
    }
    switch (hi.samples_per_pixel) {
    case 1:
        return RstScaleMaskRefLI8::create(image, reference, w, h);
    case 3:
        return RstScaleMaskRefLI24::create(image, reference, w, h);
    default:
        return RstScaleMaskRefLI32::create(image, reference, w, h);
    }
}

RstScaleMaskRefLI::RstScaleMaskRefLI(RstRead* image, RstRead* reference, int32_t w, int32_t h,
                                     int32_t samples)
    : RstScaleMaskRefBasic(image, reference, w, h, samples) {}

bool RstScaleMaskRefLI::initiate() {
    m_imageBytes = std::max(image()->line_bytes(), m_W * m_samples);
    m_referenceBytes = std::max(reference()->line_bytes(), m_W);
    const size_t imageRow = static_cast<size_t>(m_imageBytes) + 2 * static_cast<size_t>(m_samples);
    const size_t referenceRow = static_cast<size_t>(m_referenceBytes) + 2;
    m_rows.reset(new (std::nothrow) uint8_t[2 * imageRow + 2 * referenceRow]);
    if (!m_rows) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleMaskRefLI::initiate()");
        return false;
    }
    m_upper = m_rows.get();
    m_lower = m_upper + imageRow;
    m_refUpper = m_lower + imageRow;
    m_refLower = m_refUpper + referenceRow;

    const int64_t sx = (static_cast<int64_t>(m_W) << 12) / m_w;
    m_table.resize(static_cast<size_t>(m_w));
    for (int32_t i = 0; i < m_w; ++i) {
        const int64_t q = ((2 * static_cast<int64_t>(i) + 1) * sx) / 2 + 2048;
        m_table[static_cast<size_t>(i)] = Tap{static_cast<int32_t>(q >> 12), static_cast<int32_t>(q & 4095)};
    }
    return prepare();
}

bool RstScaleMaskRefLI::load_row(uint8_t* imageRow, uint8_t* referenceRow) {
    if (image()->read(imageRow + m_samples) <= 0 || reference()->read(referenceRow + 1) <= 0) {
        return false;
    }
    // Margins repeat the first and last pixel.
    const size_t c = static_cast<size_t>(m_samples);
    std::memcpy(imageRow, imageRow + c, c);
    std::memcpy(imageRow + c * (static_cast<size_t>(m_W) + 1), imageRow + c * static_cast<size_t>(m_W), c);
    referenceRow[0] = referenceRow[1];
    referenceRow[m_W + 1] = referenceRow[m_W];
    return true;
}

bool RstScaleMaskRefLI::prepare() {
    if (!load_row(m_lower, m_refLower)) {
        return false;
    }
    const size_t imageRow = static_cast<size_t>(m_imageBytes) + 2 * static_cast<size_t>(m_samples);
    std::memcpy(m_upper, m_lower, imageRow);
    std::memcpy(m_refUpper, m_refLower, static_cast<size_t>(m_referenceBytes) + 2);
    m_lowerIndex = 0;
    m_rowsLoaded = 2;
    m_step = static_cast<uint32_t>((static_cast<uint64_t>(m_H) << 12) / static_cast<uint64_t>(m_h));
    m_pos = m_step / 2 + 2048;
    return true;
}

int RstScaleMaskRefLI::read(uint8_t* line) {
    if (m_rowsOut >= m_h || m_rowsLoaded == 0) {
        return 0;
    }
    const int64_t r = static_cast<int64_t>(m_pos >> 12);
    const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(r, m_H - 1));
    const uint32_t ty = (r == 0 || r >= m_H) ? 4096 : static_cast<uint32_t>(m_pos & 4095);
    if (wanted - m_lowerIndex > 2) {
        const int gap = wanted - m_lowerIndex - 2;
        if (image()->skip(gap) != gap || reference()->skip(gap) != gap) {
            return 0;
        }
        m_lowerIndex += gap;
    }
    while (m_lowerIndex < wanted) {
        std::swap(m_upper, m_lower);
        std::swap(m_refUpper, m_refLower);
        if (!load_row(m_lower, m_refLower)) {
            return 0;
        }
        ++m_lowerIndex;
    }
    compute_row(line, ty);
    m_pos += m_step;
    ++m_rowsOut;
    return line_bytes();
}

void RstScaleMaskRefLI::compute_row(uint8_t* line, uint32_t ty) const {
    const size_t c = static_cast<size_t>(m_samples);
    for (int32_t i = 0; i < m_w; ++i) {
        const Tap t = m_table[static_cast<size_t>(i)];
        const int64_t tx = t.weight;
        // Corner order: upper-left, upper-right, lower-left, lower-right.
        const int64_t weight[4] = {fx(4096 - tx, 4096 - static_cast<int64_t>(ty)),
                                   fx(tx, 4096 - static_cast<int64_t>(ty)), fx(4096 - tx, ty), fx(tx, ty)};
        const size_t k = static_cast<size_t>(t.pixel);
        const bool usable[4] = {m_refUpper[k] == 255, m_refUpper[k + 1] == 255, m_refLower[k] == 255,
                                m_refLower[k + 1] == 255};
        const int n = usable[0] + usable[1] + usable[2] + usable[3];
        int pick = -1;
        if (n > 0 && n < 4) {
            for (int j = 0; j < 4; ++j) {
                if (usable[j] && (pick < 0 || weight[j] < weight[pick])) {
                    pick = j;
                }
            }
        }
        const uint8_t* at[4] = {m_upper + k * c, m_upper + (k + 1) * c, m_lower + k * c,
                                m_lower + (k + 1) * c};
        for (size_t ch = 0; ch < c; ++ch) {
            int64_t sum = 0;
            for (int j = 0; j < 4; ++j) {
                const int64_t v = (pick < 0 || usable[j]) ? at[j][ch] : at[pick][ch];
                sum += weight[j] * v;
            }
            line[static_cast<size_t>(i) * c + ch] =
                static_cast<uint8_t>(std::min<int64_t>((sum + 2048) >> 12, 255));
        }
    }
}
