#pragma once
// What the JPEG image needs of the TIFF image class to wrap its stream as the one strip of a TIFF
// page (CJPEGImage::CreateTIFFWrapper). The TIFF image class lives with the codecs, above this
// folder, and implements it; the JPEG image reaches it through the image factory.

#include <cstdint>

class CComFile;

class JpegStripHolder {
public:
    /// The photometric interpretation of the page written next; 0 chooses it from the pixel type.
    virtual void SetPhotometric(uint16_t photometric) = 0;
    /// 1 (none), 6 or 7 (one JPEG strip).
    virtual void SetCompression(uint16_t compression) = 0;
    /// The source file's JPEG data becomes the page's strip (see CTIFFImage::OpenJpegStrip).
    virtual void OpenJpegStrip(CComFile* source) = 0;

protected:
    ~JpegStripHolder() = default;
};
