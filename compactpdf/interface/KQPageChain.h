#pragma once
// The per-page chain of the exports: for each page of a TIFF or JPEG file, or the page the caller holds
// in memory, a pull pipeline of reader, page image steps and the writer of the job's format is built,
// pulled to its end and released.

#include "compactpdf/interface/KQStepRecords.h"

#include <string>

class RstMRCCommandVKM;

namespace kqchain {

/// Every page of the file at path into the open job; the result code. Raster statuses travel as
/// RstStatus after the page's pipeline is released.
int convert_file(const std::string& path, KQProgressCallback progress, const KqStepRecords& records);
/// One page from memory (descriptor already checked) with the segmentation command made for its dpi.
int convert_page(const unsigned char* pixels, const KQPageDesc& page, KQProgressCallback progress,
                 const KqStepRecords& records, RstMRCCommandVKM* command);

} // namespace kqchain
