#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeader.h"
#include "compactpdf/rst/jpeg/RstJPEGMarkerScanner.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerApplicationArray.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerComment.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerFrameHeader.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerHuffmanTableArray.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerQuantizationTableArray.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerRestartInterval.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerScanHeader.h"

class RstColorType;

/// The marker segments of a JPEG stream from its start to the first scan, and the image they describe.
/// Reading happens at construction and leaves the storage where it was.
class RstReadJPEGHeader : public RstJPEGTypes, public RstPrivateHeader {
public:
    /// Reads from the storage's position. `complete` demands SOI first and quantisation, DC and AC tables
    /// (a stream of its own); false accepts a stream whose tables come from elsewhere.
    RstReadJPEGHeader(InputStorage* storage, bool complete);
    ~RstReadJPEGHeader() override = default;

    /// Width X, height Y, P bits, Nf samples, coding JPEG, colour type from color_type().
    virtual const RstHeader& rst_header();
    virtual int x_resolution() const { return 0; }
    virtual int y_resolution() const { return 0; }
    /// The resolution unrounded, in dots per inch (a density in dots a centimetre, an Exif rational); 0:
    /// none.
    virtual double exact_x_resolution() const { return x_resolution(); }
    virtual double exact_y_resolution() const { return y_resolution(); }
    virtual const RstColorType* color_type() const { return nullptr; }

    /// The transform flag of the stream's Adobe segment (APP14): 0 none, 1 YCbCr, 2 YCCK; -1 without one.
    int adobe_transform() const;
    /// Whether the stream has a JFIF segment (APP0 "JFIF").
    bool has_jfif_segment() const;
    /// The colours of a JPEG file's samples as JPEG decoders tell them: one component grey; three YCbCr,
    /// unless no JFIF segment is there and an Adobe segment says transform 0 or, without one, the
    /// components are named R, G and B (then RGB); four CMYK, unless an Adobe segment says YCCK (no
    /// colour type: null). Null for any other number of components.
    const RstColorType* file_color_type() const;

    /// 13 after a faultless read (every scanned marker is marked), 14 when a JPGn marker was met, -12 for
    /// a stream that is not JPEG or not of the header's kind, -13 when reading failed.
    int status() const { return m_status != 1 ? m_status : scanner.status; }

    /// A new option with the stream's tables (each missing array taken from defaults' table set) and
    /// colour type (or defaults'); null after a report of -1 "RstReadJPEGHeader::create_option()".
    RstJPEGOption* create_option(const RstJPEGOption* defaults);

    RstReadJPEGMarkerFrameHeader frame;
    RstReadJPEGMarkerComment comment;
    RstReadJPEGMarkerApplicationArray applications;
    RstReadJPEGMarkerScanHeader scan;
    RstReadJPEGMarkerHuffmanTableArray huffman;
    RstJPEGMarkerNumberOfLines lines;
    RstReadJPEGMarkerQuantizationTableArray quantization;
    RstJPEGMarkerRestartInterval restart;
    RstJPEGMarkerScanner scanner;
    bool frame_read = false;

protected:
    int m_status = 1;

private:
    RstHeader m_header;
};
