/*
 * Makes BYTE the type of entries whose tag has no default.
 */
#include "scandesk/codecs/CBinaryValueTIFFTag.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "scandesk/codecs/TiffTagWrite_internal.h"

using namespace tiff_tag_internal;

CBinaryValueTIFFTag::CBinaryValueTIFFTag(uint16_t tag) : CASCIIValueTIFFTag(tag) {
    // Repeated because the base constructor could not reach this class's DefaultType.
    ApplyDefaultType();
}

uint16_t CBinaryValueTIFFTag::DefaultType() const {
    return kTiffByte;
}
