/*
 * Reads a TIFF directory into a chain of entry objects, gives access to them by tag number, and
 * writes the chain back as a directory. Reading sets the byte order from the file header, then
 * converts the entries one at a time and skips those the model rejects. Writing lays out the
 * directory, the next-directory link and the out-of-line values in that order, and can move the
 * strip or tile offsets behind them. Positions inside the TIFF are relative to the base offset, so
 * reading and writing add it before they seek.
 */
#include "scandesk/codecs/CTopTIFFTag.h"

#include <memory>
#include <new>
#include <vector>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/codecs/CTIFFValueTags.h"
#include "scandesk/codecs/TiffTagWrite_internal.h"

namespace {

using tiff_tag_internal::kErrFieldType;
constexpr unsigned long kErrHeader = ComError_Code(-3509);
constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kTileOffsets = 324;

// Reads `count` elements of the type at the file position, widened to 32 bits (RATIONAL: two
// per value), in the file's byte order.
std::vector<uint32_t> ReadElements(CComFile& file, uint16_t type, uint32_t count) {
    std::vector<uint32_t> elements;
    if (count == 0)
        return elements; // an entry without values reads nothing
    const int size = TiffElementSize(type);
    if (size == 1) {
        std::vector<uint8_t> bytes(count);
        file.Read(bytes.data(), count);
        elements.assign(bytes.begin(), bytes.end());
    } else if (size == 2) {
        std::vector<uint16_t> shorts(count);
        file.ReadShorts(shorts.data(), count);
        elements.assign(shorts.begin(), shorts.end());
    } else {
        // One RATIONAL needs two longs, numerator first.
        const uint32_t longs = size == 8 ? 2 * count : count;
        elements.resize(longs);
        file.ReadLongs(elements.data(), longs);
    }
    return elements;
}

CTIFFTag* MakeEntry(uint16_t tag, uint16_t fileType) {
    uint16_t type = TiffDefaultType(tag);
    // The tag's own default decides the class, and the file's type counts only for tags outside
    // the table.
    if (type == 0) {
        type = fileType;
    }
    if (type == kTiffByte || type == kTiffAscii) {
        // Both classes hold bytes. A tag the table lists as BYTE goes to the ASCII class, which
        // still takes BYTE as its type from the table.
        return type == kTiffByte && TiffDefaultType(tag) == 0
                   ? static_cast<CTIFFTag*>(new CBinaryValueTIFFTag(tag))
                   : static_cast<CTIFFTag*>(new CASCIIValueTIFFTag(tag));
    }
    if (type == kTiffRational) {
        return new CFloatValueTIFFTag(tag);
    }
    // Integer types end up here, signed bytes included.
    return new CLongValueTIFFTag(tag);
}

} // namespace

// The root is an anchor and not an entry: searching, counting and writing start at the entry
// behind it.
CTopTIFFTag::CTopTIFFTag() : CTIFFTag(65535) {
    m_type = 0;
}

CTopTIFFTag::~CTopTIFFTag() {
    CTIFFTag* entry = m_next;
    while (entry != nullptr) {
        // The root owns the chain, and the link must be read before the entry that holds it is
        // deleted.
        CTIFFTag* next = entry->m_next;
        delete entry;
        entry = next;
    }
}

CTIFFTag* CTopTIFFTag::Find(uint16_t tag) const {
    // If a tag occurs twice, the first in the chain is found.
    for (CTIFFTag* entry = m_next; entry != nullptr; entry = entry->m_next) {
        if (entry->m_tag == tag) {
            return entry;
        }
    }
    return nullptr;
}

int32_t CTopTIFFTag::GetLong(uint16_t tag, uint32_t index) const {
    const CTIFFTag* entry = Find(tag);
    // -1 reports a missing tag, yet a stored value can also read as -1; an index outside a longer
    // entry gives 0.
    return entry != nullptr ? entry->GetLong(index) : -1;
}

double CTopTIFFTag::GetFloat(uint16_t tag, uint32_t index) const {
    const CTIFFTag* entry = Find(tag);
    return entry != nullptr ? entry->GetFloat(index) : -1.0;
}

int CTopTIFFTag::SetLong(uint16_t tag, uint32_t index, int32_t value) {
    CTIFFTag* entry = Find(tag);
    if (entry == nullptr)
        return 0;
    entry->SetLong(index, value);
    // 1 means that the tag exists, even if the entry ignored the index as out of range.
    return 1;
}

