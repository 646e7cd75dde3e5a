/*
 * Checks the call order and page description of a save and passes the rows to a TiffBuilder. Open
 * makes the builder, then each page runs through BeginPage, any number of Write calls and EndPage,
 * until Close drops the builder. Whether m_repack exists decides the way through Write: straight
 * on, or row by row with the surplus cut off.
 */
#include "scandesk/codecs/TiffFileWriter.h"

#include <cstring>
#include <new>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/codecs/WriterErrors_internal.h"

namespace {
// Raw bytes aimed at per strip; the builder turns them into whole rows, such as 3 for uncompressed
// rows of 2480 bytes.
constexpr int kStripSize = 8192;
}  // namespace

// Any coding value not named here means no compression and raises no error.
int TiffFileWriter::CompressionOf(int colourKind, const ImageWriterCodings& codings) {
  if (colourKind == 1) {
    return codings.bilevelCompression == 2   ? TiffBuilder::kCompressionG3
           : codings.bilevelCompression == 3 ? TiffBuilder::kCompressionG4
                                             : TiffBuilder::kCompressionNone;
  }
  return codings.greyCompression == 2 ? TiffBuilder::kCompressionJpeg : TiffBuilder::kCompressionNone;
}

void TiffFileWriter::Open(CComFile* file, const ImageWriterCodings& codings) {
  if (m_builder || file == nullptr) {
    throw kErrRefused;
  }
  m_codings = codings;
  try {
    m_builder = std::make_unique<TiffBuilder>();
  } catch (const std::bad_alloc&) {
    throw kComErrOutOfMemory;
  }
  // Init clears the builder's file pointer, so it has to run before SetFile.
  m_builder->Init();
  m_builder->SetFile(file);
}

void TiffFileWriter::BeginPage(const ImageWriterPage& page) {
  if (!m_builder || m_pageOpen) {
    throw kErrRefused;
  }
  int model;
  switch (page.colourKind) {
    case 1: model = TiffBuilder::kBilevel; break;
    case 2: model = TiffBuilder::kGrey; break;
    case 3: model = TiffBuilder::kRgb; break;
    default: throw kTiffUnsupportedColour;
  }
  const int64_t packed = page.PackedRowLength();
  if (page.width <= 0 || page.bytesPerRow < packed) {
    throw kComErrPixelType;
  }
  const int compression = CompressionOf(page.colourKind, m_codings);
  if (compression == TiffBuilder::kCompressionJpeg && !TiffBuilder::HasJpegStripCoder()) {
    throw kErrJpeg;  // refused before the page's directory is begun
  }
  // Resolution in whole dots per inch, truncated toward zero.
  const int resolution = static_cast<int>(page.resolution);
  // Planar flag 0 keeps the samples of a pixel together, which is why Write only uses plane 0.
  m_builder->BeginPage(page.width, page.height, model, 0, model == TiffBuilder::kBilevel ? 1 : 8,
                       compression, resolution, resolution, 1, kStripSize);
  m_packedRowLength = static_cast<int>(packed);
  m_inputRowLength = page.bytesPerRow;
  m_repackFill = 0;
  m_repack.reset();
  // An RGB row of 101 pixels has 303 bytes; delivered as 304, it needs the buffer to lose one.
  if (m_inputRowLength != m_packedRowLength) {
    m_repack.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_inputRowLength)]);
    if (!m_repack) {
      throw kComErrOutOfMemory;
    }
  }
  // Set last, so a page that failed to begin takes no rows.
  m_pageOpen = true;
}

void TiffFileWriter::Write(const uint8_t* data, uint32_t length) {
  if (!m_pageOpen) {
    throw kErrRefused;
  }
  if (!m_repack) {
    while (length > 0) {
      // WriteRows takes a signed int, so larger lengths go in pieces of at most 0x40000000 bytes.
      const int n = length > 0x40000000u ? 0x40000000 : static_cast<int>(length);
      m_builder->WriteRows(data, n, 0);
      data += n;
      length -= static_cast<uint32_t>(n);
    }
    return;
  }
  while (length > 0) {
    // A row may span calls: with rows of 304 bytes, 500 bytes complete one row and leave 196, so
    // the next call has room for 108.
    const uint32_t room = static_cast<uint32_t>(m_inputRowLength - m_repackFill);
    const uint32_t n = length < room ? length : room;
    std::memcpy(m_repack.get() + m_repackFill, data, n);
    m_repackFill += static_cast<int>(n);
    data += n;
    length -= n;
    if (m_repackFill == m_inputRowLength) {
      m_builder->WriteRows(m_repack.get(), m_packedRowLength, 0);
      m_repackFill = 0;
    }
  }
}

void TiffFileWriter::EndPage() {
  if (!m_pageOpen) {
    throw kErrRefused;
  }
  // Cleared first, so that after a failed end the page counts as closed here.
  m_pageOpen = false;
  m_builder->EndPage();
  m_repack.reset();
  m_repackFill = 0;
}

void TiffFileWriter::Close() {
  if (!m_builder) {
    throw kErrRefused;
  }
  m_builder->Close();
  m_builder.reset();
  m_repack.reset();
  m_pageOpen = false;
}
