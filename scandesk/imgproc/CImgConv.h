#pragma once
// The base of the image converters: objects that read a source image band by band, transform
// each band and write it into a new result image, reporting progress through a caller's callback.
//
// Use: construct with (source image, result file); optionally SetResultType, the converter's own
// setters, filters, strategies and SetCallback; then Execute once, and delete the converter.
//
// Ownership: the source image stays the caller's. The converter owns the result image until
// Execute hands it over, and owns its filters and strategies. A null result file gives a BMP
// result image that writes into a file of its own choosing.
//
// Failures are thrown as unsigned codes: 8 out of memory, 1 when the progress callback answers 0;
// the toolkit's codes pass through. A failed Execute closes the files it opened and deletes the
// partly written result image.

#include <cstdint>
#include <functional>

#include "scandesk/Image/ImageFormat.h"
#include "scandesk/imgproc/IntRect.h"

class CComFile;
class CComImage;
class CImageData;
class CImageDataFilter;
class CImageDataStrategy;
struct PaletteRecord;

/// Progress callback: (done, total, user value); an answer of 0 cancels the conversion.
using ConvProgressProc = int (*)(int done, int total, int user);

class CImgConv {
public:
    static constexpr int kSlots = 5;
    enum ConvKind {
        kModeConv = 1,
        kMagnifyConv = 2,
        kThumbNailConv = 3,
        kFlipConv = 4,
        kInverseConv = 5,
        kSharpnessConv = 6,
        kConvolutionConv = 7,
        kCropConv = 8,
        kRatate90Conv = 9,
        kRotateConv = 10,
        kPixelFilterConv = 11,
        kColorTransConv = 12,
    };

    CImgConv() = default;
    CImgConv(const CImgConv&) = delete;
    CImgConv& operator=(const CImgConv&) = delete;
    /// Deletes the strategies, the filters and a result image still held.
    virtual ~CImgConv();

    /// Binds the source and the result file, takes the source's bounds, format and resolution,
    /// creates the result image (BMP without a result file, else the source's type) and resets every
    /// setting. Answers 1.
    virtual int Attach(CComImage* source, CComFile* resultFile);
    /// Writes the result header (with the palette ChoosePalette picks) and begins the strategies.
    virtual int Prepare();
    virtual int WantsPaletteStrategy() { return 0; }
    virtual int CopiesDescription() { return 1; }
    /// Band height: 64, halved while a band would need more than 128 source rows, down to 8.
    virtual int RowsPerPass(CComImage* source, CComImage* result, const IntRect& sourceBounds,
                            const IntRect& resultBounds);
    /// The scaling conversion (see CModeConv); converters of other kinds override it.
    virtual void Convert(CComImage* source, CComImage* result);
    void SetCallback(ConvProgressProc callback, int user) {
        m_callback = callback;
        m_user = user;
    }
    virtual int Kind() = 0;
    /// Runs the conversion and hands the result image to the caller.
    virtual CComImage* Execute();

