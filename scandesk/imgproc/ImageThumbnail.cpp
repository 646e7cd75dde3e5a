/*
 * Opens, makes and converts reduced images. OpenThumbnailImage sniffs the file type and searches
 * either the TIFF page chain or the JFIF extension, MakeThumbnailImage leaves the work to
 * CThumbNailConv, and OpenImageAsBitmap runs a thumbnail or a whole file through CMagnifyConv.
 * File ownership is the rule to keep throughout: images that read the caller's file are marked as
 * not owning it, while the finished bitmap owns its memory file.
 */
#include "scandesk/imgproc/ImageThumbnail.h"

#include <memory>
#include <set>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Common/FileCopy.h"
#include "scandesk/Common/StFileBuffering.h"
#include "scandesk/Common/StFileOpen.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/CJ6IImage.h"
#include "scandesk/Image/CJPEGImage.h"
#include "scandesk/Image/ImageMemoryFiles.h"
#include "scandesk/Image/ImageOpen.h"
#include "scandesk/Image/JpegThumbnailData.h"
#include "scandesk/Image/OptimalPalette.h"
#include "scandesk/codecs/CTIFFImage.h"
#include "scandesk/imgproc/CMagnifyConv.h"
#include "scandesk/imgproc/CThumbNailConv.h"

namespace {

/// An image that never deletes the caller's file.
template <typename T> std::unique_ptr<T> ForeignFileImage(T* image) {
    // The callers read the header only after this, so an image destroyed by a failed read leaves
    // the file alone.
    image->SetFileNotOwned(1);
    return std::unique_ptr<T>(image);
}

/// The first page after the first whose NewSubfileType marks a reduced image, or null. Each
/// directory is visited once: a chain that loops ends the walk.
std::unique_ptr<CComImage> FindTiffReducedPage(CComFile* file) {
    auto first =
        ForeignFileImage(new CTIFFImage(CComImage::kDefaultResolution, CComImage::kDefaultResolution));
    first->ReadHeader(file);
    std::set<uint32_t> seen{first->NextIfdOffset()};
    // For pages at 500 and 900 where 900 links back to 500, seen starts as {500}, gains 900, and
    // the second 500 fails to insert, which ends the walk. A next offset of 0 ends it normally.
    for (uint32_t next = first->NextIfdOffset(); next != 0;) {
        auto page =
            ForeignFileImage(new CTIFFImage(CComImage::kDefaultResolution, CComImage::kDefaultResolution));
        page->SelectPage(static_cast<int32_t>(next), 0);
        page->ReadHeader(file);
        // Despite its name, the value is tested here as the NewSubfileType flags: 1 and 3 match,
        // while 2, a plain page of a multi-page document, does not.
        if (page->GetPageIndex() & 1)
            return page;
        next = page->NextIfdOffset();
        if (!seen.insert(next).second)
            break;
    }
    return nullptr;
}

std::unique_ptr<CComImage> FindJfxxThumbnail(CComFile* file, int type) {
    std::unique_ptr<CJPEGImage> outer;
    if (type == 2) {
        outer =
            ForeignFileImage(new CJPEGImage(CComImage::kDefaultResolution, CComImage::kDefaultResolution));
    } else {
        outer = ForeignFileImage(new CJ6IImage(CComImage::kDefaultResolution, CComImage::kDefaultResolution));
    }
    outer->ReadHeader(file);
    uint8_t coding = 0;
    const int32_t position = outer->GetJfxxFields(nullptr, &coding, nullptr, nullptr, nullptr);
    // Coding 16 (0x10) is the JPEG form of the JFIF extension; thumbnails stored as palette or RGB
    // samples carry other codes and give null.
    if (position < 0 || coding != 16)
        return nullptr;
    auto thumbnail =
        ForeignFileImage(new CJPEGImage(CComImage::kDefaultResolution, CComImage::kDefaultResolution));
    // The embedded thumbnail is a JPEG stream of its own inside the same file, so its start has to
    // be set before its header is read. The position counts from the outer image's base offset.
    thumbnail->SetBaseOffset(outer->GetBaseOffset() + position);
    thumbnail->ReadHeader(file);
    return thumbnail;
}

} // namespace

