// Three-shear rotation of one tile. The work happens on one byte plane per channel:
//   1. the source block's samples, white outside the image, are turned by the quarter turns;
//   2. rows shift by a * y + o1 (a = tan(d / 2)), 3. columns by b * x + o2 (b = -sin d),
//   4. rows by a * y + o3: together a rotation by -d (as a row-vector transform) plus a
//      translation. o1 keeps the tile's pre-image inside the first plane; o2 and o3 are chosen
//      so that the translation lands tile sample (i, j) at plane position (i, j).
// A shift i + f (Fixed32) takes out[x] = in[x - i] * (1 - f) + in[x - i - 1] * f, with the products
// from the blend table; samples beyond a plane's edges are white.

#include "scandesk/imgproc/RotationEngine.h"

#include <algorithm>
#include <cmath>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/PixelType.h"
#include "scandesk/imgproc/Fixed32.h"

namespace {

constexpr double kQuarter = 1.57079632675;

/// One byte plane.
struct Plane {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> samples;
    Plane(int32_t w, int32_t h) : width(w), height(h), samples(static_cast<size_t>(w) * h, 255) {}
    uint8_t& at(int32_t x, int32_t y) { return samples[static_cast<size_t>(y) * width + x]; }
    uint8_t at(int32_t x, int32_t y) const { return samples[static_cast<size_t>(y) * width + x]; }
};

/// Shifts `count` lines of `in` (each `inLength` samples, `inStep` apart, line stride `inLine`)
/// into lines of `outLength` samples of `out`; line n moves by base + n * slope.
void ShearLines(const uint8_t* in, int32_t inLength, intptr_t inStep, intptr_t inLine, uint8_t* out,
                int32_t outLength, intptr_t outStep, intptr_t outLine, int32_t count, double slope,
                double base) {
    const uint8_t* table = BlendTable().data();
    Fixed32 shift = Fixed32::FromDouble(base);
    const Fixed32 step = Fixed32::FromDouble(slope);
    const auto sample = [&](const uint8_t* line, int32_t x) -> uint8_t {
        return x >= 0 && x < inLength ? line[x * inStep] : 255;
    };
    for (int32_t n = 0; n < count; ++n, shift += step) {
        const uint8_t* line = in + n * inLine;
        uint8_t* target = out + n * outLine;
        const int32_t i = shift.integer;
        if (shift.fraction == 0) {
            for (int32_t x = 0; x < outLength; ++x)
                target[x * outStep] = sample(line, x - i);
            continue;
        }
        // k: the weight of in[x - i] in 256ths, from the top 8 bits of (2^32 - 1 - f).
        const uint32_t k = (0xFFFFFFFFu - shift.fraction) >> 24;
        const uint8_t* row = table + static_cast<size_t>(k) * 256;
        for (int32_t x = 0; x < outLength; ++x) {
            const uint8_t v = sample(line, x - i - 1), w = sample(line, x - i);
            target[x * outStep] = static_cast<uint8_t>(v - row[v] + row[w]);
        }
    }
}

} // namespace

SplitAngleResult SplitAngle(double x) {
    double b = x;
    while (b <= 0)
        b += kImgTwoPi;
    while (b >= kImgTwoPi)
        b -= kImgTwoPi;
    if (b > 0.785398163375 && b < 2.356194490125)
        return {b - kQuarter, 1};
    if (b >= 2.356194490125 && b <= 3.926990816875)
        return {b - kImgPi, 2};
    if (b > 3.926990816875 && b < 5.4977871436250005)
        return {b - 4.71238898025, 3};
    if (b >= 5.4977871436250005)
        return {b - kImgTwoPi, 0};
    return {b, 0};
}

