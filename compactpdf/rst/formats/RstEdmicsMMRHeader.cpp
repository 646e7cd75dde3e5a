#include "compactpdf/rst/formats/RstEdmicsMMRHeader.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <vector>

namespace {

int16_t be16(const uint8_t* p) {
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}

int32_t be32(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
                                p[3]);
}

// Offsets in the raster descriptor's body (after its two leading words).
constexpr size_t kDotsPerInch = 2;
constexpr size_t kDotsPerCentimetre = 4;
constexpr size_t kHeight = 120;
constexpr size_t kWidth = 124;

} // namespace

bool RstEdmicsMMRHeader::read_record(InputStorage* storage, Record& record, uint8_t* body) {
    uint8_t words[4];
    const int16_t expected = record.identifier;
    if (storage->read(words, 4) != 4) {
        // A file too short for the first record's two words says nothing of being EDMICS.
        record.status = expected == -1 ? UNKNOWN_FORMAT : IO_ERROR;
        return false;
    }
    record.identifier = be16(words);
    record.second = be16(words + 2);
    if (record.identifier != expected && record.second != 1) {
        record.status = UNKNOWN_FORMAT;
        return false;
    }
    const int32_t bodyBytes = record.length - 4;
    if (storage->read(body, bodyBytes) != bodyBytes) {
        record.status = IO_ERROR;
        if (expected == -1)
            rst_formats_internal::report(IO_ERROR, "RstReadEdmicsMMRFileDesc::read()");
        return false;
    }
    return true;
}

RstEdmicsMMRHeader::RstEdmicsMMRHeader(InputStorage* storage) {
    std::vector<uint8_t> body(476);
    for (Record& record : m_records) {
        if (!read_record(storage, record, body.data())) {
            m_status = record.status;
            return;
        }
    }
    // The body of the last record read is the raster descriptor's.
    m_dotsPerInch = be16(body.data() + kDotsPerInch);
    m_dotsPerCentimetre = be16(body.data() + kDotsPerCentimetre);
    m_height = be32(body.data() + kHeight);
    m_width = be32(body.data() + kWidth);
    if (m_width <= 0 || m_width > kMaxWidth) {
        m_status = INVALID_WIDTH;
        return;
    }
    if (m_height <= 0) {
        m_status = INVALID_HEIGHT;
        return;
    }
    // Every MMR line takes at least one bit of code (a vertical mode 0 code): more lines than that are
    // not data, whatever the header says.
    const int64_t dataBytes = int64_t{storage->size()} - storage->tell();
    if (m_height > dataBytes * 8 + 64)
        m_status = INVALID_DATA;
}

int32_t RstEdmicsMMRHeader::resolution() const {
    if (m_dotsPerInch != 0)
        return m_dotsPerInch;
    // x 2.54 rounded half up, in integers: (d x 254 + 50) / 100.
    const int32_t d = m_dotsPerCentimetre;
    const int32_t scaled = d * 254 + (d >= 0 ? 50 : -50);
    return scaled / 100;
}

RstHeader RstEdmicsMMRHeader::header() const {
    RstHeader h;
    h.width = m_width;
    h.height = m_height;
    h.bits_per_sample = 1;
    h.samples_per_pixel = 1;
    h.sample_format = RstHeader::SAMPLE_UNSIGNED;
    h.coding = RstHeader::CODING_MMR;
    h.color_type = RstColorType::gray_reverse();
    return h;
}
