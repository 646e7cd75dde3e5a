// Optional content: an image inside marked content tagged /OC, or an XObject with its own /OC entry, is
// drawn only when the document's default configuration shows it; hidden content gives no record (a form
// inside it is not refused, as it draws nothing), and what the parser cannot resolve refuses the page.

#include "tests/compactpdf/rst/pdf/parser/PdfParserTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pdftest;
using namespace pdfparsetest;

// Objects: 1 catalogue (with the given /OCProperties), 2 pages, 3 page, 4 contents, 5 the image, 6 and 7
// groups (visible and hidden under /D << /OFF [7 0 R] >> unless the case says otherwise), 8 a membership
// dictionary of the case's own, 9 a form, 10 an image and 11 a form with their own /OC entry (group 7).
struct Case {
    const char* reason;
    std::string content;
    int code;
    size_t records;
    std::string config = "/D << /OFF [7 0 R] >>";
    std::string membership = "/OCGs [6 0 R 7 0 R] /P /AllOn";
    bool withProperties = true; ///< the catalogue has /OCProperties
};

Parsed parse_case(const Case& c) {
    PdfBuilder b;
    b.add(1, c.withProperties ? "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R 7 0 R] " +
                                    c.config + " >> >>"
                              : std::string("<< /Type /Catalog /Pages 2 0 R >>"));
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /Im0 5 0 R "
             "/Fm0 9 0 R /ImOff 10 0 R /FmOff 11 0 R >> /Properties << /on 6 0 R /off 7 0 R /md 8 0 R /bad 5 "
             "0 R >> >> "
             "/Contents 4 0 R >>");
    b.add_stream(4, "", c.content);
    const std::string image = "/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 "
                              "/ColorSpace /DeviceGray";
    b.add_stream(5, image, std::string(64, '\x40'));
    b.add(6, "<< /Type /OCG /Name (shown) >>");
    b.add(7, "<< /Type /OCG /Name (hidden) >>");
    b.add(8, "<< /Type /OCMD " + c.membership + " >>");
    b.add_stream(9, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f");
    b.add_stream(10, image + " /OC 7 0 R", std::string(64, '\x40'));
    b.add_stream(11, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /OC 7 0 R", "0 0 1 1 re f");
    return parse_bytes(b.finish());
}

TEST(PdfParserOptionalContentTest, HiddenContentDrawsNothingAndWhatCannotBeToldIsRefused) {
    const std::string draw = " q 100 0 0 100 0 0 cm /Im0 Do Q ";
    const std::vector<Case> cases = {
        {"an image in a visible group", "/OC /on BDC" + draw + "EMC", 0, 1},
        {"an image in a group listed in /OFF", "/OC /off BDC" + draw + "EMC", 0, 0},
        {"the image after the hidden sequence is drawn", "/OC /off BDC" + draw + "EMC" + draw, 0, 1},
        {"a form in hidden content draws nothing", "/OC /off BDC /Fm0 Do EMC", 0, 0},
        {"a form in visible content is refused", "/OC /on BDC /Fm0 Do EMC", PDF_CODE_NOT_SUPPORTED, 0},
        {"nested: hidden inside visible", "/OC /on BDC /OC /off BDC" + draw + "EMC" + draw + "EMC", 0, 1},
        {"nested: everything inside hidden content is hidden, other tags too",
         "/OC /off BDC /Span BMC /OC /on BDC" + draw + "EMC EMC" + draw + "EMC", 0, 0},
        {"nested: a hidden group inside hidden content does not end the hiding at its EMC",
         "/OC /off BDC /OC /off BDC" + draw + "EMC" + draw + "EMC", 0, 0},
        {"another tag ending inside does not end the hidden sequence",
         "/OC /off BDC /Artifact BMC EMC" + draw + "EMC", 0, 0},
        {"an inline property list of another tag", "/Span << /MCID 0 >> BDC" + draw + "EMC", 0, 1},
        {"BaseState OFF without the group in /ON", "/OC /on BDC" + draw + "EMC", 0, 0,
         "/D << /BaseState /OFF >>"},
        {"BaseState OFF with the group in /ON", "/OC /on BDC" + draw + "EMC", 0, 1,
         "/D << /BaseState /OFF /ON [6 0 R] >>"},
        {"/OFF wins over /ON", "/OC /on BDC" + draw + "EMC", 0, 0, "/D << /ON [6 0 R] /OFF [6 0 R] >>"},
        {"BaseState Unchanged cannot be told", "/OC /on BDC" + draw + "EMC", PDF_CODE_NOT_SUPPORTED, 0,
         "/D << /BaseState /Unchanged >>"},
        {"no default configuration", "/OC /on BDC" + draw + "EMC", PDF_CODE_NOT_SUPPORTED, 0, "/Foo 1"},
        {"no /OCProperties at all", "/OC /on BDC" + draw + "EMC", PDF_CODE_NOT_SUPPORTED, 0, "", "", false},
        {"membership AllOn with one group off", "/OC /md BDC" + draw + "EMC", 0, 0},
        {"membership AnyOn with one group on", "/OC /md BDC" + draw + "EMC", 0, 1, "/D << /OFF [7 0 R] >>",
         "/OCGs [6 0 R 7 0 R] /P /AnyOn"},
        {"membership without /P is AnyOn", "/OC /md BDC" + draw + "EMC", 0, 0, "/D << /OFF [7 0 R] >>",
         "/OCGs 7 0 R"},
        {"membership AllOff with one group on", "/OC /md BDC" + draw + "EMC", 0, 0, "/D << /OFF [7 0 R] >>",
         "/OCGs [6 0 R 7 0 R] /P /AllOff"},
        {"membership AnyOff with one group off", "/OC /md BDC" + draw + "EMC", 0, 1, "/D << /OFF [7 0 R] >>",
         "/OCGs [6 0 R 7 0 R] /P /AnyOff"},
        {"membership without groups has no effect", "/OC /md BDC" + draw + "EMC", 0, 1,
         "/D << /OFF [7 0 R] >>", "/P /AllOn"},
        {"a visibility expression is refused", "/OC /md BDC" + draw + "EMC", PDF_CODE_NOT_SUPPORTED, 0,
         "/D << /OFF [7 0 R] >>", "/VE [/Not 6 0 R]"},
        {"an unknown policy is refused", "/OC /md BDC" + draw + "EMC", PDF_CODE_NOT_SUPPORTED, 0,
         "/D << /OFF [7 0 R] >>", "/OCGs 6 0 R /P /Most"},
        {"an inline membership dictionary (which can name no group)",
         "/OC << /Type /OCMD /P /AllOff >> BDC" + draw + "EMC", 0, 1},
        {"an inline group cannot be named by the configuration",
         "/OC << /Type /OCG /Name (x) >> BDC" + draw + "EMC", PDF_CODE_NOT_SUPPORTED, 0},
        {"a property name not in the resources", "/OC /nope BDC" + draw + "EMC", PDF_CODE_NOT_SUPPORTED, 0},
        {"a property that is no group", "/OC /bad BDC" + draw + "EMC", PDF_CODE_NOT_SUPPORTED, 0},
        {"an EMC without its BDC", draw + "EMC", PDF_CODE_NOT_SUPPORTED, 0},
        {"an EMC without its BDC inside a text object", "BT EMC ET" + draw, PDF_CODE_NOT_SUPPORTED, 0},
        {"a sequence left open at the end of the page", "/OC /on BDC" + draw, 0, 1},
        {"an /OFF that is no array", "/OC /on BDC" + draw + "EMC", PDF_CODE_TYPE, 0, "/D << /OFF 7 >>"},
        {"an /OFF that is no array, met inside a text object", "BT /OC /on BDC ET" + draw + "EMC",
         PDF_CODE_TYPE, 0, "/D << /OFF 7 >>"},
        {"a hidden sequence begun inside a text object", "BT /OC /off BDC ET" + draw + "EMC", 0, 0},
        {"an image whose own /OC group is off", "q 100 0 0 100 0 0 cm /ImOff Do Q", 0, 0},
        {"a form whose own /OC group is off draws nothing", "/FmOff Do" + draw, 0, 1},
        {"a form whose own /OC group is on is refused", "/FmOff Do" + draw, PDF_CODE_NOT_SUPPORTED, 0,
         "/D << /OFF [6 0 R] >>"},
        {"an image whose own /OC group is on", "q 100 0 0 100 0 0 cm /ImOff Do Q", 0, 1,
         "/D << /OFF [6 0 R] >>"},
        // Whatever hidden content holds draws nothing, also what the reader refuses where it shows.
        {"hidden text",
         draw + "/OC /off BDC BT /F1 12 Tf 10 10 Td (Paid) Tj [(a)] TJ (b) ' 1 2 (c) \" ET EMC", 0, 1},
        {"a hidden fill and stroke", draw + "/OC /off BDC 1 0 0 rg 10 10 20 20 re f 2 w 0 0 m 9 9 l S EMC", 0,
         1},
        {"a hidden shading and a hidden form", draw + "/OC /off BDC /Sh0 sh /Fm0 Do EMC", 0, 1},
        {"a hidden inline image, its data holding EI",
         draw + "/OC /off BDC BI /W 4 /H 1 /BPC 8 /CS /G ID \x80"
                "EI\x80\x80 EI EMC",
         0, 1},
        {"a hidden inline image of no data", "/OC /off BDC BI /W 0 /H 0 /BPC 8 /CS /G ID EI EMC" + draw, 0,
         1},
        {"a hidden inline image whose data never ends",
         draw + "/OC /off BDC BI /W 4 /H 1 /BPC 8 /CS /G ID \x80\x80", PDF_CODE_SYNTAX, 0},
        // An EI in the data ends it only between white space and a white space or delimiter: taken for
        // the end, the data's EMC would end the hidden sequence and the real EI be an operator shown.
        {"a hidden inline image, its data holding EI after a data byte, before white space",
         "/OC /off BDC BI /W 4 /H 1 /BPC 8 /CS /G ID \x80"
         "EI EMC EI EMC" +
             draw,
         0, 1},
        {"a hidden inline image, its data holding EI after white space, before a data byte",
         "/OC /off BDC BI /W 4 /H 1 /BPC 8 /CS /G ID \x80 EI\x80 EMC EI EMC" + draw, 0, 1},
        {"a content stream ending right after a hidden inline image's EI",
         draw + "/OC /off BDC BI /W 4 /H 1 /BPC 8 /CS /G ID \x80\x80\x80\x80 EI", 0, 1},
        {"a hidden graphics-state dictionary after the image", draw + "/OC /off BDC /GS0 gs EMC", 0, 1},
        {"a hidden graphics-state dictionary undone by Q", "q /OC /off BDC /GS0 gs EMC Q" + draw, 0, 1},
        {"a hidden CMYK colour undone by Q", "q /OC /off BDC 0 0 0 1 k EMC Q" + draw, 0, 1},
        // State set in hidden content that viewers still apply to what follows.
        {"an image under a hidden graphics-state dictionary", "/OC /off BDC /GS0 gs EMC" + draw,
         PDF_CODE_NOT_SUPPORTED, 0},
        {"an image under a clip set in hidden content", "/OC /off BDC 0 0 50 50 re W n EMC" + draw,
         PDF_CODE_NOT_SUPPORTED, 0},
        {"an image under a clip set in hidden text", "/OC /off BDC BT 0 0 50 50 re W* n ET EMC" + draw,
         PDF_CODE_NOT_SUPPORTED, 0},
        {"an image under a CMYK colour set in hidden content", "/OC /off BDC 0 0 0 1 k EMC" + draw,
         PDF_CODE_NOT_SUPPORTED, 0},
        {"a stroke's settings in hidden content do not touch images",
         "/OC /off BDC 2 w 1 J [2] 0 d 1 0 0 RG EMC" + draw, 0, 1},
        // What hidden content only paints, or sets for painting alone, leaves nothing behind: an image
        // drawn after it is drawn, whichever of those operators it holds.
        {"an image after hidden content of every operator that only paints",
         "/OC /off BDC 0 0 m 1 1 l 1 1 2 2 3 3 c 1 1 2 2 v 1 1 2 2 y h 0 0 5 5 re b B b* B* f F f* s S n "
         "0.5 G 0 0 1 RG 0.5 SC 0 0 0 1 K 2 w 1 J 1 j 4 M [2] 0 d 1 0 d0 1 0 0 0 1 1 d1 /Sh0 sh "
         "BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI BT /F1 12 Tf 1 Tc 1 Tw 100 Tz 14 TL 2 Ts 1 2 Td 1 2 TD T* "
         "(a) Tj [(b)] TJ (c) ' 1 2 (d) \" ET EMC" +
             draw,
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Parsed p = parse_case(c);
        ASSERT_EQ(p.page, c.code);
        EXPECT_EQ(p.end, 0);
        if (c.code == 0) {
            EXPECT_EQ(p.records.size(), c.records);
        }
    }
}

} // namespace
