/*
 * Feeds an image to the colour quantiser one band at a time and returns the palette it builds. One
 * block is moved down the image: for each band it gets new bounds, is allocated in the image's
 * format, filled by ReadRows and, if need be, converted to type 7 before its samples are counted.
 * The palette steps run only after the last band has been counted.
 */
#include "scandesk/Image/OptimalPalette.h"

#include <optional>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/StFileBuffering.h"
#include "scandesk/Common/StFileOpen.h"
#include "scandesk/Image/CColorQuantizer.h"
#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"

namespace {
constexpr int32_t kOptimalPaletteBandRows = 32;
} // namespace

PaletteRecord* ComputeOptimalPalette(CComImage* image, ComProgressCallback progress, void* user) {
    CColorQuantizer quantizer(256);
    CComFile* file = image->GetFile();
    // Both stay empty for an image without a file. Locals are destroyed in reverse order, so the
    // open guard ends before the buffering one, also when an exception leaves the function.
    std::optional<StFileBuffering> buffering;
    std::optional<StFileOpen> open;
    if (file != nullptr) {
        buffering.emplace(file, 0x4000);
        open.emplace(file, CComFile::kModeRead);
    }
    ImageRect bounds;
    image->GetBounds(&bounds);
    ImageFormat format;
    image->GetFormat(&format);
    const int32_t width = bounds.right - bounds.left;
    const int32_t total = 2 * width;
    ComProgress_Report(progress, 0, total, user);
    CImageData block(
        ImageBounds{width, bounds.bottom - bounds.top, bounds.left, bounds.top, bounds.right, bounds.top}, 0);
    int32_t done = 0;
    for (int32_t top = bounds.top; top < bounds.bottom; top += kOptimalPaletteBandRows) {
        // The last band is cut at the bottom edge: 70 rows give bands of 32, 32 and 6.
        const int32_t bottom =
            top + kOptimalPaletteBandRows < bounds.bottom ? top + kOptimalPaletteBandRows : bounds.bottom;
        block.SetBounds(
            ImageBounds{width, bounds.bottom - bounds.top, bounds.left, top, bounds.right, bottom});
        block.Allocate(format);
        image->ReadRows(&block);
        ImageFormat got;
        block.GetFormat(&got);
        if (got.pixelType != 7 && got.pixelType != 8) {
            block.ConvertTo(ImageFormat{7, 3 * width, 3, 1, nullptr}, -1);
            // The format is read again because the sample pointers below are computed from it.
            block.GetFormat(&got);
        }
        ComProgress_Report(progress, done, total, user);
        // Type 8 carries its colour from the second sample on.
        const int32_t first = got.pixelType == 8 ? got.sampleOffset : 0;
        for (int32_t y = 0; y < block.Rows(); ++y) {
            const uint8_t* row = block.Row(y) + first;
            // The sample offset is the step from one colour to the next. For type 8 with an offset
            // of 1, red, green and blue start at bytes 1, 2 and 3.
            quantizer.AddPixels(row, row + got.sampleOffset, row + 2 * got.sampleOffset, nullptr, width,
                                got.bytesPerPixel);
        }
        done += block.Rows();
        ComProgress_Report(progress, done, total, user);
    }
    image->EndRows();
    quantizer.ComputeMoments();
    quantizer.Partition();
    return quantizer.BuildPalette();
}
