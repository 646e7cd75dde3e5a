#include "scandesk/imgproc/ThumbnailEmbed.h"

#include <memory>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Common/StFileBuffering.h"
#include "scandesk/Common/StFileOpen.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/CJPEGImage.h"
#include "scandesk/Image/ImageMemoryFiles.h"
#include "scandesk/Image/JpegThumbnailData.h"
#include "scandesk/codecs/CTIFFImage.h"

CComImage* EmbedThumbnail(CComImage* image, CComImage* thumbnail) {
    CTIFFImage::Install(); // the factory makes the image's TIFF copy
    const int type = image->GetType();
    if (type >= 4 && type <= 6)
        return nullptr;
    // 1, 2. The new image and the file it writes into.
    std::unique_ptr<CComImage> embedded(CComImage::Create(type));
    std::unique_ptr<CMemoryFile> memory;
    ImageRect bounds;
    thumbnail->GetBounds(&bounds);
    CComFile* file = image->GetFile();
    if (type == 1) {
        const uint32_t offset = static_cast<CTIFFImage*>(image)->LinkNextPage();
        static_cast<CTIFFImage*>(embedded.get())->SelectPage(static_cast<int32_t>(offset), 1);
    } else if (CComImage::IsJpegCodedType(type)) {
        memory.reset(CreateSizedMemoryFile(ImageRegionBufferSize(image, &bounds)));
        file = memory.get();
        auto* jpeg = static_cast<CJPEGImage*>(embedded.get());
        jpeg->SetThumbnailMode(1);
        jpeg->SetNoRestartRows(1);
        jpeg->SetQuality(30);
    }
    ImageFormat thumbnailFormat;
    thumbnail->GetFormat(&thumbnailFormat);
    const int32_t pixelType = thumbnailFormat.pixelType == 8 ? 7 : thumbnailFormat.pixelType;
    int32_t resolution[2];
    thumbnail->GetResolution(resolution);
    // 3. The header; the new image never deletes a file that is not its own memory file.
    embedded->SetFileNotOwned(1);
    embedded->WriteHeader(file, bounds, pixelType, resolution,
                          static_cast<PaletteRecord*>(ComMem_Duplicate(thumbnailFormat.palette)));
    // 4. All of the thumbnail's rows, converted to the pixel type.
    {
        StFileOpen readOpen(thumbnail->GetFile(), 1);
        StFileBuffering readBuffer(thumbnail->GetFile(), 16384);
        StFileOpen writeOpen(file, 3);
        StFileBuffering writeBuffer(file, 16384);
        CImageData block({bounds.right - bounds.left, bounds.bottom - bounds.top, bounds.left, bounds.top,
                          bounds.right, bounds.bottom},
                         0);
        thumbnail->ReadRows(&block);
        ImageFormat target;
        embedded->GetFormat(&target);
        block.ConvertTo(target, 101);
        embedded->WriteRows(&block);
        embedded->EndRows();
        thumbnail->EndRows();
    }
    if (type == 1) {
        // The page is reachable only once the last page read names it as its next one.
        static_cast<CTIFFImage*>(image)->WriteNextLink();
    } else if (CComImage::IsJpegCodedType(type)) {
        // 5. The coded bytes become the image's JFIF extension thumbnail.
        WriteJpegThumbnail(static_cast<CJPEGImage*>(image), embedded.get(), 0,
                           static_cast<uint8_t>(bounds.right - bounds.left),
                           static_cast<uint8_t>(bounds.bottom - bounds.top));
        embedded->SetFileNotOwned(0);
        memory.release();
    }
    return embedded.release();
}

CComImage* ConvertImageFormat(CComImage* image, CComImage* thumbnail) {
    return EmbedThumbnail(image, thumbnail);
}
