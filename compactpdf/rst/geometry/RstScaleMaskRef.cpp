// Mask-referenced scaling. Fixed-point products are (a x b) >> 12 in 64 bits.
#include "compactpdf/rst/geometry/RstScaleMaskRef.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstScaleCubic.h"
#include "compactpdf/rst/geometry/RstScaleNN.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Multiplying two 12-bit fractions gives another: fx(2048, 2048) = 1024, that is 0.5 x 0.5 = 0.25.
// The shift drops the remainder, so products that should total 4096 can fall a little short.
inline int64_t fx(int64_t a, int64_t b) {
    return (a * b) >> 12;
}

// Looks at depth and sample count alone; colour map and coding of the layer are checked in
// RstScaleMaskRef::create().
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
    // The order matters: image() and reference() find their inputs by position in the source list.
    add_source(image);
    add_source(reference);
    const RstHeader hi(image);
    // Capital W and H hold the input size, small w and h the output size.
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
    // Cleared before prepare() because prepare() sets it again only once a first row is loaded. If
    // that fails it stays 0 and read() answers 0, which is how a failed reset shows, as the result
    // of prepare() is not used here.
    m_rowsLoaded = 0;
    m_rowsOut = 0;
    prepare();
}

template <class Node>
RstRoot* RstScaleMaskRefBasic::create_form(RstRoot* image, RstRoot* reference, int32_t w, int32_t h,
                                           int32_t samples, const char* text) {
    RstCreateGuard guard(image, reference);
    auto* im = dynamic_cast<RstRead*>(image);
    auto* ref = dynamic_cast<RstRead*>(reference);
    if (im == nullptr || ref == nullptr || w <= 0 || h <= 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    const RstHeader hi(im);
    // An image already at the output size is answered as it is, before its depth and sample count
    // are looked at; the reference is then no longer needed and is released.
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

// Picks the node class by the image's sample count. A guard is built on the failing paths alone,
// since otherwise the chosen create() sets up its own for the same two inputs.
template <class Node8, class Node24, class Node32>
RstRoot* RstScaleMaskRefBasic::create_by_depth(RstRoot* image, RstRoot* reference, int32_t w, int32_t h,
                                               const char* text) {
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
    // is_layer() admits 1, 3 or 4 samples, so the default case stands for 4.
    switch (hi.samples_per_pixel) {
    case 1:
        return Node8::create(image, reference, w, h);
    case 3:
        return Node24::create(image, reference, w, h);
    default:
        return Node32::create(image, reference, w, h);
    }
}

// ---- linear --------------------------------------------------------------------------------------------

RstRoot* RstScaleMaskRefLI8::create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h) {
    // The sample count given here must match the image's header, or create_form() reports
    // INVALID_DATA; the 24 and 32 forms below pass 3 and 4 in the same way.
    return create_form<RstScaleMaskRefLI8>(image, reference, w, h, 1, "RstScaleMaskRefLI8::create()");
}
RstRoot* RstScaleMaskRefLI24::create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h) {
    return create_form<RstScaleMaskRefLI24>(image, reference, w, h, 3, "RstScaleMaskRefLI24::create()");
}
RstRoot* RstScaleMaskRefLI32::create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h) {
    return create_form<RstScaleMaskRefLI32>(image, reference, w, h, 4, "RstScaleMaskRefLI32::create()");
}

RstRoot* RstScaleMaskRefLI::create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h) {
    return create_by_depth<RstScaleMaskRefLI8, RstScaleMaskRefLI24, RstScaleMaskRefLI32>(
        image, reference, w, h, "RstScaleMaskRefLI::create()");
}

RstScaleMaskRefLI::RstScaleMaskRefLI(RstRead* image, RstRead* reference, int32_t w, int32_t h,
                                     int32_t samples)
    : RstScaleMaskRefBasic(image, reference, w, h, samples) {}

