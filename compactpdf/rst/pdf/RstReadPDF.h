#pragma once

#include <cstdint>

class InputStorage;
class RstRead;
class RstReadPDFHeader;

/// The reader of a page of a PDF file, composed into one raster from the images the page paints; a page
/// that paints nothing is a white grey raster of its page box (see RstReadPDFToMRCCanvasImpl).
/// Storages must carry the name of their file and outlive the readers and headers made over them.
class RstReadPDF {
public:
    /// A reader of page n at the size of the box its images cover, or null: silently when the PDF format
    /// is switched off in the environment; -2 "RstReadPDF::create()" for a null or bad storage or n = 0;
    /// otherwise after the report of the step that failed.
    static RstRead* create(InputStorage* storage, uint32_t n);

    /// The header of page n (owned by the caller, given back through its release()), or null: silently
    /// when the PDF format is switched off or the storage is no PDF the reader can read or has no page n;
    /// -2 "RstReadPDF::private_header()" for a null or bad storage, -1 for memory.
    static RstReadPDFHeader* private_header(InputStorage* storage, uint32_t n);

    /// create for the header's page, page 1 without a header.
    static RstRead* create_from_header(InputStorage* storage, const RstReadPDFHeader* header);
};
