// PDF pages that paint nothing through the exports: such a page is a white page of its page box, as
// poppler and MuPDF show it, wherever it stands in its file (first, between image pages, last), in formats
// 0, 1 and 2; the pages after it are converted and the call answers 0. Its box is judged by the same size
// limits as any page's.

#include "tests/compactpdf/interface/KqJobSupport.h"
#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

namespace blank_pdf_page_test {

using namespace kqtest;

const JobFormat kFormats[] = {kJobFormats[0], kJobFormats[2], kJobFormats[3]};

/// A page of a test document: its box in points and its content stream (none: no /Contents at all).
struct PageSpec {
    double width_pt;
    double height_pt;
    std::optional<std::string> content;
    std::string entries; // further entries of the page dictionary
};

/// The image page: a grey picture of 160 x 120 pixels filling a box of 160 x 120 pt.
const PageSpec kImagePage{160, 120, "q 160 0 0 120 0 0 cm /Im0 Do Q", ""};

/// A document of these pages. Objects: 1 the catalogue, whose default configuration of optional content
/// turns the group 3 off; 2 the page tree; 3 that group (/off in every page's /Properties); 4 the grey
/// picture /Im0; 5 the same picture as /ImOff, its own /OC the group 3; 6 the font /F1; 7 a thumbnail
/// image; then each page and its content stream.
std::string document(const std::vector<PageSpec>& pages) {
    std::string picture(160 * 120, '\0');
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 160; ++x) {
            picture[static_cast<size_t>(y) * 160 + x] = static_cast<char>(40 + 110 * x / 160 + 50 * y / 120);
        }
    }
    const std::string image = "/Type /XObject /Subtype /Image /Width 160 /Height 120 /BitsPerComponent 8 "
                              "/ColorSpace /DeviceGray /Length 19200";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [3 0 R] /D << /OFF [3 0 R] >> >> >>",
        "", // the page tree, below
        "<< /Type /OCG /Name (hidden) >>",
        "<< " + image + " >>\nstream\n" + picture + "\nendstream",
        "<< " + image + " /OC 3 0 R >>\nstream\n" + picture + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Width 8 /Height 6 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 48 >>\nstream\n" +
            std::string(48, '\x80') + "\nendstream",
    };
    std::string kids;
    for (const PageSpec& page : pages) {
        const size_t number = objects.size() + 1;
        kids += std::to_string(number) + " 0 R ";
        char box[80];
        std::snprintf(box, sizeof box, "[0 0 %g %g]", page.width_pt, page.height_pt);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) +
                          " /Resources << /XObject << /Im0 4 0 R /ImOff 5 0 R >> /Font << /F1 6 0 R >> "
                          "/Properties << /off 3 0 R >> >> " +
                          (page.content ? "/Contents " + std::to_string(number + 1) + " 0 R " : "") +
                          page.entries + " >>");
        const std::string content = page.content.value_or("");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    return pdf_of_objects(objects);
}

/// One page of a document as shown: its grey pixels at 72 dpi and its size in points.
struct Shown {
    Image grey;
    double width_pt = 0;
    double height_pt = 0;
};

/// The size in points of page `page` of a PDF as pdfinfo gives it (its MediaBox; {0, 0} when it cannot
/// tell).
std::pair<double, double> pdf_page_size(const std::string& pdf, int page) {
    const std::string p = std::to_string(page);
    const ToolResult info = run_tool("pdfinfo -f " + p + " -l " + p + " '" + pdf + "' 2>&1");
    // "Page    3 size: 216 x 144 pts"
    const size_t at = info.output.find(" " + p + " size: ");
    double w = 0;
    double h = 0;
    if (at == std::string::npos ||
        std::sscanf(info.output.c_str() + at + p.size() + 8, "%lf x %lf", &w, &h) != 2) {
        ADD_FAILURE() << "pdfinfo gives no size of page " << page << ":\n" << info.output;
        return {0, 0};
    }
    return {w, h};
}

