/*
 * Chooses a small palette for a set of three-sample pixels and maps pixels to its entries.
 * AddPixels fills a histogram, ComputeMoments turns it in place into cumulative sums, and
 * Partition cuts the colour cube into boxes using those sums. ComputeColors, behind all three
 * palette builders, averages each box, tags its cells with the box number and frees the working
 * tables. Only the tags remain, and the Map methods read nothing else. Each histogram therefore
 * yields one palette, and the steps have to run in this order.
 */
#include "scandesk/Image/CColorQuantizer.h"

#include <cstring>
#include <new>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/Palette.h"

namespace {

constexpr int32_t kQuantPlane = CColorQuantizer::kAxis * CColorQuantizer::kAxis; // 1089

// Index 0 on an axis is the empty border. Cell's constant 1123 is 1089 + 33 + 1, which moves the
// five-bit values 0 to 31 up to 1 to 32.
inline int32_t QuantCellAt(int32_t r, int32_t g, int32_t b) {
    return r * kQuantPlane + g * CColorQuantizer::kAxis + b;
}

// The empty parentheses after the array size zero the elements, which the histogram counts rely
// on.
template <typename T> std::unique_ptr<T[]> QuantNewZeroed(size_t count) {
    T* p = new (std::nothrow) T[count]();
    if (p == nullptr)
        ComThrow(kComErrOutOfMemory);
    return std::unique_ptr<T[]>(p);
}

// The eight-corner inclusion-exclusion sum of a cumulative table over the cells
// r0 + 1 .. r1, g0 + 1 .. g1, b0 + 1 .. b1.
template <typename T>
T QuantVolume(const T* m, int32_t r0, int32_t r1, int32_t g0, int32_t g1, int32_t b0, int32_t b1) {
    // The low bounds are exclusive. For the whole cube, 0 to 32 on each axis, the seven terms with
    // a 0 index read the zero border and the result is simply the last cell, the grand total.
    return m[QuantCellAt(r1, g1, b1)] - m[QuantCellAt(r1, g1, b0)] - m[QuantCellAt(r1, g0, b1)] +
           m[QuantCellAt(r1, g0, b0)] - m[QuantCellAt(r0, g1, b1)] + m[QuantCellAt(r0, g1, b0)] +
           m[QuantCellAt(r0, g0, b1)] - m[QuantCellAt(r0, g0, b0)];
}

} // namespace

CColorQuantizer::CColorQuantizer(int32_t maxColors)
    : m_maxColors(maxColors < 1 ? 1 : (maxColors > kMaxColors ? kMaxColors : maxColors)) {}

CColorQuantizer::~CColorQuantizer() = default;

void CColorQuantizer::EnsureTables() {
    // m_weight stands for the whole set of tables. ComputeColors frees it, so the next AddPixels
    // begins a new histogram. m_squares goes earlier, in Partition, so no pixels may be added
    // between Partition and building the palette.
    if (m_weight != nullptr)
        return;
    m_weight = QuantNewZeroed<int64_t>(kCells);
    m_sum1 = QuantNewZeroed<int64_t>(kCells);
    m_sum2 = QuantNewZeroed<int64_t>(kCells);
    m_sum3 = QuantNewZeroed<int64_t>(kCells);
    m_squares = QuantNewZeroed<float>(kCells);
}

void CColorQuantizer::AddPixels(const uint8_t* plane1, const uint8_t* plane2, const uint8_t* plane3,
                                uint16_t* cells, int32_t count, int32_t step) {
    EnsureTables();
    size_t at = 0;
    for (int32_t i = 0; i < count; ++i, at += static_cast<size_t>(step)) {
        const uint8_t s1 = plane1[at], s2 = plane2[at], s3 = plane3[at];
        // Samples (255, 0, 8) give 31 x 1089 + 0 + 1 + 1123 = 34883, which is cell r = 32, g = 1,
        // b = 2. The highest cell is 35936, so a cell number fits the 16-bit cells array.
        const int32_t c = Cell(s1, s2, s3);
        m_weight[c] += 1;
        m_sum1[c] += s1;
        m_sum2[c] += s2;
        m_sum3[c] += s3;
        m_squares[c] += static_cast<float>(s1 * s1 + s2 * s2 + s3 * s3);
        if (cells != nullptr)
            cells[i] = static_cast<uint16_t>(c);
    }
}