// Allocates the rows and computes the column table once; both survive a reset, which repeats
// prepare() alone.
bool RstScaleMaskRefLI::initiate() {
    m_imageBytes = std::max(image()->line_bytes(), m_W * m_samples);
    m_referenceBytes = std::max(reference()->line_bytes(), m_W);
    // Two extra pixels per row leave room for a one-pixel margin on either side, so the right-hand
    // neighbour of the last pixel can be read without a special case.
    const size_t imageRow = static_cast<size_t>(m_imageBytes) + 2 * static_cast<size_t>(m_samples);
    const size_t referenceRow = static_cast<size_t>(m_referenceBytes) + 2;
    m_rows.reset(new (std::nothrow) uint8_t[2 * imageRow + 2 * referenceRow]);
    if (!m_rows) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleMaskRefLI::initiate()");
        return false;
    }
    // The four pointers divide one block: two image rows, then two reference rows. read() swaps
    // the pointers within each pair, while m_rows remains the owner.
    m_upper = m_rows.get();
    m_lower = m_upper + imageRow;
    m_refUpper = m_lower + imageRow;
    m_refLower = m_refUpper + referenceRow;

    const int64_t sx = (static_cast<int64_t>(m_W) << 12) / m_w;
    m_table.resize(static_cast<size_t>(m_w));
    for (int32_t i = 0; i < m_w; ++i) {
        // q is the column centre in margin-shifted coordinates, where source pixel x sits at x +
        // 1. Four pixels enlarged to eight give sx = 2048; column 1 gets q = 5120, so pixel 1 and
        // weight 1024: three quarters of source pixel 0 and one quarter of source pixel 1.
        const int64_t q = ((2 * static_cast<int64_t>(i) + 1) * sx) / 2 + 2048;
        m_table[static_cast<size_t>(i)] = Tap{static_cast<int32_t>(q >> 12), static_cast<int32_t>(q & 4095)};
    }
    return prepare();
}

bool RstScaleMaskRefLI::load_row(uint8_t* imageRow, uint8_t* referenceRow) {
    // Reading starts one pixel in, behind the left margin. Image and reference advance by one row
    // together, which keeps the reference aligned with the pixels it describes.
    if (image()->read(imageRow + m_samples) <= 0 || reference()->read(referenceRow + 1) <= 0) {
        return false;
    }
    // Margins repeat the first and last pixel.
    const size_t c = static_cast<size_t>(m_samples);
    std::memcpy(imageRow, imageRow + c, c);
    // The last source pixel sits at position W. This copy comes after the read, as a line longer
    // than W pixels would otherwise leave its padding in the margin.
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
    // Both rows of the window start as row 0, so the upper one holds defined data for the first
    // output line.
    std::memcpy(m_upper, m_lower, imageRow);
    std::memcpy(m_refUpper, m_refLower, static_cast<size_t>(m_referenceBytes) + 2);
    m_lowerIndex = 0;
    // A nonzero count is what read() takes as the sign that the window is filled.
    m_rowsLoaded = 2;
    m_step = static_cast<uint32_t>((static_cast<uint64_t>(m_H) << 12) / static_cast<uint64_t>(m_h));
    // Half a step is the centre of the first output row, and 2048 shifts it so that the integer
    // part names the lower row of the pair. Two rows enlarged to four give a step of 2048 and a
    // start of 3072, which lies above the centre of row 0.
    m_pos = m_step / 2 + 2048;
    return true;
}

