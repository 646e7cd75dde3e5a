#pragma once
// Rotation of an image by any angle, in result tiles of 256 x 256 through the rotation engine.
// The result rectangle is the rotated source's bounding box; corners the source does not cover
// are white.

#include "scandesk/imgproc/CModeConv.h"

class CImageData;

class CRotateConv : public CModeConv {
public:
    CRotateConv(CComImage* source, CComFile* resultFile) : CModeConv(source, resultFile) {}
    int Kind() override { return kRotateConv; }
    /// 256.
    virtual int TileSize(CComImage* source, CComImage* result, const IntRect& sourceBounds,
                         const IntRect& resultBounds);
    void Convert(CComImage* source, CComImage* result) override;

    /// Stores the angle and sizes the result: {0, 0, ceil(width), ceil(height)} of the rotated
    /// source bounds.
    void SetAngleRadians(double angle);
    /// Degrees times 3.1415926535 / 180.
    void SetAngleDegrees(double angle) { SetAngleRadians(angle * 0.017453292519444445); }
    double GetAngle() const { return m_angle; }

private:
    double m_angle = 0;
};

/// Copies the tile's samples into the band block at the tile's position (pixel type 1: whole
/// bytes from byte (tile left - band left) / 8; pixel type 6: whole 2-byte pixels).
void CopyTileIntoBand(const CImageData& tile, CImageData* band);
