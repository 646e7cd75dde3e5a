/*
 * Feeds scanner rows to one TiffBuilder, which does the TIFF writing; this code picks each page's
 * colour model and compression, strips row padding and polices the order of calls. Open or Attach
 * makes the builder; then each page runs BeginPage, Write and EndPage or AbandonPage, until Close
 * drops the builder. Two pieces of state decide what is allowed: m_builder exists between opening
 * and Close, and m_pageOpen holds while a page accepts rows. Calls that find the wrong state throw
 * kErrRefused.
 */
#include "scandesk/codecs/CImgToTIFF2.h"

#include <cstring>
#include <new>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/codecs/CImgParam.h"
#include "scandesk/codecs/CPdfOption.h"
#include "scandesk/codecs/CTiffOption.h"
#include "scandesk/codecs/WriterErrors_internal.h"

namespace {
constexpr int kStripSize = 8192;
} // namespace

// The option's runtime type decides, not a type field. A null option fails both casts and ends as
// no compression. Any kind but 1 takes the grey and RGB branch, so BeginPage rejects unknown kinds
// before asking.
int CImgToTIFF2::CompressionOf(int colourKind, const CImgOption* option) {
    if (const auto* pdf = dynamic_cast<const CPdfOption*>(option)) {
        if (colourKind == 1) {
            return pdf->m_bilevelCompression == 2   ? TiffBuilder::kCompressionG3
                   : pdf->m_bilevelCompression == 3 ? TiffBuilder::kCompressionG4
                                                    : TiffBuilder::kCompressionNone;
        }
        return pdf->m_greyCompression == 2 ? TiffBuilder::kCompressionJpeg : TiffBuilder::kCompressionNone;
    }
    const auto* tiff = dynamic_cast<const CTiffOption*>(option);
    if (tiff == nullptr || tiff->m_compress == 0) {
        return TiffBuilder::kCompressionNone;
    }
    return colourKind == 1 ? TiffBuilder::kCompressionG4 : TiffBuilder::kCompressionLzw;
}

CImgToTIFF2::~CImgToTIFF2() {
    if (m_builder) {
        m_builder->Close();
    }
}

void CImgToTIFF2::Open(CImgOption* option, const char* path) {
    CImgToFile::Open(option, path);
    m_pFile->OpenAlways(3);
    // Set only once the open has succeeded, and before the builder starts, so that AbandonOutput
    // can still remove the file when StartBuilder throws.
    m_fileOpened = true;
    StartBuilder();
}

void CImgToTIFF2::Attach(CImgOption* option, CComFile* file) {
    CImgToFile::Attach(option, file);
    StartBuilder();
}

void CImgToTIFF2::StartBuilder() {
    if (m_builder) {
        throw kErrRefused;
    }
    try {
        m_builder = std::make_unique<TiffBuilder>();
    } catch (const std::bad_alloc&) {
        throw kComErrOutOfMemory;
    }
    m_builder->Init();
    m_builder->SetFile(m_pFile);
}

void CImgToTIFF2::BeginPage(CImgParam* param) {
    if (!m_builder || m_pageOpen || param == nullptr) {
        throw kErrRefused;
    }
    const CImgParam& page = *param;
    m_pParam = param;
    int model;
    switch (page.m_colourKind) {
    case 1:
        model = TiffBuilder::kBilevel;
        break;
    case 2:
        model = TiffBuilder::kGrey;
        break;
    case 3:
        model = TiffBuilder::kRgb;
        break;
    default:
        throw kTiffUnsupportedColour;
    }
    // Colour kind, size and row length are checked before the builder hears of the page.
    const int64_t packed = page.PackedRowLength();
    if (page.m_width <= 0 || page.m_height <= 0 || page.m_bytesPerRow < packed) {
        throw kComErrPixelType;
    }
    const int compression = CompressionOf(page.m_colourKind, m_pOption);
    // Resolution in whole dots per inch, truncated toward zero.
    const int resolution = static_cast<int>(page.m_resolution);
    m_builder->BeginPage(page.m_width, page.m_height, model, 0, model == TiffBuilder::kBilevel ? 1 : 8,
                         compression, resolution, resolution, 1, kStripSize);
    m_packedRowLength = static_cast<int>(packed);
    m_inputRowLength = page.m_bytesPerRow;
    m_repackFill = 0;
    m_repack.reset();
    // The buffer exists only for padded rows, and its presence is what Write tests to choose its
    // path.
    if (m_inputRowLength != m_packedRowLength) {
        m_repack.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_inputRowLength)]);
        if (!m_repack) {
            throw kComErrOutOfMemory;
        }
    }
    m_pageOpen = true;
}

void CImgToTIFF2::Write(uint32_t length, const uint8_t* data) {
    if (!m_pageOpen) {
        throw kErrRefused;
    }
    if (!m_repack) {
        while (length > 0) {
            // The builder takes an int count, so larger input goes in pieces of at most 0x40000000
            // bytes: 0xC0000000 bytes make three calls.
            const int n = length > 0x40000000u ? 0x40000000 : static_cast<int>(length);
            m_builder->WriteRows(data, n, 0);
            data += n;
            length -= static_cast<uint32_t>(n);
        }
        return;
    }
    // With rows delivered as 100 bytes and packed as 99, a call of 150 bytes passes on 99, drops
    // one and keeps 50 for the next call.
    while (length > 0) {
        const uint32_t room = static_cast<uint32_t>(m_inputRowLength - m_repackFill);
        const uint32_t n = length < room ? length : room;
        std::memcpy(m_repack.get() + m_repackFill, data, n);
        m_repackFill += static_cast<int>(n);
        data += n;
        length -= n;
        if (m_repackFill == m_inputRowLength) {
            m_builder->WriteRows(m_repack.get(), m_packedRowLength, 0);
            m_repackFill = 0;
        }
    }
}

int CImgToTIFF2::EndPage() {
    if (!m_pageOpen) {
        throw kErrRefused;
    }
    m_builder->EndPage();
    m_pFile->Flush();
    // Cleared only after the builder and the flush succeed; if either throws, the page still
    // counts as open and AbandonPage accepts it. A partial row left in m_repack is discarded.
    m_pageOpen = false;
    m_repack.reset();
    m_repackFill = 0;
    return 0;
}

void CImgToTIFF2::KeepEndedPages() {
    if (!m_builder) {
        throw kErrRefused;
    }
    m_builder->CutToEndedPages();
    m_pageOpen = false;
    Close();
}

void CImgToTIFF2::AbandonPage() {
    if (!m_pageOpen) {
        throw kErrRefused;
    }
    // The page's state is cleared first, so later rows are refused even if the builder throws.
    m_pageOpen = false;
    m_repack.reset();
    m_repackFill = 0;
    m_builder->AbandonPage();
}

void CImgToTIFF2::Close() {
    if (!m_builder) {
        throw kErrRefused;
    }
    m_builder->Close();
    m_builder.reset();
    m_repack.reset();
    m_pageOpen = false;
    // Flushed after the builder has closed, so that its last writes are included and a failure
    // reaches the caller.
    m_pFile->Flush();
}