int RstScaleMaskRefLI::read(uint8_t* line) {
    if (m_rowsOut >= m_h || m_rowsLoaded == 0) {
        return 0;
    }
    const int64_t r = static_cast<int64_t>(m_pos >> 12);
    const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(r, m_H - 1));
    // Above the first row centre or below the last, the full weight goes to the lower row, which
    // repeats the edge row.
    const uint32_t ty = (r == 0 || r >= m_H) ? 4096 : static_cast<uint32_t>(m_pos & 4095);
    // Two rows are left to load after the skip, enough to replace the whole window. With row 0
    // held and row 5 wanted, rows 1 to 3 are skipped and rows 4 and 5 loaded.
    if (wanted - m_lowerIndex > 2) {
        const int gap = wanted - m_lowerIndex - 2;
        if (image()->skip(gap) != gap || reference()->skip(gap) != gap) {
            return 0;
        }
        m_lowerIndex += gap;
    }
    while (m_lowerIndex < wanted) {
        // The old lower row becomes the upper one, and the buffer that falls free takes the next
        // row.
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

// Interpolates between four corners, but lets corners the reference marks as unusable take the
// value of a usable one, so that their colour does not bleed into the output.
void RstScaleMaskRefLI::compute_row(uint8_t* line, uint32_t ty) const {
    const size_t c = static_cast<size_t>(m_samples);
    for (int32_t i = 0; i < m_w; ++i) {
        const Tap t = m_table[static_cast<size_t>(i)];
        // With tx = 1024 and ty = 2048 the four weights are 1536, 512, 1536 and 512, which total
        // 4096.
        const int64_t tx = t.weight;
        // Corner order: upper-left, upper-right, lower-left, lower-right.
        const int64_t weight[4] = {fx(4096 - tx, 4096 - static_cast<int64_t>(ty)),
                                   fx(tx, 4096 - static_cast<int64_t>(ty)), fx(4096 - tx, ty), fx(tx, ty)};
        // A corner is usable where the reference is exactly 255; in-between values do not count.
        // The cubic node below tests for 0 instead.
        const size_t k = static_cast<size_t>(t.pixel);
        const bool usable[4] = {m_refUpper[k] == 255, m_refUpper[k + 1] == 255, m_refLower[k] == 255,
                                m_refLower[k + 1] == 255};
        const int n = usable[0] + usable[1] + usable[2] + usable[3];
        int pick = -1;
        // With four usable corners nothing has to be replaced, and with none there is nothing to
        // replace it with; both cases keep pick at -1 and interpolate the image as it is.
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
                // The weights stay those of the original corners and just the value changes, so
                // with a single usable corner the output is that corner's value.
                const int64_t v = (pick < 0 || usable[j]) ? at[j][ch] : at[pick][ch];
                sum += weight[j] * v;
            }
            line[static_cast<size_t>(i) * c + ch] =
                static_cast<uint8_t>(std::min<int64_t>((sum + 2048) >> 12, 255));
        }
    }
}

// ---- cubic ---------------------------------------------------------------------------------------------

RstRoot* RstScaleMaskRefCC8::create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h) {
    // As in the linear forms, the number passed is the sample count that create_form() demands of
    // the image.
    return create_form<RstScaleMaskRefCC8>(image, reference, w, h, 1, "RstScaleMaskRefCC8::create()");
}
RstRoot* RstScaleMaskRefCC24::create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h) {
    return create_form<RstScaleMaskRefCC24>(image, reference, w, h, 3, "RstScaleMaskRefCC24::create()");
}
RstRoot* RstScaleMaskRefCC32::create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h) {
    return create_form<RstScaleMaskRefCC32>(image, reference, w, h, 4, "RstScaleMaskRefCC32::create()");
}

RstRoot* RstScaleMaskRefCC::create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h) {
    return create_by_depth<RstScaleMaskRefCC8, RstScaleMaskRefCC24, RstScaleMaskRefCC32>(
        image, reference, w, h, "RstScaleMaskRefCC::create()");
}

RstScaleMaskRefCC::RstScaleMaskRefCC(RstRead* image, RstRead* reference, int32_t w, int32_t h,
                                     int32_t samples)
    : RstScaleMaskRefBasic(image, reference, w, h, samples) {}

