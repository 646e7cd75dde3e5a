#pragma once
// The place where a colour-matching engine plugs into CColorTransConv. This one matches nothing:
// its input and output types are -1 (no pixel type) and Transform leaves the destination as it
// is, so CColorTransConv::SetColorManager refuses it.

#include <cstdint>

class CComFile;

class CColorManager {
public:
    CColorManager() = default;
    virtual ~CColorManager() = default;
    virtual int GetInputType() const { return -1; }
    virtual int GetOutputType() const { return -1; }
    /// Transforms `rows` rows of `width` pixels from the source samples to the destination samples.
    virtual void Transform(int32_t rows, int32_t width, const uint8_t* source, int32_t sourceSampleOffset,
                           int32_t sourceBytesPerRow, int32_t sourceBytesPerPixel, uint8_t* destination,
                           int32_t destinationSampleOffset, int32_t destinationBytesPerRow,
                           int32_t destinationBytesPerPixel);

    /// The pixel type of an ICC profile's colour space (header bytes 16-19, big-endian): "RGB "
    /// 8, "CMYK" 9, "GRAY" 3, anything else (a file shorter than the header too) -1. Opens the
    /// file for reading for the call when it is closed; the file's failures pass on.
    static int ProfileColorSpace(CComFile* file);
};