CComImage* OpenThumbnailImage(CComFile* file, int wantPalette) {
    CTIFFImage::Install(); // the factory makes the file's TIFF images
    try {
        const int type = SniffImageFile(file, 0);
        std::unique_ptr<CComImage> result;
        if (type == 1) {
            result = FindTiffReducedPage(file);
        } else if (CComImage::IsJpegCodedType(type)) {
            result = FindJfxxThumbnail(file, type);
        }
        if (result != nullptr && result->GetType() != 5 && wantPalette == 1) {
            ImageFormat format;
            result->GetFormat(&format);
            // Only the RGB types get a palette. A throw while computing it also drops the
            // thumbnail already found, and the caller receives null.
            if (format.pixelType == 7 || format.pixelType == 8)
                result->SetPalette(ComputeOptimalPalette(result.get(), nullptr, nullptr));
        }
        return result.release();
    } catch (...) {
        // Nothing passes on: a file without a readable thumbnail has none.
        return nullptr;
    }
}

CComImage* MakeThumbnailImage(CComImage* image, ThumbnailProgressProc callback, int user, int32_t padSize) {
    const int type = image->GetType();
    if (type >= 4 && type <= 6)
        return nullptr;
    if (CComImage::IsJpegCodedType(type) && !static_cast<CJPEGImage*>(image)->HasJfifSegment())
        return nullptr;
    // With no result file given, CThumbNailConv::Prepare writes a TIFF page into the source's own
    // file and gives a thumbnail of another type its own memory file.
    CThumbNailConv converter(image, nullptr);
    converter.SetResultType(type == 1 ? 1 : CComImage::IsJpegCodedType(type) ? 2 : 5);
    converter.SetMaxSize(80, 60);
    converter.SetCallback(callback, user);
    if (padSize > 0)
        converter.SetFillLength(padSize);
    return converter.Execute();
}

CComImage* OpenImageAsBitmap(CComFile* file, int mode, ThumbnailProgressProc callback, int user) {
    CTIFFImage::Install(); // the factory makes the file's TIFF images
    // 1. The image: the thumbnail, or the file itself (JPEG-coded files on disk from a memory copy).
    std::unique_ptr<CMemoryFile> copy;
    // Declared after copy so that it is destroyed first, as it may still refer to that memory
    // file.
    std::unique_ptr<CComImage> image;
    if (mode == 1) {
        image.reset(OpenThumbnailImage(file, 0));
    } else {
        const int type = SniffImageFile(file, 0);
        CComFile* source = file;
        // The two 4s belong to different numberings: file type 4 is a memory file, which needs no
        // copy, while type 4 is an image type. Modes other than 0 and 1 read the file directly.
        if (mode == 0 && file->GetType() != 4 && (CComImage::IsJpegCodedType(type) || type == 4)) {
            StFileOpen open(file, 1);
            copy.reset(CreateSizedMemoryFile(file->Length()));
            CopyFile(file, copy.get(), nullptr, nullptr);
            source = copy.get();
        }
        image.reset(CComImage::Create(type));
        image->SetFileNotOwned(1);
        image->ReadHeader(source);
    }
    if (image == nullptr)
        return nullptr;
    // 2, 3. A magnifying conversion into a BMP image in a memory file of its own.
    image->SetFileNotOwned(1);
    ImageFormat format;
    image->GetFormat(&format);
    std::unique_ptr<CMemoryFile> output(CreateRegionMemoryFile(image.get(), nullptr));
    CMagnifyConv converter(image.get(), output.get());
    converter.SetResultType(CComImage::kTypeBmp);
    converter.SetResultMode(format.pixelType);
    converter.SetDeleteResultFile(1);
    converter.SetCallback(callback, user);
    CComImage* result = converter.Execute();
    output.release(); // the result owns it now
    // The source image and any memory copy are destroyed on return; the bitmap's pixels are in its
    // own memory file.
    return result;
}
