// Union and intersection of run lists, against a column-by-column oracle.

#include "compactpdf/rst/ops/RstRLERunSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace run_set_test {

using Runs = std::vector<RstRLERun>;

// Columns 0..31 set by runs.
std::vector<bool> columns(const Runs& runs) {
    // The 32 entries cover columns 0 to 31, and run ends are inclusive. The index is not checked,
    // so a test row with a run past column 31 would write outside the vector.
    std::vector<bool> set(32, false);
    for (const RstRLERun& r : runs)
        for (int32_t x = r.start; x <= r.end; ++x)
            set[static_cast<size_t>(x)] = true;
    return set;
}

// The maximal runs of a column set: what a run list of those columns must be.
Runs runs_of(const std::vector<bool>& set) {
    // Columns are scanned in ascending order, so the result is sorted and has no overlapping or
    // touching runs. Columns 0 to 6 give the single run {0, 6}, even if they came from {0, 3} and
    // {4, 6}.
    Runs out;
    for (int32_t x = 0; x < static_cast<int32_t>(set.size()); ++x) {
        if (!set[static_cast<size_t>(x)])
            continue;
        if (!out.empty() && out.back().end == x - 1)
            out.back().end = x;
        else
            out.push_back({x, x});
    }
    return out;
}

bool same(const Runs& a, const Runs& b) {
    // Comparing sizes first keeps b[i] in range in the loop below.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].start != b[i].start || a[i].end != b[i].end)
            return false;
    return true;
}

TEST(RstRLERunSet, UnionAndIntersectionMatchTheColumns) {
    const struct {
        const char* why;
        Runs a;
        Runs b;
    } rows[] = {
        {"both empty", {}, {}},
        {"one empty", {{2, 5}}, {}},
        {"apart", {{0, 1}}, {{5, 7}}},
        {"touching runs merge in the union", {{0, 3}}, {{4, 6}}},
        {"equal starts", {{3, 8}}, {{3, 5}}},
        {"equal ends", {{1, 9}}, {{6, 9}}},
        {"one run bridges two of the other", {{0, 2}, {6, 9}}, {{2, 7}}},
        {"interleaved", {{0, 1}, {4, 5}, {8, 9}, {20, 31}}, {{1, 4}, {9, 12}, {14, 15}, {25, 26}}},
        {"nested", {{0, 31}}, {{3, 4}, {10, 10}, {30, 31}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const std::vector<bool> a = columns(row.a);
        const std::vector<bool> b = columns(row.b);
        std::vector<bool> either(32), both(32);
        for (size_t x = 0; x < 32; ++x) {
            either[x] = a[x] || b[x];
            both[x] = a[x] && b[x];
        }
        // For the row where one run bridges two others, the columns of the union are 0 to 9, so
        // the result must be {0, 9}. The intersection has columns 2, 6 and 7, which must come back
        // as {2, 2} and {6, 7}.
        EXPECT_TRUE(same(rst_run_set::unite(row.a, row.b), runs_of(either)));
        EXPECT_TRUE(same(rst_run_set::unite(row.b, row.a), runs_of(either))) << "either order";
        EXPECT_TRUE(same(rst_run_set::intersect(row.a, row.b), runs_of(both)));
        EXPECT_TRUE(same(rst_run_set::intersect(row.b, row.a), runs_of(both))) << "either order";
    }
}

} // namespace run_set_test
