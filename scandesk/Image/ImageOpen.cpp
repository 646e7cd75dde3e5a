/*
 * Chooses an image class from a file's leading bytes and has the new object read its header.
 * OpenImageFile feeds the type from SniffImageFile into OpenImage, which holds the object in a
 * unique_ptr until every step has succeeded.
 */
#include "scandesk/Image/ImageOpen.h"

#include <memory>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/StFileOpen.h"
#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/OptimalPalette.h"

namespace {

void GiveOptimalPalette(CComImage* image) {
    ImageFormat format;
    image->GetFormat(&format);
    if (format.pixelType == 7 || format.pixelType == 8)
        image->SetPalette(ComputeOptimalPalette(image, nullptr, nullptr));
}

} // namespace

int SniffImageFile(CComFile* file, int32_t offset) {
    file->SetByteOrder(CComFile::kHostByteOrder);
    StFileOpen open(file, CComFile::kModeRead);
    file->SetPosition(offset, 1);
    uint8_t bytes[12] = {};
    const uint32_t got = file->Read(bytes, sizeof bytes);
    // A short file may deliver fewer than 12 bytes, so the count read goes along with the buffer.
    return SniffImageType(bytes, got);
}

CComImage* CreateImageObject(int type, int wantPalette) {
    // A new object has no pixels yet, so it has no RGB format to give a palette to.
    (void)wantPalette;
    return CComImage::Create(type);
}

CComImage* OpenImage(CComFile* file, int type, int wantPalette) {
    std::unique_ptr<CComImage> image(CComImage::Create(type));
    image->ReadHeader(file);
    if (wantPalette == 1) {
        try {
            // Has to follow ReadHeader, since both the pixel type and the pixels for the palette
            // come from the file.
            GiveOptimalPalette(image.get());
        } catch (...) {
            image->SetFile(nullptr); // the caller keeps its file object
            throw;
        }
    }
    return image.release();
}

CComImage* OpenImageFile(CComFile* file, int wantPalette) {
    return OpenImage(file, SniffImageFile(file, 0), wantPalette);
}
