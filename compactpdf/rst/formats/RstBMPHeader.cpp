/*
 * Parses a BMP header, from the file header or straight from the info header, into an RstHeader
 * and the fields needed to read the pixels. The steps run in stream order and each relies on the
 * one before: read_info takes the raw fields, check_fields validates them and fills in implied
 * values, read_colormap loads the palette, and parse then derives the description. The first
 * failure leaves its code in m_status and ends the work, so the other results count only when the
 * status is RST_TRUE.
 */
#include "compactpdf/rst/formats/RstBMPHeader.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/DataInput.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cmath>
#include <new>
#include <vector>

namespace {
using rst_formats_internal::kBigEndian;
using rst_formats_internal::kLittleEndian;
constexpr uint16_t kSignatureBM = 0x424D;

// Reads little-endian fields and remembers whether any came short.
class FieldReader {
public:
    explicit FieldReader(InputStorage* storage) : m_in(storage, kLittleEndian) {}
    uint32_t u32() { return read(4); }
    uint32_t u16() { return read(2); }
    bool short_read() const { return m_short; }

private:
    uint32_t read(int n) {
        uint32_t v = 0;
        if (n == 2) {
            uint16_t w = 0;
            // Once a read has come short the flag stays set and no further read is tried; later
            // fields come back as 0. Callers can thus read a run of fields and test short_read
            // once at the end.
            m_short = m_short || !m_in.read_exact(&w, 2);
            v = w;
        } else {
            m_short = m_short || !m_in.read_exact(&v, 4);
        }
        return v;
    }
    DataInput<InputStorage> m_in;
    bool m_short = false;
};

// A channel mask is usable when it is not empty; masks must not share bits.
bool masks_usable(const uint32_t m[3], uint32_t bitCount) {
    // Highest value a pixel of this size can hold, 0xFFFF for 16 bits; a mask reaching above it
    // would select bits that no pixel has.
    const uint64_t limit = bitCount >= 32 ? 0xFFFFFFFFull : (uint64_t{1} << bitCount) - 1;
    for (int c = 0; c < 3; ++c)
        if (m[c] == 0 || m[c] > limit)
            return false;
    return (m[0] & m[1]) == 0 && (m[0] & m[2]) == 0 && (m[1] & m[2]) == 0;
}
} // namespace

RstBMPHeader::RstBMPHeader(InputStorage* storage, bool fileHeader) {
    parse(storage, fileHeader);
}

void RstBMPHeader::parse(InputStorage* storage, bool fileHeader) {
    if (fileHeader) {
        uint16_t signature = 0;
        DataInput<InputStorage> be(storage, kBigEndian);
        // The signature is the only test that answers UNKNOWN_FORMAT, which lets a probe pass on
        // to another format quietly. Failures after it mean a BMP that is damaged or not
        // supported.
        if (!be.read_exact(&signature, 2) || signature != kSignatureBM) {
            m_status = UNKNOWN_FORMAT;
            return;
        }
        FieldReader in(storage);
        m_fileSize = in.u32();
        m_reserved = in.u32();
        m_dataOffset = in.u32();
        if (in.short_read()) {
            m_status = IO_ERROR;
            return;
        }
    }
    if (!read_info(storage))
        return;
    m_status = check_fields(storage);
    if (m_status != RST_TRUE)
        return;
    // check_fields leaves a nonzero count only for 1, 4 and 8 bits, so deeper images skip the
    // palette.
    if (m_coloursUsed != 0 && !read_colormap(storage))
        return;
    // Without a file header, or with an offset of 0 in it, the pixels are taken to start where
    // parsing stopped, so this has to follow the palette.
    if (m_dataOffset == 0)
        m_dataOffset = static_cast<uint32_t>(storage->tell());

    m_header.width = m_width;
    // The negation cannot overflow because check_fields refuses INT32_MIN. The sign, which tells
    // top-down rows from bottom-up ones, survives only in m_height.
    m_header.height = m_height < 0 ? -m_height : m_height;
    switch (m_bitCount) {
    case 16:
        m_header.bits_per_sample = 5;
        m_header.samples_per_pixel = 3;
        break;
    case 24:
        m_header.bits_per_sample = 8;
        m_header.samples_per_pixel = 3;
        break;
    case 32:
        m_header.bits_per_sample = 8;
        m_header.samples_per_pixel = 4;
        break;
    default:
        m_header.bits_per_sample = static_cast<int32_t>(m_bitCount);
        m_header.samples_per_pixel = 1;
        break;
    }
    m_header.sample_format = RstHeader::SAMPLE_UNSIGNED;
    m_header.color_type = RstColorType::rgb();
    m_header.coding = (m_compression == BI_RLE8 || m_compression == BI_RLE4) ? RstHeader::CODING_WIN_RLE
                                                                             : RstHeader::CODING_RAW;
    m_header.colormap = m_colormap;

    // Uncompressed pixels must all be there: no line is made up from a header alone.
    if (m_header.coding == RstHeader::CODING_RAW) {
        // Negative when the offset lies past the end, which then fails the test below. A 24-bit
        // image of 3 by 2 pixels has a pitch of 12 and needs 24 bytes here, padding of the last
        // row included.
        const int64_t available = int64_t{storage->size()} - m_dataOffset;
        if (int64_t{pitch()} * m_header.height > available)
            m_status = IO_ERROR;
    }
}