LogRect QuadrantMapRect(const LogRect& r, const LogRect& f, int quadrant, bool inverse) {
    const double w = f.right - f.left, h = f.bottom - f.top;
    switch (quadrant) {
    case 1:
        return inverse ? LogRect{f.right - r.bottom, f.top + r.left, f.right - r.top, f.top + r.right}
                       : LogRect{f.left + r.top, f.top + w - r.right, f.left + r.bottom, f.top + w - r.left};
    case 2:
        return LogRect{f.right - r.right, f.bottom - r.bottom, f.right - r.left, f.bottom - r.top};
    case 3:
        return inverse ? LogRect{f.left + r.top, f.bottom - r.right, f.left + r.bottom, f.bottom - r.left}
                       : LogRect{f.left + h - r.bottom, f.top + r.left, f.left + h - r.top, f.top + r.right};
    default:
        return r;
    }
}

IntRect QuadrantMapRect(const IntRect& r, const IntRect& f, int quadrant, bool inverse) {
    const auto clamp = [](int32_t v) { return static_cast<double>(std::clamp(v, -32768, 32767)); };
    const LogRect lr{clamp(r.left), clamp(r.top), clamp(r.right), clamp(r.bottom)};
    const LogRect lf{clamp(f.left), clamp(f.top), clamp(f.right), clamp(f.bottom)};
    // Whole numbers map to whole numbers: rounded to the nearest, also below zero (truncating
    // v + 0.5 would move negative edges by one).
    const LogRect m = QuadrantMapRect(lr, lf, quadrant, inverse);
    const auto round = [](double v) { return static_cast<int32_t>(std::floor(v + 0.5)); };
    return IntRect(round(m.left), round(m.top), round(m.right), round(m.bottom));
}

LogPoint QuadrantMapPoint(LogPoint p, const LogRect& frame, int quadrant, bool inverse) {
    const LogRect r = QuadrantMapRect(LogRect{p.x, p.y, p.x, p.y}, frame, quadrant, inverse);
    // A point maps to a degenerate rectangle; which corner holds it depends on the turn.
    return LogPoint{r.left, r.top};
}

void RotatedCorners(const IntRect& rect, double angle, LogPoint out[4]) {
    const SplitAngleResult split = SplitAngle(angle);
    LogTransform t;
    t.Rotate(-split.residual);
    const LogRect r{double(rect.left), double(rect.top), double(rect.right), double(rect.bottom)};
    t.MapCorners(QuadrantMapRect(r, r, split.quadrant, false), out);
}

void RotatedCornersRounded(const IntRect& rect, double angle, IntPoint out[4]) {
    LogPoint p[4];
    RotatedCorners(rect, angle, p);
    for (int i = 0; i < 4; ++i)
        out[i] = IntPoint{static_cast<int32_t>(p[i].x + 0.5), static_cast<int32_t>(p[i].y + 0.5)};
}

void RotatedCornersRounded(const IntRect& rect, double angle, IntPoint16 out[4]) {
    IntPoint p[4];
    RotatedCornersRounded(rect, angle, p);
    for (int i = 0; i < 4; ++i)
        out[i] = IntPoint16::Truncated(p[i]);
}

IntRect RotatedBoundsRect(const IntRect& rect, double angle) {
    LogPoint p[4];
    RotatedCorners(rect, angle, p);
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, p[i].x);
        x1 = std::max(x1, p[i].x);
        y0 = std::min(y0, p[i].y);
        y1 = std::max(y1, p[i].y);
    }
    // A width a rounding error above a whole number is that number.
    const auto up = [](double v) { return static_cast<int32_t>(std::ceil(v - 1e-9)); };
    return IntRect(0, 0, up(x1 - x0), up(y1 - y0));
}

const std::vector<uint8_t>& BlendTable() {
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(65536);
        for (int k = 0; k < 256; ++k)
            for (int v = 0; v < 256; ++v)
                t[static_cast<size_t>(k) * 256 + v] =
                    static_cast<uint8_t>(static_cast<int>(v * k / 256.0 + 0.5));
        return t;
    }();
    return table;
}

