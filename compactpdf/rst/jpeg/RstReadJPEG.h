#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"

/// The JPEG probes and reader factory.
class RstReadJPEG {
public:
    /// The JPEG probe: JFIF, then G3FAX, then a plain JPEG header, each from the storage's position. Null
    /// storage reports -2 "RstReadJPEG::private_header()". Answers an owned header or null.
    static RstReadJPEGHeader* private_header(InputStorage* storage);
    /// The common verdict: status 1 keeps the header; 0 or below destroys it and reports the status
    /// (silently for -12, a stream of another kind); 2 or above reports it as a warning and keeps the
    /// header. All under "RstReadJPEG::check_header()".
    static RstReadJPEGHeader* check_header(RstReadJPEGHeader* header);
    /// A reader of the decoded image from the storage's position to its end (the header argument is not
    /// used). Null storage: -2 "RstReadJPEG::create()".
    static RstRead* create(InputStorage* storage, RstReadJPEGHeader* header, const RstJPEGOption* option);
};
