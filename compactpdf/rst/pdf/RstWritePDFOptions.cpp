/*
 * Sets up and copies the page options and the JPEG parameter they carry. The one-image and MRC
 * options pass the common page values to their base class and add their own.
 */
#include "compactpdf/rst/pdf/HiCJPEGParam.h"
#include "compactpdf/rst/pdf/RstWritePDFMRCOption.h"
#include "compactpdf/rst/pdf/RstWritePDFOption.h"
#include "compactpdf/rst/pdf/RstWritePDFPageOption.h"

// The rotation is reduced but not checked: 450 is stored as 90, while 45 stays 45.
RstWritePDFPageOption::RstWritePDFPageOption(int resolutionIn, bool thumbnailIn, unsigned rotationIn,
                                             int xOffset, int yOffset, int pageWidth, int pageHeight)
    : resolution(resolutionIn), rotation(rotationIn % 360u), thumbnail(thumbnailIn), x_offset(xOffset),
      y_offset(yOffset), page_width(pageWidth), page_height(pageHeight) {}

// Zero offsets and a zero page size make the page take the image's own size.
RstWritePDFOption::RstWritePDFOption(int compressionIn, int resolution, bool thumbnail, int qualityIn,
                                     int divideMode, unsigned rotation)
    : RstWritePDFPageOption(resolution, thumbnail, rotation, 0, 0, 0, 0), quality(qualityIn),
      divide_mode(divideMode), compression(compressionIn) {}

HiCJPEGParam& HiCJPEGParam::operator=(const HiCJPEGParam& other) {
    if (this != &other) {
        assign_tables(other);
        quality = other.quality;
        sampling = other.sampling;
        chroma_filter = other.chroma_filter;
        reduction = other.reduction;
    }
    return *this;
}

// The JPEG arguments are reduction, quality and sampling, in that order.
RstWritePDFMRCOption::RstWritePDFMRCOption(int resolution, bool thumbnail, unsigned rotation)
    : RstWritePDFPageOption(resolution, thumbnail, rotation, 0, 0, 0, 0), jpeg(2, 75, RST_JPEG_SAMPLING_422) {
}

RstWritePDFMRCOption::RstWritePDFMRCOption(const RstWritePDFMRCOption& other)
    : RstWritePDFPageOption(other), jpeg(other.jpeg.reduction, other.jpeg.quality, other.jpeg.sampling) {
    // The constructor above takes three values only; this assignment brings over the tables and
    // the chroma filter as well.
    jpeg = other.jpeg;
}

RstWritePDFMRCOption& RstWritePDFMRCOption::operator=(const RstWritePDFMRCOption& other) {
    RstWritePDFPageOption::operator=(other);
    jpeg = other.jpeg;
    return *this;
}
