#pragma once
// Makes a small copy of an image and stores it back in the image's own file: a further page of a
// TIFF file (NewSubfileType 1, linked from the source's current page), or a JPEG-coded JFIF
// extension thumbnail of a JPEG file. The result image is the thumbnail itself.
//
// Use: construct over the source with no result file, SetResultType (1 for a TIFF source, 2 for a
// JPEG-coded one), SetMaxSize(80, 60), optionally SetCallback and SetFillLength, Execute. The
// source's file must be writable: Execute opens it for reading and writing.

#include "scandesk/imgproc/CImgConv.h"

class CThumbNailConv : public CImgConv {
public:
    CThumbNailConv(CComImage* source, CComFile* resultFile);
    int Kind() override { return kThumbNailConv; }
    int CopiesDescription() override { return 0; }
    int Prepare() override;
    void Convert(CComImage* source, CComImage* result) override;

    /// Both rectangles = {0, 0, width, height}.
    void SetSize(int32_t width, int32_t height);
    /// Both rectangles = the source bounds fitted into the box (never enlarged).
    void SetMaxSize(int32_t width, int32_t height);
    /// Result rectangle = the rectangle; content = the source bounds fitted into width x height.
    void SetRectFit(const IntRect& rect, int32_t width, int32_t height);
    /// When positive, the JPEG thumbnail data is padded with 0xFF bytes up to this many bytes.
    void SetFillLength(int32_t length) { m_fillLength = length; }

private:
    bool IsTiffIntoTiff() const;
    bool IsJpegIntoJpeg() const;

    int32_t m_fillLength = 0;
};
