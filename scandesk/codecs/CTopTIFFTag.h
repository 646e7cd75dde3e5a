#pragma once
// Root of one TIFF image file directory: owns its entries as a chain behind it, reads a
// directory of either byte order from a file and writes one back in the host's order.
//
// Outside data is checked before it is used: a header mark other than "II"/"MM" or a directory
// that does not lie inside the file throws -3509; an entry of a type outside the model, or whose
// values would lie outside the file, is skipped while the others are read.

#include <cstdint>

#include "scandesk/codecs/CTIFFTag.h"

class CTopTIFFTag : public CTIFFTag {
public:
    CTopTIFFTag();
    /// Deletes every entry of the chain.
    ~CTopTIFFTag() override;

    /// The entry of the tag, or none.
    CTIFFTag* Find(uint16_t tag) const;
    /// The value, or -1 (-1.0) when the tag is absent.
    int32_t GetLong(uint16_t tag, uint32_t index) const;
    double GetFloat(uint16_t tag, uint32_t index) const;
    /// 1, or 0 when the tag is absent.
    int SetLong(uint16_t tag, uint32_t index, int32_t value);
    int SetFloat(uint16_t tag, uint32_t index, double value);
    int GetBytes(uint16_t tag, void* buffer) const;
    int SetBytes(uint16_t tag, const void* text, uint32_t length);
    /// Links the entry (taken) at the end of the chain.
    void Append(CTIFFTag* entry);
    /// Entries after the root.
    int Count() const;

    /// Reads one directory. Base mode: the header lies at `offset`, which becomes the base, and the
    /// directory is the one it names; otherwise the header is read at the current base and a
    /// non-zero `offset` selects the directory instead of the first.
    void ReadIfd(CComFile& file, uint32_t offset, bool baseMode);
    /// Writes the directory at `offset` (0: the header at the base and the directory at 8). With
    /// `placeValues` the strip offsets are moved to begin directly behind the directory's data.
    void WriteIfd(CComFile& file, bool placeValues, uint32_t offset);
    /// Writes the next-IFD offset into the field stored by ReadIfd or WriteIfd and flushes;
    /// 0 when no field position is known, else 1.
    int WriteNextLink(CComFile& file);
    void SetNextIfd(uint32_t offset) { m_nextIfd = offset; }
    /// The offset of the directory that follows the one at `offset` (0: the first). Opens a closed
    /// file for reading and gives an unbuffered one a 16 KiB buffer, undoing both before it returns.
    uint32_t ReadHeader(CComFile& file, uint32_t offset);

    uint32_t m_nextIfd = 0;
    uint32_t m_nextLinkPosition = 0; // relative to the base
    uint32_t m_dataEnd = 0;          // relative to the base
    uint8_t m_mark[2] = {0, 0};
    uint16_t m_magic = 42;
    uint32_t m_firstIfd = 0;
    uint16_t m_entryCount = 0;
    int32_t m_nextLinkAbsolute = -1;

private:
    // The one-entry accessors of the base stay for the root entry itself; callers name the tag.
    using CTIFFTag::GetBytes;
    using CTIFFTag::GetFloat;
    using CTIFFTag::GetLong;
    using CTIFFTag::SetBytes;
    using CTIFFTag::SetFloat;
    using CTIFFTag::SetLong;
    /// Reads the header at the base; answers the first IFD offset.
    uint32_t ReadFileHeader(CComFile& file);
    void CheckInside(CComFile& file, uint64_t end) const;
};
