#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"

/// The JPEG probes and reader factory.
class RstReadJPEG {
public:
    /// The probe of the JPEG-in-Exif container: an owned header whose JPEG part describes the stream, or
    /// null (the storage left where it was).
    using ExifProbe = RstReadJPEGHeader* (*)(InputStorage* storage);

    /// The JPEG probe: G3FAX, then JFIF, then Exif (when the Exif readers have installed their probe),
    /// then a plain JPEG header, each from the storage's position; the first header that accepts the bytes
    /// is the answer. Null storage reports -2 "RstReadJPEG::private_header()". Answers an owned header or
    /// null.
    static RstReadJPEGHeader* private_header(InputStorage* storage);

    /// Installs the Exif step of private_header. The Exif readers sit above this codec (they read the TIFF
    /// structure of the Exif block), so they hand their probe in; null removes it.
    static void set_exif_probe(ExifProbe probe);
    /// The Exif step installed, null without one: the JFIF header asks it for the resolution of a stream
    /// whose JFIF segment gives none.
    static ExifProbe exif_probe();
    /// The common verdict: status 1 keeps the header; 0 or below destroys it and reports the status
    /// (silently for -12, a stream of another kind); 2 or above reports it as a warning and keeps the
    /// header. All under "RstReadJPEG::check_header()".
    static RstReadJPEGHeader* check_header(RstReadJPEGHeader* header);
    /// A reader of the decoded image from the storage's position to its end (the header argument is not
    /// used). Null storage: -2 "RstReadJPEG::create()".
    static RstRead* create(InputStorage* storage, RstReadJPEGHeader* header, const RstJPEGOption* option);
    /// The same without a header: the form the framework's process bridge calls over its memory copy of
    /// coded bytes (RstReadProcessBridge<RstReadJPEG>).
    static RstRead* create(InputStorage* storage, const RstJPEGOption* option = nullptr) {
        return create(storage, nullptr, option);
    }
};
