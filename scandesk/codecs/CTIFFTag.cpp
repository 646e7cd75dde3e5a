/*
 * Supplies the element sizes and default field types on which reading and writing directory
 * entries rest, plus a base entry whose value accessors do nothing or return 0. A derived entry
 * class overrides what its representation supports, and a call it does not override ends
 * harmlessly in these bodies.
 */
#include "scandesk/codecs/CTIFFTag.h"

int TiffElementSize(uint16_t type) {
    switch (type) {
    case kTiffByte:
    case kTiffAscii:
    case kTiffSByte:
        return 1;
    case kTiffShort:
        return 2;
    case kTiffLong:
    case kTiffPrivateLong:
        return 4;
    // Two 32-bit numbers, numerator and denominator.
    case kTiffRational:
        return 8;
    default:
        return 0;
    }
}

uint16_t TiffDefaultType(uint16_t tag) {
    switch (tag) {
    case 254:
    case 256:
    case 257:
    case 273:
    case 279:
    case 324:
    case 325:
    case 513:
    case 514:
    case 519:
    case 520:
    case 521:
        return kTiffLong;
    case 258:
    case 259:
    case 262:
    case 274:
    case 277:
    case 278:
    case 284:
    case 296:
    case 317:
    case 320:
    case 322:
    case 323:
    case 351:
    case 512:
    case 515:
    case 517:
    case 518:
    case 531:
        return kTiffShort;
    case 270:
    case 271:
    case 272:
    case 32781:
        return kTiffAscii;
    case 282:
    case 283:
        return kTiffRational;
    case 33723:
    case 34675:
        return kTiffByte;
    // 0 leaves the choice to the caller: the directory reader then goes by the type found in the
    // file.
    default:
        return 0;
    }
}

// Tag 256 starts as LONG, while a tag outside the table starts with type 0 and needs a type before
// it can be written.
CTIFFTag::CTIFFTag(uint16_t tag) : m_tag(tag), m_type(TiffDefaultType(tag)) {}

CTIFFTag::~CTIFFTag() = default;

void CTIFFTag::ReadValues(const TiffEntryValues&) {}
void CTIFFTag::WriteValues(CComFile&, int, uint32_t&) {}
void CTIFFTag::SetCount(uint32_t) {}
uint16_t CTIFFTag::Tag() const {
    return m_tag;
}
int32_t CTIFFTag::GetLong(uint32_t) const {
    return 0;
}
double CTIFFTag::GetFloat(uint32_t) const {
    return 0;
}
void CTIFFTag::SetLong(uint32_t, int32_t) {}
void CTIFFTag::SetFloat(uint32_t, double) {}
void CTIFFTag::GetBytes(void*) const {}
void CTIFFTag::SetBytes(const void*, uint32_t) {}
void CTIFFTag::Dump() const {}