/// Page `page` of a PDF as poppler (pdftoppm) or MuPDF (mutool draw) renders it at 72 dpi, in grey.
Image rendered(const Sandbox& box, const std::string& pdf, int page, bool mupdf) {
    const std::string p = std::to_string(page);
    const std::string base = box.path(mupdf ? "mupdf" : "poppler");
    std::remove((base + ".pgm").c_str());
    const ToolResult r =
        mupdf ? run_tool("mutool draw -q -N -r 72 -c gray -o '" + base + ".pgm' '" + pdf + "' " + p + " 2>&1")
              : run_tool("pdftoppm -gray -singlefile -r 72 -f " + p + " -l " + p + " '" + pdf + "' '" + base +
                         "' 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    return read_pnm(base + ".pgm");
}

/// Page `page` of a job's output: a PDF's as poppler shows it, a TIFF's directory as libtiff reads it
/// (its size from its pixels and resolution).
Shown shown_page(const Sandbox& box, const std::string& out, bool pdf, int page) {
    Shown shown;
    if (pdf) {
        std::tie(shown.width_pt, shown.height_pt) = pdf_page_size(out, page);
        shown.grey = rendered(box, out, page, false);
        return shown;
    }
    const TiffGreyPage tiff = tiff_grey_page(out, page);
    if (tiff.pixels_read && tiff.xres > 0 && tiff.yres > 0) {
        shown.width_pt = tiff.grey.width * 72.0 / tiff.xres;
        shown.height_pt = tiff.grey.height * 72.0 / tiff.yres;
        shown.grey = tiff.grey;
    }
    return shown;
}

/// The darkest grey of an image (255 for none).
int darkest(const Image& image) {
    int lo = 255;
    for (uint8_t v : image.pixels) {
        lo = v < lo ? v : lo;
    }
    return lo;
}

/// The mean grey of an image.
double mean(const Image& image) {
    double sum = 0;
    for (uint8_t v : image.pixels) {
        sum += v;
    }
    return image.pixels.empty() ? 0 : sum / static_cast<double>(image.pixels.size());
}

// Each kind of page that paints nothing as the first, the third (between image pages) and the last page of
// a file of five: in every format the file answers 0 with all five pages, each blank page white and of its
// box (216 x 144 pt), as poppler and MuPDF show the input's page, and each image page the picture.
TEST(KQBlankPdfPageTest, APageThatPaintsNothingIsAWhitePageOfItsBox) {
    Sandbox box;
    const PreloadedLibrary library(box);
    struct Kind {
        const char* what;
        std::optional<std::string> content;
        std::string entries = "";
    };
    const std::vector<Kind> kinds = {
        {"an empty content stream", ""},
        {"q Q (PyMuPDF's new page)", "q Q"},
        {"a text object in render mode 3 that shows nothing", "BT 3 Tr ET"},
        {"an OCR text layer only", "BT 3 Tr /F1 24 Tf 1 0 0 1 20 60 Tm (Invoice 42) Tj ET"},
        {"its only image in optional content that is off", "/OC /off BDC q 216 0 0 144 0 0 cm /Im0 Do Q EMC"},
        {"its only image one whose own group is off", "q 216 0 0 144 0 0 cm /ImOff Do Q"},
        {"no content stream at all (pypdf's blank page)", std::nullopt},
        {"an empty array of content streams", std::nullopt, "/Contents []"},
        {"a thumbnail and nothing painted", "", "/Thumb 7 0 R"},
    };
    for (size_t k = 0; k < kinds.size(); ++k) {
        const Kind& kind = kinds[k];
        SCOPED_TRACE(kind.what);
        const PageSpec blank{216, 144, kind.content, kind.entries};
        const std::vector<PageSpec> pages = {blank, kImagePage, blank, kImagePage, blank};
        const std::string input = box.path("in" + std::to_string(k) + ".pdf");
        write_file(input, document(pages));
        // The oracles: every blank page white, of its box.
        for (int page : {1, 3, 5}) {
            for (bool mupdf : {false, true}) {
                SCOPED_TRACE(std::string(mupdf ? "MuPDF" : "poppler") + ", page " + std::to_string(page));
                const Image oracle = rendered(box, input, page, mupdf);
                EXPECT_EQ(oracle.width, 216);
                EXPECT_EQ(oracle.height, 144);
                EXPECT_EQ(darkest(oracle), 255);
            }
        }
        for (const JobFormat& f : kFormats) {
            SCOPED_TRACE(f.name);
            const bool pdf = f.format != 2;
            const std::string out = box.path("out" + std::to_string(k) + f.extension);
            const JobRun run = run_job(box, f, out, {input});
            EXPECT_EQ(run.answers, (std::vector<int>{0, 0, 0})) << "Init, File, End";
            EXPECT_EQ(run.begun, (std::vector<int>{0, 5, 0})) << "every page begun";
            ASSERT_EQ(checked_page_count(out, pdf), 5);
            for (int page = 1; page <= 5; ++page) {
                SCOPED_TRACE("page " + std::to_string(page));
                const Shown shown = shown_page(box, out, pdf, page);
                const bool isBlank = page % 2 == 1;
                const PageSpec& spec = isBlank ? blank : kImagePage;
                EXPECT_NEAR(shown.width_pt, spec.width_pt, 0.5) << "the page keeps its box";
                EXPECT_NEAR(shown.height_pt, spec.height_pt, 0.5);
                if (!pdf) {
                    ASSERT_GT(shown.grey.width, 0);
                } else {
                    // As the oracles show it: 72 dpi makes a pixel of each point.
                    EXPECT_EQ(shown.grey.width, static_cast<int>(spec.width_pt));
                    EXPECT_EQ(shown.grey.height, static_cast<int>(spec.height_pt));
                }
                if (isBlank) {
                    EXPECT_GE(darkest(shown.grey), 250) << "white throughout";
                } else {
                    EXPECT_LT(mean(shown.grey), 160) << "the picture, not a white page";
                }
            }
        }
    }
}

// A file whose only page paints nothing is a document of that white page, answered 0, as any page is. The
// box of a page that paints nothing is judged as any page's: a side of 200 inches or more, or under 0.04
// inch, refuses it (8192) with the pages before it kept and none after it converted; a box that 200 dpi
// would make wider than 32767 pixels but that is under 200 inches is a page, at the highest whole
// resolution that keeps it within (182 dpi for 180 inches).
TEST(KQBlankPdfPageTest, ABlankPageIsJudgedByItsBox) {
    Sandbox box;
    const PreloadedLibrary library(box);
    struct Case {
        const char* what;
        std::vector<PageSpec> pages;
        int answer;
        int pages_out;
        double width_pt; // of the last page written
        double height_pt;
    };
    const std::vector<Case> cases = {
        {"one blank page alone", {{216, 144, "", ""}}, 0, 1, 216, 144},
        {"a blank page 180 inches wide", {kImagePage, {12960, 36, "", ""}, kImagePage}, 0, 3, 160, 120},
        {"a blank page 200 inches wide", {kImagePage, {14400, 36, "", ""}, kImagePage}, 8192, 1, 160, 120},
        {"a blank page 0.02 inch high", {kImagePage, {216, 1.44, "", ""}, kImagePage}, 8192, 1, 160, 120},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        const Case& test = cases[c];
        SCOPED_TRACE(test.what);
        const std::string input = box.path("box" + std::to_string(c) + ".pdf");
        write_file(input, document(test.pages));
        for (const JobFormat& f : kFormats) {
            SCOPED_TRACE(f.name);
            const bool pdf = f.format != 2;
            const std::string out = box.path("out-box" + std::to_string(c) + f.extension);
            const JobRun run = run_job(box, f, out, {input});
            EXPECT_EQ(run.answers, (std::vector<int>{0, test.answer, 0})) << "Init, File, End";
            ASSERT_EQ(checked_page_count(out, pdf), test.pages_out);
            const Shown last = shown_page(box, out, pdf, test.pages_out);
            EXPECT_NEAR(last.width_pt, test.width_pt, 0.5);
            EXPECT_NEAR(last.height_pt, test.height_pt, 0.5);
            if (test.pages_out == 3) {
                const Shown wide = shown_page(box, out, pdf, 2);
                EXPECT_NEAR(wide.width_pt, 12960, 0.5) << "180 inches at 182 dpi";
                EXPECT_NEAR(wide.height_pt, 36, 0.5);
            }
        }
    }
}

} // namespace blank_pdf_page_test
