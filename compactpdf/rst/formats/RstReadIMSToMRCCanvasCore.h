#pragma once

#include "compactpdf/rst/formats/RstIMSHeader.h"

#include <cstdint>
#include <memory>
#include <vector>

class InputStorage;
class RstMRCCanvas;
class RstRead;

/// Turns the records of a parsed page-record stream into an MRC canvas whose objects read their data
/// straight from the data storage (a PDF file): nothing is decoded here, coded objects stay coded.
class RstReadIMSToMRCCanvasCore {
public:
    /// A block of data in memory that any number of objects read at once and keep alive; never written.
    using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

    /// A new canvas (the caller owns it) of the page size on white, one object per record in record order:
    /// kind 1 an unmasked image, kind 2 the mask of the kind-1 record after it (a masked image, the two
    /// records make one object), kind 3 a colour through the record's bilevel data, kind 4 a colour
    /// through a constant mask, kind 6 nothing, kind 7 a bilevel image (a first kind-7 record makes the
    /// background a 1-bit white). Null after a report under
    /// "RstReadIMSToMRCCanvasCore::convert_to_canvas()": -3 for a stream without records, a record whose
    /// data does not suit its kind or a placement outside the integers, -50 for an unknown kind. With
    /// bytes (data decoded in memory) data is a storage over them, and each object reads its range of the
    /// bytes in place and keeps a share of them, so that neither data nor the caller's share need outlive
    /// the canvas; without bytes the data storage must outlive the canvas.
    static RstMRCCanvas* convert_to_canvas(InputStorage* data, const RstIMSHeader& header,
                                           const SharedBytes& bytes = nullptr);

    /// A reader of the record's data in the data storage, read through a window of its own over
    /// [data offset, data offset + data length) so that any number of objects read one storage: raw lines
    /// (coding 0, rows of word 7 bytes or the header's line bytes when it is 0) or coded chunks (MH, MMR,
    /// JPEG), by the coding of header. Null for any other coding. Reports -3 under
    /// "RstReadIMSToMRCCanvasCore::create_object_reader()" for a data range outside the storage, a
    /// header of no pixels or more than 2^20 columns or 2^24 rows, raw rows that the data range does not
    /// hold (with bytes: a range beyond them), -1 when the window cannot be made. With bytes the window
    /// reads the bytes in place (data is a storage over them) and keeps a share of them.
    static RstRead* create_object_reader(InputStorage* data, const RstIMSRecord& record,
                                         const RstHeader& header, const SharedBytes& bytes = nullptr);
};