bool RstBMPHeader::read_info(InputStorage* storage) {
    FieldReader in(storage);
    m_size = in.u32();
    if (in.short_read()) {
        m_status = IO_ERROR;
        return false;
    }
    if (m_size < 12 || (m_size > 12 && m_size < 16)) {
        m_status = INVALID_ATTRIBUTE;
        return false;
    }
    if (m_size == 12) {
        // Recorded for read_colormap: palettes after the 12-byte header have three bytes per
        // entry, not four. Its sizes are unsigned 16-bit values, so the height is never negative
        // here.
        m_table3 = true;
        m_width = static_cast<int32_t>(in.u16());
        m_height = static_cast<int32_t>(in.u16());
        m_planes = in.u16();
        m_bitCount = in.u16();
    } else {
        // Fields are read while they lie wholly inside the declared size.
        m_width = static_cast<int32_t>(in.u32());
        m_height = static_cast<int32_t>(in.u32());
        m_planes = in.u16();
        m_bitCount = in.u16();
        uint32_t* const tail[] = {&m_compression,
                                  &m_imageSize,
                                  reinterpret_cast<uint32_t*>(&m_xPelsPerMeter),
                                  reinterpret_cast<uint32_t*>(&m_yPelsPerMeter),
                                  &m_coloursUsed,
                                  &m_coloursImportant,
                                  &m_masks[0],
                                  &m_masks[1],
                                  &m_masks[2]};
        // Bytes of the header consumed so far: size, width, height, planes and bit count. A
        // 40-byte header takes six of the tail fields, up to m_coloursImportant, and leaves the
        // masks; one of 52 bytes or more takes all nine.
        uint32_t end = 16;
        for (uint32_t* field : tail) {
            if (end + 4 > m_size)
                break;
            *field = in.u32();
            end += 4;
        }
        if (in.short_read()) {
            m_status = IO_ERROR;
            return false;
        }
        // Steps over what a longer header holds beyond the known fields, so that the palette is
        // read from the right place: a 108-byte header leaves 108 - 52 = 56 bytes to skip. A
        // remainder above INT32_MAX cannot match and ends in IO_ERROR.
        if (m_size > end && static_cast<uint32_t>(storage->skip(static_cast<int32_t>(
                                std::min<uint32_t>(m_size - end, INT32_MAX)))) != m_size - end) {
            m_status = IO_ERROR;
            return false;
        }
        // A 40-byte header of a bit-field image is followed by its three masks.
        if (m_size < 52 && m_compression == BI_BITFIELDS) {
            m_masks[0] = in.u32();
            m_masks[1] = in.u32();
            m_masks[2] = in.u32();
        }
    }
    // Covers the fields of the 12-byte header and the masks that follow a short one; neither was
    // tested above.
    if (in.short_read()) {
        m_status = IO_ERROR;
        return false;
    }
    return true;
}

