#pragma once
// The JPEG writer of the save flow: a page goes into a JPEG image object of the toolkit in bands
// of 8 rows. It also codes the TIFF writer's JPEG strips and the PDF writer's DCT images, which
// make it through CImgToFile::CreateJpegWriter.
//
// Failures are thrown as the image object's codes (-3520 a page the JPEG image cannot code, such
// as a bilevel one; the JPEG library's 10000 + n; 8 out of memory) and the file's.

#include <cstdint>

#include "scandesk/codecs/CImgToFile.h"

class CComImage;
class CImageData;

class CImgToJPEG : public CImgToFile {
public:
    CImgToJPEG() = default;
    ~CImgToJPEG() override;

    void BeginPage(CImgParam* page) override;
    void Write(uint32_t count, const uint8_t* bytes) override;
    int EndPage() override;
    void Close() override;
    int GetType() override { return kTypeJpeg; }

    /// The toolkit's quality preset of a quality level: 4 -> 0, 3 -> 1, 2 -> 2, any other -> 3.
    static int PresetOfLevel(int level);

private:
    void ReleasePage() noexcept;
    void FlushBand(int32_t rows);

    CComImage* m_image = nullptr;
    CImageData* m_band = nullptr;
    uint32_t m_held = 0;   // bytes in the band
    int32_t m_bandTop = 0; // image row of the band's first row
};
