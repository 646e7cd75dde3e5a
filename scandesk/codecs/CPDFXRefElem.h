#pragma once
// One in-use entry of the cross-reference table: an object number and the byte offset of the
// object's first line.

#include <cstdint>

#include "scandesk/codecs/DObject.h"

class CComFile;

class CPDFXRefElem : public DObject {
public:
    CPDFXRefElem(int number, int32_t offset) : m_number(number), m_offset(offset) {}
    /// The 20-byte table line "%010d 00000 n \n" of the offset.
    void Write(CComFile& file) const;

    int m_number;
    int32_t m_offset;
};