int CTopTIFFTag::SetFloat(uint16_t tag, uint32_t index, double value) {
    CTIFFTag* entry = Find(tag);
    if (entry == nullptr)
        return 0;
    entry->SetFloat(index, value);
    return 1;
}

int CTopTIFFTag::GetBytes(uint16_t tag, void* buffer) const {
    const CTIFFTag* entry = Find(tag);
    if (entry == nullptr)
        return 0;
    entry->GetBytes(buffer);
    return 1;
}

int CTopTIFFTag::SetBytes(uint16_t tag, const void* text, uint32_t length) {
    CTIFFTag* entry = Find(tag);
    if (entry == nullptr)
        return 0;
    entry->SetBytes(text, length);
    return 1;
}

// Takes ownership of the entry and keeps the order of calls, so a directory is written in the
// order it was read, without sorting.
void CTopTIFFTag::Append(CTIFFTag* entry) {
    CTIFFTag* last = this;
    while (last->m_next != nullptr) {
        last = last->m_next;
    }
    last->m_next = entry;
}

int CTopTIFFTag::Count() const {
    int count = 0;
    for (CTIFFTag* entry = m_next; entry != nullptr; entry = entry->m_next) {
        ++count;
    }
    return count;
}

// The end is a 64-bit sum, so a large offset from the file cannot wrap around and pass as a small
// one.
void CTopTIFFTag::CheckInside(CComFile& file, uint64_t end) const {
    if (end > file.Length()) {
        throw kErrHeader;
    }
}

uint32_t CTopTIFFTag::ReadFileHeader(CComFile& file) {
    // The header takes 8 bytes: 2 for the mark, 2 for the magic number and 4 for the first
    // directory's offset.
    CheckInside(file, static_cast<uint64_t>(m_baseOffset) + 8);
    file.SetPosition(static_cast<int32_t>(m_baseOffset), 1);
    file.Read(m_mark, 2);
    if (!((m_mark[0] == 'M' && m_mark[1] == 'M') || (m_mark[0] == 'I' && m_mark[1] == 'I'))) {
        throw kErrHeader;
    }
    // The order must be set before the next two reads, which already depend on it.
    file.SetByteOrder(m_mark[0] == 'M' ? CComFile::kByteOrderBig : CComFile::kByteOrderLittle);
    file.ReadShorts(&m_magic, 1);
    file.ReadLongs(&m_firstIfd, 1);
    return m_firstIfd;
}

void CTopTIFFTag::ReadIfd(CComFile& file, uint32_t offset, bool baseMode) {
    // In base mode the offset says where the TIFF data begin and the header there names the
    // directory. Otherwise it selects a directory relative to the present base, with 0 for the
    // first. The base has to be set before the header is read.
    if (baseMode) {
        m_baseOffset = offset;
    }
    uint32_t directory = ReadFileHeader(file);
    if (!baseMode && offset != 0) {
        directory = offset;
    }
    const uint64_t start = static_cast<uint64_t>(m_baseOffset) + directory;
    CheckInside(file, start + 2);
    file.SetPosition(static_cast<int32_t>(start), 1);
    file.ReadShorts(&m_entryCount, 1);
    // A directory has a 2-byte count, 12 bytes per entry and a 4-byte link, so 10 entries take 126
    // bytes.
    CheckInside(file, start + 2 + 12ull * m_entryCount + 4);

    for (uint32_t i = 0; i < m_entryCount; ++i) {
        // Seeks by index because the previous entry may have left the file at its values or
        // stopped halfway with an exception.
        file.SetPosition(static_cast<int32_t>(start + 2 + 12ull * i), 1);
        uint16_t head[2];
        uint32_t count = 0;
        file.ReadShorts(head, 2);
        file.ReadLongs(&count, 1);
        try {
            const int elementSize = TiffElementSize(head[1]);
            if (elementSize == 0) {
                throw kErrFieldType;
            }
            TiffEntryValues values;
            values.type = head[1];
            values.count = count;
            const uint64_t size = static_cast<uint64_t>(elementSize) * count;
            // Two SHORTs make 4 bytes and are read from the field itself; three make 6, so the
            // field holds their offset from the base.
            if (size > 4) {
                uint32_t valueOffset = 0;
                file.ReadLongs(&valueOffset, 1);
                // The values must lie inside the file before anything is allocated for them.
                if (static_cast<uint64_t>(m_baseOffset) + valueOffset + size > file.Length()) {
                    throw kErrFieldType;
                }
                file.SetPosition(static_cast<int32_t>(m_baseOffset + valueOffset), 1);
            }
            values.elements = ReadElements(file, head[1], count);
            // The pointer owns the entry until Append, because ReadValues can throw, for example
            // when tag 282 is stored as LONG.
            std::unique_ptr<CTIFFTag> entry(MakeEntry(head[0], head[1]));
            // A tag without a default type keeps the integer or rational type it was read with, so
            // that the directory can be written back as it was read.
            if (entry->m_type == 0 &&
                (head[1] == kTiffShort || head[1] == kTiffLong || head[1] == kTiffRational))
                entry->m_type = head[1];
            entry->m_baseOffset = m_baseOffset;
            entry->ReadValues(values);
            Append(entry.release());
        } catch (unsigned long) {
            // An entry this model cannot take is left out; the directory's others are still read.
        } catch (const std::bad_alloc&) {
            throw kComErrOutOfMemory;
        }
    }
    // The link's place is kept both relative to the base and as a file position; the second lets
    // WriteNextLink rewrite it later.
    m_nextLinkPosition = static_cast<uint32_t>(directory + 2 + 12u * m_entryCount);
    file.SetPosition(static_cast<int32_t>(m_baseOffset + m_nextLinkPosition), 1);
    file.ReadLongs(&m_nextIfd, 1);
    m_nextLinkAbsolute = static_cast<int32_t>(m_baseOffset + m_nextLinkPosition);
}

