/*
 * Turns rows of samples into the pages of a TIFF file held by a CComFile. BeginPage derives the
 * strip geometry, builds a sorted chain of tags and writes it as a provisional IFD. WriteRows then
 * gathers bytes per plane, and FlushStrip codes each full buffer at the file's end and notes its
 * offset and length in the chain. EndPage writes the chain again in the same place and only then
 * links the page in. SetFile must come before the first BeginPage, and every begun page needs
 * EndPage, AbandonPage or CutToEndedPages before the next.
 */
#include "scandesk/codecs/TiffBuilder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/codecs/CImgParam.h"
#include "scandesk/codecs/CImgToFile.h"
#include "scandesk/codecs/CJpegOption.h"
#include "scandesk/codecs/DEncoderG3.h"
#include "scandesk/codecs/DEncoderG4.h"
#include "scandesk/codecs/CTIFFLongValue.h"
#include "scandesk/codecs/CTIFFTagWriter.h"
#include "scandesk/codecs/PackBitsStrip.h"
#include "scandesk/codecs/TiffLzwEncoder.h"
#include "scandesk/codecs/WriterErrors_internal.h"

namespace {

// Stands both for geometry that cannot be laid out and for calls that find no page to work on.
constexpr unsigned long kErrTiffGeometry = ComError_Code(-3506);
constexpr unsigned long kErrLzw = 20001;

// TIFF 6.0 tags of the page IFD.
enum : uint16_t {
    kNewSubfileType = 254,
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kXResolution = 282,
    kYResolution = 283,
    kPlanarConfiguration = 284,
    kResolutionUnit = 296,
    kYCbCrSubSampling = 530,
};

} // namespace

TiffBuilder::TiffBuilder() {
    Init();
}

TiffBuilder::~TiffBuilder() {
    Close();
}

// Drops the file pointer too, so SetFile has to follow Init and not the other way round.
void TiffBuilder::Init() {
    DeleteTags();
    FreeStripBuffers();
    m_patchPosition = m_ifdPosition = m_firstSubfilePosition = m_nextIfdPosition = 0;
    m_pageCount = 0;
    m_endedPages = 0;
    m_endedLength = 0;
    m_colourModel = m_width = m_height = m_bitsPerSample = 0;
    m_compression = kCompressionNone;
    m_photometric = m_samplesPerPixel = m_rowsPerStrip = 0;
    m_xResolution = m_yResolution = m_resolutionUnit = m_planar = 0;
    m_planeCount = m_rowBytes = m_stripBytes = m_stripsPerPlane = 0;
    m_file = nullptr;
}

void TiffBuilder::SetFile(CComFile* file) {
    m_file = file;
    m_file->SetByteOrder(CComFile::kHostByteOrder);
    // TIFF 6.0, section 2: byte order, 42, offset of the first IFD (0 until page 1 ends).
    const uint8_t mark[2] = {
        CComFile::kHostByteOrder == CComFile::kByteOrderLittle ? uint8_t{'I'} : uint8_t{'M'},
        CComFile::kHostByteOrder == CComFile::kByteOrderLittle ? uint8_t{'I'} : uint8_t{'M'}};
    uint16_t magic = 42;
    uint32_t firstIfd = 0;
    m_file->Write(mark, 2);
    m_file->WriteShorts(&magic, 1, 1);
    m_file->WriteLongs(&firstIfd, 1, 1);
    // Bytes 4 to 7 of the header hold the first IFD's offset, so page 1 is linked there. After
    // each ended page this moves on to that page's next-IFD field.
    m_patchPosition = 4;
}

// The null buffers also close the page to WriteRows: m_planeCount keeps its old value between
// pages, so the plane check alone would let rows through.
void TiffBuilder::FreeStripBuffers() {
    for (TiffStripBuffer& strip : m_strips) {
        strip.bytes.reset();
        strip.nextStrip = 0;
        strip.fill = 0;
        strip.received = 0;
    }
}

// The four named pointers point into the chain and do not own their tags, so they are cleared
// together with it. EndPage and AbandonPage read a null m_tags as "no page is open".
void TiffBuilder::DeleteTags() {
    if (m_tags != nullptr) {
        m_tags->DeleteChain();
    }
    m_tags = m_subfileTag = m_imageLengthTag = m_stripOffsetsTag = m_stripByteCountsTag = nullptr;
}

