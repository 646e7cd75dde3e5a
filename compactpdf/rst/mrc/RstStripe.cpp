/*
 * Cuts a page into horizontal stripes that are separate readers over one shared fan-out. The three
 * forms of create build on each other: a stripe height and overlap, or a list of heights, is
 * turned into first rows, and the form with both lists makes the readers. A clip stage on a
 * fan-out branch forms each stripe there. A page lower than one stripe is handed back as it is.
 */
#include "compactpdf/rst/mrc/RstStripe.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstClipHeight.h"

#include <new>

namespace {

constexpr const char* kStripeText = "RstStripe::create()";

std::vector<RstRoot*> stripe_failure(int32_t status) {
    RstEnvironment::instance()->report(nullptr, status, kStripeText);
    return {};
}

/// Releases what a failed cut made; the last reader's release takes the fan-out with it.
void release_stripes(std::vector<RstRoot*>& made) noexcept {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if (*it != nullptr)
            (*it)->release();
    made.clear();
}

} // namespace

std::vector<RstRoot*> RstStripe::create(RstRoot* page, const std::vector<uint32_t>& heights,
                                        const std::vector<uint32_t>& firstRows, int divideMode,
                                        int divideLines) {
    RstCreateGuard guard(page);
    auto* reader = dynamic_cast<RstRead*>(page);
    // A null page and a page that is not a line reader both end here, since the cast gives null
    // for either.
    if (reader == nullptr || heights.empty() || heights.size() != firstRows.size())
        return stripe_failure(INVALID_PARAM);

    std::vector<RstRoot*> stripes;
    try {
        // Reserved before any reader exists, so that push_back below cannot throw and lose a
        // stripe.
        stripes.reserve(heights.size());
    } catch (const std::bad_alloc&) {
        return stripe_failure(NOT_ENOUGH_MEMORY);
    }
    RstDivide* fan = RstDivide::create(reader, divideMode, divideLines);
    if (fan == nullptr)
        return stripe_failure(NOT_ENOUGH_MEMORY);

    for (std::size_t i = 0; i < heights.size(); ++i) {
        RstDivideReader* branch = fan->create_reader();
        if (branch == nullptr) {
            // With no stripe made there is no reader to take the fan-out along, so it is released
            // directly.
            if (stripes.empty())
                fan->release();
            release_stripes(stripes);
            return stripe_failure(NOT_ENOUGH_MEMORY);
        }
        RstRoot* stripe = RstClipHeight::create(branch, firstRows[i], heights[i]);
        if (stripe == nullptr) {
            // This branch is not in the list yet, so release_stripes would miss it. For the first
            // stripe it is also the last reader, and the fan-out goes with it.
            branch->release();
            release_stripes(stripes);
            return {};
        }
        stripes.push_back(stripe);
    }
    return rst_create_end_vector(stripes, guard);
}

std::vector<RstRoot*> RstStripe::create(RstRoot* page, const std::vector<uint32_t>& heights, int divideMode,
                                        int divideLines) {
    if (page == nullptr || heights.empty()) {
        // The guard is made on the failing paths only, because the create called at the end sets
        // up its own guard for the same page.
        RstCreateGuard guard(page);
        return stripe_failure(INVALID_PARAM);
    }
    std::vector<uint32_t> firstRows;
    try {
        firstRows.reserve(heights.size());
    } catch (const std::bad_alloc&) {
        RstCreateGuard guard(page);
        return stripe_failure(NOT_ENOUGH_MEMORY);
    }
    uint64_t row = 0;
    for (uint32_t h : heights) {
        // Heights 100, 50 and 30 give first rows 0, 100 and 150. The sum runs in 64 bits and is
        // capped, so a huge total cannot wrap round to a row near the top.
        firstRows.push_back(static_cast<uint32_t>(row > 0xFFFFFFFFu ? 0xFFFFFFFFu : row));
        row += h;
    }
    return create(page, heights, firstRows, divideMode, divideLines);
}

std::vector<RstRoot*> RstStripe::create(RstRoot* page, uint32_t stripeHeight, uint32_t overlap,
                                        int divideMode, int divideLines) {
    // An overlap as large as the stripe would make the step below zero or wrap it, so it is
    // refused unless the stripe height is 0.
    if (page == nullptr || overlap >= stripeHeight) {
        // A zero stripe height with no overlap is the whole page, below.
        if (page == nullptr || stripeHeight != 0) {
            RstCreateGuard guard(page);
            return stripe_failure(INVALID_PARAM);
        }
    }
    const RstHeader h(page);
    const uint32_t height = h.height > 0 ? static_cast<uint32_t>(h.height) : 0;
    if (stripeHeight == 0 || height < stripeHeight)
        return {page};

    const uint32_t step = stripeHeight - overlap;
    uint32_t count = height / step;
    // A remainder no larger than the overlap is already covered by the last stripe. With stripes
    // of 300 and overlap 50 the step is 250: a height of 1050 leaves 50 and needs 4 stripes, the
    // last covering rows 750 to 1049; a height of 1060 leaves 60 and needs a fifth from row 1000.
    if (overlap < height % step)
        ++count;
    std::vector<uint32_t> heights;
    std::vector<uint32_t> firstRows;
    try {
        // Every stripe asks for the full height, even if fewer rows are left: the fifth stripe
        // above starts 60 rows before the end and still asks for 300.
        heights.assign(count, stripeHeight);
        firstRows.resize(count);
    } catch (const std::bad_alloc&) {
        RstCreateGuard guard(page);
        return stripe_failure(NOT_ENOUGH_MEMORY);
    }
    for (uint32_t i = 0; i < count; ++i)
        firstRows[i] = i * step;
    // Without overlap the first rows follow from the heights alone, and the fan-out gets 8 in
    // place of divideLines, which therefore matters only for overlapping stripes.
    if (overlap == 0)
        return create(page, heights, divideMode, 8);
    return create(page, heights, firstRows, divideMode, divideLines);
}
