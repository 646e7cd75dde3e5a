#include "scandesk/imgproc/CThumbNailConv.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CJPEGImage.h"
#include "scandesk/Image/ImageMemoryFiles.h"
#include "scandesk/Image/JpegThumbnailData.h"
#include "scandesk/codecs/CTIFFImage.h"

CThumbNailConv::CThumbNailConv(CComImage* source, CComFile* resultFile) {
    Attach(source, resultFile);
    m_resultPixelType = NormalizePixelType(m_resultPixelType);
}

void CThumbNailConv::SetSize(int32_t width, int32_t height) {
    m_resultRect = IntRect(0, 0, width, height);
    m_contentRect = m_resultRect;
}

void CThumbNailConv::SetMaxSize(int32_t width, int32_t height) {
    m_resultRect = FittedSource(width, height);
    m_contentRect = m_resultRect;
}

void CThumbNailConv::SetRectFit(const IntRect& rect, int32_t width, int32_t height) {
    m_resultRect = rect;
    m_contentRect = FittedSource(width, height);
}

bool CThumbNailConv::IsTiffIntoTiff() const {
    return m_resultType == CComImage::kTypeTiff && m_source->GetType() == CComImage::kTypeTiff;
}

bool CThumbNailConv::IsJpegIntoJpeg() const {
    return m_resultType == CComImage::kTypeJpeg && CComImage::IsJpegCodedType(m_source->GetType());
}

int CThumbNailConv::Prepare() {
    std::unique_ptr<CMemoryFile> memory;
    try {
        if (IsTiffIntoTiff()) {
            // 1. A further page at the end of the source's file, linked from its current page.
            const uint32_t offset = static_cast<CTIFFImage*>(m_source)->LinkNextPage();
            static_cast<CTIFFImage*>(m_result)->SelectPage(static_cast<int32_t>(offset), 1);
        } else if (IsJpegIntoJpeg()) {
            // 2. The thumbnail is coded into memory first.
            const ImageRect rect = m_resultRect;
            memory.reset(CreateRegionMemoryFile(m_source, &rect));
            m_resultFile = memory.get();
            auto* jpeg = static_cast<CJPEGImage*>(m_result);
            jpeg->SetThumbnailMode(1);
            jpeg->SetKeepPrecision(1);
            jpeg->SetQuality(30);
        } else if (m_resultFile == nullptr) {
            // Any other thumbnail gets a memory file of its own: written into the source's file it
            // would overwrite the source.
            const ImageRect rect = m_resultRect;
            memory.reset(CreateRegionMemoryFile(m_source, &rect));
            m_resultFile = memory.get();
        }
        // 3. The header, into the result file or (a TIFF page) the source's own file.
        CComFile* file = m_resultFile != nullptr ? m_resultFile : m_source->GetFile();
        ImageFormat sourceFormat;
        m_source->GetFormat(&sourceFormat);
        const int r = m_resultPixelType == -1 ? sourceFormat.pixelType : m_resultPixelType;
        PaletteRecord* palette = ChoosePalette(sourceFormat.pixelType, r, sourceFormat.palette);
        m_result->WriteHeader(file, m_resultRect, r, m_resolution, palette);
        // 4. A thumbnail in memory owns its memory file; a TIFF page shares the source's file.
        m_result->SetFileNotOwned(memory != nullptr ? 0 : 1);
        memory.release();
        m_resultFile = nullptr;
        return BeginStrategies(m_result);
    } catch (...) {
        // The memory file is deleted here, never by the image.
        m_resultFile = nullptr;
        m_result->SetFileNotOwned(1);
        delete m_result;
        m_result = nullptr;
        throw;
    }
}

void CThumbNailConv::Convert(CComImage* source, CComImage* result) {
    // 1. The scaled copy.
    CImgConv::Convert(source, result);
    if (IsTiffIntoTiff()) {
        // 2. The source's page now names the thumbnail page as its next one.
        static_cast<CTIFFImage*>(source)->WriteNextLink();
        return;
    }
    if (!IsJpegIntoJpeg())
        return;
    // 3. The coded thumbnail, padded, becomes the source's JFIF extension.
    WriteJpegThumbnail(static_cast<CJPEGImage*>(source), result, m_fillLength,
                       static_cast<uint8_t>(m_resultRect.Width()),
                       static_cast<uint8_t>(m_resultRect.Height()));
}