// Gives all `count` values the same start value, such as 8, 8, 8 for the BitsPerSample of an RGB
// page. m_tags stays at the first tag added, so the lowest tag number has to be added first: TIFF
// wants the entries in ascending order and WriteIfd walks from m_tags.
CTIFFTagWriter* TiffBuilder::AddTag(uint16_t tag, uint16_t type, int count, uint32_t value) {
    auto* writer = new CTIFFTagWriter(tag, type, count);
    for (int i = 0; i < count; ++i) {
        writer->SetValue(i, value);
    }
    if (m_tags == nullptr) {
        m_tags = writer;
    } else {
        m_tags->InsertSorted(writer);
    }
    return writer;
}

void TiffBuilder::BeginPage(int width, int height, int colourModel, int planarFlag, int bits, int compression,
                            int xResolution, int yResolution, int photometricFlag, int stripSize) {
    if (m_file == nullptr) {
        throw static_cast<long>(2); // no file to write into
    }
    if (width <= 0 || height <= 0) {
        throw kErrTiffGeometry;
    }
    try {
        ++m_pageCount;
        m_ifdPosition = m_file->GetPosition();
        // Taken before the pad byte, so that AbandonPage removes the pad as well. With the file at
        // 1001, the page starts at 1001 and its IFD at 1002.
        m_pageStart = m_ifdPosition;
        if (m_ifdPosition & 1) {
            // TIFF 6.0, section 2: an IFD begins on a word boundary.
            const uint8_t pad = 0;
            m_file->Write(&pad, 1);
            ++m_ifdPosition;
        }
        m_height = height;
        m_xResolution = xResolution;
        m_yResolution = yResolution;
        m_width = width;
        m_compression = compression;
        m_colourModel = colourModel;
        // In TIFF, unit 2 means that the resolutions are given per inch.
        m_resolutionUnit = 2;

        switch (colourModel) {
        case kBilevel:
            m_bitsPerSample = 1;
            m_samplesPerPixel = 1;
            m_photometric = photometricFlag ? 1 : 0;
            if (compression == kCompressionG3 || compression == kCompressionG4) {
                m_photometric = 0; // the CCITT coders take 1 bits as white: WhiteIsZero is wrong for them
            }
            m_planar = 1;
            break;
        case kGrey:
            m_bitsPerSample = bits;
            m_samplesPerPixel = 1;
            m_photometric = photometricFlag ? 1 : 0;
            m_planar = 1;
            break;
        case kRgb:
            m_samplesPerPixel = 3;
            // JPEG strips code their colour as YCbCr (JFIF): readers must be told so, or they show
            // the YCbCr samples as RGB.
            m_photometric = compression == kCompressionJpeg ? 6 : 2;
            m_bitsPerSample = bits;
            m_planar = planarFlag ? 2 : 1;
            break;
        case kCmyk:
            m_samplesPerPixel = 4;
            m_photometric = 5;
            m_bitsPerSample = bits;
            m_planar = planarFlag ? 2 : 1;
            break;
        default:
            break;
        }

        // With separate planes a row holds one sample per pixel, otherwise all of them. An 8-bit
        // RGB row of 1000 pixels thus takes 1000 bytes in each of three planes, or 3000 bytes in
        // one.
        int64_t rowBits;
        if (m_planar == 2) {
            m_planeCount = m_samplesPerPixel;
            rowBits = static_cast<int64_t>(m_bitsPerSample) * width;
        } else {
            m_planeCount = 1;
            rowBits = static_cast<int64_t>(m_samplesPerPixel) * m_bitsPerSample * width;
        }
        // Rows are padded to whole bytes: 1700 bilevel pixels take 213 bytes, not 212.5.
        const int64_t rowBytes = (rowBits + 7) / 8;
        // File positions are 32-bit: a page whose raw data cannot fit is refused before anything
        // is allocated for it.
        if (m_bitsPerSample <= 0 || m_planeCount < 1 || m_planeCount > 4 || rowBytes <= 0 ||
            rowBytes * m_planeCount * height > INT32_MAX) {
            throw kErrTiffGeometry;
        }
        m_rowBytes = static_cast<int>(rowBytes);
        // A strip holds as many whole rows as fit in stripSize, but at least one. With 8192 and
        // rows of 213 bytes that is 38 rows, or 8094 bytes.
        m_rowsPerStrip = stripSize < m_rowBytes ? 1 : stripSize / m_rowBytes;
        if (compression == kCompressionJpeg && m_rowsPerStrip < 8) {
            m_rowsPerStrip = 8; // a JPEG strip holds whole 8-row blocks
        }
        m_stripBytes = m_rowBytes * m_rowsPerStrip;
        // Rounded up so that the remainder gets a strip: 2200 rows at 38 per strip give 58 strips,
        // the last with 34 rows.
        m_stripsPerPlane =
            static_cast<int>((static_cast<int64_t>(height) + m_rowsPerStrip - 1) / m_rowsPerStrip);

        FreeStripBuffers();
        for (int p = 0; p < m_planeCount; ++p) {
            m_strips[p].bytes.reset(new uint8_t[static_cast<size_t>(m_stripBytes)]);
        }

        DeleteTags();
        // Both strip tables list all strips of plane 0, then those of plane 1 and so on;
        // FlushStrip and CutToRows index them in that order.
        const int strips = m_stripsPerPlane * m_planeCount;
        // Value 2 marks a page of a multipage file. Page 1 starts with 0, as nobody knows yet
        // whether a second page follows; EndPage of page 2 corrects it in the file.
        m_subfileTag = AddTag(kNewSubfileType, CTIFFTagWriter::kLong, 1, m_pageCount > 1 ? 2 : 0);
        AddTag(kImageWidth, CTIFFTagWriter::kLong, 1, static_cast<uint32_t>(width));
        m_imageLengthTag = AddTag(kImageLength, CTIFFTagWriter::kLong, 1, static_cast<uint32_t>(height));
        // Bilevel pages can leave the tag out because its default in TIFF is 1.
        if (m_colourModel != kBilevel) {
            AddTag(kBitsPerSample, CTIFFTagWriter::kShort, m_samplesPerPixel,
                   static_cast<uint32_t>(m_bitsPerSample));
        }
        AddTag(kCompression, CTIFFTagWriter::kShort, 1, static_cast<uint32_t>(compression));
        AddTag(kPhotometric, CTIFFTagWriter::kShort, 1, static_cast<uint32_t>(m_photometric));
        // The zeros only hold the table's room; FlushStrip replaces them strip by strip.
        m_stripOffsetsTag = AddTag(kStripOffsets, CTIFFTagWriter::kLong, strips, 0);
        AddTag(kSamplesPerPixel, CTIFFTagWriter::kShort, 1, static_cast<uint32_t>(m_samplesPerPixel));
        AddTag(kRowsPerStrip, CTIFFTagWriter::kLong, 1, static_cast<uint32_t>(m_rowsPerStrip));
        m_stripByteCountsTag = AddTag(kStripByteCounts, CTIFFTagWriter::kLong, strips, 0);
        AddTag(kXResolution, CTIFFTagWriter::kRational, 1, static_cast<uint32_t>(xResolution));
        AddTag(kYResolution, CTIFFTagWriter::kRational, 1, static_cast<uint32_t>(yResolution));
        AddTag(kPlanarConfiguration, CTIFFTagWriter::kShort, 1, static_cast<uint32_t>(m_planar));
        AddTag(kResolutionUnit, CTIFFTagWriter::kShort, 1, static_cast<uint32_t>(m_resolutionUnit));
        if (m_photometric == 6) {
            // The strips' JPEG writer codes chrominance at full resolution (TIFF 6.0, section 21).
            AddTag(kYCbCrSubSampling, CTIFFTagWriter::kShort, 2, 1);
        }

        // Mode 1 of SetPosition counts from the start of the file, mode 2 from its end. Writing
        // the IFD now fixes its size, so the strips can follow it directly.
        m_file->SetPosition(m_ifdPosition, 1);
        WriteIfd();
    } catch (const std::bad_alloc&) {
        throw kComErrOutOfMemory;
    }
}

