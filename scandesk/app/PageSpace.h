#pragma once
// What a page needs of its disk before the save takes it, and the options that decide it.

#include <cstdint>

#include "scandesk/app/SaveFileType.h"

/// The save options of one save, rebuilt from the save dialog at every save.
struct SaveOptionWord {
    unsigned bilevelCompression : 2; ///< PDF: 0 none, 1 G3, 2 G4
    unsigned jpegQuality : 3;        ///< 1-4, 0 when no JPEG coding applies
    unsigned ascii85 : 1;            ///< PDF encoding
    unsigned tiffCompression : 1;    ///< TIFF types only
};

/// The fewest bytes a page of `rows` rows of `rowBytes` bytes can take in a file of `fileType`
/// (the high-compression save's is its TIFF) with `options`;
/// `colourKind` is 1 bilevel, 2 grey, 3 RGB. A page written as it comes takes its rows; in ASCII85
/// four zero bytes may be one 'z', so a quarter of them; a coded page (LZW, CCITT, JPEG) can take
/// next to nothing, so one byte: past that bound only the write itself tells that the disk is full.
/// The bound is never more than the page takes, so a page that fits always passes it.
uint64_t LeastBytesOfPage(SaveFileType fileType, const SaveOptionWord& options, int colourKind,
                          uint64_t rowBytes, uint64_t rows);
