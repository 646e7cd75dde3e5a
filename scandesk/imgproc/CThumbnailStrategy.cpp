/*
 * Builds a reduced copy of an image from the bands that pass through, then hands both to
 * ConvertImageFormat. Begin fits the size and prepares an in-memory BMP and a scaler, Feed scales
 * each band into the thumbnail rows it covers, and End closes the rows. A null m_thumbnail means
 * that no thumbnail is made, and Feed and End then return at once.
 */
#include "scandesk/imgproc/CThumbnailStrategy.h"

#include <algorithm>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/ImageMemoryFiles.h"
#include "scandesk/imgproc/ThumbnailEmbed.h"
#include "scandesk/imgproc/CImgConv.h"
#include "scandesk/imgproc/CScaleImage.h"
#include "scandesk/imgproc/ConvertBand.h"

CThumbnailStrategy::CThumbnailStrategy() = default;

CThumbnailStrategy::~CThumbnailStrategy() {
    delete m_thumbnail;
}

int CThumbnailStrategy::Begin(CComImage* image) {
    m_image = image;
    const int type = image->GetType();
    ImageFormat format;
    image->GetFormat(&format);
    int32_t resolution[2];
    image->GetResolution(resolution);
    ImageRect bounds;
    image->GetBounds(&bounds);
    IntRect fitted(bounds);
    FitRectInBox(&fitted, nullptr, 80, 60);
    m_sourceWidth = bounds.right - bounds.left;
    m_sourceHeight = bounds.bottom - bounds.top;
    m_width = fitted.Width();
    m_height = fitted.Height();
    if ((image->GetFile() != nullptr && image->GetFile()->GetType() == 4) || (type >= 4 && type <= 6) ||
        fitted.IsEmpty())
        return 1;
    const ImageRect rect = fitted;
    std::unique_ptr<CMemoryFile> file(CreateRegionMemoryFile(image, &rect));
    std::unique_ptr<CComImage> thumbnail(CComImage::Create(CComImage::kTypeBmp));
    // Until the header is written the memory file belongs to the local pointer, so a throw from
    // WriteHeader deletes it once; after that the image takes it over.
    thumbnail->SetFileNotOwned(1);
    thumbnail->WriteHeader(file.get(), rect, format.pixelType, resolution,
                           static_cast<PaletteRecord*>(ComMem_Duplicate(format.palette)));
    thumbnail->SetFileNotOwned(0);
    file.release();
    m_scaler.reset(CScaleImage::Create(CScaleImage::kNeighbor));
    if (m_scaler == nullptr)
        ComThrow(kComErrOutOfMemory);
    m_scaler->Init({m_sourceWidth, m_sourceHeight}, {m_width, m_height});
    // Handed over last: if the scaler setup throws, the local pointer still frees the thumbnail.
    m_thumbnail = thumbnail.release();
    return 1;
}

void CThumbnailStrategy::Feed(CImageData* block) {
    if (m_thumbnail == nullptr)
        return;
    // The thumbnail rows this band covers.
    ImageBounds b;
    block->GetBounds(&b);
    // Both edges are scaled and truncated alike, so adjoining bands leave no gap or overlap. With
    // 480 source rows and 60 thumbnail rows, f is 0.125: band 16 to 32 fills rows 2 to 4, while
    // band 3 to 6 gives 0 to 0 and is skipped.
    const double f = static_cast<double>(m_height) / m_sourceHeight;
    const IntRect destinationRect(0, static_cast<int32_t>(f * b.top), m_width,
                                  static_cast<int32_t>(f * b.bottom));
    if (destinationRect.IsEmpty())
        return;
    ImageFormat blockFormat, thumbnailFormat;
    block->GetFormat(&blockFormat);
    m_thumbnail->GetFormat(&thumbnailFormat);
    // The written band stays as it was for the strategies after this one: the scaler works on a copy.
    CImageData copy(b, 0);
    copy.Allocate(blockFormat);
    std::copy_n(static_cast<const uint8_t*>(block->GetBuffer()),
                static_cast<size_t>(blockFormat.bytesPerRow) * block->Rows(),
                static_cast<uint8_t*>(copy.GetBuffer()));
    CImageData destination({m_width, m_height, destinationRect.left, destinationRect.top,
                            destinationRect.right, destinationRect.bottom},
                           0);
    destination.Allocate(blockFormat);
    ConvertBand(m_scaler.get(), &copy, ScaleBandStep, 0, m_image, m_thumbnail, &destination,
                IntRect(b.left, b.top, b.right, b.bottom), destinationRect, 1);
    // When the pixel types match and nothing was widened, ConvertBand leaves the rows in the
    // layout of m_image, so they are brought to the thumbnail's format before writing.
    destination.ConvertTo(thumbnailFormat, 101);
    m_thumbnail->WriteRows(&destination);
}

void CThumbnailStrategy::End() {
    if (m_thumbnail == nullptr)
        return;
    m_thumbnail->EndRows();
    // The returned image is deleted on leaving; m_thumbnail stays until the destructor.
    std::unique_ptr<CComImage> stored(ConvertImageFormat(m_image, m_thumbnail));
}
