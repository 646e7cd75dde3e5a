// TIFF image class: one page read into image data blocks, or one page written from them.
//
// Uncompressed rows are addressed through the directory's strip geometry (RowsPerStrip,
// StripOffsets) and every row's bytes are checked to lie inside the file before they are read;
// JPEG pages hand their first strip to an inner CJPEGImage positioned at it.

#include "scandesk/codecs/CTIFFImage.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/StFileBuffering.h"
#include "scandesk/Common/StFileOpen.h"
#include "scandesk/Image/CJPEGImage.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/codecs/CLongValueTIFFTag.h"
#include "scandesk/codecs/CTIFFTag.h"
#include "scandesk/codecs/CTopTIFFTag.h"
#include "scandesk/codecs/TiffTagFactory.h"

namespace {

constexpr uint16_t kTagNewSubfileType = 254;
constexpr uint16_t kTagWidth = 256;
constexpr uint16_t kTagHeight = 257;
constexpr uint16_t kTagBits = 258;
constexpr uint16_t kTagCompression = 259;
constexpr uint16_t kTagPhotometric = 262;
constexpr uint16_t kTagDescription = 270;
constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagSamples = 277;
constexpr uint16_t kTagRowsPerStrip = 278;
constexpr uint16_t kTagStripByteCounts = 279;
constexpr uint16_t kTagXResolution = 282;
constexpr uint16_t kTagYResolution = 283;
constexpr uint16_t kTagPlanar = 284;
constexpr uint16_t kTagResolutionUnit = 296;
constexpr uint16_t kTagColorMap = 320;
constexpr uint16_t kTagYCbCrSubSampling = 530;
constexpr int32_t kTiffMaxSide = 65535;

// Copies w bits from bit sx of src to bit dx of dst (most significant bit first).
void TiffCopyBits(const uint8_t* src, int32_t sx, uint8_t* dst, int32_t dx, int32_t w) {
    for (int32_t i = 0; i < w; ++i) {
        const int32_t s = sx + i, d = dx + i;
        const auto mask = static_cast<uint8_t>(0x80 >> (d & 7));
        if ((src[s >> 3] >> (7 - (s & 7))) & 1)
            dst[d >> 3] = static_cast<uint8_t>(dst[d >> 3] | mask);
        else
            dst[d >> 3] = static_cast<uint8_t>(dst[d >> 3] & ~mask);
    }
}

// A resolution in dots per inch as 16.16; 72 dpi when the value is absent or not a sensible one.
int32_t TiffResolution16(double dpi) {
    if (!(dpi > 0.0) || dpi * 65536.0 >= 2147483647.0)
        return CComImage::kDefaultResolution;
    return static_cast<int32_t>(dpi * 65536.0);
}

// The file's length; 0 for a memory file that has no contents yet (it cannot answer Length).
int64_t TiffFileLength(CComFile* file) {
    if (file->GetType() == 4 && file->DataPtr() == nullptr)
        return 0;
    return file->Length();
}

// Links the entry into the chain before the first entry with a larger tag.
void TiffInsertInOrder(CTopTIFFTag& directory, CTIFFTag* entry) {
    CTIFFTag* at = &directory;
    while (at->m_next != nullptr && at->m_next->m_tag < entry->m_tag)
        at = at->m_next;
    entry->m_next = at->m_next;
    at->m_next = entry;
}

CComImage* MakeTiffImage(int32_t resolutionX, int32_t resolutionY) {
    return new (std::nothrow) CTIFFImage(resolutionX, resolutionY);
}

} // namespace

void CTIFFImage::Install() {
    static std::once_flag once;
    std::call_once(once, [] { CComImage::SetTiffImageMaker(&MakeTiffImage); });
}

CTIFFImage::CTIFFImage(int32_t resolutionX, int32_t resolutionY) : CComImage(resolutionX, resolutionY) {}

CTIFFImage::~CTIFFImage() {
    DeleteInnerJpeg();
    delete m_directory;
    for (CTIFFTag*& entry : m_extra) {
        delete entry;
        entry = nullptr;
    }
}

