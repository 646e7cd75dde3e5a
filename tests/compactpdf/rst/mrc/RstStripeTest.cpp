/*
 * Cuts numbered pages into horizontal stripes with RstStripe::create and checks where each stripe
 * starts and how many rows it has. Every page row holds its own row number, so draining a stripe
 * is enough to tell which rows it took. Stripes come either from one height with an overlap or
 * from lists of heights and first rows, and refused arguments must give an empty list and a
 * report.
 */
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/RstStripe.h"

#include "tests/compactpdf/rst/ops/OpsTestSupport.h"

using namespace opstest;

namespace {

/// A one-sample page whose row y holds the value y in every pixel, so a stripe tells where it starts.
Image numbered_page(int height) {
    // Row numbers are stored in a byte, so pages must stay below 256 rows for the values to be
    // distinct; the highest here has 110.
    return make_image(3, height, 1, [](int, int y, int) { return static_cast<uint8_t>(y); });
}

struct StripeExpect {
    uint8_t first;
    int rows;
};

// The ASSERTs end only this helper, not the calling test, and need it to return void.
void expect_stripes(std::vector<RstRoot*> stripes, const std::vector<StripeExpect>& expect) {
    ASSERT_EQ(stripes.size(), expect.size());
    for (size_t i = 0; i < stripes.size(); ++i) {
        SCOPED_TRACE("stripe " + std::to_string(i));
        const Image got = drain(stripes[i]);
        ASSERT_EQ(static_cast<int>(got.rows.size()), expect[i].rows);
        // Looks at the first column alone, since all pixels of a row are equal.
        for (int y = 0; y < expect[i].rows; ++y)
            EXPECT_EQ(got.at(0, y), expect[i].first + y);
    }
}

TEST(RstStripeTest, EqualStripesWithAndWithoutOverlap) {
    struct Case {
        const char* why;
        int height;
        uint32_t stripe;
        uint32_t overlap;
        std::vector<StripeExpect> expect;
    };
    // The step between stripes is the height less the overlap, 32 - 8 = 24. On 100 rows a stripe
    // at 96 would add nothing, as its 4 rows already lie in the one from 72 to 99; on 110 rows the
    // stripe at 72 ends at 103, so another is needed at 96 with 14 rows.
    const Case cases[] = {
        {"no overlap: the last stripe holds what is left",
         100,
         32,
         0,
         {{0, 32}, {32, 32}, {64, 32}, {96, 4}}},
        {"step 24: 100 mod 24 = 4 is not above the overlap",
         100,
         32,
         8,
         {{0, 32}, {24, 32}, {48, 32}, {72, 28}}},
        {"step 24: 110 mod 24 = 14 adds a stripe",
         110,
         32,
         8,
         {{0, 32}, {24, 32}, {48, 32}, {72, 32}, {96, 14}}},
        {"a page lower than one stripe is its own stripe", 20, 32, 0, {{0, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The divide mode must not change which rows a stripe holds.
        for (int mode : {0, 2, 4}) {
            SCOPED_TRACE("divide mode " + std::to_string(mode));
            expect_stripes(
                RstStripe::create(source_of(numbered_page(c.height)), c.stripe, c.overlap, mode, 8),
                c.expect);
        }
    }
}

TEST(RstStripeTest, GivenHeightsAndFirstRows) {
    // Heights alone are laid end to end from row 0: 3 + 5 + 2 fills the 10 rows.
    expect_stripes(RstStripe::create(source_of(numbered_page(10)), std::vector<uint32_t>{3, 5, 2}, 2, 8),
                   {{0, 3}, {3, 5}, {8, 2}});
    // With first rows given, stripes may come in any order; the second one here starts above the
    // first.
    expect_stripes(RstStripe::create(source_of(numbered_page(10)), std::vector<uint32_t>{4, 4},
                                     std::vector<uint32_t>{6, 1}, 0, 8),
                   {{6, 4}, {1, 4}});
}

TEST(RstStripeTest, RefusedArguments) {
    struct Case {
        const char* why;
        std::function<std::vector<RstRoot*>(Inputs&)> create;
        int32_t status;
    };
    const Case cases[] = {
        {"null page", [](Inputs&) { return RstStripe::create(nullptr, std::vector<uint32_t>{1}, 2, 8); },
         INVALID_PARAM},
        {"no heights",
         [](Inputs& in) {
             return RstStripe::create(in(source_of(numbered_page(4))), std::vector<uint32_t>{}, 2, 8);
         },
         INVALID_PARAM},
        {"lists of different lengths",
         [](Inputs& in) {
             return RstStripe::create(in(source_of(numbered_page(4))), std::vector<uint32_t>{1, 2},
                                      std::vector<uint32_t>{0}, 2, 8);
         },
         INVALID_PARAM},
        {"overlap equal to the stripe height",
         [](Inputs& in) { return RstStripe::create(in(source_of(numbered_page(40))), 32u, 32u, 2, 8); },
         INVALID_PARAM},
        {"a stripe starting below the page",
         [](Inputs& in) {
             // The page has rows 0 to 3, so first row 4 is the smallest one that lies below it.
             return RstStripe::create(in(source_of(numbered_page(4))), std::vector<uint32_t>{2},
                                      std::vector<uint32_t>{4}, 2, 8);
         },
         INVALID_PARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        rsttest::ReportRecorder recorder;
        Inputs inputs;
        EXPECT_TRUE(c.create(inputs).empty());
        ASSERT_FALSE(recorder.all().empty());
        EXPECT_EQ(recorder.all().back().status, c.status);
    }
}

} // namespace