RotationEngine::RotationEngine(const IntRect& sourceBounds, double angle) {
    Init(angle, sourceBounds);
}

void RotationEngine::Init(double angle, const IntRect& bounds) {
    // 1. Quarter turns and residual; the shear factors.
    const SplitAngleResult split = SplitAngle(angle);
    m_quadrant = split.quadrant;
    m_residual = split.residual;
    m_t = std::tan(m_residual / 2);
    m_s = 2 * m_t / (m_t * m_t + 1);
    // 2. Both transforms turn by -d.
    m_forward.SetIdentity();
    m_forward.Rotate(-m_residual);
    m_inverse = m_forward;
    // 3. The source and its quarter-turned rectangle.
    m_source = bounds;
    m_mappedSource = QuadrantMapRect(bounds, bounds, m_quadrant, false);
    // 4, 5. The rotated bounding box starts at (0, 0).
    const LogRect mapped{double(m_mappedSource.left), double(m_mappedSource.top),
                         double(m_mappedSource.right), double(m_mappedSource.bottom)};
    const LogRect box = m_forward.MapBounds(mapped);
    m_forward.Translate(-box.left, -box.top);
    m_inverse = m_forward;
    m_inverse.Invert();
}

LogRect RotationEngine::TileSourceBox(const IntRect& tile) const {
    const LogRect t{double(tile.left), double(tile.top), double(tile.right), double(tile.bottom)};
    LogRect box = m_inverse.MapBounds(t);
    box.Inset(-kMargin, -kMargin);
    const LogRect frame{double(m_source.left), double(m_source.top), double(m_source.right),
                        double(m_source.bottom)};
    return QuadrantMapRect(box, frame, m_quadrant, true);
}

IntRect RotationEngine::SourceRectForTile(const IntRect& tile) const {
    const LogRect box = TileSourceBox(tile);
    return IntRect(static_cast<int32_t>(box.left), static_cast<int32_t>(box.top),
                   static_cast<int32_t>(std::ceil(box.right)), static_cast<int32_t>(std::ceil(box.bottom)));
}

IntRect RotationEngine::WorkRectForTile(const IntRect& tile) const {
    const LogRect box = TileSourceBox(tile);
    const double w = box.Width(), h = box.Height();
    if (m_quadrant == 1 || m_quadrant == 3) {
        const int32_t side = static_cast<int32_t>(std::ceil(std::max(w, h))) + 1;
        return IntRect(0, 0, side, side);
    }
    return IntRect(0, 0, static_cast<int32_t>(std::ceil(w)) + 1, static_cast<int32_t>(std::ceil(h)) + 1);
}