// Writes entry count, entries, next-IFD field and then the out-of-line values, from m_ifdPosition
// on. TIFF entries have 12 bytes, so a bilevel page with 13 tags and its IFD at 8 has the next-IFD
// field at 166 and its values from 170. The values come after the entries that point to them, so
// their offsets reach the entries only with the next writing.
void TiffBuilder::WriteIfd() {
    uint16_t count = static_cast<uint16_t>(m_tags->Count());
    m_file->WriteShorts(&count, 1, 1);
    for (CChainObj* node = m_tags; node != nullptr; node = node->Next()) {
        static_cast<CTIFFTagWriter*>(node)->WriteEntry(*m_file);
    }
    if (m_pageCount == 1) {
        // Kept because page 1's tags are gone by the time page 2 ends and this field has to be
        // changed.
        m_firstSubfilePosition = m_subfileTag->ValueOffset();
    }
    m_nextIfdPosition = m_file->GetPosition();
    // Zero ends the chain, so this page is the last one until a later EndPage writes an offset
    // here.
    uint32_t next = 0;
    m_file->WriteLongs(&next, 1, 1);
    for (CChainObj* node = m_tags; node != nullptr; node = node->Next()) {
        static_cast<CTIFFTagWriter*>(node)->WriteValues(*m_file);
    }
}

