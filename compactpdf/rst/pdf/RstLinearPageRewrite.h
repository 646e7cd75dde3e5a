#pragma once
#include "compactpdf/rst/pdf/RstWritePDFPageOption.h"

#include <vector>

class InputStorage;
class RstWritePDFConvertLinearManager;

/// The second pass of a linearised document through the page reader: each page of the first pass's file is
/// read back as an MRC canvas and written by the MRC page writer into the linearised writer, then each
/// page's thumbnail is copied.
class RstLinearPageRewrite {
public:
    /// Page i + 1 of input with the resolution, rotation, offsets and page size of options[i] (those it
    /// was written with). Page 1 without a header, a page writer not made: -1; a page whose objects do
    /// not take their planned lengths: -3; all under "RstWritePDFGetLinearInfoManager::destroy()". False
    /// after a report.
    static bool rewrite(InputStorage& input, RstWritePDFConvertLinearManager& writer,
                        const std::vector<RstWritePDFPageOption>& options);
    /// Hands rewrite to the linearising document manager, which sits below the reader. Runs when the PDF
    /// page header's object is linked; calling it again is harmless.
    static void install();
};
