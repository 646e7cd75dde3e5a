#include "scandesk/codecs/CImgToJPEG.h"

#include <cstring>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/CJPEGImage.h"
#include "scandesk/codecs/CImgParam.h"
#include "scandesk/codecs/CJpegOption.h"
#include "scandesk/codecs/PageFill_internal.h"

namespace {
constexpr int32_t kBandRows = 8;
} // namespace

CImgToJPEG::~CImgToJPEG() {
    ReleasePage();
}

int CImgToJPEG::PresetOfLevel(int level) {
    switch (level) {
    case 4:
        return 0;
    case 3:
        return 1;
    case 2:
        return 2;
    default:
        return 3;
    }
}

void CImgToJPEG::ReleasePage() noexcept {
    delete m_band;
    m_band = nullptr;
    delete m_image;
    m_image = nullptr;
    m_held = 0;
}

void CImgToJPEG::BeginPage(CImgParam* page) {
    ReleasePage();
    m_pParam = page;
    const int32_t pixelType = page->m_colourKind == 1 ? 1 : page->m_colourKind == 2 ? 3 : 7;
    m_image = CComImage::Create(CComImage::kTypeJpeg);
    auto* jpeg = static_cast<CJPEGImage*>(m_image);
    const auto* option = dynamic_cast<const CJpegOption*>(m_pOption);
    jpeg->SelectQualityPreset(PresetOfLevel(option != nullptr ? option->m_quality : 0));
    if (option != nullptr && option->m_baseOffset > 0)
        m_image->SetBaseOffset(option->m_baseOffset);
    if (m_ownsFile && !m_pFile->IsOpen()) {
        m_pFile->OpenAlways(CComFile::kModeRead | CComFile::kModeWrite);
        m_fileOpened = true;
    }
    m_image->SetFileNotOwned(1);
    const int32_t resolution = static_cast<int32_t>(page->m_resolution * 65536);
    const int32_t resolutions[2] = {resolution, resolution};
    m_image->WriteHeader(m_pFile, {0, 0, page->m_width, page->m_height}, pixelType, resolutions, nullptr);

    ImageBounds bounds{page->m_width, page->m_height, 0, 0, page->m_width, kBandRows};
    m_band = new CImageData(bounds, 0);
    ImageFormat format{pixelType, page->m_bytesPerRow, pixelType == 7 ? 3 : 1, 1, nullptr};
    m_band->Allocate(format);
    m_bandTop = 0;
    m_held = 0;
}

// Hands the band's first `rows` rows to the image and moves the band down.
void CImgToJPEG::FlushBand(int32_t rows) {
    ImageBounds bounds{m_pParam->m_width, m_pParam->m_height, 0,
                       m_bandTop,         m_pParam->m_width,  m_bandTop + rows};
    m_band->SetBounds(bounds);
    m_image->WriteRows(m_band);
    m_bandTop += kBandRows;
    m_band->SetBounds(
        {m_pParam->m_width, m_pParam->m_height, 0, m_bandTop, m_pParam->m_width, m_bandTop + kBandRows});
    m_held = 0;
}

void CImgToJPEG::Write(uint32_t count, const uint8_t* bytes) {
    if (m_band == nullptr)
        throw ComError_Code(-3520);
    const uint32_t bandBytes = static_cast<uint32_t>(m_pParam->m_bytesPerRow) * kBandRows;
    while (count > 0) {
        const uint32_t take = count < bandBytes - m_held ? count : bandBytes - m_held;
        std::memcpy(static_cast<uint8_t*>(m_band->GetBuffer()) + m_held, bytes, take);
        m_held += take;
        bytes += take;
        count -= take;
        if (m_held == bandBytes)
            FlushBand(kBandRows);
    }
}

int CImgToJPEG::EndPage() {
    if (m_image == nullptr)
        throw ComError_Code(-3520);
    const int64_t rowBytes = m_pParam->m_bytesPerRow;
    const int64_t pageBytes = rowBytes * m_pParam->m_height;
    const int64_t received = static_cast<int64_t>(m_bandTop) * rowBytes + m_held;
    if (received < pageBytes && m_ownsFile) {
        // A page cut short (its transfer cancelled) in a JPEG file of its own is as high as the
        // rows that came, as a TIFF or PDF page is: the row begun is ended white (one row at
        // least), and the frame header, which gave the page's height before the first row, is
        // rewritten to say them.
        const int64_t rows = received > 0 ? (received + rowBytes - 1) / rowBytes : 1;
        page_fill::WriteWhite(rows * rowBytes - received,
                              [this](const uint8_t* bytes, uint32_t count) { Write(count, bytes); });
        if (m_held > 0)
            FlushBand(static_cast<int32_t>(m_held / static_cast<uint32_t>(rowBytes)));
        return static_cast<CJPEGImage*>(m_image)->EndRowsCut();
    }
    // Inside another file (a PDF image, a TIFF strip), whose own header gave the height too, a page
    // cut short is ended with white rows.
    page_fill::WriteWhite(pageBytes - received,
                          [this](const uint8_t* bytes, uint32_t count) { Write(count, bytes); });
    if (m_held > 0)
        FlushBand(static_cast<int32_t>(m_held / static_cast<uint32_t>(m_pParam->m_bytesPerRow)));
    return m_image->EndRows();
}

void CImgToJPEG::Close() {
    ReleasePage();
    CImgToFile::Close();
}