// Builds five entries per output column: the position of the leftmost of four source pixels, then
// the distances of the four from the column centre, all in 12-bit fixed point. A size of zero or
// less gives an empty table.
std::vector<int32_t> RstScaleMaskRefCC::make_distance_table(int32_t W, int32_t w) {
    std::vector<int32_t> table;
    if (W <= 0 || w <= 0) {
        return table;
    }
    const int64_t sx = (static_cast<int64_t>(W) << 12) / w;
    table.reserve(5 * static_cast<size_t>(w));
    for (int32_t i = 0; i < w; ++i) {
        // The offset 6144 places source pixel x at x + 2, behind a two-pixel margin. Four pixels
        // enlarged to eight give q = 7168 for column 0: f = 3072, start 0, and distances 7168,
        // 3072, 1024 and 5120, that is 1.75, 0.75, 0.25 and 1.25 pixels.
        const int64_t q = ((2 * static_cast<int64_t>(i) + 1) * sx) / 2 + 6144;
        const int32_t f = static_cast<int32_t>(q & 4095);
        table.push_back(static_cast<int32_t>((q & ~int64_t{4095}) - 4096));
        table.push_back(f + 4096);
        table.push_back(f);
        table.push_back(4096 - f);
        table.push_back(8192 - f);
    }
    return table;
}

bool RstScaleMaskRefCC::initiate() {
    m_imageBytes = std::max(image()->line_bytes(), m_W * m_samples);
    m_referenceBytes = std::max(reference()->line_bytes(), m_W);
    // Four extra pixels make a margin of two on either side, which the outermost of the four taps
    // can reach at the image edges.
    m_imageRow = static_cast<size_t>(m_imageBytes) + 4 * static_cast<size_t>(m_samples);
    m_referenceRow = static_cast<size_t>(m_referenceBytes) + 4;
    // One block holds four image rows followed by four reference rows; load_next() and
    // compute_row() both compute their row addresses from this layout.
    m_rows.reset(new (std::nothrow) uint8_t[4 * (m_imageRow + m_referenceRow)]);
    if (!m_rows) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleMaskRefCC::initiate()");
        return false;
    }
    try {
        m_distance = make_distance_table(m_W, m_w);
        m_table.resize(static_cast<size_t>(m_w));
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY,
                                           "RstScaleMaskRefCC::make_distance_table()");
        return false;
    }
    for (int32_t i = 0; i < m_w; ++i) {
        Taps& t = m_table[static_cast<size_t>(i)];
        t.pixel = m_distance[5 * static_cast<size_t>(i)] >> 12;
        // The weights across depend on the column's fraction alone, so they are computed once
        // here, while those down the page are computed per output line in compute_row().
        rst_cubic_weights(RstCubicKind::Convolution, m_distance[5 * static_cast<size_t>(i) + 2], false,
                          t.weight);
    }
    return prepare();
}

bool RstScaleMaskRefCC::load_next() {
    // The rows form a ring: row r goes to slot r & 3 and replaces row r - 4, so a row can be found
    // by its index as long as it is among the four latest.
    const size_t slot = static_cast<size_t>(m_next & 3);
    uint8_t* imageRow = m_rows.get() + slot * m_imageRow;
    uint8_t* referenceRow = m_rows.get() + 4 * m_imageRow + slot * m_referenceRow;
    const size_t c = static_cast<size_t>(m_samples);
    if (image()->read(imageRow + 2 * c) <= 0 || reference()->read(referenceRow + 2) <= 0) {
        return false;
    }
    const size_t W = static_cast<size_t>(m_W);
    // The source pixels occupy positions 2 to W + 1; the two positions before and the two after
    // repeat the nearest edge pixel.
    for (size_t k = 0; k < 2; ++k) {
        std::memcpy(imageRow + k * c, imageRow + 2 * c, c);
        std::memcpy(imageRow + (W + 2 + k) * c, imageRow + (W + 1) * c, c);
        referenceRow[k] = referenceRow[2];
        referenceRow[W + 2 + k] = referenceRow[W + 1];
    }
    // Counted after both reads, so m_next is the index of the next row to load.
    ++m_next;
    return true;
}