void CTIFFImage::DeleteInnerJpeg() {
    delete m_jpeg;
    m_jpeg = nullptr;
    if (m_jpegOpenedFile && m_file != nullptr)
        m_file->Close();
    m_jpegOpenedFile = false;
}

void CTIFFImage::SetRowCache(int flag) {
    CComImage::SetRowCache(flag);
    if (m_jpeg != nullptr)
        m_jpeg->SetRowCache(flag);
}

void CTIFFImage::SelectPage(int32_t offset, uint16_t newSubfileType) {
    m_baseOffset = offset;
    m_newSubfileType = newSubfileType;
}

void CTIFFImage::SetBase(int32_t offset) {
    m_baseMode = 1;
    m_baseOffset = offset;
}

uint32_t CTIFFImage::NextIfdOffset() const {
    return m_directory != nullptr ? m_directory->m_nextIfd : 0;
}

int32_t CTIFFImage::StripOffset(uint32_t n) const {
    if (m_directory == nullptr)
        return -1;
    return m_directory->GetLong(kTagStripOffsets, n) + (m_baseMode ? m_baseOffset : 0);
}

int32_t CTIFFImage::IfdPosition() const {
    return m_directory != nullptr ? m_directory->m_nextLinkAbsolute : -1;
}

void CTIFFImage::AddExtraEntry(CTIFFTag* entry) {
    for (CTIFFTag*& slot : m_extra) {
        if (slot == nullptr) {
            slot = entry;
            return;
        }
    }
    delete entry;
}

uint32_t CTIFFImage::LinkNextPage() {
    if (m_directory == nullptr || m_file == nullptr)
        ComThrow(kComErrTiffHeader);
    StFileOpen open(m_file, 1);
    const uint32_t length = m_file->Length();
    m_directory->SetNextIfd(length);
    return length;
}

void CTIFFImage::WriteNextLink() {
    if (m_directory == nullptr || m_file == nullptr)
        ComThrow(kComErrTiffHeader);
    StFileOpen open(m_file, 3);
    m_directory->WriteNextLink(*m_file);
}

