#pragma once
// The cross-reference part of the PDF writer: the in-use entries of every object written and
// the table's own position for startxref.

#include <cstdint>

#include "scandesk/codecs/DList.h"

class CComFile;

class CPDFXRefPart {
public:
    CPDFXRefPart();
    virtual ~CPDFXRefPart();
    CPDFXRefPart(const CPDFXRefPart&) = delete;
    CPDFXRefPart& operator=(const CPDFXRefPart&) = delete;

    void Add(int number, int32_t offset);
    /// Drops the entries added after the first `count` (before Write sorts them).
    void KeepFirst(int count);
    /// Entries + 1 (the free head entry 0).
    int Size() const { return m_elements.m_count + 1; }
    /// Notes the table's position, sorts the entries by object number and writes "xref", the
    /// subsection and its lines.
    void Write(CComFile& file);
    int32_t Position() const { return m_position; }

private:
    DList m_elements;
    int32_t m_position = 0;
};
