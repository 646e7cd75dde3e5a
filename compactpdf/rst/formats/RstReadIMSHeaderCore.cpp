/*
 * Parses a page-record stream into a checked head and a list of records, each with a raster header
 * derived from its fields. parse() reads the head, then has read_record() take one record at a
 * time until the end marker. Fields out of range only mark the parse as recoverable, while fail()
 * stores a status and text and the false result stops the loop. A derived class supplies the
 * placement words and the step between records.
 */
#include "compactpdf/rst/formats/RstReadIMSHeaderCore.h"
#include "compactpdf/rst/formats/Formats_internal.h"
#include "compactpdf/rst/formats/IMSRecords_internal.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstLstarColorType.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <limits>
#include <new>

namespace {

using rst_formats_internal::kLittleEndian;
using rst_formats_internal::report;

constexpr const char* kInitText = "RstReadIMSHeaderCore::init()";
// Used for failures at any object record or the end record, not just the first.
constexpr const char* kFirstObjectText = "RstReadIMSHeaderCore::first_object()";

/// The colour type a record's colour kind stands for; the unknown type (0 channels) for any other kind.
const RstColorType* colour_type_of(uint32_t colourKind) {
    // Kinds 1 and 2 are one-channel types like 16 and 18; the difference in depth is made in
    // check_record().
    switch (colourKind) {
    case 1:
        return RstColorType::gray_reverse();
    case 2:
    case 16:
    case 18:
        return RstColorType::gray();
    case 19:
    case 20:
        return RstLstarColorType::instance();
    case 32:
    case 33:
        return RstColorType::rgb();
    case 35:
        return RstLABColorType::itu_instance();
    case 36:
        return RstLABColorType::instance();
    case 38:
    case 39:
        return RstColorType::ycbcr();
    case 48:
        return RstColorType::cmyk();
    default:
        return RstColorType::unknown();
    }
}

/// The raster header coding of a record's data coding; -1 for a coding no reader takes.
int32_t header_coding(uint32_t dataCoding) {
    // Three data codings share raw: the raster header does not tell them apart, so code that must
    // do so has to ask the record.
    switch (dataCoding) {
    case 1:
    case 2:
    case 3:
        return RstHeader::CODING_RAW;
    case 16:
        return RstHeader::CODING_MH;
    case 17:
        return RstHeader::CODING_MMR;
    case 32:
        return RstHeader::CODING_JPEG;
    default:
        return -1;
    }
}

bool fits_int32(uint32_t v) {
    return v <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
}

} // namespace

// Pairs colour kind with data coding: kind 16 passes with coding 1, 2, 3 or 32, kind 32 only with
// 1 or 32. Kinds 1 and 2 give false; they belong to carries_mask().
bool RstIMSRecord::carries_image() const {
    const uint32_t ck = colour_kind();
    const uint32_t dc = data_coding();
    const bool raw = dc == 1 || dc == 2 || dc == 3;
    if (ck == 16 || ck == 18 || ck == 19 || ck == 20)
        return raw || dc == 32;
    if (ck == 32 || ck == 33 || ck == 35 || ck == 36 || ck == 38 || ck == 39)
        return dc == 1 || dc == 32;
    if (ck == 48)
        return dc == 1; // uncoded CMYK, as this library writes it
    return false;
}

bool RstIMSRecord::carries_mask() const {
    const uint32_t ck = colour_kind();
    return (ck == 1 || ck == 2) && ims_internal::mask_coding(data_coding());
}

// Does not parse, because parse() calls the pure virtual read_placement() and step_record(), which
// cannot be reached until the derived part is under construction.
RstReadIMSHeaderCore::RstReadIMSHeaderCore(InputStorage* storage)
    : m_storage(storage), m_in(storage, kLittleEndian) {}

void RstReadIMSHeaderCore::fail(int32_t status, const char* text) {
    m_status = status;
    m_failureText = text;
}

// Only a status of 1 is changed, so an earlier status stays, but the report is made on each call.
// A later fail() still replaces the 13.
void RstReadIMSHeaderCore::mark_recoverable() {
    if (m_status == RST_TRUE)
        m_status = REC_INVALID_ATTRIBUTE;
    report(REC_INVALID_ATTRIBUTE, kInitText);
}

bool RstReadIMSHeaderCore::bytes_left(int32_t n) {
    // The 64-bit subtraction cannot overflow, and a position beyond the end simply gives false.
    return int64_t{m_storage->size()} - m_storage->tell() >= n;
}