bool RstScaleMaskRefCC::prepare() {
    m_next = 0;
    if (!load_next()) {
        return false;
    }
    // Marks the node as ready for read(), although a single row is in the ring so far; read()
    // loads the others when it needs them.
    m_rowsLoaded = 4;
    m_step = static_cast<uint32_t>((static_cast<uint64_t>(m_H) << 12) / static_cast<uint64_t>(m_h));
    // With this offset the integer part of the position is the index of the lowest of the four
    // rows needed, before it is limited to the image.
    m_pos = m_step / 2 + 6144;
    return true;
}

int RstScaleMaskRefCC::read(uint8_t* line) {
    if (m_rowsOut >= m_h || m_rowsLoaded == 0) {
        return 0;
    }
    const int64_t d = static_cast<int64_t>(m_pos >> 12);
    const int32_t last = static_cast<int32_t>(std::min<int64_t>(d, m_H - 1));
    // Keep the four latest rows; rows more than four behind the target are skipped on both inputs.
    if (last - 3 > m_next) {
        const int gap = last - 3 - m_next;
        if (image()->skip(gap) != gap || reference()->skip(gap) != gap) {
            return 0;
        }
        m_next += gap;
    }
    while (m_next <= last) {
        if (!load_next()) {
            return 0;
        }
    }
    int32_t rows[4];
    for (int j = 0; j < 4; ++j) {
        // Rows outside the image repeat the edge row: at d = 1 in a taller image the rows -2, -1,
        // 0, 1 become 0, 0, 0, 1. The limited indices still lie among the four latest rows, so the
        // ring holds them.
        rows[j] = static_cast<int32_t>(std::clamp<int64_t>(d - 3 + j, 0, m_H - 1));
    }
    compute_row(line, rows, static_cast<uint32_t>(m_pos & 4095));
    m_pos += m_step;
    ++m_rowsOut;
    return line_bytes();
}

// Mixes sixteen pixels, first across and then down, after replacing those the reference marks as
// unusable by the nearest usable one.
void RstScaleMaskRefCC::compute_row(uint8_t* line, const int32_t rows[4], uint32_t a) const {
    const size_t c = static_cast<size_t>(m_samples);
    int32_t vw[4];
    rst_cubic_weights(RstCubicKind::Convolution, static_cast<int32_t>(a), true, vw);
    // Distances of the four rows from the output row centre, in the same form as the column
    // distances in m_distance.
    const int64_t vd[4] = {int64_t{a} + 4096, a, 4096 - int64_t{a}, 8192 - int64_t{a}};
    const uint8_t* imageRows[4];
    const uint8_t* referenceRows[4];
    for (int j = 0; j < 4; ++j) {
        const size_t slot = static_cast<size_t>(rows[j] & 3);
        imageRows[j] = m_rows.get() + slot * m_imageRow;
        referenceRows[j] = m_rows.get() + 4 * m_imageRow + slot * m_referenceRow;
    }
    for (int32_t i = 0; i < m_w; ++i) {
        const Taps& t = m_table[static_cast<size_t>(i)];
        const int32_t* dist = &m_distance[5 * static_cast<size_t>(i)];
        const size_t px = static_cast<size_t>(t.pixel);
        bool usable[4][4];
        int n = 0;
        int pickRow = -1, pickCol = -1;
        int64_t best = 0;
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) {
                // A pixel is usable here where its reference is 0.
                usable[j][k] = referenceRows[j][px + static_cast<size_t>(k)] == 0;
                if (usable[j][k]) {
                    ++n;
                    // Nearness is the product of the two distances, and the smallest wins; on a
                    // tie the first in row order stays. At half a column away, a pixel 0.75 rows
                    // off scores 1536 and beats one 1.25 rows off, which scores 2560.
                    const int64_t product = fx(vd[j], dist[1 + k]);
                    if (pickRow < 0 || product < best) {
                        pickRow = j;
                        pickCol = k;
                        best = product;
                    }
                }
            }
        }
        // Replacement needs at least one usable and one unusable pixel. Otherwise the sixteen are
        // used as they are, and the pick, which may still be -1, is not read.
        const bool substitute = n > 0 && n < 16;
        for (size_t ch = 0; ch < c; ++ch) {
            int64_t total = 0;
            for (int j = 0; j < 4; ++j) {
                int64_t rowSum = 0;
                for (int k = 0; k < 4; ++k) {
                    const bool own = !substitute || usable[j][k];
                    const uint8_t v = own ? imageRows[j][(px + static_cast<size_t>(k)) * c + ch]
                                          : imageRows[pickRow][(px + static_cast<size_t>(pickCol)) * c + ch];
                    rowSum += int64_t{t.weight[k]} * v;
                }
                // rowSum carries one 12-bit factor and fx() removes the one the row weight adds,
                // so a single shift is left for the final rounding.
                total += fx(vw[j], rowSum);
            }
            // Cubic convolution has negative weights, so sharp edges can push the sum below 0 or
            // above 255; without the clamp the byte would wrap round.
            line[static_cast<size_t>(i) * c + ch] =
                static_cast<uint8_t>(std::clamp<int64_t>((total + 2048) >> 12, 0, 255));
        }
    }
}