CMemoryFile* CTIFFImage::CopyJpegStrip() {
    if (!IsJpeg() || m_file == nullptr)
        return nullptr;
    StFileOpen open(m_file, 1);
    const int64_t length = m_file->Length();
    if (m_firstStripOffset < 0 || m_codedSize < 0 || int64_t{m_firstStripOffset} + m_codedSize > length)
        ComThrow(kComErrTiffHeader);
    std::vector<uint8_t> bytes(static_cast<size_t>(m_codedSize));
    m_file->SetPosition(m_firstStripOffset, 1);
    if (m_file->Read(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size())
        ComThrow(kComErrTiffHeader);
    auto copy = std::make_unique<CMemoryFile>();
    copy->OpenAlways(3);
    if (!bytes.empty())
        copy->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    copy->Flush();
    copy->SetPosition(0, 1);
    return copy.release();
}

void CTIFFImage::OpenJpegStrip(CComFile* source) {
    if (!IsJpeg() || m_directory == nullptr || m_file == nullptr)
        return;
    DeleteInnerJpeg();
    std::unique_ptr<CJPEGImage> jpeg;
    try {
        jpeg = std::make_unique<CJPEGImage>(m_resolution[0], m_resolution[1]);
    } catch (const std::bad_alloc&) {
        ComThrow(kComErrOutOfMemory);
    }
    jpeg->SetFileNotOwned(1);
    jpeg->ReadHeader(source);
    StFileOpen open(m_file, 3);
    StFileOpen sourceOpen(source, 1);
    const int64_t size = TiffFileLength(source);
    if (m_firstStripOffset < 0 || size > INT32_MAX - int64_t{m_firstStripOffset})
        ComThrow(kComErrTiffHeader);
    // The strip is copied in pieces; the directory's byte count follows at EndRows.
    std::vector<uint8_t> piece(0x4000);
    source->SetPosition(0, 1);
    m_file->SetPosition(m_firstStripOffset, 1);
    for (int64_t done = 0; done < size;) {
        const auto n = static_cast<uint32_t>(size - done < 0x4000 ? size - done : 0x4000);
        if (source->Read(piece.data(), n) != n)
            ComThrow(kComErrTiffHeader);
        m_file->Write(piece.data(), n);
        done += n;
    }
    m_file->Flush();
    m_codedSize = static_cast<int32_t>(size);
    m_jpeg = jpeg.release();
    m_reading = 0;
}

void CTIFFImage::ReadHeader(CComFile* file) {
    StFileBuffering buffering(file, 0x4000);
    const bool opened = !file->IsOpen();
    if (opened)
        file->OpenExisting(1);
    try {
        DeleteInnerJpeg();
        delete m_directory;
        m_directory = nullptr;
        SetPalette(nullptr);
        m_file = file;
        if (TiffFileLength(file) < int64_t{m_baseMode ? m_baseOffset : 0} + 8)
            ComThrow(kComErrTiffHeader);
        std::unique_ptr<CTopTIFFTag> read;
        try {
            read = std::make_unique<CTopTIFFTag>();
        } catch (const std::bad_alloc&) {
            ComThrow(kComErrOutOfMemory);
        }
        read->ReadIfd(*file, static_cast<uint32_t>(m_baseOffset), m_baseMode != 0);
        const CTopTIFFTag& d = *read;

        // A page is read through its strips: without both strip entries there is nothing to read.
        const CTIFFTag* offsets = d.Find(kTagStripOffsets);
        const CTIFFTag* counts = d.Find(kTagStripByteCounts);
        if (offsets == nullptr || counts == nullptr || offsets->m_count == 0 || counts->m_count == 0)
            ComThrow(kComErrTiffHeader);
        int64_t coded = 0;
        for (uint32_t i = 1; i <= counts->m_count; ++i)
            coded += static_cast<uint32_t>(counts->GetLong(i));
        const int32_t base = m_baseMode ? m_baseOffset : 0;

        const int32_t width = d.GetLong(kTagWidth, 1);
        const int32_t height = d.GetLong(kTagHeight, 1);
        if (width < 1 || height < 1 || width > kTiffMaxSide || height > kTiffMaxSide)
            ComThrow(kComErrTiffHeader);
        const int32_t photometric = d.GetLong(kTagPhotometric, 1);
        int32_t samples = d.GetLong(kTagSamples, 1);
        if (samples == -1)
            samples = 1;
        const int32_t subfile = d.GetLong(kTagNewSubfileType, 1);
        int32_t compression = d.GetLong(kTagCompression, 1);
        if (compression == -1)
            compression = 1;
        if (compression != 1 && compression != 3 && compression != 4 && compression != 6 && compression != 7)
            ComThrow(kComErrTiffCompression);
        int32_t bits = d.GetLong(kTagBits, 1);
        if (bits == -1 && samples == 1)
            bits = 1;
        if (bits != 1 && bits != 8)
            ComThrow(kComErrTiffPixel);
        if (samples < 1 || (bits == 1 && samples != 1))
            ComThrow(kComErrTiffPixel);
        // Rows are read as interleaved samples: separate planes are not a layout this class reads.
        if (samples > 1 && d.GetLong(kTagPlanar, 1) == 2)
            ComThrow(kComErrTiffPixel);

        int32_t pixelType;
        switch (photometric) {
        case 0:
        case 1:
            pixelType = bits == 1 ? 1 : 3;
            break;
        case 2:
            if (bits != 8 || samples < 3)
                ComThrow(kComErrTiffPixel);
            pixelType = 7;
            break;
        case 3:
            if (bits != 8)
                ComThrow(kComErrTiffPixel);
            pixelType = 5;
            break;
        case 6:
            if (compression != 6 && compression != 7)
                ComThrow(kComErrTiffCompression);
            pixelType = 7;
            break;
        default:
            ComThrow(kComErrTiffPixel);
        }

        if (const CTIFFTag* text = d.Find(kTagDescription); text != nullptr && text->m_count > 0) {
            std::vector<char> bytes(static_cast<size_t>(text->m_count) + 1, 0);
            text->GetBytes(bytes.data());
            const size_t length = strnlen(bytes.data(), text->m_count);
            SetDescription(bytes.data(), static_cast<uint16_t>(length > 65535 ? 65535 : length));
        }

        double x = d.GetFloat(kTagXResolution, 1);
        double y = d.GetFloat(kTagYResolution, 1);
        if (d.GetLong(kTagResolutionUnit, 1) == 3) {
            x *= 2.54;
            y *= 2.54;
        }
        m_resolution[0] = TiffResolution16(x);
        m_resolution[1] = TiffResolution16(y);

        // Uncompressed rows are stored once each: a page cannot hold more pixel bytes than its file.
        if (compression == 1 && int64_t{height} * ((int64_t{width} * samples * bits + 7) / 8) >
                                    static_cast<int64_t>(file->Length()))
            ComThrow(kComErrTiffHeader);

        m_bounds = {0, 0, width, height};
        m_format.pixelType = pixelType;
        m_format.bytesPerRow = GetRowBytes(width, pixelType);
        m_format.bytesPerPixel = pixelType == 7 ? 3 : 1;
        m_format.sampleOffset = 1;

        if (pixelType == 3) {
            SetPalette(Palette_CreateGrayRamp());
        } else if (pixelType == 5) {
            if (const CTIFFTag* map = d.Find(kTagColorMap); map != nullptr && map->m_count >= 3) {
                // The map holds n reds, then n greens, then n blues, 16 bits each.
                const uint32_t n = map->m_count / 3;
                const int16_t entries = static_cast<int16_t>(n > 256 ? 256 : n);
                PaletteRecord* palette = Palette_Create(entries);
                for (int32_t i = 0; i < entries; ++i) {
                    uint8_t* e = Palette_Entry(palette, i);
                    for (uint32_t channel = 0; channel < 3; ++channel)
                        e[channel] = static_cast<uint8_t>(
                            static_cast<uint32_t>(map->GetLong(channel * n + i + 1)) >> 8);
                }
                SetPalette(palette);
            }
        }
        m_codedSize = static_cast<int32_t>(coded > INT32_MAX ? INT32_MAX : coded);
        m_firstStripOffset = offsets->GetLong(1) + base;
        m_newSubfileType = static_cast<uint16_t>(subfile == -1 ? 0 : subfile);
        m_compression = static_cast<uint16_t>(compression);
        m_photometric = photometric;
        m_reading = 1;
        m_directory = read.release();
    } catch (...) {
        if (opened)
            file->Close();
        m_file = nullptr;
        throw;
    }
    if (opened)
        file->Close();
}

void CTIFFImage::ReadRows(CImageData* block) {
    m_reading = 1;
    if (m_directory == nullptr || m_file == nullptr)
        ComThrow(kComErrTiffHeader);
    if (m_compression == 1) {
        ReadUncompressedRows(block);
        return;
    }
    if (!IsJpeg()) {
        // Rows this class cannot decode are refused rather than answered unfilled.
        ComThrow(kComErrTiffCompression);
    }
    if (m_jpeg == nullptr) {
        try {
            m_jpeg = new CJPEGImage(m_resolution[0], m_resolution[1]);
        } catch (const std::bad_alloc&) {
            ComThrow(kComErrOutOfMemory);
        }
        try {
            if (m_firstStripOffset < 0 || m_firstStripOffset >= TiffFileLength(m_file))
                ComThrow(kComErrTiffHeader);
            m_jpeg->SetFileNotOwned(1);
            m_jpeg->SetBaseOffset(m_firstStripOffset);
            m_jpeg->SetRowCache(m_rowCache);
            if (!m_file->IsOpen()) {
                m_file->OpenExisting(1);
                m_jpegOpenedFile = true;
            }
            m_jpeg->ReadHeader(m_file);
        } catch (...) {
            DeleteInnerJpeg();
            throw;
        }
    }
    m_jpeg->ReadRows(block);
}

void CTIFFImage::ReadUncompressedRows(CImageData* block) {
    StFileBuffering buffering(m_file, 0x4000);
    StFileOpen open(m_file, 1);
    Request request;
    if (!AllocateRequest(block, &request))
        return;
    ImageBounds bounds;
    block->GetBounds(&bounds);

    const CTopTIFFTag& d = *m_directory;
    const int32_t width = m_bounds.right;
    const int32_t height = m_bounds.bottom;
    int32_t bits = d.GetLong(kTagBits, 1);
    if (bits == -1)
        bits = 1;
    int32_t samples = d.GetLong(kTagSamples, 1);
    if (samples == -1)
        samples = 1;
    int32_t rowsPerStrip = d.GetLong(kTagRowsPerStrip, 1);
    if (rowsPerStrip <= 0 || rowsPerStrip > height)
        rowsPerStrip = height;
    const int64_t fileRowBytes = (int64_t{width} * samples * bits + 7) / 8;
    const CTIFFTag* offsets = d.Find(kTagStripOffsets);
    const int64_t fileLength = m_file->Length();
    const int64_t base = m_baseMode ? m_baseOffset : 0;
    const int32_t bytesPerPixel = m_format.bytesPerPixel;
    std::vector<uint8_t> row(static_cast<size_t>(fileRowBytes));

    const int32_t c = request.firstColumn;
    const int32_t w = request.columns;
    const int32_t targetColumn = c - bounds.left;
    for (int32_t i = 0; i < request.rows; ++i) {
        const int32_t y = request.firstRow + i;
        const uint32_t strip = static_cast<uint32_t>(y / rowsPerStrip);
        if (strip >= offsets->m_count)
            ComThrow(kComErrTiffHeader);
        const int64_t position = base + static_cast<uint32_t>(offsets->GetLong(strip + 1)) +
                                 int64_t{y % rowsPerStrip} * fileRowBytes;
        if (position + fileRowBytes > fileLength)
            ComThrow(kComErrTiffHeader);
        m_file->SetPosition(static_cast<int32_t>(position), 1);
        if (m_file->Read(row.data(), static_cast<uint32_t>(fileRowBytes)) != fileRowBytes)
            ComThrow(kComErrTiffHeader);
        uint8_t* target = block->Row(y - bounds.top);
        if (bits == 1) {
            TiffCopyBits(row.data(), c, target, targetColumn, w);
        } else if (samples == bytesPerPixel) {
            std::memcpy(target + static_cast<size_t>(targetColumn) * bytesPerPixel,
                        row.data() + static_cast<size_t>(c) * samples,
                        static_cast<size_t>(w) * bytesPerPixel);
        } else {
            // More samples in the file than the pixel type uses: the leading ones.
            for (int32_t x = 0; x < w; ++x) {
                std::memcpy(target + static_cast<size_t>(targetColumn + x) * bytesPerPixel,
                            row.data() + static_cast<size_t>(c + x) * samples,
                            static_cast<size_t>(bytesPerPixel));
            }
        }
    }
    // WhiteIsZero pages: 0 always means black in the block.
    if (m_photometric == 0)
        block->InvertBits();
}

void CTIFFImage::WriteHeader(CComFile* file, const ImageRect& rect, int32_t pixelType,
                             const int32_t resolution[2], PaletteRecord* palette) {
    if (palette != m_format.palette)
        SetPalette(palette);
    StFileBuffering buffering(file, 0x4000);
    const bool existed = file->Exists() != 0;
    const bool opened = !file->IsOpen();
    if (opened)
        file->OpenAlways(3);
    try {
        DeleteInnerJpeg();
        delete m_directory;
        m_directory = nullptr;
        m_file = file;
        // Writing inside a larger file is not supported: a page is written at a directory offset.
        if (m_baseMode)
            ComThrow(kComErrTiffHeader);
        if (m_compression != 1 && !IsJpeg())
            ComThrow(kComErrTiffCompression);
        const int32_t type = pixelType == 8 ? 7 : pixelType;
        uint16_t photometric;
        switch (type) {
        case 1:
        case 3:
            photometric = 1;
            break;
        case 5:
            photometric = 3;
            break;
        case 7:
            // A JPEG strip codes colour as YCbCr; the page says so, so that readers convert it back.
            photometric = IsJpeg() ? 6 : 2;
            break;
        default:
            ComThrow(kComErrTiffPixel);
        }
        if (m_photometricToWrite != 0)
            photometric = m_photometricToWrite;
        const int32_t width = rect.right - rect.left;
        const int32_t height = rect.bottom - rect.top;
        if (width < 1 || height < 1 || width > kTiffMaxSide || height > kTiffMaxSide)
            ComThrow(kComErrTiffHeader);
        m_bounds = {rect.left, rect.top, rect.right, rect.bottom};
        m_format.pixelType = type;
        m_format.bytesPerRow = GetRowBytes(width, type);
        m_format.bytesPerPixel = type == 7 ? 3 : 1;
        m_format.sampleOffset = 1;
        m_resolution[0] = resolution[0];
        m_resolution[1] = resolution[1];
        if (type == 3 && m_format.palette == nullptr)
            SetPalette(Palette_CreateGrayRamp());

        TiffPageDesc desc(static_cast<uint32_t>(width), static_cast<uint32_t>(height), photometric,
                          static_cast<uint16_t>(type == 1 ? 1 : 8));
        desc.newSubfileType = m_newSubfileType;
        desc.SetSamplesPerPixel(static_cast<uint16_t>(type == 7 ? 3 : 1));
        desc.compression = m_compression;
        desc.xResolution = resolution[0] / 65536.0;
        desc.yResolution = resolution[1] / 65536.0;
        desc.colorMap = type == 5 ? m_format.palette : nullptr;
        uint16_t descriptionLength = 0;
        const char* description = GetDescription(&descriptionLength);
        if (description != nullptr && descriptionLength > 0) {
            desc.description = description;
            desc.descriptionLength = descriptionLength;
        }
        std::unique_ptr<CTopTIFFTag> directory(BuildIfd(desc));
        if (IsJpeg() && type == 7) {
            // YCbCrSubSampling of the strip's coding, so that readers need not correct it.
            CJPEGImage probe(resolution[0], resolution[1]);
            probe.SelectQualityPreset(m_jpegPreset);
            const uint16_t sampling = probe.GetLumaSampling();
            auto subsampling = std::make_unique<CLongValueTIFFTag>(kTagYCbCrSubSampling);
            subsampling->m_type = kTiffShort;
            subsampling->SetCount(2);
            subsampling->SetLong(1, sampling & 0xFF);
            subsampling->SetLong(2, sampling >> 8);
            TiffInsertInOrder(*directory, subsampling.release());
        }
        for (CTIFFTag*& entry : m_extra) {
            if (entry != nullptr) {
                TiffInsertInOrder(*directory, entry);
                entry = nullptr;
            }
        }
        const auto at = static_cast<uint32_t>(m_baseOffset);
        // The directory writer positions the file first: an empty file gets room for the header.
        if (TiffFileLength(file) == 0)
            file->SetLength(8);
        directory->WriteIfd(*file, true, at);
        directory->WriteIfd(*file, false, at);
        m_firstStripOffset = directory->GetLong(kTagStripOffsets, 1);
        int64_t coded = int64_t{m_firstStripOffset} + int64_t{height} * m_format.bytesPerRow;
        if (IsJpeg())
            coded /= 2;
        m_codedSize = static_cast<int32_t>(coded > INT32_MAX ? INT32_MAX : coded);
        // The strip area exists before rows are written at their positions.
        if (m_compression == 1 && file->Length() < static_cast<uint32_t>(m_codedSize))
            file->SetLength(m_codedSize);
        file->Flush();
        m_photometric = photometric;
        m_reading = 0;
        m_directory = directory.release();
    } catch (...) {
        if (opened) {
            file->Close();
            if (!existed && m_newSubfileType == 0)
                file->Delete();
        }
        m_file = nullptr;
        throw;
    }
}

void CTIFFImage::WriteRows(CImageData* block) {
    m_reading = 0;
    if (m_directory == nullptr || m_file == nullptr)
        ComThrow(kComErrTiffHeader);
    if (m_compression == 1) {
        WriteUncompressedRows(block);
        return;
    }
    if (!IsJpeg())
        return;
    if (m_jpeg == nullptr) {
        try {
            m_jpeg = new CJPEGImage(m_resolution[0], m_resolution[1]);
        } catch (const std::bad_alloc&) {
            ComThrow(kComErrOutOfMemory);
        }
        try {
            m_jpeg->SetFileNotOwned(1);
            m_jpeg->SelectQualityPreset(m_jpegPreset);
            m_jpeg->SetBaseOffset(m_firstStripOffset);
            m_jpeg->SetRowCache(m_rowCache);
            m_jpeg->WriteHeader(m_file, m_bounds, m_format.pixelType, m_resolution, nullptr);
        } catch (...) {
            DeleteInnerJpeg();
            throw;
        }
    }
    m_jpeg->WriteRows(block);
}

void CTIFFImage::WriteUncompressedRows(CImageData* block) {
    ImageFormat bf;
    block->GetFormat(&bf);
    const int32_t type = m_format.pixelType;
    const bool colour = type == 7 && (bf.pixelType == 7 || bf.pixelType == 8);
    if (bf.pixelType != type && !colour)
        ComThrow(kComErrTiffPixel);
    StFileOpen open(m_file, 3);
    ImageBounds bounds;
    block->GetBounds(&bounds);
    const int32_t width = m_bounds.right - m_bounds.left;
    const int32_t height = m_bounds.bottom - m_bounds.top;
    const int32_t top = bounds.top > 0 ? bounds.top : 0;
    const int32_t bottom = bounds.bottom < height ? bounds.bottom : height;
    const int32_t left = bounds.left > 0 ? bounds.left : 0;
    const int32_t right = bounds.right < width ? bounds.right : width;
    int32_t rowsPerStrip = m_directory->GetLong(kTagRowsPerStrip, 1);
    if (rowsPerStrip <= 0 || rowsPerStrip > height)
        rowsPerStrip = height;
    const int32_t rowBytes = m_format.bytesPerRow;
    const bool wholeRows = left == 0 && right == width && bf.pixelType == type &&
                           bf.bytesPerRow >= rowBytes &&
                           (type != 7 || (bf.bytesPerPixel == 3 && bf.sampleOffset == 1));
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    const int32_t sourceColumn = left - bounds.left;
    for (int32_t y = top; y < bottom && left < right; ++y) {
        const int64_t position =
            static_cast<uint32_t>(m_directory->GetLong(kTagStripOffsets, y / rowsPerStrip + 1)) +
            int64_t{y % rowsPerStrip} * rowBytes;
        const uint8_t* src = block->Row(y - bounds.top);
        if (wholeRows) {
            m_file->SetPosition(static_cast<int32_t>(position), 1);
            m_file->Write(src, static_cast<uint32_t>(rowBytes));
            continue;
        }
        // Part of a row: the pixels outside the block keep the file's values.
        std::fill(row.begin(), row.end(), 0);
        if (position + rowBytes <= m_file->Length()) {
            m_file->SetPosition(static_cast<int32_t>(position), 1);
            m_file->Read(row.data(), static_cast<uint32_t>(rowBytes));
        }
        if (type == 1) {
            TiffCopyBits(src, sourceColumn, row.data(), left, right - left);
        } else if (type != 7) {
            std::memcpy(row.data() + left, src + sourceColumn, static_cast<size_t>(right - left));
        } else {
            const int32_t first = bf.pixelType == 8 ? 1 : 0;
            for (int32_t x = left; x < right; ++x) {
                const uint8_t* p = src + static_cast<size_t>(sourceColumn + x - left) * bf.bytesPerPixel;
                uint8_t* q = row.data() + 3 * static_cast<size_t>(x);
                for (int32_t s = 0; s < 3; ++s)
                    q[s] = p[(first + s) * bf.sampleOffset];
            }
        }
        m_file->SetPosition(static_cast<int32_t>(position), 1);
        m_file->Write(row.data(), static_cast<uint32_t>(rowBytes));
    }
    m_file->Flush();
    bounds.imageWidth = width;
    bounds.imageHeight = height;
    block->SetBounds(bounds);
}

int CTIFFImage::EndRows() {
    CComImage::EndRows();
    if (m_jpeg != nullptr) {
        try {
            if (!m_reading && m_directory != nullptr) {
                m_jpeg->EndRows();
                const int32_t size = m_jpeg->GetCodedSize();
                m_directory->SetLong(kTagStripByteCounts, 1, size);
                m_codedSize = size;
                StFileOpen open(m_file, 3);
                m_directory->WriteIfd(*m_file, false, static_cast<uint32_t>(m_baseOffset));
            }
        } catch (...) {
            DeleteInnerJpeg();
            throw;
        }
        DeleteInnerJpeg();
    }
    return 0;
}
