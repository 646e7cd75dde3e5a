// Three-shear rotation of one tile, in the work block itself:
//   1. the source block's rows are copied in, samples outside the image made white, and the block
//      turned by the quarter turns;
//   2. rows shift by t * y (t = tan(d / 2)), 3. columns by -s * x (s = sin d), 4. rows by t * y:
//      together a rotation by -d (as a row-vector transform). Four reference corners, those of the
//      tile's source box, follow the shears; after each shear they are centred on the box (first)
//      or the tile (then), which places the tile's samples at the block's top-left.
// A shift i + f (Fixed32) takes out[x] = in[x - i] * (1 - f) + in[x - i - 1] * f, with the products
// from the blend table.

#include "scandesk/imgproc/RotationEngine.h"

#include <algorithm>
#include <cmath>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/PixelType.h"
#include "scandesk/imgproc/Fixed32.h"
#include "scandesk/imgproc/RotationBlocks_internal.h"

using rotation_internal::BlockLayout;
using rotation_internal::ShearLine;

namespace {

constexpr double kQuarter = 1.57079632675;

/// Subtracts c from one coordinate of the corners so that their extent is centred on `length`;
/// answers c.
double CentreCorners(LogPoint corners[4], double length, bool vertical) {
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i < 4; ++i) {
        const double v = vertical ? corners[i].y : corners[i].x;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const double c = ((hi - lo) - length) / 2 + lo;
    for (int i = 0; i < 4; ++i)
        (vertical ? corners[i].y : corners[i].x) -= c;
    return c;
}

LogRect ToLogRect(const IntRect& r) {
    return LogRect{double(r.left), double(r.top), double(r.right), double(r.bottom)};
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
    LogPoint origin;
    ResultBox(&origin);
    m_forward.Translate(-origin.x, -origin.y);
    m_inverse = m_forward;
    m_inverse.Invert();
}

IntRect RotationEngine::ResultBox(LogPoint* origin) {
    const LogRect box = m_forward.MapBounds(ToLogRect(m_mappedSource));
    if (origin != nullptr)
        *origin = LogPoint{box.left, box.top};
    m_placementOrigin = LogPoint{};
    m_placementWidth = box.Width();
    m_placementHeight = box.Height();
    return IntRect(0, 0, static_cast<int32_t>(std::ceil(m_placementWidth)),
                   static_cast<int32_t>(std::ceil(m_placementHeight)));
}

void RotationEngine::SetPlacement(const LogPoint points[4]) {
    const LogRect frame = ToLogRect(m_source);
    LogPoint mapped[4];
    for (int i = 0; i < 4; ++i)
        mapped[i] = m_forward.MapPoint(QuadrantMapPoint(points[i], frame, m_quadrant, false));
    double x0 = mapped[0].x, x1 = x0, y0 = mapped[0].y, y1 = y0;
    for (const LogPoint& p : mapped) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const double width = x1 - x0, height = y1 - y0;
    const double dx = ((m_placementWidth - m_placementOrigin.x) - width) / 2;
    const double dy = ((m_placementHeight - m_placementOrigin.y) - height) / 2;
    if (dx < 0 || dy < 0)
        return;
    m_mappedSource =
        IntRect(0, 0, static_cast<int32_t>(std::ceil(width)), static_cast<int32_t>(std::ceil(height)));
    m_forward.Translate(-dx, -dy);
    m_inverse = m_forward;
    m_inverse.Invert();
}

LogRect RotationEngine::TileSourceBox(const IntRect& tile) const {
    const LogRect t{double(tile.left), double(tile.top), double(tile.right), double(tile.bottom)};
    LogRect box = m_inverse.MapBounds(t);
    box.Inset(-kMargin, -kMargin);
    return QuadrantMapRect(box, ToLogRect(m_source), m_quadrant, true);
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

void RotationEngine::ShearX(CImageData* block, double a, double offset, int boxMode) {
    // 1. The corners follow the shear and are centred on the box's (or the tile's) width.
    const double h = boxMode != 0 ? m_tileBox.Height() : m_tile.Height();
    const double w = boxMode != 0 ? m_tileBox.Width() : m_tile.Width();
    for (LogPoint& c : m_corners)
        ShearWithOffset(&c, a, h);
    const double centre = CentreCorners(m_corners, w, false);
    // 2. The samples move as the corners do: by the whole lift, each row at its centre.
    const double lift = a < 0 ? std::fabs(h * a) : 0;
    const int32_t length = boxMode != 0 ? m_block.Width() : m_tile.Width();
    ShearLines(block, a, lift - centre + offset + a / 2, length, false);
    if (boxMode != 0) {
        ImageBounds b;
        block->GetBounds(&b);
        b.right = b.left + m_block.Width();
        block->SetBounds(b);
    }
}

void RotationEngine::ShearY(CImageData* block, double a, double offset) {
    const double w = m_tileBox.Width();
    for (LogPoint& c : m_corners)
        ShearWithOffsetY(&c, a, w);
    const double centre = CentreCorners(m_corners, m_tile.Height(), true);
    const double lift = a < 0 ? std::fabs(w * a) : 0;
    ShearLines(block, a, lift - centre + offset + a / 2, m_tile.Height(), true);
    ImageBounds b;
    block->GetBounds(&b);
    b.bottom = b.top + m_tile.Height();
    block->SetBounds(b);
}

void RotationEngine::ShearLines(CImageData* block, double a, double base, int32_t length, bool columns) {
    const BlockLayout l(*block);
    const int32_t across = columns ? block->Width() : block->Rows();
    const int32_t own = columns ? block->Rows() : block->Width();
    if (across <= 0 || length <= 0)
        return;
    if (columns ? !l.Holds(across, std::max(length, own)) : !l.Holds(std::max(length, own), across))
        ComThrow(kComErrPixelType);
    const uint8_t* table = BlendTable().data();
    const Fixed32 step = Fixed32::FromDouble(a);
    for (int32_t c = 0; c < l.channels; ++c) {
        Fixed32 p = Fixed32::FromDouble(base);
        for (int32_t n = 0; n < across; ++n, p += step) {
            if (columns)
                ShearLine(l.At(n, 0, c), l.stride, length, own, p, table);
            else
                ShearLine(l.At(0, n, c), l.bytesPerPixel, length, own, p, table);
        }
    }
}

void RotationEngine::RotateBand(CImageData* source, CImageData* work) {
    // 1. The tile.
    ImageBounds tileBounds, sourceBounds;
    work->GetBounds(&tileBounds);
    source->GetBounds(&sourceBounds);
    m_tile = IntRect(tileBounds.left, tileBounds.top, tileBounds.right, tileBounds.bottom);
    const IntRect block(sourceBounds.left, sourceBounds.top, sourceBounds.right, sourceBounds.bottom);
    const auto bounds = [&](int32_t w, int32_t h) {
        return ImageBounds{tileBounds.imageWidth, tileBounds.imageHeight, 0, 0, w, h};
    };
    // The work block holds the source block, its quarter-turned square and the tile, in the
    // source's format.
    ImageFormat format;
    source->GetFormat(&format);
    const bool turned = m_quadrant == 1 || m_quadrant == 3;
    const int32_t side = turned ? std::max(block.Width(), block.Height()) : 0;
    const int32_t columns = std::max({block.Width(), m_tile.Width(), side, 1});
    const int32_t rows = std::max({block.Height(), m_tile.Height(), side, 1});
    format.bytesPerRow = std::max(CopiedRowBytes(*source), columns * format.bytesPerPixel);
    work->SetBounds(bounds(columns, rows));
    work->Allocate(format);
    // 2, 3. The source's rows, white outside the image.
    bool covered = source->GetBuffer() != nullptr && !block.IsEmpty();
    if (covered) {
        CopyBlockRows(*source, work);
        covered = FillOutsideRect(work, m_source) != 0;
    }
    if (!covered) {
        // A tile wholly outside the image is white.
        work->SetBounds(tileBounds);
        work->Fill(255);
        return;
    }
    // 4. The blend table is made once and shared.
    BlendTable();
    // 5-8. The tile's source box and the block, quarter-turned and moved to start at (0, 0).
    m_tileBox = QuadrantMapRect(TileSourceBox(m_tile), ToLogRect(m_source), m_quadrant, false);
    m_block = QuadrantMapRect(block, m_source, m_quadrant, false);
    if (turned)
        RotateBlockQuarter(work, side, m_quadrant == 3 ? 1 : 0);
    else if (m_quadrant == 2)
        RotateBlockHalf(work, block.Width(), block.Height());
    m_tileBox.Offset(-m_block.left, -m_block.top);
    m_block = IntRect(0, 0, m_block.Width(), m_block.Height());
    work->SetBounds(bounds(m_block.right, m_block.bottom));
    // 9-12. The corners of the tile box follow the three shears.
    m_corners[0] = LogPoint{m_tileBox.left, m_tileBox.top};
    m_corners[1] = LogPoint{m_tileBox.right, m_tileBox.top};
    m_corners[2] = LogPoint{m_tileBox.left, m_tileBox.bottom};
    m_corners[3] = LogPoint{m_tileBox.right, m_tileBox.bottom};
    ShearX(work, m_t, 0, 1);
    ShearY(work, -m_s, 0);
    ShearX(work, m_t, 0, 0);
    // 13. The tile's samples are the block's top-left.
    work->SetBounds(tileBounds);
}

void RotateBandStep(CImageData* source, CImageData* destination, void* operation) {
    if (operation != nullptr)
        static_cast<RotationEngine*>(operation)->RotateBand(source, destination);
}
