#pragma once

#include <cstdint>

class InputStorage;
class RstMRCCanvas;

/// The MRC canvas of a page of a PDF file.
class RstReadPDFToMRCCanvas {
public:
    /// The canvas of page n, owned by the caller, or null: -2 "RstReadPDFToMRCCanvas::create()" for a null
    /// storage or n = 0, otherwise after the report of the step that failed.
    static RstMRCCanvas* create(InputStorage* storage, uint32_t n);
};