bool RstReadIMSHeaderCore::read_word(uint32_t& out) {
    out = 0;
    return m_in.read_exact(&out, 4);
}

void RstReadIMSHeaderCore::parse() {
    // The head is seven words of 4 bytes, 28 in all. With that many bytes ensured, the results of
    // the reads below are not looked at.
    if (!bytes_left(kHeadBytes)) {
        fail(IO_ERROR, kInitText);
        return;
    }
    for (uint32_t& word : m_head)
        read_word(word);
    if ((m_head[0] != kMagicIMT && m_head[0] != kMagicIMS) || m_head[1] != kVersion) {
        // The empty text goes with a stream that is simply of another kind.
        fail(UNKNOWN_FORMAT, "");
        return;
    }
    if (m_head[2] == 0 || m_head[3] == 0 || m_head[4] == 0 || m_head[5] == 0 || m_head[6] < 1 ||
        m_head[6] > 4 || !fits_int32(m_head[2]) || !fits_int32(m_head[3]))
        mark_recoverable();
    bool ended = false;
    while (!ended) {
        // Runs before the end record too: with two objects it is called twice, before the second
        // object and before the end marker.
        if (!m_records.empty())
            step_record();
        if (!read_record(m_records.size(), ended))
            return;
    }
}

bool RstReadIMSHeaderCore::read_record(size_t count, bool& ended) {
    RstIMSRecord record;
    // The first word decides between object and end marker, so a stream that stops without a
    // marker fails here.
    if (!read_word(record.words[0])) {
        fail(IO_ERROR, kFirstObjectText);
        return false;
    }
    if (record.kind() == RstIMSRecord::kEndMarker) {
        uint32_t total = 0;
        if (!read_word(total)) {
            fail(IO_ERROR, kFirstObjectText);
            return false;
        }
        if (count == 0) {
            fail(INVALID_DATA, "RstReadIMTToMRCCanvas::private_header()");
            return false;
        }
        // The stored total counts the end record itself: two objects need a total of 3.
        if (total != count + 1) {
            fail(INVALID_DATA, kFirstObjectText);
            return false;
        }
        ended = true;
        return true;
    }
    // 64 bytes are words 1 to 16, so the loop below needs no checks. Words 17 to 23 are left to
    // read_placement(), which must call fail() before it answers false, or parse() would stop with
    // a good status.
    if (!bytes_left(64)) {
        fail(IO_ERROR, kFirstObjectText);
        return false;
    }
    for (int i = 1; i <= 16; ++i)
        read_word(record.words[static_cast<size_t>(i)]);
    if (!read_placement(record))
        return false;
    // Comes before push_back() because it fills the record's header, and the list stores a copy.
    check_record(record);
    try {
        m_records.push_back(record);
    } catch (const std::bad_alloc&) {
        fail(NOT_ENOUGH_MEMORY, kFirstObjectText);
        return false;
    }
    return true;
}

void RstReadIMSHeaderCore::check_record(RstIMSRecord& record) {
    const uint32_t kind = record.kind();
    const bool kindOk = (kind >= 1 && kind <= 4) || kind == 6 || kind == 7;
    const bool sizeOk = record.image_width() != 0 && record.image_height() != 0 &&
                        fits_int32(record.image_width()) && fits_int32(record.image_height());
    const int32_t coding = header_coding(record.data_coding());
    const RstColorType* type = colour_type_of(record.colour_kind());
    bool bytesOk = true;
    for (size_t i = 10; i <= 15; ++i)
        bytesOk = bytesOk && record.words[i] < 256;
    // However many fields are wrong, one record gives one report, and it is kept.
    if (!kindOk || !sizeOk || coding < 0 || type == RstColorType::unknown() || !bytesOk)
        mark_recoverable();

    // Filled even for a bad record, so a user must expect coding -1, 0 channels, or a negative
    // width when the stored one exceeds the int32 range.
    RstHeader& h = record.header;
    h.width = static_cast<int32_t>(record.image_width());
    h.height = static_cast<int32_t>(record.image_height());
    h.samples_per_pixel = type->channels();
    // Gray alone does not mean 1 bit: kind 2 gives 1, while kind 16, also one gray channel, gives
    // 8.
    h.bits_per_sample =
        type->channels() == 1 && (record.colour_kind() == 1 || record.colour_kind() == 2) ? 1 : 8;
    h.sample_format = RstHeader::SAMPLE_UNSIGNED;
    h.coding = coding;
    h.color_type = type;
}