    /// Deletes a result image made earlier and creates one of the type (-3499 for a type the
    /// toolkit does not make).
    void SetResultType(int imageType);
    /// A new image of the type with the source's description copied when CopiesDescription says so.
    CComImage* CreateResultImage(int imageType);
    void SetDeleteResultFile(int flag) { m_deleteResultFile = flag; }
    void SetResolution(const int32_t resolution[2]) {
        m_resolution[0] = resolution[0];
        m_resolution[1] = resolution[1];
    }
    void SetDitherKind(int kind) { m_ditherKind = kind; }
    void SetPaletteMode(int mode) { m_paletteMode = mode; }
    /// Stores in the first empty slot and answers its index; 5 when all are taken (the caller
    /// keeps the object).
    int AddFilter(CImageDataFilter* filter);
    int AddStrategy(CImageDataStrategy* strategy);
    /// A CThumbnailStrategy stored like AddStrategy (throws 8 when memory runs out).
    int AddThumbnailStrategy();
    void ApplyFilters(CImageData* block, int last);
    int BeginStrategies(CComImage* image);
    void FeedStrategies(CImageData* block);
    void EndStrategies();
    /// total = (int)(2 * rows * 1.1); reports (0, total).
    void BeginProgress(int rows);
    /// Reports (done, total); throws 1 when the callback answers 0.
    void Progress(int done);
    void EndProgress();
    IntRect GetResultRect() const { return m_resultRect; }
    CComImage* GetResult() const { return m_result; }
    /// JPEG-coded results (types 2, 3, 10) only.
    void SetResultQuality(int quality);
    void SetResultKeepPrecision(int flag);
    /// The palette of the result header (may be null; the result image takes it); may add a
    /// CPaletteStrategy.
    PaletteRecord* ChoosePalette(int sourceType, int resultType, const PaletteRecord* sourcePalette);

protected:
    /// Reads result band [top, top + rows) of the source into the block (bounds and rows).
    using BandReader = std::function<void(CImageData* block, int32_t top, int32_t rows)>;
    /// Works on the band (already in the result's format) and answers the block to write.
    using BandOperation = std::function<CImageData*(CImageData* block, int32_t top, int32_t rows)>;
    /// The band loop of the pixel and layout converters over `height` result rows: buffers,
    /// progress, (row caches,) read, convert to the result's format, operate, filters (last band
    /// marked), write, strategies; then the images and strategies are ended. `convert` false
    /// leaves the conversion to the operation.
    void RunBandLoop(int32_t height, bool rowCache, bool convert, const BandReader& read,
                     const BandOperation& operate);
    /// One kernel pass over a band of one channel (see CSharpness::Apply).
    using ChannelKernel =
        std::function<void(int32_t channel, const uint8_t* source, uint8_t* destination, int32_t width,
                           int32_t rows, int32_t bytesPerPixel, int32_t bytesPerRow, int last)>;
    /// The band loop of the neighbourhood converters: each band of source rows goes through the
    /// kernel channel by channel into an output block, whose rows run `delay` rows behind; every
    /// band writes the rows the kernel has made, the last band all that are still owed.
    void RunDelayedBands(int32_t delay, const ChannelKernel& kernel);
    /// Reads the source's rows [top, top + rows) across its width.
    void ReadSourceRows(CImageData* block, int32_t top, int32_t rows);

    /// Result pixel types of the scaling converters: 4 becomes 5, 2 becomes 3, 8 becomes 7.
    static int NormalizePixelType(int type);
    /// The source bounds fitted into width x height (FitRectInBox).
    IntRect FittedSource(int32_t width, int32_t height) const;
    /// Whether bands of the source need a pixel conversion into the result's format.
    static bool NeedsConversion(const ImageFormat& source, const ImageFormat& result);

    CComImage* m_source = nullptr;
    CComImage* m_result = nullptr;
    CComFile* m_resultFile = nullptr;
    IntRect m_resultRect;
    IntRect m_contentRect;
    int32_t m_resolution[2] = {0, 0};
    int m_resultType = 0;
    int m_resultPixelType = -1;
    int m_scalingMethod = 2;
    int m_deleteResultFile = 0;
    ConvProgressProc m_callback = nullptr;
    int m_user = 0;
    int m_progressTotal = 0;
    uint8_t m_fillByte = 0;
    int m_ditherKind = 1;
    int m_paletteMode = 1;
    CImageDataFilter* m_filters[kSlots] = {};
    CImageDataStrategy* m_strategies[kSlots] = {};
};

/// Fits the rectangle into box width x box height without enlarging it: factor =
/// min(box height / height, box width / width, 1); the rectangle becomes
/// {0, 0, (int)(width * factor), (int)(height * factor)}, where a side of a non-empty rectangle
/// keeps at least one pixel.
void FitRectInBox(IntRect* rect, double* factor, int32_t boxWidth, int32_t boxHeight);