// The bytes may be cut anywhere, even inside a row. The running total in `received` later tells
// EndPage how many whole rows the plane got.
void TiffBuilder::WriteRows(const uint8_t* data, int length, int plane) {
    if (plane < 0 || plane >= m_planeCount || !m_strips[plane].bytes) {
        throw kErrTiffGeometry; // no page is open for this plane
    }
    TiffStripBuffer& strip = m_strips[plane];
    strip.received += length;
    // With strips of 8094 bytes, a call with 10000 bytes on an empty buffer flushes one strip and
    // leaves 1906 bytes waiting.
    while (length > 0) {
        const int n = length < m_stripBytes - strip.fill ? length : m_stripBytes - strip.fill;
        std::memcpy(strip.bytes.get() + strip.fill, data, static_cast<size_t>(n));
        strip.fill += n;
        data += n;
        length -= n;
        if (strip.fill >= m_stripBytes) {
            FlushStrip(plane);
        }
    }
}

// Codes the whole rows of one strip with an encoder of its own, so that no coder state passes from
// strip to strip and each can be decoded alone.
void TiffBuilder::WriteCcittStrip(const uint8_t* data, int fill) {
    const int capacity = m_rowBytes * 5 + 10;
    std::unique_ptr<uint8_t[]> work(new uint8_t[static_cast<size_t>(capacity)]);
    std::unique_ptr<DEncoderG3> encoder;
    if (m_compression == kCompressionG3) {
        encoder = std::make_unique<DEncoderG3>(m_width, /*blackIs1=*/false, /*byteAlign=*/false, /*eol=*/true,
                                               /*rtc=*/false);
    } else {
        encoder = std::make_unique<DEncoderG4>(m_width);
    }
    encoder->Reset();
    const int rows = fill / m_rowBytes;
    for (int r = 0; r < rows; ++r) {
        // Encode reads the row from this buffer and leaves the code in it, so each row is copied
        // out of the strip first.
        std::memcpy(work.get(), data + static_cast<size_t>(r) * m_rowBytes, static_cast<size_t>(m_rowBytes));
        const int coded = encoder->Encode(work.get(), m_rowBytes, capacity);
        if (coded < 0) {
            encoder->Release();
            throw kErrCoder; // a row that cannot be coded fails the page instead of vanishing from it
        }
        // Zero is no failure; there is just nothing to write after this row.
        if (coded > 0) {
            m_file->Write(work.get(), static_cast<uint32_t>(coded));
        }
    }
    // Fetches what the coder still holds after the last row. Without it the end of the strip would
    // be missing.
    const int tail = encoder->Finish(work.get(), 0, capacity);
    encoder->Release();
    if (tail < 0) {
        throw kErrCoder;
    }
    if (tail > 0) {
        m_file->Write(work.get(), static_cast<uint32_t>(tail));
    }
}

