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
    virtual const RstColorType* color_type() const { return nullptr; }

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
