#pragma once
// Writing and reading JPEG images through CJPEGImage in memory files, for the JPEG image class's
// tests.

#include <algorithm>
#include <cstring>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/CJPEGImage.h"
#include "tests/scandesk/Image/ImageTestSupport.h"
#include "tests/scandesk/codecs/jpeg/JpegTestSupport.h"

namespace jpeg_image_test {

using jpeg_test::Bytes;
using jpeg_test::Image;

// Puts bytes into the memory file in and reads the JPEG header from it into reader, which does not own the
// file.
inline void ReadHeaderFrom(const Bytes& bytes, CMemoryFile& in, CJPEGImage& reader) {
    in.OpenAlways(3);
    in.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.SetPosition(0, 1);
    reader.SetFileNotOwned(1);
    reader.ReadHeader(&in);
}

// Writes an image through a CJPEGImage into `file` (open, owned by the caller) in blocks of
// `blockRows` rows.
inline Bytes WriteImageInto(CMemoryFile& file, const Image& img, int blockRows, CJPEGImage& image,
                            int32_t dpi = 300) {
    image.SetFileNotOwned(1);
    const int32_t pixelType = img.components == 1 ? 3 : 7;
    WriteImageRows(image, &file, pixelType, img.width, img.height, img.components, img.pixels.data(), dpi,
                   blockRows);
    const auto* data = static_cast<const uint8_t*>(file.GetData());
    return Bytes(data, data + file.Length());
}

inline Bytes WriteImage(const Image& img, int blockRows, CJPEGImage& image, int32_t dpi = 300) {
    CMemoryFile file;
    file.OpenAlways(3);
    return WriteImageInto(file, img, blockRows, image, dpi);
}

// Reads rows [top, bottom) and columns [left, right) of a JPEG file through a CJPEGImage.
inline Bytes ReadRegion(CJPEGImage& image, int left, int top, int right, int bottom, int components) {
    CImageData block({0, 0, left, top, right, bottom}, 0);
    image.ReadRows(&block);
    ImageFormat format;
    block.GetFormat(&format);
    Bytes out;
    for (int r = 0; r < bottom - top; ++r) {
        out.insert(out.end(), block.Row(r), block.Row(r) + (right - left) * components);
    }
    return out;
}

} // namespace jpeg_image_test