int32_t RstBMPHeader::check_fields(InputStorage*) {
    if (m_planes != 1)
        return UNKNOWN_ATTRIBUTE;
    if (m_width <= 0)
        return INVALID_WIDTH;
    if (m_height == 0 || m_height == INT32_MIN || std::abs(int64_t{m_height}) > kMaxHeight)
        return INVALID_HEIGHT;
    switch (m_bitCount) {
    case 1:
    case 4:
    case 8: {
        const uint32_t entries = 1u << m_bitCount;
        // A count of 0 stands for a full table, 256 entries at 8 bits. A count above that is kept
        // as it is, because read_colormap needs it to skip the surplus entries.
        if (m_coloursUsed == 0 || m_coloursUsed > entries)
            m_coloursUsed = m_coloursUsed == 0 ? entries : m_coloursUsed;
        break;
    }
    case 16:
    case 24:
    case 32:
        m_coloursUsed = 0;
        break;
    default:
        return UNKNOWN_DEPTH;
    }
    // Comes after the switch so that only known depths reach pitch, and before parse multiplies
    // the pitch by the height.
    if (int64_t{pitch()} > kMaxLineBytes)
        return INVALID_WIDTH;
    switch (m_compression) {
    case BI_RGB:
        // Uncompressed pixels have fixed layouts, and these masks replace any that a longer header
        // carried. At 16 bits each channel gets five bits and the top bit is unused.
        if (m_bitCount == 16) {
            m_masks[0] = 0x7C00;
            m_masks[1] = 0x03E0;
            m_masks[2] = 0x001F;
        } else if (m_bitCount == 32) {
            m_masks[0] = 0x00FF0000;
            m_masks[1] = 0x0000FF00;
            m_masks[2] = 0x000000FF;
        }
        break;
    case BI_RLE8:
    case BI_RLE4:
        // Each code belongs with its own bit count; a bottom-up order is the only one it has.
        if (m_height < 0 || m_bitCount != (m_compression == BI_RLE8 ? 8u : 4u))
            return INVALID_ATTRIBUTE;
        break;
    case BI_BITFIELDS:
        if ((m_bitCount != 16 && m_bitCount != 32) || !masks_usable(m_masks, m_bitCount))
            return INVALID_ATTRIBUTE;
        break;
    default:
        return UNKNOWN_ATTRIBUTE;
    }
    return RST_TRUE;
}

bool RstBMPHeader::read_colormap(InputStorage* storage) {
    // Stored blue, green, red (and a reserved byte); the map keeps red, green, blue. A table longer than
    // the indices reach is read for its length but only 2^bits entries are kept.
    const uint32_t entries = 1u << m_bitCount;
    const uint32_t entryBytes = m_table3 ? 3 : 4;
    // Bounds the buffer at 256 entries whatever the file declares. An 8-bit image claiming 300
    // colours keeps 256 and skips 44 * 4 = 176 bytes.
    const uint32_t kept = std::min(m_coloursUsed, entries);
    std::vector<uint8_t> stored(static_cast<size_t>(kept) * entryBytes);
    if (storage->read(stored.data(), static_cast<int32_t>(stored.size())) !=
        static_cast<int32_t>(stored.size())) {
        m_status = IO_ERROR;
        return false;
    }
    const int64_t extra = (int64_t{m_coloursUsed} - kept) * entryBytes;
    if (extra > 0 && storage->skip(static_cast<int32_t>(std::min<int64_t>(extra, INT32_MAX))) != extra) {
        m_status = IO_ERROR;
        return false;
    }
    m_coloursUsed = kept;
    // Sized for every index the pixels can hold and zeroed, so indices beyond the stored entries
    // come out black.
    std::vector<uint8_t> table(static_cast<size_t>(entries) * 3, 0);
    for (uint32_t k = 0; k < kept; ++k) {
        const uint8_t* e = stored.data() + static_cast<size_t>(k) * entryBytes;
        table[3 * k] = e[2];
        table[3 * k + 1] = e[1];
        table[3 * k + 2] = e[0];
    }
    auto* map = new (std::nothrow) RstColormap(8, 3, static_cast<int32_t>(entries), table.data());
    if (map == nullptr) {
        m_status = NOT_ENOUGH_MEMORY;
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstReadBMPHeader::read_colormap()");
        return false;
    }
    m_colormap = RstCountedHandle<RstColormap>(map);
    return true;
}

uint32_t RstBMPHeader::pitch() const {
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, 12 bytes. The 64-bit product keeps wide images from wrapping, and the clamp keeps
    // them too large for the limit in check_fields.
    const int64_t p = (int64_t{m_bitCount} * m_width + 31) / 32 * 4;
    return p > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(p);
}

int32_t RstBMPHeader::x_dpi() const {
    // An inch is 0.0254 m, and adding 0.5 before floor rounds to nearest: 2835 pixels per metre is
    // 72.009 and gives 72. A stored 0 stays 0.
    return static_cast<int32_t>(std::floor(m_xPelsPerMeter * 0.0254 + 0.5));
}

int32_t RstBMPHeader::y_dpi() const {
    return static_cast<int32_t>(std::floor(m_yPelsPerMeter * 0.0254 + 0.5));
}