void CTopTIFFTag::WriteIfd(CComFile& file, bool placeValues, uint32_t offset) {
    // Output is in the host's byte order, whatever order the directory was read in, and the mark
    // tells readers which one it is.
    const bool little = CComFile::kHostByteOrder == CComFile::kByteOrderLittle;
    m_mark[0] = m_mark[1] = little ? 'I' : 'M';
    m_magic = 42;
    m_firstIfd = 8;
    file.SetByteOrder(CComFile::kHostByteOrder);

    const uint16_t count = static_cast<uint16_t>(Count());
    uint32_t directory = offset;
    // Offset 0 writes the 8-byte header with the directory right behind it; another offset writes
    // just a directory there, for a file that already has its header.
    if (offset != 0) {
        file.SetPosition(static_cast<int32_t>(m_baseOffset + offset), 1);
    } else {
        directory = 8;
        file.SetPosition(static_cast<int32_t>(m_baseOffset), 1);
        file.Write(m_mark, 2);
        file.WriteShorts(&m_magic, 1, 1);
        file.WriteLongs(&m_firstIfd, 1, 1);
    }
    uint16_t entryCount = count;
    file.WriteShorts(&entryCount, 1, 1);
    m_entryCount = count;

    // The 6 covers the 2-byte count and the 4-byte link: 10 entries at offset 8 put the data area
    // at 8 + 120 + 6 = 134.
    uint32_t dataArea = directory + 12u * count + 6;
    // The end of the data area is known before anything is written, so strips can be placed
    // directly behind it.
    uint32_t dataEnd = dataArea;
    CTIFFTag* offsets = nullptr;
    for (CTIFFTag* entry = m_next; entry != nullptr; entry = entry->m_next) {
        uint16_t type = entry->m_type;
        if (type == 0)
            throw kErrFieldType;
        const uint64_t size = static_cast<uint64_t>(TiffElementSize(type)) * entry->m_count;
        // Uses the same limit of 4 bytes as the entries do when they write their values, so this
        // sum matches the space they will take.
        if (size > 4)
            dataEnd += static_cast<uint32_t>(size);
        if (entry->m_tag == kStripOffsets || entry->m_tag == kTileOffsets)
            offsets = entry;
    }
    if (placeValues && offsets != nullptr) {
        // One shift applies to the whole list, so the first strip lands at the data end and the
        // gaps stay: with an end of 200, offsets 0 and 500 become 200 and 700.
        const int32_t shift = static_cast<int32_t>(dataEnd) - offsets->GetLong(1);
        // A count of 0 is treated as 1, since the entry still holds one element.
        for (uint32_t i = 1; i <= (offsets->m_count > 0 ? offsets->m_count : 1); ++i) {
            offsets->SetLong(i, offsets->GetLong(i) + shift);
        }
        m_dataEnd = dataEnd;
    }

    const uint32_t fileEnd = file.Length();
    // Zeros fill the file up to the data area, so that the seeks to the directory's records stay
    // within it.
    if (fileEnd < m_baseOffset + dataArea) {
        std::vector<uint8_t> zeros(m_baseOffset + dataArea - fileEnd, 0);
        file.SetPosition(0, 2);
        file.Write(zeros.data(), static_cast<uint32_t>(zeros.size()));
    }
    int index = 0;
    for (CTIFFTag* entry = m_next; entry != nullptr; entry = entry->m_next, ++index) {
        // The place is computed from the index, so it does not depend on where the previous entry
        // left the file.
        file.SetPosition(static_cast<int32_t>(m_baseOffset + directory + 2 + 12u * index), 1);
        uint16_t head[2] = {entry->m_tag, entry->m_type};
        uint32_t entryCount32 = entry->m_count;
        file.WriteShorts(head, 2, 1);
        file.WriteLongs(&entryCount32, 1, 1);
        // The entry adds its own base to the data offset, so it needs the current one before it
        // writes.
        entry->m_baseOffset = m_baseOffset;
        // dataArea is passed by reference and advances by the size of out-of-line values, so the
        // next entry's data follow without a gap.
        entry->WriteValues(file, CComFile::kHostByteOrder, dataArea);
    }
    if (placeValues && offsets != nullptr) {
        const uint32_t lastStrip =
            static_cast<uint32_t>(offsets->GetLong(offsets->m_count > 0 ? offsets->m_count : 1));
        // Pads up to the start of the last strip, not its end; the strip data themselves are not
        // written here.
        if (file.Length() < m_baseOffset + lastStrip) {
            std::vector<uint8_t> zeros(m_baseOffset + lastStrip - file.Length(), 0);
            file.SetPosition(0, 2);
            file.Write(zeros.data(), static_cast<uint32_t>(zeros.size()));
        }
    }
    m_nextLinkPosition = directory + 2 + 12u * count;
    m_nextLinkAbsolute = static_cast<int32_t>(m_baseOffset + m_nextLinkPosition);
    file.SetPosition(m_nextLinkAbsolute, 1);
    // Writes the link as it stands; when the next directory's place becomes known later, the field
    // can be set and WriteNextLink called.
    file.WriteLongs(&m_nextIfd, 1, 1);
    file.Flush();
}

