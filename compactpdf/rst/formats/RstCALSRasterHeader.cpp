/*
 * Parses a text header of sixteen fixed-length records into numbers and a status. parse() reads
 * the records in order, tells a foreign file from one cut short, then checks raster type,
 * orientation and size in turn and stops at the first refusal, so fields not reached keep their
 * defaults. Values are found by record position; beyond the first two records the key names are
 * not compared.
 */
#include "compactpdf/rst/formats/RstCALSRasterHeader.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>

namespace {
using Record = char[RstCALSRasterHeader::kRecordBytes];

bool read_record(InputStorage* storage, Record& record) {
    return storage->read(record, RstCALSRasterHeader::kRecordBytes) == RstCALSRasterHeader::kRecordBytes;
}

bool starts_with(const Record& record, const char* key) {
    return std::strncmp(record, key, std::strlen(key)) == 0;
}

// A decimal number from position i of the record: white space, an optional sign, digits (none give 0).
// Saturates instead of overflowing.
int64_t number_at(const Record& record, int i) {
    // Records carry no terminating zero, so each step is bounded by the record length.
    const int n = RstCALSRasterHeader::kRecordBytes;
    while (i < n && (record[i] == ' ' || record[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (record[i] == '+' || record[i] == '-'))
        negative = record[i++] == '-';
    int64_t value = 0;
    // Stopping at 2^40 keeps the next step far from overflow, yet leaves a result above the limits
    // parse() checks, so an overlong number fails there instead of wrapping.
    while (i < n && record[i] >= '0' && record[i] <= '9' && value < (int64_t{1} << 40))
        value = value * 10 + (record[i++] - '0');
    return negative ? -value : value;
}

// The first value (after the first colon; from the record's start without one) and the second (after
// the first comma behind that colon).
void values(const Record& record, int64_t& first, int64_t& second) {
    const int n = RstCALSRasterHeader::kRecordBytes;
    int colon = 0;
    while (colon < n && record[colon] != ':')
        ++colon;
    // A record "x: 1728,2200" gives 1728 and 2200. Without a comma the second value is 0, which
    // parse() refuses as a line progression or a height.
    const int start = colon < n ? colon + 1 : 0;
    first = number_at(record, start);
    int comma = start;
    while (comma < n && record[comma] != ',')
        ++comma;
    second = comma < n ? number_at(record, comma + 1) : 0;
}

bool contains(const Record& record, const char* text) {
    const std::string s(record, RstCALSRasterHeader::kRecordBytes);
    return s.find(text) != std::string::npos;
}
} // namespace

RstCALSRasterHeader::RstCALSRasterHeader(InputStorage* storage, int bitOrderMode) {
    parse(storage, bitOrderMode);
}

void RstCALSRasterHeader::parse(InputStorage* storage, int bitOrderMode) {
    Record record[16] = {};
    // A file too short for these two records counts as an unknown format; a shortage further on is
    // an I/O error, since both keys have matched by then.
    if (!read_record(storage, record[0]) || !read_record(storage, record[1]) ||
        !starts_with(record[0], "srcdocid: ") || !starts_with(record[1], "dstdocid: ")) {
        m_status = UNKNOWN_FORMAT;
        return;
    }
    for (int r = 2; r < 16; ++r) {
        if (!read_record(storage, record[r])) {
            m_status = IO_ERROR; // a header cut short leaves no value to trust
            return;
        }
    }
    // Stored before the values are checked, so these texts are set even when a check below refuses
    // the header.
    for (int r = 0; r < 6; ++r)
        m_records[r].assign(record[r], kRecordBytes);
    m_records[6].assign(record[10], kRecordBytes);

    int64_t a = 0;
    int64_t b = 0;
    values(record[6], a, b);
    if (a < 1 || a > 4) {
        m_status = INVALID_ATTRIBUTE;
        return;
    }
    m_rasterType = static_cast<int32_t>(a);
    values(record[7], a, b);
    if ((a != 0 && a != 90 && a != 180 && a != 270) || (b != 90 && b != 270)) {
        m_status = INVALID_ATTRIBUTE;
        return;
    }
    m_pelPath = static_cast<int32_t>(a);
    m_lineProgression = static_cast<int32_t>(b);
    values(record[8], a, b);
    if (a <= 0 || a > kMaxWidth) {
        m_status = INVALID_WIDTH;
        return;
    }
    if (b <= 0 || b > kMaxHeight) {
        m_status = INVALID_HEIGHT;
        return;
    }
    m_width = static_cast<int32_t>(a);
    m_height = static_cast<int32_t>(b);
    values(record[9], a, b);
    // An unusable density does not refuse the file; it is stored as 0.
    m_density = a > 0 && a <= INT32_MAX ? static_cast<int32_t>(a) : 0;
    // Mode 3 looks for either sentence at any position in the notes record; other modes are stored
    // as passed.
    if (bitOrderMode == 3) {
        if (contains(record[10], "This file is written by up bit ordering in a byte."))
            m_bitOrder = 1;
        else if (contains(record[10], "This file is written by down bit ordering in a byte."))
            m_bitOrder = 0;
        else
            m_bitOrder = 2;
    } else {
        m_bitOrder = bitOrderMode;
    }
}

// Meaningful once status() is 1: after a refused size both dimensions are still 0.
RstHeader RstCALSRasterHeader::header() const {
    return rst_formats_internal::bilevel_header(m_width, m_height, RstHeader::CODING_MMR);
}
