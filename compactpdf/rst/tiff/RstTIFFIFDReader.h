#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/tiff/RstReadTIFFImageFileDirectory.h"

#include <cstdint>
#include <memory>

/// The base of the tag readers: walks one directory, hands every entry to read_tag and checks the result.
/// Read flags: 0xFF no checks; 0 read only; 1 checks with errors; 2 checks with recoverable statuses;
/// 3 and above also the image embedded in an old-style JPEG directory.
class RstTIFFIFDReader {
public:
    /// Bit sets of field types: type t in 1..13 is bit t - 1; LONG and unknown types share bit 3.
    enum TypeSet : uint32_t {
        SET_NONE = 0,
        SET_BYTE = 1u << 0,
        SET_ASCII = 1u << 1,
        SET_SHORT = 1u << 2,
        SET_LONG = 1u << 3,
        SET_RATIONAL = 1u << 4,
        SET_SBYTE = 1u << 5,
        SET_UNDEFINED = 1u << 6,
        SET_SSHORT = 1u << 7,
        SET_SLONG = 1u << 8,
        SET_SRATIONAL = 1u << 9,
        SET_FLOAT = 1u << 10,
        SET_DOUBLE = 1u << 11,
        SET_IFD = 1u << 12,
    };

    explicit RstTIFFIFDReader(RstReadTIFFImageFileDirectory* directory) : m_directory(directory) {}
    RstTIFFIFDReader(const RstTIFFIFDReader&) = delete;
    RstTIFFIFDReader& operator=(const RstTIFFIFDReader&) = delete;
    virtual ~RstTIFFIFDReader() = default;

    /// Reads the directory at the reader's position and every tag it knows (others are skipped), then runs
    /// the checks; false when the directory cannot be read or a check failed.
    virtual bool read(RstTIFFDataInput& in, uint8_t flags);
    virtual bool validate_consistency(uint8_t /*flags*/, RstTIFFDataInput& /*in*/) { return true; }
    /// Reads and stores one entry; true when the tag is one this reader knows.
    virtual bool read_tag(const RstReadTIFFIFDEntry& entry, RstTIFFDataInput& in) = 0;
    virtual bool create_nested_info(uint8_t /*flags*/, RstTIFFDataInput& /*in*/) { return true; }
    virtual bool report_directory_errors() { return false; }

    /// Preferred types pass silently, tolerated ones report 13, others -13 (all under
    /// "RstTIFFIFDReader::check_tag_type()"); answers false for the others.
    static bool check_tag_type(uint32_t preferred, uint32_t tolerated, const RstReadTIFFIFDEntry& entry);
    static uint32_t type_bit(uint32_t type);

    static bool expect_byte(const RstReadTIFFIFDEntry& e);
    static bool expect_ascii(const RstReadTIFFIFDEntry& e);
    static bool expect_short(const RstReadTIFFIFDEntry& e);
    static bool expect_long(const RstReadTIFFIFDEntry& e);
    static bool expect_rational(const RstReadTIFFIFDEntry& e);
    static bool expect_srational(const RstReadTIFFIFDEntry& e);
    static bool expect_undefined(const RstReadTIFFIFDEntry& e);
    static bool expect_short_or_long(const RstReadTIFFIFDEntry& e);
    static bool expect_byte_or_short(const RstReadTIFFIFDEntry& e);
    static bool expect_integer(const RstReadTIFFIFDEntry& e);
    static bool expect_offset(const RstReadTIFFIFDEntry& e);
    static bool expect_long_or_rational(const RstReadTIFFIFDEntry& e);

    /// The attributes of an image embedded in the directory (an old-style JPEG stream).
    struct NestedInfo {
        RstHeader header;
        uint32_t x_resolution = 0; ///< dots per inch, 0 when unknown
        uint32_t y_resolution = 0;
    };

protected:
    RstReadTIFFImageFileDirectory* m_directory;
    /// Set while the directory holds an embedded image whose attributes the checks take as the truth.
    std::unique_ptr<NestedInfo> m_nested;
};
