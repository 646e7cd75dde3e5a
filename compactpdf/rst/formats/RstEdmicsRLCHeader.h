#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeader.h"

#include <cstdint>

class InputStorage;

/// The header of an EDMICS run-length (RLC) file, in either of its forms: "Sane" (a fixed 524-byte
/// header) or "RLC\0" (20 bytes, a list of 8-byte entries and a last word). Numbers are big-endian.
/// status() is 1 when the header was accepted, otherwise the first failing check's code.
class RstEdmicsRLCHeader : public RstPrivateHeader {
public:
    static constexpr uint32_t kSaneSignature = 0x53616E65u; // "Sane"
    static constexpr uint32_t kRLCSignature = 0x524C4300u;  // "RLC\0"

    int32_t status() const { return m_status; }
    int32_t height() const { return m_height; }
    int32_t width() const { return m_width; }
    int32_t resolution() const { return m_resolution; }
    uint32_t entry_count() const { return m_entryCount; }
    /// 1 bit, reversed grey (1 is black), coding 21.
    RstHeader header() const;

protected:
    /// Parses at the storage's position and leaves it at the first line: a wrong signature (or fewer than
    /// 4 bytes) is -12, a header cut short -11, a width or height of 0 -201 or -202.
    explicit RstEdmicsRLCHeader(InputStorage* storage);

private:
    uint16_t m_height = 0;
    uint16_t m_width = 0;
    uint16_t m_resolution = 0;
    uint32_t m_entryCount = 0;
    uint32_t m_firstWord = 0;
    uint32_t m_lastWord = 0;
    int32_t m_status = 1;
};

/// The header as read by the probe.
class RstReadEdmicsRLCHeader : public RstEdmicsRLCHeader {
public:
    explicit RstReadEdmicsRLCHeader(InputStorage* storage) : RstEdmicsRLCHeader(storage) {}
};