// ---- front ---------------------------------------------------------------------------------------------

RstRoot* RstScaleMaskRef::create(RstRoot* layer, RstRoot* mask, int mode) {
    const char* text = "RstScaleMaskRef::create()";
    RstCreateGuard guard(layer, mask);
    auto* l = dynamic_cast<RstRead*>(layer);
    auto* m = dynamic_cast<RstRead*>(mask);
    if (l == nullptr || m == nullptr || (mode != 0 && mode != 1)) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    const RstHeader hl(l);
    const RstHeader hm(m);
    // The output takes the mask's size, so the mask has to be at least as wide and as high as the
    // layer.
    if (hm.width < hl.width || hm.height < hl.height || !is_layer(hl) || hl.colormap ||
        hl.coding != RstHeader::CODING_RAW || (hm.bits_per_sample != 1 && hm.bits_per_sample != 8) ||
        hm.samples_per_pixel != 1 || hm.colormap || hm.coding != RstHeader::CODING_RAW) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, text);
        return nullptr;
    }
    // On a failure below the guard stays armed: both inputs, with whatever was linked to them, go back
    // to the caller.
    RstRoot* expanded = hm.bits_per_sample == 1 ? RstConvertBits1To8::create(mask, 0, 255) : mask;
    if (expanded == nullptr) {
        return nullptr;
    }
    RstRoot* result = nullptr;
    if (mode == 1) {
        // The reference must match the layer pixel for pixel. Nearest neighbour copies mask values
        // without blending them, which keeps the exact 0 the cubic node tests for.
        RstRoot* reference = RstScaleNN::create(expanded, hl.width, hl.height);
        if (reference == nullptr) {
            return nullptr;
        }
        // A layer that already has the mask's size comes back unscaled from this call, as it does
        // in the linear branch.
        result = RstScaleMaskRefCC::create(layer, reference, hm.width, hm.height);
    } else {
        // The linear branch needs the mask twice, as the picture to be scaled and as its own
        // reference, so it is split into two readers.
        RstDivide* divide = RstDivide::create(static_cast<RstRead*>(expanded), 2, 8);
        if (divide == nullptr) {
            return nullptr;
        }
        RstDivideReader* a = divide->create_reader();
        RstDivideReader* b = divide->create_reader();
        if (a == nullptr || b == nullptr) {
            return nullptr;
        }
        // Scaling the mask against itself gives 255 wherever at least one of the four corners is
        // 255, because the others take over that value. A mask of 0 and 255 thus stays two-valued,
        // as the exact test for 255 in the next node requires.
        RstRoot* inner = RstScaleMaskRefLI::create(b, a, hl.width, hl.height);
        if (inner == nullptr) {
            return nullptr;
        }
        result = RstScaleMaskRefLI::create(layer, inner, hm.width, hm.height);
    }
    // The inputs now belong to the result, so the guard lets go of them here and not earlier.
    if (result != nullptr) {
        guard.disarm();
    }
    return result;
}