void TiffBuilder::FlushStrip(int plane) {
    TiffStripBuffer& strip = m_strips[plane];
    // A page whose last row filled a strip arrives here with nothing left, and a plane cut back by
    // EndPage may even have a negative fill. Neither may use up a table entry.
    if (strip.fill <= 0) {
        return;
    }
    // The strip's length is the distance from here to the position after coding, so each branch
    // has to leave the file just behind its last byte.
    const int32_t start = m_file->GetPosition();
    switch (m_compression) {
    case kCompressionG3:
    case kCompressionG4:
        WriteCcittStrip(strip.bytes.get(), strip.fill);
        break;
    case kCompressionLzw:
        if (!WriteLzwStrip(strip.bytes.get(), static_cast<uint32_t>(strip.fill), m_file)) {
            throw kErrLzw;
        }
        break;
    case kCompressionJpeg: {
        // The strip is one complete JPEG file whose base offset is its position in this file.
        std::unique_ptr<CImgToFile> jpeg(CImgToFile::CreateJpegWriter());
        CJpegOption option(2, start);
        CImgParam page(m_colourModel == kGrey ? 2 : 3, m_width, strip.fill / m_rowBytes, m_rowBytes,
                       m_xResolution);
        jpeg->Attach(&option, m_file);
        jpeg->BeginPage(&page);
        jpeg->Write(static_cast<uint32_t>(strip.fill), strip.bytes.get());
        jpeg->EndPage();
        jpeg->Close();
        // Goes to the end wherever the JPEG writer left the position; the byte count below depends
        // on it.
        m_file->SetPosition(0, 2);
        break;
    }
    case kCompressionPackBits:
        WritePackBitsStrip(*m_file, strip.bytes.get(), static_cast<uint32_t>(strip.fill),
                           static_cast<uint32_t>(m_rowBytes));
        break;
    default:
        m_file->Write(strip.bytes.get(), static_cast<uint32_t>(strip.fill));
        break;
    }
    const int index = plane * m_stripsPerPlane + strip.nextStrip;
    // More rows than the page holds run past the strip tables: std::out_of_range.
    if (strip.nextStrip >= m_stripsPerPlane) {
        // The index alone would not catch this on a planar page: with 58 strips per plane, a 59th
        // strip of plane 0 has index 58, which is plane 1's first entry. The first index behind
        // the whole table is used to raise the exception instead.
        m_stripOffsetsTag->SetValue(m_stripsPerPlane * m_planeCount, 0);
    }
    m_stripOffsetsTag->SetValue(index, static_cast<uint32_t>(start));
    m_stripByteCountsTag->SetValue(index, static_cast<uint32_t>(m_file->GetPosition() - start));
    ++strip.nextStrip;
    strip.fill = 0;
}

// The order matters: flush the rest, shorten the tables if rows are missing, rewrite the IFD, and
// link it last. Until the link is written, a reader following the chain does not come upon the
// page.
void TiffBuilder::EndPage() {
    if (m_tags == nullptr) {
        throw kErrTiffGeometry; // no page is open
    }
    try {
        // The plane with the fewest whole rows decides: planes with 100, 100 and 97 and a half
        // rows make a page of 97.
        int64_t rows = m_height;
        for (int p = 0; p < m_planeCount; ++p) {
            rows = std::min(rows, m_strips[p].received / m_rowBytes);
        }
        if (rows <= 0) {
            throw kErrTiffGeometry; // not one whole row: there is no page to end
        }
        if (rows < m_height) {
            // Bytes of a row cut short stay out of the last strip.
            for (int p = 0; p < m_planeCount; ++p) {
                // With rows of 213 bytes and 38 per strip, 50 rows and 100 bytes leave 50 * 213 -
                // 8094 = 2556 bytes, or 12 rows. A plane that is already a strip ahead of the
                // others gets a negative fill, which FlushStrip skips.
                TiffStripBuffer& strip = m_strips[p];
                strip.fill = static_cast<int>(rows * m_rowBytes -
                                              static_cast<int64_t>(strip.nextStrip) * m_stripBytes);
            }
        }
        for (int p = 0; p < m_planeCount; ++p) {
            FlushStrip(p);
        }
        if (rows < m_height) {
            // Has to wait for the flushes, as it copies the offsets and counts they record.
            CutToRows(static_cast<int>(rows));
        }
        m_file->SetPosition(m_ifdPosition, 1);
        WriteIfd();
        if (m_pageCount == 2) {
            uint32_t subfile = 2; // page 1 becomes one page of a multipage file
            m_file->SetPosition(m_firstSubfilePosition, 1);
            m_file->WriteLongs(&subfile, 1, 1);
        }
        uint32_t ifd = static_cast<uint32_t>(m_ifdPosition);
        m_file->SetPosition(m_patchPosition, 1);
        m_file->WriteLongs(&ifd, 1, 1);
        m_file->SetPosition(0, 2);
        // Records the state CutToEndedPages goes back to, now that the page is complete and
        // linked.
        m_endedLength = m_file->GetPosition();
        m_endedPages = m_pageCount;
        // Moved only after everything else worked. If the end fails earlier, this still names the
        // previous page's field, the one CutToEndedPages has to clear.
        m_patchPosition = m_nextIfdPosition;
        FreeStripBuffers();
        DeleteTags();
    } catch (const std::bad_alloc&) {
        throw kComErrOutOfMemory;
    }
}

