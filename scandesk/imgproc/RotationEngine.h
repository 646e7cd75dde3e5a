#pragma once
// Rotation by any angle, one result tile at a time. The angle is split into a quarter-turn part,
// done by moving whole samples, and a residual angle d in [-45, +45] degrees, done by three
// shears (rows by tan(d / 2), columns by -sin d, rows by tan(d / 2)) whose fractional shifts blend
// neighbouring samples linearly through an 8-bit blend table. Positions step in 32.32 fixed point
// (Fixed32). The geometry (which source area a tile needs, where the rotated image lands) is
// computed in double precision: the forward transform maps the quarter-turned source into the
// result, whose rotated bounding box starts at (0, 0); the inverse transform maps back.
//
// A positive angle turns the picture counter-clockwise as displayed (rows running down): a
// quarter turn moves the top edge to the left. pi is taken as 3.1415926535.
//
// Accuracy: on an image whose samples change linearly, linear blending is exact, so each shear
// errs only by the blend table's two rounded products (together at most 1) and by its 8-bit weight
// (a position error below 1/256 sample): a result sample lies within 3 x (1 + slope / 256) of the
// exact value, slope being the largest change per sample. Samples whose neighbourhood reaches
// outside the image blend with white.

#include <cstdint>
#include <vector>

#include "scandesk/imgproc/IntRect.h"
#include "scandesk/imgproc/LogTransform.h"

class CImageData;

/// The residual angle in (-pi / 4, pi / 4] and the quarter turns (0-3) of an angle.
struct SplitAngleResult {
    double residual;
    int quadrant;
};
SplitAngleResult SplitAngle(double angle);

/// The rectangle (or point) after `quadrant` quarter turns inside the frame (forward), or back.
LogRect QuadrantMapRect(const LogRect& r, const LogRect& frame, int quadrant, bool inverse);
/// The IntRect form: coordinates clamped to 16 bits, mapped in doubles, rounded to the nearest.
IntRect QuadrantMapRect(const IntRect& r, const IntRect& frame, int quadrant, bool inverse);
LogPoint QuadrantMapPoint(LogPoint p, const LogRect& frame, int quadrant, bool inverse);
/// The corners (left, top), (right, top), (left, bottom), (right, bottom) of the rectangle turned
/// by the angle.
void RotatedCorners(const IntRect& rect, double angle, LogPoint out[4]);
/// RotatedCorners with each coordinate rounded ((int)(v + 0.5)), and the same as 16-bit points.
void RotatedCornersRounded(const IntRect& rect, double angle, IntPoint out[4]);
void RotatedCornersRounded(const IntRect& rect, double angle, IntPoint16 out[4]);
/// {0, 0, ceil(width), ceil(height)} of the bounding box of the turned rectangle.
IntRect RotatedBoundsRect(const IntRect& rect, double angle);

/// BlendTable: T[k][v] = (int)(v * k / 256 + 0.5).
const std::vector<uint8_t>& BlendTable();

/// x += a * y, plus |a * b| when a < 0 (so a shear of a box b high moves nothing left of it).
void ShearWithOffset(LogPoint* point, double a, double b);
/// The same with the axes exchanged: y += a * x, plus |a * b| when a < 0.
void ShearWithOffsetY(LogPoint* point, double a, double b);

// Work on image blocks in place, every channel of the block's pixel type (byte samples, the
// channel's samples `sampleOffset` after the pixel's first and `bytesPerPixel` apart).

/// The bytes CopyBlockRows copies of each row: the block's own pixels, at most its bytes per row.
int32_t CopiedRowBytes(const CImageData& block);
/// Copies every row of the source block into the same row of the destination, whose bounds become
/// the source's; the destination gets a bigger buffer (or wider rows) when the rows do not fit.
void CopyBlockRows(const CImageData& source, CImageData* destination);
/// Every sample of the block (placed by its bounds) outside the rectangle becomes white (255).
/// Answers 0 when the rectangle does not meet the block (the whole block is white), else 1.
int FillOutsideRect(CImageData* block, const IntRect& rect);
/// Turns the top-left n x n square of the block in place: direction 0 counter-clockwise
/// ((x, y) -> (y, n - 1 - x)), 1 clockwise ((x, y) -> (n - 1 - y, x)); then moves the turned content
/// (the block's width x height before the turn) to the top-left corner. The buffer must hold n rows
/// of n samples; otherwise throws -3500.
void RotateBlockQuarter(CImageData* block, int32_t n, int direction);
/// Swaps (x, y) with (w - 1 - x, h - 1 - y) in place; throws -3500 when w x h does not fit.
void RotateBlockHalf(CImageData* block, int32_t w, int32_t h);

