#include "scandesk/imgproc/CImgConv.h"

#include <new>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/CJPEGImage.h"
#include "scandesk/Image/OptimalPalette.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/codecs/CTIFFImage.h"
#include "scandesk/imgproc/CImageDataFilter.h"
#include "scandesk/imgproc/CPaletteStrategy.h"
#include "scandesk/imgproc/CThumbnailStrategy.h"

namespace {

/// Stores the object in the first empty slot; answers its index, or the slot count when full.
template <typename T> int AddToSlots(T* (&slots)[CImgConv::kSlots], T* object) {
    for (int i = 0; i < CImgConv::kSlots; ++i) {
        if (slots[i] == nullptr) {
            slots[i] = object;
            return i;
        }
    }
    return CImgConv::kSlots;
}

/// Deletes every object and empties the slots.
template <typename T> void ClearSlots(T* (&slots)[CImgConv::kSlots]) {
    for (T*& object : slots) {
        delete object;
        object = nullptr;
    }
}

} // namespace

CImgConv::~CImgConv() {
    ClearSlots(m_strategies);
    ClearSlots(m_filters);
    delete m_result;
}

int CImgConv::Attach(CComImage* source, CComFile* resultFile) {
    // 1. Source and result file; no result image yet.
    m_source = source;
    m_resultFile = resultFile;
    delete m_result;
    m_result = nullptr;
    // 2. Bounds, format and resolution of the source.
    ImageFormat format;
    source->GetFormat(&format);
    ImageRect bounds;
    source->GetBounds(&bounds);
    m_resultRect = bounds;
    m_contentRect = m_resultRect;
    source->GetResolution(m_resolution);
    // 3, 4. The result image: BMP without a result file, else the source's type.
    m_resultType = resultFile == nullptr ? CComImage::kTypeBmp : source->GetType();
    m_result = CreateResultImage(m_resultType);
    // 5. Settings.
    m_resultPixelType = format.pixelType == 8 ? 7 : format.pixelType;
    m_scalingMethod = 2;
    m_deleteResultFile = 0;
    m_callback = nullptr;
    m_user = 0;
    m_progressTotal = 0;
    m_fillByte = 0;
    m_ditherKind = 1;
    m_paletteMode = 1;
    ClearSlots(m_strategies);
    ClearSlots(m_filters);
    return 1;
}

int CImgConv::NormalizePixelType(int type) {
    return type == 4 ? 5 : type == 2 ? 3 : type == 8 ? 7 : type;
}

bool CImgConv::NeedsConversion(const ImageFormat& source, const ImageFormat& result) {
    if (source.pixelType != result.pixelType)
        return true;
    return source.pixelType == 5 && !Palette_IsEqual(source.palette, result.palette);
}

CComImage* CImgConv::CreateResultImage(int imageType) {
    CTIFFImage::Install(); // the factory makes TIFF results
    CComImage* image = CComImage::Create(imageType);
    if (CopiesDescription() && m_source != nullptr) {
        uint16_t length = 0;
        const char* text = m_source->GetDescription(&length);
        if (length != 0) {
            try {
                image->SetDescription(text, length);
            } catch (...) {
                delete image;
                throw;
            }
        }
    }
    return image;
}

void CImgConv::SetResultType(int imageType) {
    m_resultType = imageType;
    delete m_result;
    m_result = nullptr;
    m_result = CreateResultImage(imageType);
}

int CImgConv::AddFilter(CImageDataFilter* filter) {
    return AddToSlots(m_filters, filter);
}

int CImgConv::AddStrategy(CImageDataStrategy* strategy) {
    return AddToSlots(m_strategies, strategy);
}

int CImgConv::AddThumbnailStrategy() {
    auto* strategy = new (std::nothrow) CThumbnailStrategy();
    if (strategy == nullptr)
        ComThrow(kComErrOutOfMemory);
    const int index = AddStrategy(strategy);
    if (index == kSlots)
        delete strategy;
    return index;
}

void CImgConv::ApplyFilters(CImageData* block, int last) {
    for (CImageDataFilter* f : m_filters) {
        if (f == nullptr)
            break;
        f->Apply(block, last);
    }
}

int CImgConv::BeginStrategies(CComImage* image) {
    int result = 0;
    for (CImageDataStrategy* s : m_strategies) {
        if (s == nullptr)
            break;
        result = s->Begin(image);
    }
    return result;
}

void CImgConv::FeedStrategies(CImageData* block) {
    for (CImageDataStrategy* s : m_strategies) {
        if (s == nullptr)
            break;
        s->Feed(block);
    }
}

void CImgConv::EndStrategies() {
    for (CImageDataStrategy* s : m_strategies) {
        if (s == nullptr)
            break;
        s->End();
    }
}

void CImgConv::BeginProgress(int rows) {
    m_progressTotal = static_cast<int>(2 * rows * 1.1);
    Progress(0);
}

void CImgConv::Progress(int done) {
    if (m_callback != nullptr && m_callback(done, m_progressTotal, m_user) == 0)
        ComThrow(kComErrCancelled);
}

void CImgConv::EndProgress() {
    Progress(m_progressTotal);
}

void CImgConv::SetResultQuality(int quality) {
    if (m_result != nullptr && CComImage::IsJpegCodedType(m_resultType))
        static_cast<CJPEGImage*>(m_result)->SetQuality(static_cast<int16_t>(quality));
}

void CImgConv::SetResultKeepPrecision(int flag) {
    if (m_result != nullptr && CComImage::IsJpegCodedType(m_resultType))
        static_cast<CJPEGImage*>(m_result)->SetKeepPrecision(flag);
}

