#pragma once
// The page-step records of a File or Page call (down sampling, auto level, deskew, rotation) and their
// merge with the ini.

#include "compactpdf/interface/CompactpdfSettings.h"
#include "compactpdf/interface/KQMRCPDF.h"

/// The four page-step records of a File or Page call, after the merge with the ini.
struct KqStepRecords {
    KQDownSample down_sample{0, -1, -1};
    KQAutoLevel auto_level{0, -1, -1, -1, -1, -1};
    KQDeskew deskew{0, -1, -1, -1, -1};
    KQRotate rotate{0, -1, -1, -1, -1};

    /// Takes one record of kind 0 to 4 (the later of a kind wins); false for any other kind.
    bool take(const void* record);
    /// The ini merge of every record (FORCE, -1 fields, the down-sampling resolution limits).
    void merge(const KqSettings& settings);
};