// Works in place, so it must run exactly once per histogram: a second run would cumulate sums that
// are already cumulative.
void CColorQuantizer::ComputeMoments() {
    EnsureTables();
    int64_t area[kAxis], area1[kAxis], area2[kAxis], area3[kAxis];
    float areaSquares[kAxis];
    for (int32_t r = 1; r < kAxis; ++r) {
        for (int32_t i = 0; i < kAxis; ++i) {
            // area[b] gathers, within one r plane, everything up to the current g and b, so it
            // restarts with each plane.
            area[i] = area1[i] = area2[i] = area3[i] = 0;
            areaSquares[i] = 0.0f;
        }
        for (int32_t g = 1; g < kAxis; ++g) {
            int64_t line = 0, line1 = 0, line2 = 0, line3 = 0;
            float lineSquares = 0.0f;
            for (int32_t b = 1; b < kAxis; ++b) {
                const int32_t here = QuantCellAt(r, g, b);
                const int32_t below = here - kQuantPlane; // the cell of r - 1
                line += m_weight[here];
                line1 += m_sum1[here];
                line2 += m_sum2[here];
                line3 += m_sum3[here];
                lineSquares += m_squares[here];
                area[b] += line;
                area1[b] += line1;
                area2[b] += line2;
                area3[b] += line3;
                areaSquares[b] += lineSquares;
                // The histogram value was added to line above before it is overwritten here. The
                // cell of r - 1 is already cumulative because r ascends.
                m_weight[here] = m_weight[below] + area[b];
                m_sum1[here] = m_sum1[below] + area1[b];
                m_sum2[here] = m_sum2[below] + area2[b];
                m_sum3[here] = m_sum3[below] + area3[b];
                m_squares[here] = m_squares[below] + areaSquares[b];
            }
        }
    }
}

CColorQuantizer::Sums CColorQuantizer::BoxSums(const Box& x) const {
    return Sums{QuantVolume(m_weight.get(), x.r0, x.r1, x.g0, x.g1, x.b0, x.b1),
                QuantVolume(m_sum1.get(), x.r0, x.r1, x.g0, x.g1, x.b0, x.b1),
                QuantVolume(m_sum2.get(), x.r0, x.r1, x.g0, x.g1, x.b0, x.b1),
                QuantVolume(m_sum3.get(), x.r0, x.r1, x.g0, x.g1, x.b0, x.b1)};
}

// The summed squared distance of the box's pixels from their mean. Two pixels with first samples
// 10 and 20 and the rest 0 give 500 - 900 / 2 = 50. The box must hold pixels, since the weight is
// the divisor; Partition calls this only after a successful cut, which leaves neither part empty.
float CColorQuantizer::Variance(const Box& x) const {
    const Sums s = BoxSums(x);
    const auto d1 = static_cast<float>(s.s1), d2 = static_cast<float>(s.s2), d3 = static_cast<float>(s.s3);
    const float squares = QuantVolume(m_squares.get(), x.r0, x.r1, x.g0, x.g1, x.b0, x.b1);
    return squares - (d1 * d1 + d2 * d2 + d3 * d3) / static_cast<float>(s.w);
}

