#pragma once
#include "compactpdf/rst/pdf/RstWritePDFPageOption.h"

#include <vector>

class InputStorage;
class RstWritePDFConvertLinearManager;

/// The second pass of a linearised document through the page reader: each page of the first pass's file is
/// read back as an MRC canvas and written by the MRC page writer into the linearised writer, then the
/// thumbnail of each page planned with one is copied.
class RstLinearPageRewrite {
public:
    /// Page i + 1 of input with the resolution, rotation, offsets and page size of options[i] (those it
    /// was written with), then the planned thumbnails; true when every planned page and thumbnail was
    /// written, each into its planned length. The file is parsed before any page is written. Every
    /// failure is reported once, under "RstWritePDFGetLinearInfoManager::destroy()" unless said
    /// otherwise, and answers false (when the report returns):
    /// - no options, or not one per planned page: -3;
    /// - a page the file does not give back: the page reader's status when it names a cause (below 0),
    ///   -206 when the file ends before the page, -3 when the page cannot be parsed;
    /// - a page reader, canvas, page writer or thumbnail reader that is not made: its own report (under
    ///   its own text) when it made one, else -1 (-3 for a planned thumbnail the file does not hold);
    /// - a page or thumbnail not finished or not of its planned length, a thumbnail beyond the plan, or
    ///   fewer thumbnails than planned: -3.
    /// What was written before a failure stays in the writer's storage: the caller replaces it.
    static bool rewrite(InputStorage& input, RstWritePDFConvertLinearManager& writer,
                        const std::vector<RstWritePDFPageOption>& options);
    /// Hands rewrite to the linearising document manager, which sits below the reader. Called by
    /// RstFormatServices::install() with the other services handed down; calling it again is harmless.
    static void install();
};
