// The TIFF and PDF writers make their JPEG coding through the one JPEG writer slot of the
// writer interface; a recording stand-in writer shows what they pass and where its bytes land.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/codecs/CImgParam.h"
#include "scandesk/codecs/CImgToPDF.h"
#include "scandesk/codecs/CImgToTIFF2.h"
#include "scandesk/codecs/CJpegOption.h"
#include "scandesk/codecs/CPdfOption.h"
#include "tests/scandesk/codecs/TiffTestSupport.h"

namespace {

using namespace codec_test;

// What one JPEG image got from the container writer: the option fields, a copy of the page it was
// begun with, the bytes of rows passed to it, and the file position where it began.
struct JpegCall {
    int quality = 0, baseOffset = 0;
    CImgParam page;
    size_t rowBytes = 0;
    int32_t start = 0;
};
// The container writers create the JPEG writers themselves, so a test has no pointer to them and
// reads their calls here, one entry per BeginPage in order of coding.
std::vector<JpegCall> g_calls;

// Writes "J", the page's row count as one byte and "END" at the end, so images are told apart.
class RecordingJpegWriter : public CImgToFile {
public:
    void BeginPage(CImgParam* page) override {
        JpegCall call;
        // The cast gives null when the attached option is of another type. The expectation then
        // fails and the fields are recorded as 0, so the test goes on without following a null
        // pointer.
        const auto* option = dynamic_cast<const CJpegOption*>(m_pOption);
        EXPECT_NE(option, nullptr);
        call.quality = option ? option->m_quality : 0;
        call.baseOffset = option ? option->m_baseOffset : 0;
        call.page = *page;
        // Taken before the head is written, so it is the offset of the "J".
        call.start = m_pFile->GetPosition();
        g_calls.push_back(call);
        // The row count is cut to its low byte, which is exact for the pages here: 8, 2 and 80.
        const uint8_t head[2] = {'J', static_cast<uint8_t>(page->m_height)};
        m_pFile->Write(head, 2);
    }
    // Rows are counted, not stored. The count goes to the latest entry, so BeginPage must have
    // come first.
    void Write(uint32_t count, const uint8_t*) override { g_calls.back().rowBytes += count; }
    int EndPage() override {
        // With the two head bytes this makes every image 5 bytes long, whatever its size in
        // pixels.
        m_pFile->Write("END", 3);
        return 0;
    }
    int GetType() override { return kTypeJpeg; }
};

// The factory is static state of CImgToFile and outlives a test, so TearDown empties the slot
// again. JpegWriterSlotEmptyTest depends on that, as it starts from an empty slot.
class JpegWriterSlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        CImgToFile::SetJpegWriterFactory([]() -> CImgToFile* { return new RecordingJpegWriter(); });
    }
    void TearDown() override { CImgToFile::SetJpegWriterFactory(nullptr); }
};

