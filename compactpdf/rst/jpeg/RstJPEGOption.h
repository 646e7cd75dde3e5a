#pragma once

#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstCodingOption.h"
#include "compactpdf/rst/jpeg/RstJPEGTables.h"

#include <cstdint>

class RstColorType;

/// The largest width or height libjpeg decodes (its JPEG_MAX_DIMENSION), and so libtiff's JPEG codec:
/// the bound of an image written as one JPEG for other readers.
constexpr uint32_t kRstJPEGReadableSide = 65500;

/// Marker base of the JPEG option and header classes.
class RstJPEGTypes {};

/// Sampling words: the reduction of components 0, 1, 2 as hexadecimal digits H0 H1 H2 0 V0 V1 V2 0.
enum RstJPEGSampling : int {
    RST_JPEG_SAMPLING_444 = 0x11101110,
    RST_JPEG_SAMPLING_422 = 0x12201110,
    RST_JPEG_SAMPLING_420 = 0x12201220,
    RST_JPEG_SAMPLING_411 = 0x14401110,
};

/// Sets the six divisors H0 H1 H2 V0 V1 V2 of a recognised sampling word; false (divisors untouched) for
/// any other word.
bool rst_jpeg_sampling_divisors(int sampling, unsigned char divisors[6]);

/// Option of JPEG readers and writers: a shared table set, the colour type of the decoded image and the
/// lines per resynchronisation of the decoder (0: none).
class RstJPEGOption : public RstCodingOption, public RstJPEGTypes {
public:
    /// A copy of `tables` (its arrays copied, the tables shared) when given; reports -1
    /// "RstJPEGOption::RstJPEGOption()" when that copy cannot be made.
    RstJPEGOption(const RstJPEGTables* tables, const RstColorType* colorType, int reserved, int lines);
    RstJPEGOption(const RstJPEGOption& other) = default;
    RstJPEGOption& operator=(const RstJPEGOption& other) = default;
    ~RstJPEGOption() override = default;

    int kind() const override { return 4; }
    /// A new option with a fresh copy of the table set and the colour type; reserved and lines 0.
    RstCodingOption* clone() const override;

    /// Shares the other option's table set and takes its colour type.
    void assign_tables(const RstJPEGOption& other);

    int reserved;
    int lines;
    RstCountedHandle<RstJPEGTables> tables;
    const RstColorType* color_type;
};

/// Option of the JPEG encoder node: quality 1..100, sampling word, chroma filter (0 or 2 keep one sample of
/// each reduced cell, other values average it; 2 also low-pass filters the chroma planes in the writer).
class RstEncodeJPEGOption : public RstJPEGOption {
public:
    RstEncodeJPEGOption(int quality, int sampling);
    RstEncodeJPEGOption(const RstEncodeJPEGOption& other) = default;
    RstEncodeJPEGOption& operator=(const RstEncodeJPEGOption& other) = default;

    /// A copy sharing the table set.
    RstCodingOption* clone() const override;

    int quality;
    int sampling;
    int chroma_filter;
};

/// Option of the JPEG writers: adds the resolution and the application-marker switch.
class RstWriteJPEGOption : public RstEncodeJPEGOption {
public:
    RstWriteJPEGOption(int xResolution, int yResolution, int quality, int sampling);
    /// Quality 75, 4:2:2, 200 x 200 dpi, marker written; then the tables, quality, sampling and filter of
    /// source.
    explicit RstWriteJPEGOption(const RstEncodeJPEGOption& source);
    RstWriteJPEGOption(const RstWriteJPEGOption& other) = default;
    RstWriteJPEGOption& operator=(const RstWriteJPEGOption& other) = default;

    int x_resolution;
    int y_resolution;
    bool write_application_marker;
};