PaletteRecord* CImgConv::ChoosePalette(int s, int r, const PaletteRecord* p) {
    PaletteRecord* chosen = nullptr;
    // 1. A grey result always takes the grey ramp.
    if (r == 3)
        return Palette_CreateGrayRamp();
    if (s == 5 && r == 5) {
        // 2. Palette to palette: the standard palette in mode 0; mode 1 keeps the source's (step 5).
        if (m_paletteMode == 0)
            chosen = Palette_CreateDefault();
    } else if (r == 5) {
        // 3. A palette result from another type.
        if (p != nullptr && m_paletteMode == 1 && (s == 2 || s == 3 || s == 4 || s == 7 || s == 8)) {
            chosen = static_cast<PaletteRecord*>(ComMem_Duplicate(p));
        } else if (s == 1) {
            chosen = Palette_CreateGrayRamp();
        } else if (m_paletteMode == 1) {
            chosen = ComputeOptimalPalette(m_source, nullptr, nullptr);
        } else {
            chosen = Palette_CreateDefault();
        }
    }
    // 5. Otherwise the source's own palette, except for bilevel results.
    if (chosen == nullptr && p != nullptr && r != 1)
        chosen = static_cast<PaletteRecord*>(ComMem_Duplicate(p));
    // 6. Colour results without a palette learn one from their pixels.
    if ((r == 7 || r == 8) && (chosen == nullptr || WantsPaletteStrategy() != 0)) {
        auto* strategy = new (std::nothrow) CPaletteStrategy();
        if (strategy == nullptr) {
            ComMem_Free(chosen);
            ComThrow(kComErrOutOfMemory);
        }
        if (AddStrategy(strategy) == kSlots)
            delete strategy;
    }
    return chosen;
}

int CImgConv::Prepare() {
    try {
        ImageFormat sourceFormat;
        m_source->GetFormat(&sourceFormat);
        const int r = m_resultPixelType == -1 ? sourceFormat.pixelType : m_resultPixelType;
        PaletteRecord* palette = ChoosePalette(sourceFormat.pixelType, r, sourceFormat.palette);
        m_result->WriteHeader(m_resultFile, m_resultRect, r, m_resolution, palette);
        m_result->SetFileNotOwned(1);
        m_resultFile = nullptr;
        return BeginStrategies(m_result);
    } catch (...) {
        // The caller's result file stays the caller's when the header fails.
        m_result->SetFileNotOwned(1);
        delete m_result;
        m_result = nullptr;
        throw;
    }
}

int CImgConv::RowsPerPass(CComImage*, CComImage*, const IntRect& sourceBounds, const IntRect& resultBounds) {
    int n = 64;
    const double r = static_cast<double>(resultBounds.Height()) / sourceBounds.Height();
    while (n / r > 128 && n > 8)
        n /= 2;
    return n;
}

CComImage* CImgConv::Execute() {
    CComFile* sourceFile = m_source->GetFile();
    // 1. Which files are open already.
    const bool b = sourceFile != nullptr && sourceFile->IsOpen();
    // 2. The result header.
    Prepare();
    CComFile* resultFile = m_result->GetFile();
    const bool a = resultFile != nullptr && resultFile->IsOpen();
    const bool same = sourceFile == resultFile;
    const auto closeFiles = [&] {
        if (!same && !a && m_result != nullptr)
            m_result->CloseFile();
        if (!b && sourceFile != nullptr)
            sourceFile->Close();
    };
    try {
        // 3. Open what is closed: one file object is opened once for reading and writing.
        if (!same) {
            if (!b && sourceFile != nullptr)
                sourceFile->Open(Kind() == kThumbNailConv ? 3 : 1);
            if (!a && resultFile != nullptr)
                resultFile->Open(2);
        } else if (!b && sourceFile != nullptr) {
            sourceFile->Open(3);
        }
        // 4, 5. Convert, then close what was opened here.
        Convert(m_source, m_result);
        closeFiles();
    } catch (...) {
        // 6. The partly written result is given up, whatever the failure (the file classes also
        // throw codes of other types).
        if (m_result != nullptr) {
            try {
                closeFiles();
            } catch (...) {
                // The conversion's failure is the one reported.
            }
            delete m_result;
            m_result = nullptr;
        }
        throw;
    }
    // 7. The caller's result owns its file from now on.
    if (Kind() != kThumbNailConv) {
        m_result->SetFileNotOwned(0);
        m_result->SetDeleteFile(m_deleteResultFile);
    }
    // 8. Hand over.
    CComImage* result = m_result;
    m_result = nullptr;
    return result;
}

IntRect CImgConv::FittedSource(int32_t width, int32_t height) const {
    ImageRect bounds;
    m_source->GetBounds(&bounds);
    IntRect fitted(bounds);
    FitRectInBox(&fitted, nullptr, width, height);
    return fitted;
}

void FitRectInBox(IntRect* rect, double* factor, int32_t boxWidth, int32_t boxHeight) {
    const int32_t width = rect->Width(), height = rect->Height();
    double f = 1.0;
    if (width > 0 && height > 0) {
        const double fy = static_cast<double>(boxHeight) / height, fx = static_cast<double>(boxWidth) / width;
        f = fy < fx ? fy : fx;
        if (f > 1.0)
            f = 1.0;
    }
    if (factor != nullptr)
        *factor = f;
    // A side of a non-empty rectangle keeps at least one pixel: a 2000 x 10 page in 80 x 60 is
    // 80 x 1, not 80 x 0, which no scaler could fill.
    const auto side = [f](int32_t length) {
        const auto fitted = static_cast<int32_t>(length * f);
        return length > 0 && fitted < 1 ? 1 : fitted;
    };
    *rect = IntRect(0, 0, side(width), side(height));
}
