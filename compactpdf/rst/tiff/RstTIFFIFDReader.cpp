/*
 * Turns the entries of a directory into checked tags in two stages: read() loads the directory and
 * passes its entries one by one to the derived class's read_tag(), then lets
 * validate_consistency() judge the outcome. The expect_ functions are type checks that a
 * read_tag() can use, each a pair of type sets given to check_tag_type(). Field types are compared
 * as single bits, so one mask test covers several allowed types.
 */
#include "compactpdf/rst/tiff/RstTIFFIFDReader.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

// Type 3 gives 1 << 2, which is SET_SHORT. The range test has to come first because type 0 would
// shift by a wrapped, undefined amount.
uint32_t RstTIFFIFDReader::type_bit(uint32_t type) {
    if (type < 1 || type > 13)
        return SET_LONG;
    return 1u << (type - 1);
}

// The preferred set is tested first, so a type present in both sets passes without a report, as
// LONG does in expect_short_or_long().
bool RstTIFFIFDReader::check_tag_type(uint32_t preferred, uint32_t tolerated,
                                      const RstReadTIFFIFDEntry& entry) {
    const uint32_t bit = type_bit(entry.type);
    if ((bit & preferred) != 0)
        return true;
    if ((bit & tolerated) != 0) {
        RstEnvironment::instance()->report(nullptr, REC_INVALID_ATTRIBUTE,
                                           "RstTIFFIFDReader::check_tag_type()");
        return true;
    }
    RstEnvironment::instance()->report(nullptr, INVALID_ATTRIBUTE, "RstTIFFIFDReader::check_tag_type()");
    return false;
}

bool RstTIFFIFDReader::expect_byte(const RstReadTIFFIFDEntry& e) {
    return check_tag_type(SET_BYTE, SET_ASCII | SET_SHORT | SET_LONG | SET_UNDEFINED, e);
}
bool RstTIFFIFDReader::expect_ascii(const RstReadTIFFIFDEntry& e) {
    return check_tag_type(SET_ASCII, SET_BYTE | SET_SBYTE | SET_UNDEFINED, e);
}
bool RstTIFFIFDReader::expect_short(const RstReadTIFFIFDEntry& e) {
    return check_tag_type(SET_SHORT, SET_LONG, e);
}
bool RstTIFFIFDReader::expect_long(const RstReadTIFFIFDEntry& e) {
    return check_tag_type(SET_LONG, SET_SHORT, e);
}
bool RstTIFFIFDReader::expect_rational(const RstReadTIFFIFDEntry& e) {
    return check_tag_type(SET_RATIONAL, SET_SRATIONAL, e);
}
bool RstTIFFIFDReader::expect_srational(const RstReadTIFFIFDEntry& e) {
    return check_tag_type(SET_SRATIONAL, SET_RATIONAL, e);
}
bool RstTIFFIFDReader::expect_undefined(const RstReadTIFFIFDEntry& e) {
    return check_tag_type(SET_UNDEFINED, SET_BYTE | SET_ASCII | SET_SHORT | SET_LONG, e);
}
bool RstTIFFIFDReader::expect_short_or_long(const RstReadTIFFIFDEntry& e) {
    return check_tag_type(SET_SHORT | SET_LONG, SET_LONG, e);
}
bool RstTIFFIFDReader::expect_byte_or_short(const RstReadTIFFIFDEntry& e) {
    return check_tag_type(SET_BYTE | SET_SHORT, SET_UNDEFINED | SET_LONG, e);
}
bool RstTIFFIFDReader::expect_integer(const RstReadTIFFIFDEntry& e) {
    return check_tag_type(SET_BYTE | SET_SHORT | SET_LONG, SET_UNDEFINED, e);
}
// Type 13 is a 4-byte offset like LONG, hence both are preferred; a SHORT still passes, with a
// report.
bool RstTIFFIFDReader::expect_offset(const RstReadTIFFIFDEntry& e) {
    return check_tag_type(SET_LONG | SET_IFD, SET_SHORT, e);
}
bool RstTIFFIFDReader::expect_long_or_rational(const RstReadTIFFIFDEntry& e) {
    return check_tag_type(SET_LONG | SET_RATIONAL, SET_SHORT | SET_SRATIONAL, e);
}

// The checks run after the loop, so they see the stored tags whatever their order in the
// directory. A missing or unreadable directory fails before read_tag() is called.
bool RstTIFFIFDReader::read(RstTIFFDataInput& in, uint8_t flags) {
    if (m_directory == nullptr || m_directory->read(in, report_directory_errors()) == 0)
        return false;
    // A tag this reader does not know (private, or newer than the reader) is passed over: it says nothing
    // about the tags that are known, and failing the directory for it would lose its SubIFDs.
    for (const auto& entry : m_directory->entries)
        read_tag(entry, in);
    return validate_consistency(flags, in);
}