class RotationEngine {
public:
    static constexpr int32_t kMargin = 3;

    RotationEngine(const IntRect& sourceBounds, double angle);
    void Init(double angle, const IntRect& sourceBounds);

    /// The source rectangle a result tile needs.
    IntRect SourceRectForTile(const IntRect& tile) const;
    /// {0, 0, width, height} of a work block for the tile (the tile box, with a spare sample).
    IntRect WorkRectForTile(const IntRect& tile) const;
    /// Rotates the source block (bounds: SourceRectForTile of the tile) into the work block, whose
    /// bounds are the tile rectangle on entry and on return; the tile's samples go to the work
    /// block's top-left, in the source's format (every channel). The work block takes the source's
    /// rows and is turned and sheared in place; it gets a bigger buffer when its own cannot hold
    /// the source block, its quarter-turned square or the tile. Parts of the tile that map outside
    /// the source image are white.
    void RotateBand(CImageData* source, CImageData* work);

    /// The bounding box of the mapped source through the forward transform: the placement (its
    /// origin cleared, its size the box's) and {0, 0, ceil(width), ceil(height)}; `origin` gets the
    /// box's top-left when asked for.
    IntRect ResultBox(LogPoint* origin = nullptr);
    /// Makes the result a window of the size of the turned area given by four source points,
    /// centred in the placement: the mapped source rectangle becomes {0, 0, ceil(width),
    /// ceil(height)} of the area's box and the transforms move by half the difference of the sizes.
    /// Nothing changes when the area's box is larger than the placement.
    void SetPlacement(const LogPoint points[4]);

    /// Shears every row of the block by a * y (rows at their centres) plus the lift and centring
    /// of the reference corners, plus `offset`. Box mode 1: the corners are centred on the tile
    /// box's width, the lift comes from its height, and the block's whole width is written; box
    /// mode 0: the same with the tile rectangle, and only the tile's width is written.
    void ShearX(CImageData* block, double a, double offset, int boxMode);
    /// Shears every column by a * x likewise: lift from the tile box's width, corners centred on the
    /// tile height, the tile's height written.
    void ShearY(CImageData* block, double a, double offset);

    IntRect GetMappedSourceRect() const { return m_mappedSource; }
    int Quadrant() const { return m_quadrant; }
    /// Result position -> position in the quarter-turned source.
    LogPoint InverseMap(LogPoint p) const { return m_inverse.MapPoint(p); }

private:
    /// The source-space box of the tile: its corners through the inverse transform, grown by 3,
    /// turned back by the quarter turns.
    LogRect TileSourceBox(const IntRect& tile) const;
    /// Shifts every row (or column) n of the block by base + n * a, writing `length` samples.
    void ShearLines(CImageData* block, double a, double base, int32_t length, bool columns);

    int m_quadrant = 0;
    double m_residual = 0;
    LogTransform m_forward;
    LogTransform m_inverse;
    IntRect m_source;
    IntRect m_mappedSource;
    double m_t = 0; // tan(d / 2)
    double m_s = 0; // 2t / (t^2 + 1) = sin d
    LogPoint m_corners[4];
    IntRect m_block;
    IntRect m_tile;
    LogRect m_tileBox;
    LogPoint m_placementOrigin;
    double m_placementWidth = 0, m_placementHeight = 0;
};

/// RotationEngine::RotateBand of the operation (a RotationEngine); nothing for a null operation.
void RotateBandStep(CImageData* source, CImageData* destination, void* operation);
