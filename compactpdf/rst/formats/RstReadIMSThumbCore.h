#pragma once

#include "compactpdf/rst/formats/RstIMSHeader.h"

class InputStorage;
class RstRead;

/// Finds the page thumbnail among the records of a parsed page-record stream.
class RstReadIMSThumbCore {
public:
    /// A reader of the first kind-6 record's data: the data storage is moved to the data offset and read
    /// from there (raw rows of word 7 bytes, or the coded data confined to the data length); the reader
    /// does not own the storage. Null without a report when there is no thumbnail record or its coding is
    /// none of raw, MH, MMR, JPEG; -3 under "RstReadIMSThumbCore::create_thumbnail_reader()" when the
    /// record carries neither an image nor a mask or its data lies outside the storage.
    static RstRead* create_thumbnail_reader(InputStorage* data, const RstIMSHeader& header);
};