// Rewrites just the 4-byte link at the place that ReadIfd or WriteIfd recorded. A negative place
// writes nothing and returns 0.
int CTopTIFFTag::WriteNextLink(CComFile& file) {
    if (m_nextLinkAbsolute < 0) {
        return 0;
    }
    file.SetPosition(m_nextLinkAbsolute, 1);
    file.WriteLongs(&m_nextIfd, 1, 1);
    file.Flush();
    return 1;
}

// Returns a directory's link to the next one without building entries, so a caller can follow the
// chain by passing each result back until it is 0. It also renews the stored header fields and the
// file's byte order.
uint32_t CTopTIFFTag::ReadHeader(CComFile& file, uint32_t offset) {
    const bool opened = !file.IsOpen();
    if (opened) {
        file.OpenExisting(1);
    }
    // Remembers whether an open file came with a buffer: that one is kept, while otherwise
    // buffering is turned off again at the end.
    const bool buffered = !opened && file.IsBuffered();
    if (!file.IsBuffered()) {
        file.SetBufferSize(0x4000);
    }
    uint32_t next = 0;
    try {
        uint32_t directory = ReadFileHeader(file);
        if (offset != 0)
            directory = offset;
        const uint64_t start = static_cast<uint64_t>(m_baseOffset) + directory;
        CheckInside(file, start + 2);
        file.SetPosition(static_cast<int32_t>(start), 1);
        uint16_t count = 0;
        file.ReadShorts(&count, 1);
        CheckInside(file, start + 2 + 12ull * count + 4);
        // Jumps over the entries straight to the link behind them.
        file.SetPosition(static_cast<int32_t>(start + 2 + 12ull * count), 1);
        file.ReadLongs(&next, 1);
    } catch (...) {
        // A failure must leave the file as the normal exit does, closed if it was opened here,
        // before the exception goes on to the caller.
        if (!buffered)
            file.SetBufferSize(0);
        if (opened)
            file.Close();
        throw;
    }
    if (!buffered)
        file.SetBufferSize(0);
    if (opened)
        file.Close();
    return next;
}
