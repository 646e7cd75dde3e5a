// A progressive JPEG file through the per-page chain: its entropy-coded data can only be decoded whole, and
// is decoded once per page in every format, though the MRC format reads the page twice (the segmentation's
// rows, then the background's).

#include "compactpdf/interface/CompactpdfSettings.h"
#include "compactpdf/interface/KQJob.h"
#include "compactpdf/interface/KQMRCPDF.h"
#include "compactpdf/interface/KQPageChain.h"
#include "compactpdf/interface/KQResult.h"
#include "compactpdf/interface/KQStepRecords.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstMessager.h"
#include "compactpdf/rst/framework/RstObserver.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include "tests/compactpdf/interface/KqLibrarySupport.h"
#include "tests/compactpdf/rst/jpeg/JpegTestUtil.h"
#include "tests/compactpdf/rst/jpeg/LibjpegProgressive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// One job of the format over the file, as Init, File and End run it; the answers of File and End.
struct JobAnswer {
    int init = -1;
    int file = -1;
    int end = -1;
};

JobAnswer convert(const std::string& input, const std::string& output, int format) {
    // The settings a load of the library reads from the ini it ships with (the parameter file of each
    // resolution among them); the library's set-up is not part of this program.
    const_cast<KqSettings&>(CCompactpdfApp::settings())
        .read_ini(SD_SOURCE_DIR "/resources/compactpdf/compactpdf.ini");
    JobAnswer answer;
    const KQCfgDirectory folder{2, SD_SOURCE_DIR "/resources/compactpdf"};
    answer.init = kqjob::init(output.c_str(), format, {&folder});
    if (answer.init == 0) {
        KqStepRecords steps;
        steps.merge(CCompactpdfApp::settings());
        // A raster status escaping the chain becomes its result code, as the exports make it.
        try {
            answer.file = kqchain::convert_file(input, nullptr, steps);
        } catch (const RstStatus& status) {
            answer.file = kqresult::rst_status_to_result(status.status());
        }
    }
    answer.end = kqjob::end();
    // The job installed the library's messager and observer: the other tests of the program get the
    // environment's own back.
    RstEnvironment::instance()->set_messager(new RstMessager);
    RstEnvironment::instance()->set_observer(new RstObserver);
    return answer;
}

/// A one-page PDF whose page shows the JPEG data (DCTDecode, RGB) at dpi, its box the image's size.
std::vector<uint8_t> pdf_of_jpeg(const std::vector<uint8_t>& jpeg, int width, int height, int dpi) {
    const std::string w = std::to_string(72.0 * width / dpi), h = std::to_string(72.0 * height / dpi);
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
            "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
            std::to_string(height) +
            " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
            std::to_string(jpeg.size()) + " >>\nstream\n" + std::string(jpeg.begin(), jpeg.end()) +
            "\nendstream",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    const std::string pdf = kqtest::pdf_of_objects(objects);
    return std::vector<uint8_t>(pdf.begin(), pdf.end());
}

} // namespace

TEST(KQProgressiveJpegChain, APageIsDecodedOnceInEveryFormat) {
    jpegtest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    constexpr int kWidth = 640, kHeight = 480, kDpi = 300;
    const std::vector<uint8_t> jpeg =
        jpegtest::libjpeg_encode(jpegtest::test_picture(kWidth, kHeight, 3), true, kDpi);
    const std::string jpegFile = dir.file("progressive.jpg");
    const std::string pdfFile = dir.file("progressive.pdf");
    ASSERT_TRUE(jpegtest::write_file(jpegFile, jpeg));
    ASSERT_TRUE(jpegtest::write_file(pdfFile, pdf_of_jpeg(jpeg, kWidth, kHeight, kDpi)));
    struct Case {
        const char* why;
        const std::string& input;
        int format;
    };
    const Case cases[] = {
        {"JPEG file, format 0: the page is read once", jpegFile, KQ_FORMAT_JPEG_PDF},
        {"JPEG file, format 1: read twice through the canvas's divide, decoded once", jpegFile,
         KQ_FORMAT_MRC_PDF},
        {"JPEG file, format 2", jpegFile, KQ_FORMAT_TIFF},
        {"the same data as a PDF's DCT image, format 0", pdfFile, KQ_FORMAT_JPEG_PDF},
        {"the same data as a PDF's DCT image, format 1", pdfFile, KQ_FORMAT_MRC_PDF},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string output = dir.file("out" + std::to_string(n++));
        const uint64_t before = rstJPEGProgressiveDecodePasses();
        const JobAnswer answer = convert(c.input, output, c.format);
        EXPECT_EQ(answer.init, 0);
        EXPECT_EQ(answer.file, 0);
        EXPECT_EQ(answer.end, 0);
        EXPECT_EQ(rstJPEGProgressiveDecodePasses() - before, 1u);
        EXPECT_FALSE(jpegtest::read_file(output).empty());
    }
}
