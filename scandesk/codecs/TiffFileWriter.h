#pragma once
// The body of the save flow's TIFF writer: maps each page's colour kind and the coding fields of
// the save options to a TIFF page of the TiffBuilder, repacks rows whose delivered length has
// surplus bytes, and appends every page to one file (single-page and multipage alike).
//
// Codings: bilevel pages get CCITT Group 3 (bilevel compression 2), Group 4 (3) or none; grey and
// RGB pages JPEG (grey compression 2, through the builder's JPEG strip coder) or none.
//
// Failures: a colour kind other than 1 to 3 throws kTiffUnsupportedColour (20000, typed as this
// enumeration, not as an unsigned code); a JPEG page without a JPEG strip coder throws -3520
// before anything of the page is written; rows shorter than the packed row throw -3500; calls out
// of order throw -200; the builder's and the file's failures pass on.

#include <cstdint>
#include <memory>

#include "scandesk/codecs/ImageWriterPage.h"
#include "scandesk/codecs/TiffBuilder.h"

class CComFile;

enum TiffWriterError { kTiffUnsupportedColour = 20000 };

class TiffFileWriter {
 public:
  TiffFileWriter() = default;
  TiffFileWriter(const TiffFileWriter&) = delete;
  TiffFileWriter& operator=(const TiffFileWriter&) = delete;

  /// Makes the builder and writes the header into `file` (not owned), which must be empty and at
  /// its start.
  void Open(CComFile* file, const ImageWriterCodings& codings);
  void BeginPage(const ImageWriterPage& page);
  /// Rows of the page in any split; surplus bytes at the end of each delivered row are dropped.
  void Write(const uint8_t* data, uint32_t length);
  void EndPage();
  /// Ends the builder; the file stays with its owner.
  void Close();

  /// TIFF compression of a page: 1, 3, 4 or 7.
  static int CompressionOf(int colourKind, const ImageWriterCodings& codings);

 private:
  std::unique_ptr<TiffBuilder> m_builder;
  ImageWriterCodings m_codings;
  std::unique_ptr<uint8_t[]> m_repack;
  int m_repackFill = 0;
  int m_inputRowLength = 0;
  int m_packedRowLength = 0;
  bool m_pageOpen = false;
};
