/*
 * Builds one directory entry and writes it in two parts: the 12-byte record and, for values larger
 * than 4 bytes, the values elsewhere in the file. The two parts share the value offset, so
 * WriteValues has to run before the WriteEntry that is to carry the final offset.
 */
#include "scandesk/codecs/CTIFFTagWriter.h"

#include "scandesk/Common/CComFile.h"
#include "scandesk/codecs/CTIFFLongValue.h"
#include "scandesk/codecs/CTIFFRationalValue.h"
#include "scandesk/codecs/CTIFFShortValue.h"

CTIFFTagWriter::CTIFFTagWriter(uint16_t tag, uint16_t type, int count) : m_tag(tag), m_type(type) {
    SetCount(count);
}

void CTIFFTagWriter::SetCount(int count) {
    switch (m_type) {
    case kShort:
        m_value = std::make_unique<CTIFFShortValue>(count);
        break;
    case kLong:
        m_value = std::make_unique<CTIFFLongValue>(count);
        break;
    case kRational:
        m_value = std::make_unique<CTIFFRationalValue>(count);
        break;
    default:
        // The type is fixed at construction, so an unsupported one leaves the value pointer null,
        // which the other methods test for.
        break;
    }
}

CTIFFTagWriter::~CTIFFTagWriter() = default;

void CTIFFTagWriter::SetValue(int index, uint32_t value) {
    if (m_value) {
        m_value->Set(index, value);
    }
}

int CTIFFTagWriter::ValueCount() const {
    return m_value ? m_value->Count() : 0;
}

bool CTIFFTagWriter::FitsInline() const {
    // Two SHORTs or one LONG fill the 4 bytes exactly; a RATIONAL takes 8 and goes out of line.
    return (m_type == kShort && ValueCount() <= 2) || (m_type == kLong && ValueCount() <= 1);
}

void CTIFFTagWriter::WriteEntry(CComFile& file) {
    if (!m_value) {
        return;
    }
    uint16_t head[2] = {m_tag, m_type};
    uint32_t count = static_cast<uint32_t>(ValueCount());
    file.WriteShorts(head, 2, 1);
    file.WriteLongs(&count, 1, 1);
    if (FitsInline()) {
        m_valueOffset = file.GetPosition();
        m_value->Write(file);
        // A single SHORT uses 2 bytes, so 2 zero bytes follow and the record keeps its 12 bytes.
        const int used = m_type == kShort ? 2 * ValueCount() : 4 * ValueCount();
        static const uint8_t zeros[4] = {0, 0, 0, 0};
        if (used < 4) {
            file.Write(zeros, static_cast<uint32_t>(4 - used));
        }
    } else {
        // Until WriteValues has run the offset is -1, which goes out as 0xFFFFFFFF.
        uint32_t offset = static_cast<uint32_t>(m_valueOffset);
        file.WriteLongs(&offset, 1, 1);
    }
}

void CTIFFTagWriter::WriteValues(CComFile& file) {
    if (!m_value || FitsInline()) {
        return;
    }
    m_valueOffset = file.GetPosition();
    m_value->Write(file);
}

void CTIFFTagWriter::InsertSorted(CTIFFTagWriter* tag) {
    CChainObj* behind = this;
    // The comparison is strict, so a new tag lands in front of one with the same number further
    // down the chain.
    while (behind->m_next != nullptr && static_cast<CTIFFTagWriter*>(behind->m_next)->m_tag < tag->m_tag) {
        behind = behind->m_next;
    }
    tag->m_next = behind->m_next;
    behind->m_next = tag;
}
