#pragma once
#include "compactpdf/rst/mrc/RstMRCCommandXYResolution.h"

#include <string>

struct SBlockCache;

/// The segmentation command of the MRC PDF pages: runs the N-layer segmentation with one parameter file
/// on each page it is given. Between pages it holds only the page-sized buffers of the last page, which
/// the next page takes (zeroed where the library needs zeros) instead of fresh memory.
class RstMRCCommandVKM : public RstMRCCommandXYResolution {
public:
    /// Keeps a copy of the path; null gives an empty path (which later fails to open, -10).
    explicit RstMRCCommandVKM(const char* parameterFile);
    ~RstMRCCommandVKM() override;
    RstMRCCommandVKM(const RstMRCCommandVKM&) = delete;
    RstMRCCommandVKM& operator=(const RstMRCCommandVKM&) = delete;

    /// Grey pages (1 sample) are segmented as grey, all others converted to YCbCr first. A null page is -2
    /// under "RstMRCCommandVKM::create"; the segmenter's failures are its own reports.
    RstMRCCanvas* create(RstRead* page, double xResolution, double yResolution) override;

    std::string parameter_file;

private:
    SBlockCache* page_buffers;
};
