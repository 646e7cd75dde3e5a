/*
 * Copies one image's coded bytes out of its memory file into a padded buffer, then has the target
 * image insert that buffer while its own file is open for reading and writing.
 */
#include "scandesk/Image/JpegThumbnailData.h"

#include <algorithm>
#include <vector>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Image/CJPEGImage.h"

int32_t WriteJpegThumbnail(CJPEGImage* target, CComImage* coded, int32_t padLength, uint8_t width,
                           uint8_t height) {
    CComFile* memory = coded->GetFile();
    const auto codedSize = static_cast<uint32_t>(std::max(coded->GetCodedSize(), 0));
    // A coded size of 10 gives 13 / 4 * 4 = 12. With padLength 20 the buffer holds 10 coded bytes,
    // 2 zeros and 8 bytes of 0xFF.
    const uint32_t rounded = (codedSize + 3) / 4 * 4;
    const uint32_t size = padLength > 0 ? std::max(rounded, static_cast<uint32_t>(padLength)) : rounded;
    std::vector<uint8_t> data(size, 0xFF);
    std::fill(data.begin(), data.begin() + rounded, 0);
    // When the file holds less than the coded size, the bytes it lacks stay 0.
    const uint32_t held = std::min(codedSize, memory->Length());
    const auto* bytes = static_cast<const uint8_t*>(memory->DataPtr());
    if (held > 0 && bytes != nullptr)
        std::copy_n(bytes, held, data.begin());
    // The file may still be open for reading from the decode: it is reopened for reading and
    // writing, and left open as it was found.
    CComFile* file = target->GetFile();
    const bool wasOpen = file->IsOpen() != 0;
    if (wasOpen)
        file->Close();
    file->Open(3);
    int32_t added;
    try {
        added = target->WriteThumbnail(data.data(), size, 16, width, height, nullptr);
    } catch (...) {
        if (!wasOpen)
            file->Close();
        throw;
    }
    if (!wasOpen)
        file->Close();
    return added;
}
