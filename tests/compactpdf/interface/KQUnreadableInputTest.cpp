// An input page that cannot be read costs that page only: the File call that meets it refuses it (8192),
// or answers 8193 for a page whose first rows could be read, and the job's document keeps every other page
// in every output format. Only a failure of the output itself loses the document.

#include "tests/compactpdf/interface/KqJobSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kqtest;

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// A TIFF page whose one strip lies past the end of its file is refused (8192) and a page whose third
// strip of four does is kept damaged (8193, its first rows as they were, the rest black); so is a PDF page
// whose JPEG image on its second page is narrower than its dictionary says (8192: its data cannot be
// composed, which is no memory failure; its first page stays). The good TIFF page before them and the JPEG
// page after them are in the document, which the oracles read clean, and End answers 0. The log names the
// refusal and the damage with their codes, and no failure of the output.
TEST(KQUnreadableInputTest, APageThatCannotBeReadCostsOnlyThatPage) {
    Sandbox box;
    const std::string good = box.path("good.tif");
    const std::string lostStrip = box.path("strip-past-the-end.tif");
    const std::string lostThird = box.path("third-strip-past-the-end.tif");
    write_file(good, rgb_tiff(16, 16, 16, {}));
    write_file(lostStrip, rgb_tiff(16, 16, 16, {0}));
    write_file(lostThird, rgb_tiff(16, 16, 4, {2}));
    const std::string jpeg = std::string(SD_SOURCE_DIR) + "/tests/fuzz/corpus/jpeg/colour_420.jpg";
    const std::string narrowPdf = std::string(SD_SOURCE_DIR) +
                                  "/tests/fuzz/corpus/pdf_page/dct_image_width_disagreeing_with_its_jpeg.pdf";
    for (const JobFormat& f : kJobFormats) {
        SCOPED_TRACE(f.name);
        Sandbox job;
        LoadOptions logged;
        logged.ini = "[DEBUG]\nKQ_LOG=1\n";
        const std::string out = job.path(std::string("job") + f.extension);
        const JobRun run = run_job(job, f, out, {good, lostStrip, lostThird, narrowPdf, jpeg}, logged);
        EXPECT_EQ(run.answers, (std::vector<int>{0, 0, 8192, 8193, 8192, 0, 0}));
        const bool pdf = f.format != 2;
        EXPECT_EQ(checked_page_count(out, pdf), 4); // good, damaged, the PDF's first page, JPEG
        const std::string log = read_file(job.path("compactpdf.log"));
        EXPECT_EQ(log.find("a write to the output failed"), std::string::npos) << log;
        // Each answer but 0 has its line with its code's name; none names a failure of the output.
        EXPECT_EQ(count_of(log, "KQMRCPDFFile: INVALID_FORMAT "), 2u) << log;
        EXPECT_EQ(count_of(log, "KQMRCPDFFile: INVALID_FILE "), 1u) << log;
        EXPECT_EQ(log.find("FILE_IO_ERROR"), std::string::npos) << log;
        if (f.format == 0 && f.byteserving == 0) {
            // The damaged page: rows 0 to 7 (strips 1 and 2) grey 220, rows 8 to 15 made up as zero bytes.
            const Image page = grey_of(render_pdf(out, 2, 150));
            ASSERT_EQ(page.height, 16);
            ASSERT_EQ(page.width, 16);
            for (int y : {1, 2, 5}) {
                EXPECT_NEAR(page.at(8, y)[0], 220, 24) << "row " << y;
            }
            for (int y : {11, 13, 14}) {
                EXPECT_NEAR(page.at(8, y)[0], 0, 24) << "row " << y;
            }
        }
    }
}

} // namespace