TEST_F(JpegWriterSlotTest, TiffJpegStripsAreWholeJpegImagesAtTheirOwnOffsets) {
    CMemoryFile file;
    file.OpenAlways(3);
    CImgToTIFF2 writer;
    CPdfOption codings(0, 1, 2, 4);
    writer.Attach(&codings, &file);
    CImgParam page(3, 3000, 10, 9000, 150.9); // 9000-byte rows: one row a strip, raised to 8 for JPEG
    writer.BeginPage(&page);
    const Bytes rows(9000u * 10, 0x40);
    writer.Write(static_cast<uint32_t>(rows.size()), rows.data());
    writer.EndPage();
    writer.Close();

    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].page.m_height, 8);
    EXPECT_EQ(g_calls[1].page.m_height, 2) << "the last strip holds the remaining rows";
    EXPECT_EQ(g_calls[0].page.m_colourKind, 3);
    EXPECT_EQ(g_calls[0].page.m_bytesPerRow, 9000);
    // The page was begun with 150.9; the fraction is dropped, not rounded up to 151.
    EXPECT_EQ(g_calls[0].page.m_resolution, 150);
    EXPECT_EQ(g_calls[0].rowBytes, 8u * 9000);
    EXPECT_EQ(g_calls[0].quality, 2) << "strips use the standard quality";
    EXPECT_EQ(g_calls[0].baseOffset, g_calls[0].start) << "each strip's JPEG starts where the strip starts";
    const Bytes bytes = Contents(file);
    // The directory is read at offset 8, directly behind the 8-byte TIFF header.
    const Ifd ifd = ReadIfd(bytes, 8);
    EXPECT_EQ(ifd.entries.at(259).field, 7u);
    EXPECT_EQ(ifd.entries.at(278).field, 8u);
    const auto offsets = Values(bytes, ifd.entries.at(273));
    const auto counts = Values(bytes, ifd.entries.at(279));
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_EQ(offsets[0], static_cast<uint32_t>(g_calls[0].start));
    // Each strip is the 5 bytes of one recorded image: "J", the row count and "END".
    EXPECT_EQ(counts, (std::vector<uint32_t>{5, 5}));
    // The second byte of the second strip is its row count, 2, which shows that the offset leads
    // to the second image and not the first.
    EXPECT_EQ(bytes.at(offsets[1] + 1), 2);
}

TEST_F(JpegWriterSlotTest, PdfDctImagesStreamThroughThePipe) {
    for (bool ascii85 : {false, true}) {
        SCOPED_TRACE(ascii85 ? "ASCII85" : "plain");
        // SetUp runs once for the whole test, so the second round has to drop the calls of the
        // first.
        g_calls.clear();
        CMemoryFile file;
        file.OpenAlways(3);
        CImgToPDF writer;
        CPdfOption codings(ascii85 ? 1 : 0, 1, 2, 4);
        writer.Attach(&codings, &file);
        CImgParam page(2, 100, 80, 100, 72);
        writer.BeginPage(&page);
        const Bytes rows(8000, 1);
        writer.Write(8000, rows.data());
        writer.EndPage();
        writer.Close();
        const Bytes bytes = Contents(file);
        const std::string pdf(bytes.begin(), bytes.end());
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].quality, 4) << "the PDF option's quality";
        EXPECT_EQ(g_calls[0].rowBytes, 8000u) << "rows go to the JPEG writer unchanged";
        if (ascii85) {
            // The first four bytes, "JPEN", become the five characters "8l.rO", and the single "D"
            // left over becomes the two characters "6i".
            EXPECT_NE(pdf.find("/Filter [ /ASCII85Decode /DCTDecode ]\n/ColorSpace /DeviceGray\n"),
                      std::string::npos);
            // "JPEND" (J, 80 rows = 'P', END) in base 85, then the end mark.
            EXPECT_NE(pdf.find("stream\n8l.rO6i~>\nendstream"), std::string::npos) << pdf;
        } else {
            // The dictionary precedes the image data, so its length is given as a reference to
            // object 8, which holds the 5 bytes of "JPEND".
            EXPECT_NE(pdf.find("/Filter /DCTDecode \n/ColorSpace /DeviceGray\n/Length 8 0 "
                               "R\n>>\nstream\nJPEND\nendstream"),
                      std::string::npos);
            EXPECT_NE(pdf.find("%Image Length\n8 0 obj\n5\nendobj"), std::string::npos);
        }
        EXPECT_EQ(pdf.find("/DecodeParms"), std::string::npos);
    }
}

TEST(JpegWriterSlotEmptyTest, WithoutAJpegWriterTheSlotRefusesWithTheJpegCode) {
    // A factory left behind by another test would make the rest meaningless, so the test stops
    // here in that case.
    ASSERT_FALSE(CImgToFile::HasJpegWriter());
    try {
        delete CImgToFile::CreateJpegWriter();
        ADD_FAILURE() << "a JPEG writer was made from an empty slot";
    } catch (unsigned long code) {
        // The error is thrown as a plain unsigned long; an exception of another type would pass
        // this handler and fail the test.
        EXPECT_EQ(code, ComError_Code(-3520));
    }
}

} // namespace
