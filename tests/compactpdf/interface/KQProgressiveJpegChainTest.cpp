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

} // namespace

TEST(KQProgressiveJpegChain, APageIsDecodedOnceInEveryFormat) {
    jpegtest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string input = dir.file("progressive.jpg");
    ASSERT_TRUE(jpegtest::write_file(
        input, jpegtest::libjpeg_encode(jpegtest::test_picture(640, 480, 3), true, 300)));
    struct Case {
        const char* why;
        int format;
    };
    const Case cases[] = {
        {"format 0: the page is read once", KQ_FORMAT_JPEG_PDF},
        {"format 1: read twice through the canvas's divide, decoded once", KQ_FORMAT_MRC_PDF},
        {"format 2", KQ_FORMAT_TIFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const uint64_t before = rstJPEGProgressiveDecodePasses();
        const JobAnswer answer = convert(input, dir.file("out" + std::to_string(c.format)), c.format);
        EXPECT_EQ(answer.init, 0);
        EXPECT_EQ(answer.file, 0);
        EXPECT_EQ(answer.end, 0);
        EXPECT_EQ(rstJPEGProgressiveDecodePasses() - before, 1u);
        EXPECT_FALSE(jpegtest::read_file(dir.file("out" + std::to_string(c.format))).empty());
    }
}