// The page ends as high as `rows`: ImageLength says so, and the strip tables keep the strips of
// those rows only (TIFF 6.0, section 3: StripsPerImage follows from ImageLength and RowsPerStrip).
// The shorter tables and every value behind them are placed anew in the IFD's space.
void TiffBuilder::CutToRows(int rows) {
    const int strips = (rows + m_rowsPerStrip - 1) / m_rowsPerStrip;
    // Copied out before the tables shrink, because the entries of later planes move. Cutting three
    // planes of 58 strips to 50 rows leaves 2 strips each, so plane 1 goes from indexes 58 and 59
    // to 2 and 3.
    std::vector<uint32_t> offsets, counts;
    for (int p = 0; p < m_planeCount; ++p) {
        for (int s = 0; s < strips; ++s) {
            const int index = p * m_stripsPerPlane + s;
            // The cast holds because BeginPage makes both strip tables with type kLong.
            offsets.push_back(static_cast<const CTIFFLongValue*>(m_stripOffsetsTag->Value())->At(index));
            counts.push_back(static_cast<const CTIFFLongValue*>(m_stripByteCountsTag->Value())->At(index));
        }
    }
    m_stripOffsetsTag->SetCount(static_cast<int>(offsets.size()));
    m_stripByteCountsTag->SetCount(static_cast<int>(counts.size()));
    for (size_t i = 0; i < offsets.size(); ++i) {
        m_stripOffsetsTag->SetValue(static_cast<int>(i), offsets[i]);
        m_stripByteCountsTag->SetValue(static_cast<int>(i), counts[i]);
    }
    m_imageLengthTag->SetValue(0, static_cast<uint32_t>(rows));
    m_height = rows;
    // Changed only now, since the loop above needs the old count to find each plane's entries.
    m_stripsPerPlane = strips;
    // A first writing places the values that moved; the writing that follows puts their new
    // offsets into the entries.
    m_file->SetPosition(m_ifdPosition, 1);
    WriteIfd();
}

void TiffBuilder::AbandonPage() {
    if (m_tags == nullptr) {
        throw kErrTiffGeometry; // no page is open
    }
    FreeStripBuffers();
    DeleteTags();
    // The next page takes over this number, so after an abandoned page 1 it is again written as
    // the first page.
    --m_pageCount;
    m_file->SetLength(m_pageStart);
    m_file->SetPosition(m_pageStart, 1);
}

void TiffBuilder::CutToEndedPages() {
    if (m_endedPages == 0) {
        throw kErrTiffGeometry;
    }
    FreeStripBuffers();
    DeleteTags();
    // The count may include a page that failed, so it is taken back from the last good end.
    m_pageCount = m_endedPages;
    m_file->SetLength(m_endedLength);
    uint32_t none = 0;
    m_file->SetPosition(m_patchPosition, 1);
    m_file->WriteLongs(&none, 1, 1);
    m_file->SetPosition(0, 2);
}

// Neither ends an open page nor closes the file. A second call finds nothing left to free.
void TiffBuilder::Close() {
    DeleteTags();
    FreeStripBuffers();
}
