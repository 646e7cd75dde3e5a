#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeader.h"

#include <cstdint>
#include <string>

class InputStorage;

/// The 2048-byte text header of a CALS type 1 raster file: sixteen 128-byte records "key: value", taken
/// by position. status() is 1 when the header was accepted, otherwise the first failing check's code.
class RstCALSRasterHeader : public RstPrivateHeader {
public:
    static constexpr int32_t kRecordBytes = 128;
    static constexpr int32_t kHeaderBytes = 16 * kRecordBytes;
    /// Widths and heights beyond these are refused (INVALID_WIDTH, INVALID_HEIGHT): a T.6 page of a few
    /// bytes may declare any size.
    static constexpr int32_t kMaxWidth = 1 << 20;
    static constexpr int32_t kMaxHeight = 1 << 24;

    int32_t status() const { return m_status; }
    int32_t raster_type() const { return m_rasterType; }
    int32_t pel_path() const { return m_pelPath; }
    int32_t line_progression() const { return m_lineProgression; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t density() const { return m_density; }
    /// 1 bits ordered least significant first ("up"), 0 most significant first ("down"), 2 not stated.
    int32_t bit_order() const { return m_bitOrder; }
    /// 1 bit, reversed grey (1 is black), coding MMR.
    RstHeader header() const;

protected:
    /// Parses at the storage's position; mode 3 takes the bit order from the notes, 0 or 1 store it.
    RstCALSRasterHeader(InputStorage* storage, int bitOrderMode);

private:
    void parse(InputStorage* storage, int bitOrderMode);

    int32_t m_rasterType = 1;
    int32_t m_pelPath = 0;
    int32_t m_lineProgression = 270;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_density = 200;
    int32_t m_bitOrder = 0;
    std::string m_records[7]; // records 1 to 6 and the notes
    int32_t m_status = 1;
};

/// The header as read by the probe.
class RstReadCALSRasterHeader : public RstCALSRasterHeader {
public:
    RstReadCALSRasterHeader(InputStorage* storage, int bitOrderMode)
        : RstCALSRasterHeader(storage, bitOrderMode) {}
};
