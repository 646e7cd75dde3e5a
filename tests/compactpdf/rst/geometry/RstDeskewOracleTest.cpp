// Skew measurement and deskew on a real text page rendered by Ghostscript.
#include "compactpdf/rst/geometry/RstDeskew.h"
#include "compactpdf/rst/geometry/RstDetectSkewAngle.h"

#include "tests/compactpdf/rst/geometry/SkewPageSupport.h"

#include <cmath>

using namespace skewtest;

namespace {

constexpr int kDpi = 150;

// Rendered on first use and then shared by the tests, since rendering is costly; they must not
// change it. A failed rendering shows as a width of 0, which the tests check before using the
// page.
const Page& text_page() {
    static const Page page = render_text_page(kDpi);
    return page;
}

// The 99s are outside every expected result, so an output that was never written makes the angle
// checks fail.
struct Measured {
    double angle = 99;
    uint32_t confidence = 99;
};

// The node is released without a single line being read from it, so this relies on the angle and
// confidence being delivered without draining. On a null node the failure is recorded and the
// starting values are returned.
Measured measure(const Page& page) {
    Measured m;
    RstRoot* node = RstDetectSkewAngle::create(source_of(page), &m.angle, &m.confidence, 5, kDpi,
                                               RstDetectSkewAngleParams::library_defaults(), 0);
    EXPECT_NE(node, nullptr);
    if (node != nullptr) {
        node->release();
    }
    return m;
}

RstDeskewParams page_params() {
    RstDeskewParams p;
    p.resolution_dpi = kDpi;
    return p;
}

} // namespace

TEST(RstDeskewOracle, TurnedTextPagesAreMeasuredWithinATenthOfADegree) {
    const Page& page = text_page();
    ASSERT_GT(page.width, 0) << "ghostscript did not render the page";
    for (const double angle : {-3.0, -1.7, -0.4, 0.0, 0.6, 1.3, 2.5, 3.0}) {
        SCOPED_TRACE(angle);
        // The expected angle is the one the page was turned by, with the same sign; zero is
        // included so that an upright page must not gain a skew.
        const Measured m = measure(turned_with_noise(page, angle, 17u));
        EXPECT_NEAR(m.angle, angle, 0.1);
        EXPECT_GE(m.confidence, 7u) << "a clean text page is measured with confidence";
    }
}

TEST(RstDeskewOracle, DeskewStraightensTheTurnedPageAndKeepsItsSize) {
    const Page& page = text_page();
    ASSERT_GT(page.width, 0);
    for (const double angle : {-2.2, 1.6}) {
        SCOPED_TRACE(angle);
        const Page turned = turned_with_noise(page, angle, 5u);
        const Page straight = drain_page(RstDeskew::create_from_params(source_of(turned), page_params()));
        ASSERT_EQ(straight.width, page.width);
        ASSERT_EQ(straight.height, page.height);
        ASSERT_EQ(static_cast<int>(straight.rows.size()), page.height);
        // The straightened page is measured again and not compared with the original, because two
        // turns resample the pixels and would not restore them exactly.
        const Measured again = measure(straight);
        EXPECT_NEAR(again.angle, 0.0, 0.1);
    }
}

TEST(RstDeskewOracle, BlankAndPhotoPagesAreLeftAlone) {
    Page blank;
    blank.width = 600;
    blank.height = 800;
    blank.rows.assign(800, std::vector<uint8_t>(600, 255));
    const Measured m = measure(blank);
    EXPECT_EQ(m.confidence, 0u) << "nothing measured, nothing to trust";
    EXPECT_EQ(m.angle, 0.0);
    // Without a measured angle the page has to come back byte for byte.
    EXPECT_EQ(drain_page(RstDeskew::create_from_params(source_of(blank), page_params())).rows, blank.rows);

    // A photograph-like page: smooth shading without strokes.
    Page photo;
    photo.width = 600;
    photo.height = 800;
    photo.rows.assign(800, std::vector<uint8_t>(600));
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 600; ++x) {
            // The terms keep the value between 128 - 90 = 38 and 128 + 90 = 218, so the cast to a
            // byte cannot wrap and create hard edges that might pass for strokes.
            const double v =
                128 + 60 * std::sin(x / 90.0) * std::cos(y / 70.0) + 30 * std::sin((x + y) / 150.0);
            photo.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = static_cast<uint8_t>(v);
        }
    }
    // Exact equality is the point: even a slight turn would resample the shading and change some
    // samples.
    EXPECT_EQ(drain_page(RstDeskew::create_from_params(source_of(photo), page_params())).rows, photo.rows);
}