// The best cut position on one axis: the position p in first .. last - 1 whose two parts have
// the largest sum of squared sums over weight. Positions leaving a part empty do not count; the
// first maximum wins and *cut stays -1 when no position counts.
float CColorQuantizer::Maximize(const Box& box, int axis, int32_t first, int32_t last, int32_t* cut,
                                const Sums& whole) const {
    float best = 0.0f;
    *cut = -1;
    for (int32_t p = first; p < last; ++p) {
        Box lower = box;
        (axis == 0 ? lower.r1 : axis == 1 ? lower.g1 : lower.b1) = p;
        Sums half = BoxSums(lower);
        if (half.w == 0)
            continue;
        // The squares of the whole box are the same for every cut, so the largest score leaves the
        // least variance in the two parts. For single pixels of 8, 16 and 200 on one channel,
        // cutting after 16 scores 288 + 40000, and cutting after 8 only 64 + 23328.
        float score = (static_cast<float>(half.s1) * static_cast<float>(half.s1) +
                       static_cast<float>(half.s2) * static_cast<float>(half.s2) +
                       static_cast<float>(half.s3) * static_cast<float>(half.s3)) /
                      static_cast<float>(half.w);
        // The upper part is the whole minus the lower part, which saves a second box lookup.
        half = Sums{whole.w - half.w, whole.s1 - half.s1, whole.s2 - half.s2, whole.s3 - half.s3};
        if (half.w == 0)
            continue;
        score += (static_cast<float>(half.s1) * static_cast<float>(half.s1) +
                  static_cast<float>(half.s2) * static_cast<float>(half.s2) +
                  static_cast<float>(half.s3) * static_cast<float>(half.s3)) /
                 static_cast<float>(half.w);
        if (score > best) {
            best = score;
            *cut = p;
        }
    }
    return best;
}

// Splits set1 where the score is highest: set1 keeps the lower part and set2 receives the upper.
// When it returns false, both boxes are unchanged.
bool CColorQuantizer::Cut(Box& set1, Box& set2) const {
    const Sums whole = BoxSums(set1);
    int32_t cut1, cut2, cut3;
    const float max1 = Maximize(set1, 0, set1.r0 + 1, set1.r1, &cut1, whole);
    const float max2 = Maximize(set1, 1, set1.g0 + 1, set1.g1, &cut2, whole);
    const float max3 = Maximize(set1, 2, set1.b0 + 1, set1.b1, &cut3, whole);
    int axis;
    if (max1 >= max2 && max1 >= max3) {
        axis = 0;
        // Only this branch can meet a failed search. Ties go to the first axis, so another axis
        // wins only with a score above 0, and such a score always comes with a cut position.
        if (cut1 < 0)
            return false;
    } else if (max2 >= max1 && max2 >= max3) {
        axis = 1;
    } else {
        axis = 2;
    }
    set2 = set1;
    switch (axis) {
    case 0:
        // Both boxes share the cut index: it is the last cell of set1 and, low bounds being
        // exclusive, lies just outside set2.
        set2.r0 = set1.r1 = cut1;
        break;
    case 1:
        set2.g0 = set1.g1 = cut2;
        break;
    default:
        set2.b0 = set1.b1 = cut3;
        break;
    }
    set1.volume = (set1.r1 - set1.r0) * (set1.g1 - set1.g0) * (set1.b1 - set1.b0);
    set2.volume = (set2.r1 - set2.r0) * (set2.g1 - set2.g0) * (set2.b1 - set2.b0);
    return true;
}

void CColorQuantizer::Partition() {
    EnsureTables();
    m_boxes = QuantNewZeroed<Box>(kMaxColors);
    float variance[kMaxColors] = {};
    Box* boxes = m_boxes.get();
    // The low bounds of 0 leave out the empty border. The volume of 0 is a placeholder that Cut
    // replaces before it is read.
    boxes[0] = Box{0, kAxis - 1, 0, kAxis - 1, 0, kAxis - 1, 0};
    int32_t next = 0;
    for (int32_t i = 1; i < m_maxColors; ++i) {
        if (Cut(boxes[next], boxes[i])) {
            // A box of a single cell cannot be split, so its variance is set to 0 and it is not
            // chosen again.
            variance[next] = boxes[next].volume > 1 ? Variance(boxes[next]) : 0.0f;
            variance[i] = boxes[i].volume > 1 ? Variance(boxes[i]) : 0.0f;
        } else {
            // A box can have variance and still only one occupied cell, for example when its
            // pixels differ just in the low three bits. Zeroing the variance keeps the loop from
            // choosing it forever.
            variance[next] = 0.0f;
            --i; // this box cannot be cut: try the next best one for the same slot
        }
        next = 0;
        float largest = variance[0];
        for (int32_t k = 1; k <= i; ++k) {
            if (variance[k] > largest) {
                largest = variance[k];
                next = k;
            }
        }
        if (largest <= 0.0f) {
            // Boxes 0 to i are in use here, also after a failed cut, which has lowered i. An image
            // whose pixels all fall in one cell ends with one colour.
            m_maxColors = i + 1;
            break;
        }
    }
    m_squares.reset();
}