void RotationEngine::RotateBand(CImageData* source, CImageData* work) {
    ImageBounds tileBounds, sourceBounds;
    work->GetBounds(&tileBounds);
    source->GetBounds(&sourceBounds);
    ImageFormat sf, wf;
    source->GetFormat(&sf);
    work->GetFormat(&wf);
    const IntRect tile(tileBounds.left, tileBounds.top, tileBounds.right, tileBounds.bottom);
    const IntRect block(sourceBounds.left, sourceBounds.top, sourceBounds.right, sourceBounds.bottom);
    const int32_t channels =
        std::min(PixelType_SampleCount(sf.pixelType), PixelType_SampleCount(wf.pixelType));
    if (channels == 0 || source->GetBuffer() == nullptr || work->GetBuffer() == nullptr || block.IsEmpty())
        return;
    const int32_t tw = std::min(tile.Width(), work->Width()), th = std::min(tile.Height(), work->Rows());

    // The quarter-turned block: where its first sample lies among the mapped source positions.
    const IntRect mappedBlock = QuadrantMapRect(block, m_source, m_quadrant, false);
    const bool turned = m_quadrant == 1 || m_quadrant == 3;
    const int32_t mw = turned ? block.Height() : block.Width(), mh = turned ? block.Width() : block.Height();

    // Translation in sample-index terms: result index = R * (mapped index) + translation, where
    // sample centres lie half a unit inside their squares.
    const LogPoint origin{mappedBlock.left + 0.5, mappedBlock.top + 0.5};
    const LogPoint at = m_forward.MapPoint(origin);
    const double dx = at.x - 0.5 - tile.left, dy = at.y - 0.5 - tile.top;
    const double a = m_t, b = -m_s;

    // o1: the tile's pre-image, sheared by the first pass, starts at column 1 of the first plane.
    double lo = 1e300, hi = -1e300;
    const double corners[4][2] = {{0, 0}, {double(tw), 0}, {0, double(th)}, {double(tw), double(th)}};
    for (const auto& c : corners) {
        const LogPoint m = m_inverse.MapPoint(LogPoint{tile.left + c[0], tile.top + c[1]});
        const double x = m.x - origin.x, y = m.y - origin.y;
        lo = std::min(lo, x + a * y);
        hi = std::max(hi, x + a * y);
    }
    const double o1 = 1 - std::floor(lo);
    const int32_t w1 = std::clamp(static_cast<int32_t>(std::ceil(hi + o1)) + 3, 1, mw + mh + 4);
    const double o2 = dy - b * o1;
    const double o3 = dx - o1 - a * dy;

    for (int32_t c = 0; c < channels; ++c) {
        // 1. The block's samples, white outside the image, turned by the quarter turns.
        Plane mapped(mw, mh);
        const auto* base =
            static_cast<const uint8_t*>(source->GetBuffer()) + static_cast<intptr_t>(c) * sf.sampleOffset;
        for (int32_t y = 0; y < block.Height(); ++y) {
            const int32_t sy = block.top + y;
            for (int32_t x = 0; x < block.Width(); ++x) {
                const int32_t sx = block.left + x;
                const bool inside =
                    sx >= m_source.left && sx < m_source.right && sy >= m_source.top && sy < m_source.bottom;
                const uint8_t v = inside ? base[static_cast<intptr_t>(y) * sf.bytesPerRow +
                                                static_cast<intptr_t>(x) * sf.bytesPerPixel]
                                         : 255;
                int32_t mx = x, my = y;
                switch (m_quadrant) {
                case 1:
                    mx = y, my = block.Width() - 1 - x;
                    break;
                case 2:
                    mx = block.Width() - 1 - x, my = block.Height() - 1 - y;
                    break;
                case 3:
                    mx = block.Height() - 1 - y, my = x;
                    break;
                default:
                    break;
                }
                mapped.at(mx, my) = v;
            }
        }
        // 2. Rows by a * y + o1.
        Plane first(w1, mh);
        ShearLines(mapped.samples.data(), mw, 1, mw, first.samples.data(), w1, 1, w1, mh, a, o1);
        // 3. Columns by b * x + o2, into the tile's rows.
        Plane second(w1, th);
        ShearLines(first.samples.data(), mh, w1, 1, second.samples.data(), th, w1, 1, w1, b, o2);
        // 4. Rows by a * y + o3, into the tile's columns.
        Plane third(tw, th);
        ShearLines(second.samples.data(), w1, 1, w1, third.samples.data(), tw, 1, tw, th, a, o3);
        // The tile's samples at the work block's top-left.
        auto* out = static_cast<uint8_t*>(work->GetBuffer()) + static_cast<intptr_t>(c) * wf.sampleOffset;
        for (int32_t y = 0; y < th; ++y)
            for (int32_t x = 0; x < tw; ++x)
                out[static_cast<intptr_t>(y) * wf.bytesPerRow + static_cast<intptr_t>(x) * wf.bytesPerPixel] =
                    third.at(x, y);
    }
}

void RotateBandStep(CImageData* source, CImageData* destination, void* operation) {
    if (operation != nullptr)
        static_cast<RotationEngine*>(operation)->RotateBand(source, destination);
}
