// The TIFF and PDF writers hand JPEG coding to the JPEG writer through installable seams; a
// recording stand-in shows what they pass and where its bytes land.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/codecs/PdfFileWriter.h"
#include "scandesk/codecs/TiffFileWriter.h"
#include "tests/scandesk/codecs/TiffTestSupport.h"

namespace {

using namespace codec_test;

struct StripCall {
  int fill, colourKind, width, rows, rowBytes, resolution;
  int32_t start;
};
// RecordStrip has no context argument, so its records go to a global, which the test clears before
// use.
std::vector<StripCall> g_strips;

// Writes "J" and the strip's row count as one byte, so strips are told apart.
void RecordStrip(CComFile& file, const uint8_t*, int fill, int colourKind, int width, int rows, int rowBytes,
                 int resolution) {
  // The position is read before the write, so it is the strip's offset in the file.
  g_strips.push_back({fill, colourKind, width, rows, rowBytes, resolution, file.GetPosition()});
  const uint8_t bytes[2] = {'J', static_cast<uint8_t>(rows)};
  file.Write(bytes, 2);
}

TEST(JpegSeamTest, TiffJpegStripsGoThroughTheInstalledCoder) {
  g_strips.clear();
  // The coder is set on the class and not on this writer, so the test sets it back to null when
  // done.
  TiffBuilder::SetJpegStripCoder(RecordStrip);
  CMemoryFile file;
  file.OpenAlways(3);
  TiffFileWriter writer;
  ImageWriterCodings codings;
  codings.greyCompression = 2;
  writer.Open(&file, codings);
  ImageWriterPage page;
  page.colourKind = 3;
  page.width = 3000;  // 9000-byte rows: one row a strip, raised to 8 for JPEG
  page.height = 10;
  page.bytesPerRow = 9000;
  // The coder receives an int, and 150.9 arrives as 150: the fraction is cut, not rounded.
  page.resolution = 150.9;
  writer.BeginPage(page);
  const Bytes rows(9000u * 10, 0x40);
  writer.Write(rows.data(), static_cast<uint32_t>(rows.size()));
  writer.EndPage();
  writer.Close();
  TiffBuilder::SetJpegStripCoder(nullptr);

  ASSERT_EQ(g_strips.size(), 2u);
  EXPECT_EQ(g_strips[0].rows, 8);
  EXPECT_EQ(g_strips[1].rows, 2) << "the last strip holds the remaining rows";
  EXPECT_EQ(g_strips[0].colourKind, 3);
  EXPECT_EQ(g_strips[0].rowBytes, 9000);
  EXPECT_EQ(g_strips[0].resolution, 150);
  const Bytes bytes = Contents(file);
  const Ifd ifd = ReadIfd(bytes, 8);
  // Tag 259 is the compression, with 7 for JPEG, 278 the rows per strip, 273 the strip offsets and
  // 279 the strip byte counts.
  EXPECT_EQ(ifd.entries.at(259).field, 7u);
  EXPECT_EQ(ifd.entries.at(278).field, 8u);
  const auto offsets = Values(bytes, ifd.entries.at(273));
  const auto counts = Values(bytes, ifd.entries.at(279));
  ASSERT_EQ(offsets.size(), 2u);
  EXPECT_EQ(offsets[0], static_cast<uint32_t>(g_strips[0].start));
  EXPECT_EQ(counts, (std::vector<uint32_t>{2, 2}));
  // The second byte of a strip is its row count, so finding 2 here shows that the second offset
  // points to the last strip.
  EXPECT_EQ(bytes.at(offsets[1] + 1), 2);
}

// A PDF JPEG coder that counts the row bytes it gets and writes just the marks JPEG and END. The
// factory creates it and the test never holds the object, so results go to static members, set
// afresh in Begin. The output passed to Begin has to stay valid until End.
class RecordingJpeg : public PdfJpegCoder {
 public:
  static int s_quality;
  static size_t s_rowBytes;
  void Begin(CComFile& output, const ImageWriterPage& page, int quality) override {
    output_ = &output;
    s_quality = quality;
    s_rowBytes = 0;
    EXPECT_EQ(page.colourKind, 2);
    output_->Write("JPEG", 4);
  }
  void Write(const uint8_t*, uint32_t length) override { s_rowBytes += length; }
  void End() override { output_->Write("END", 3); }

 private:
  CComFile* output_ = nullptr;
};
int RecordingJpeg::s_quality = 0;
size_t RecordingJpeg::s_rowBytes = 0;

TEST(JpegSeamTest, PdfDctImagesStreamThroughThePipe) {
  CPDFXObjImage::SetJpegCoderFactory([]() -> std::unique_ptr<PdfJpegCoder> { return std::make_unique<RecordingJpeg>(); });
  for (bool ascii85 : {false, true}) {
    SCOPED_TRACE(ascii85 ? "ASCII85" : "plain");
    CMemoryFile file;
    file.OpenAlways(3);
    PdfFileWriter writer;
    ImageWriterCodings codings;
    codings.greyCompression = 2;
    codings.quality = 4;
    codings.ascii85 = ascii85;
    writer.Open(&file, codings);
    ImageWriterPage page;
    page.colourKind = 2;
    page.width = 100;
    page.height = 80;
    page.bytesPerRow = 100;
    page.resolution = 72;
    writer.BeginPage(page);
    const Bytes rows(8000, 1);
    writer.Write(rows.data(), 8000);
    writer.EndPage();
    writer.Close();
    const Bytes bytes = Contents(file);
    const std::string pdf(bytes.begin(), bytes.end());
    EXPECT_EQ(RecordingJpeg::s_quality, 4);
    EXPECT_EQ(RecordingJpeg::s_rowBytes, 8000u) << "rows go to the JPEG writer unchanged";
    if (ascii85) {
      // Filters are listed in decoding order: base 85 is undone first, then JPEG. The 7 bytes
      // become 9 characters, 5 for the first four bytes and 4 for the other three.
      EXPECT_NE(pdf.find("/Filter [ /ASCII85Decode /DCTDecode ]\n/ColorSpace /DeviceGray\n"), std::string::npos);
      // "JPEGEND" in base 85 (as Python's base64.a85encode gives it), then the end mark.
      EXPECT_NE(pdf.find("stream\n8l.rH78?5~>\nendstream"), std::string::npos) << pdf;
    } else {
      // The length is a reference to object 8, which holds 7: 4 bytes of JPEG and 3 of END,
      // without the line break before endstream.
      EXPECT_NE(pdf.find("/Filter /DCTDecode \n/ColorSpace /DeviceGray\n/Length 8 0 R\n>>\nstream\nJPEGEND\nendstream"),
                std::string::npos);
      EXPECT_NE(pdf.find("%Image Length\n8 0 obj\n7\nendobj"), std::string::npos);
    }
    EXPECT_EQ(pdf.find("/DecodeParms"), std::string::npos);
  }
  CPDFXObjImage::SetJpegCoderFactory(nullptr);
}

}  // namespace
