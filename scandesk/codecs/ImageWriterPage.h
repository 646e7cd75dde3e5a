#pragma once
// What the TIFF and PDF writers need of a page and of the save options: the fields of the
// writer front's page descriptor and the coding fields of its option records.

#include <cstdint>

struct ImageWriterPage {
  int colourKind = 0;   // 1 bilevel (1 bit), 2 grey (8 bits), 3 RGB (3 x 8 bits)
  int width = 0;        // pixels per row
  int height = 0;       // rows
  int bytesPerRow = 0;  // bytes of one row as delivered, at least the packed row length
  double resolution = 0;  // dots per inch, both axes

  /// Bytes of one packed row: (width + 7) / 8, width or 3 x width by colour kind; 0 for other kinds.
  int64_t PackedRowLength() const {
    switch (colourKind) {
      case 1: return (static_cast<int64_t>(width) + 7) / 8;
      case 2: return width;
      case 3: return 3 * static_cast<int64_t>(width);
      default: return 0;
    }
  }
};

struct ImageWriterCodings {
  int quality = 2;             // JPEG quality level 1-4
  int bilevelCompression = 1;  // 1 none, 2 CCITT Group 3, 3 CCITT Group 4
  int greyCompression = 1;     // 1 none, 2 JPEG
  bool ascii85 = false;
};