// Fills only the first m_maxColors entries. The callers read m_maxColors after this call because
// Partition may have lowered it.
void CColorQuantizer::ComputeColors(uint8_t (*colors)[3]) {
    if (m_boxes == nullptr)
        Partition();
    m_tags = QuantNewZeroed<uint8_t>(kCells);
    for (int32_t k = 0; k < m_maxColors; ++k) {
        const Box& x = m_boxes[k];
        for (int32_t r = x.r0 + 1; r <= x.r1; ++r) {
            for (int32_t g = x.g0 + 1; g <= x.g1; ++g) {
                // The boxes together cover the whole cube, so cells without pixels get a tag too,
                // and colours that were never counted can still be mapped.
                for (int32_t b = x.b0 + 1; b <= x.b1; ++b)
                    m_tags[QuantCellAt(r, g, b)] = static_cast<uint8_t>(k);
            }
        }
        const Sums s = BoxSums(x);
        if (s.w != 0) {
            // The division drops the fraction: samples 10 and 21 average to 15.
            colors[k][0] = static_cast<uint8_t>(s.s1 / s.w);
            colors[k][1] = static_cast<uint8_t>(s.s2 / s.w);
            colors[k][2] = static_cast<uint8_t>(s.s3 / s.w);
        } else {
            colors[k][0] = colors[k][1] = colors[k][2] = 0;
        }
    }
    m_boxes.reset();
    m_weight.reset();
    m_sum1.reset();
    m_sum2.reset();
    m_sum3.reset();
}

PaletteRecord* CColorQuantizer::BuildPalette() {
    uint8_t colors[kMaxColors][3];
    ComputeColors(colors);
    PaletteRecord* palette = Palette_Create(static_cast<int16_t>(m_maxColors));
    for (int32_t k = 0; k < m_maxColors; ++k)
        std::memcpy(Palette_Entry(palette, k), colors[k], 3);
    return palette;
}

// With step 3 and the three pointers one byte apart, the planes interleave into ordinary colour
// triples.
void CColorQuantizer::BuildPalettePlanes(uint8_t* out1, uint8_t* out2, uint8_t* out3, int32_t step) {
    uint8_t colors[kMaxColors][3];
    ComputeColors(colors);
    for (int32_t k = 0; k < m_maxColors; ++k) {
        const size_t at = static_cast<size_t>(k) * static_cast<size_t>(step);
        out1[at] = colors[k][0];
        out2[at] = colors[k][1];
        out3[at] = colors[k][2];
    }
}

void CColorQuantizer::BuildPalette16(uint16_t* out1, uint16_t* out2, uint16_t* out3, int32_t step) {
    uint8_t colors[kMaxColors][3];
    ComputeColors(colors);
    for (int32_t k = 0; k < m_maxColors; ++k) {
        const size_t at = static_cast<size_t>(k) * static_cast<size_t>(step);
        // Multiplying by 256 puts the component in the high byte, so 255 becomes 65280, not 65535.
        out1[at] = static_cast<uint16_t>(colors[k][0] * 256);
        out2[at] = static_cast<uint16_t>(colors[k][1] * 256);
        out3[at] = static_cast<uint16_t>(colors[k][2] * 256);
    }
}

// Gives index 0 when no palette has been built yet or when a cell number lies outside the cube.
void CColorQuantizer::MapIndices(const uint16_t* cells, uint8_t* out, int32_t count) const {
    for (int32_t i = 0; i < count; ++i)
        out[i] = m_tags != nullptr && cells[i] < kCells ? m_tags[cells[i]] : 0;
}

void CColorQuantizer::MapPixels(const uint8_t* plane1, const uint8_t* plane2, const uint8_t* plane3,
                                int32_t step, uint8_t* out, int32_t count) const {
    size_t at = 0;
    for (int32_t i = 0; i < count; ++i, at += static_cast<size_t>(step))
        out[i] = m_tags != nullptr ? m_tags[Cell(plane1[at], plane2[at], plane3[at])] : 0;
}
