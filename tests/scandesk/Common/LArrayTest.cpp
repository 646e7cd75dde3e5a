/*
 * Checks the array, its comparators and its cursors through their public calls. Positions are
 * 1-based, and a search, read or cursor step that fails answers 0. Filled builds an unsorted array
 * of 4-byte values and Values reads one back, so a test can state its expectation as a plain
 * vector. The comparator tests come first, since sorting, searching and insertion points rest on
 * that order. The cursor tests change the array behind a live cursor and then ask where it stands,
 * so the order of their calls matters.
 */
#include "scandesk/Common/LArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "scandesk/Common/ComMem.h"
#include "scandesk/Common/LArrayCursor.h"
#include "scandesk/Common/LComparator.h"
#include "scandesk/Common/LLongComparator.h"

namespace {

std::vector<int32_t> Values(const LArray& a) {
    std::vector<int32_t> out;
    for (int32_t i = 1; i <= a.Count(); ++i) {
        int32_t v = 0;
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a vector.
        EXPECT_EQ(a.GetAt(i, &v), 1);
        out.push_back(v);
    }
    return out;
}

LArray Filled(std::initializer_list<int32_t> values) {
    LArray a;
    // Length 0 still stores the whole 4-byte value, as the tests read back. No sort follows, so
    // the elements stay in the order given.
    for (int32_t v : values)
        a.Add(&v, 0);
    return a;
}

// Counts clones and deletions so that ownership of comparators can be checked.
struct CountingComparator : LComparator {
    // Static, so the counts outlive the objects they describe; a test that reads them must set
    // them to zero first.
    static int clones;
    static int deletions;
    ~CountingComparator() override { ++deletions; }
    LComparator* Clone() const override {
        ++clones;
        return new CountingComparator;
    }
};
int CountingComparator::clones = 0;
int CountingComparator::deletions = 0;

// Probe that finds the element equal to an int parameter (elements ascend).
struct ValueProbe : LLongComparator {
    int32_t Probe(const void* element, uint32_t, const void* parameter) const override {
        // The bytes are copied because a void pointer promises no alignment for an int32_t.
        int32_t e, p;
        std::memcpy(&e, element, 4);
        std::memcpy(&p, parameter, 4);
        // Zero means found, and the sign tells on which side of the parameter the element lies.
        // The difference fits because the tests use small values.
        return e - p;
    }
    LComparator* Clone() const override { return new ValueProbe; }
};

TEST(LComparatorTest, BytewiseAndSignedOrders) {
    const LComparator* bytes = LComparator::Shared();
    EXPECT_LT(bytes->Compare("abc", "abd", 3, 3), 0);
    // Read as signed char, 0xff would be -1 and the difference -2; as unsigned bytes it is 255 - 1
    // = 254.
    EXPECT_EQ(bytes->Compare("\xff", "\x01", 1, 1), 0xff - 0x01) << "bytes compare unsigned";
    EXPECT_LT(bytes->Compare("ab", "abc", 2, 3), 0) << "a prefix orders first";
    EXPECT_EQ(bytes->Equal("abc", "abc", 3, 3), 1);
    EXPECT_EQ(bytes->Matches("x", 1, nullptr), 0) << "the base probe answers 1";
    const int32_t minus = -5, plus = 3;
    const LComparator* longs = LLongComparator::Shared();
    EXPECT_LT(longs->Compare(&minus, &plus, 4, 4), 0);
    EXPECT_EQ(longs->Equal(&plus, &plus, 0, 0), 1) << "lengths are ignored";
    // Values 2^31 or more apart: a wrapping difference would reverse these orders.
    struct Far {
        const char* why;
        int32_t first, second;
        int expectedSign;
    };
    // For INT32_MAX against -1 the true difference is 2147483648, which wraps to INT32_MIN and
    // would claim that the first value is smaller.
    const Far far[] = {
        {"INT32_MIN below 0 (difference 2^31)", INT32_MIN, 0, -1},
        {"0 above INT32_MIN", 0, INT32_MIN, 1},
        {"INT32_MAX above -1 (difference 2^31)", INT32_MAX, -1, 1},
        {"INT32_MIN below INT32_MAX", INT32_MIN, INT32_MAX, -1},
        {"equal extremes", INT32_MIN, INT32_MIN, 0},
    };
    for (const Far& f : far) {
        SCOPED_TRACE(f.why);
        const int32_t r = longs->Compare(&f.first, &f.second, 4, 4);
        EXPECT_EQ((r > 0) - (r < 0), f.expectedSign);
    }
    EXPECT_EQ(LComparator::Shared(), LComparator::Shared());
}

TEST(LArrayTest, DefaultComparatorFollowsElementSize) {
    LArray words;
    for (int32_t v : {5, -7, 2, INT32_MIN, INT32_MAX, 0})
        words.Add(&v, 0);
    words.Sort();
    EXPECT_EQ(Values(words), (std::vector<int32_t>{INT32_MIN, -7, 0, 2, 5, INT32_MAX}))
        << "4-byte elements order as signed values, extremes included";

    LArray triples(3, nullptr, 0);
    // The byte 0x80 orders last only when bytes are unsigned, and 0x01 being below 'c' puts the
    // second string first.
    for (const char* t : {"abc", "ab\x01", "\x80zz"})
        triples.Add(t, 3);
    triples.Sort();
    char first[3];
    triples.GetAt(1, first);
    EXPECT_EQ(std::memcmp(first, "ab\x01", 3), 0) << "other sizes order bytewise";
    EXPECT_EQ(triples.Find("ab", 2), 0) << "a shorter key is no match";
    EXPECT_EQ(triples.InsertionPoint("ab", 2), 1) << "a prefix key orders before its elements";
}

TEST(LArrayTest, SortOrdersManyElementsAndSetsTheFlag) {
    // The fixed seed makes each run sort the same 500 values, which lie between -1000 and 999.
    std::mt19937 random(7);
    LArray a;
    std::vector<int32_t> expected;
    for (int i = 0; i < 500; ++i) {
        const int32_t v = static_cast<int32_t>(random() % 2000) - 1000;
        a.Add(&v, 0);
        expected.push_back(v);
    }
    EXPECT_EQ(a.IsSorted(), 0);
    a.Sort();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Values(a), expected);
    EXPECT_EQ(a.IsSorted(), 1);
    const int32_t key = expected[123];
    int32_t found = 0;
    ASSERT_NE(a.Find(&key, 0), 0);
    // Values may repeat, so the element found is compared with the key instead of expecting
    // position 124.
    a.GetAt(a.Find(&key, 0), &found);
    EXPECT_EQ(found, key);
}

TEST(LArrayTest, FindScansUnsortedAndSearchesSorted) {
    LArray a = Filled({30, 10, 20, 10});
    const int32_t ten = 10, missing = 99;
    EXPECT_EQ(a.Find(&ten, 0), 2) << "first match of a linear scan";
    EXPECT_EQ(a.Find(&missing, 0), 0);
    a.Sort();
    const int32_t thirty = 30;
    EXPECT_EQ(a.Find(&thirty, 0), 4);
    EXPECT_EQ(a.Find(&missing, 0), 0);
    LArray empty;
    EXPECT_EQ(empty.Find(&ten, 0), 0);
}

TEST(LArrayTest, InsertionPointCases) {
    LArray sorted = Filled({10, 20, 30});
    sorted.Sort();
    LArray unsorted = Filled({3, 1});
    // Never sorted by a call, yet it counts as sorted: with no elements there is no order to
    // break.
    LArray empty;
    struct Case {
        const char* why;
        LArray* array;
        int32_t key;
        int32_t expected;
    };
    const Case cases[] = {
        {"unsorted array has no insertion point", &unsorted, 2, kLArrayLast},
        {"empty sorted array inserts at 1", &empty, 5, 1},
        {"key above all elements goes after the last", &sorted, 40, 4},
        {"key below all goes first", &sorted, 1, 1},
        {"equal key answers its position", &sorted, 20, 2},
        {"key between goes before the larger", &sorted, 25, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.array->InsertionPoint(&c.key, 0), c.expected);
    }
    EXPECT_EQ(sorted.InsertionPoint(nullptr, 0), kLArrayLast);
}

TEST(LArrayTest, InsertPlacesCopiesAndClampsPosition) {
    struct Case {
        const char* why;
        int32_t n;
        int32_t pos;
        int32_t answered;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"three copies at 2 move 2-5 to 5-8", 3, 2, 2, {1, 9, 9, 9, 2, 3, 4, 5}},
        {"position 0 inserts at 1", 1, 0, 1, {9, 1, 2, 3, 4, 5}},
        {"negative position inserts at 1", 1, -4, 1, {9, 1, 2, 3, 4, 5}},
        {"beyond count + 1 appends", 1, 40, 6, {1, 2, 3, 4, 5, 9}},
        {"count + 1 appends", 2, 6, 6, {1, 2, 3, 4, 5, 9, 9}},
        {"zero elements inserts nothing", 0, 2, 0, {1, 2, 3, 4, 5}},
    };
    const int32_t nine = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LArray a = Filled({1, 2, 3, 4, 5});
        EXPECT_EQ(a.Insert(c.n, c.pos, &nine, 0), c.answered);
        EXPECT_EQ(Values(a), c.expected);
    }
}

// A count is limited to the elements that are left, but a bad position is ignored, not clamped as
// Insert does it.
TEST(LArrayTest, RemoveCutsAtTheEndAndIgnoresBadPositions) {
    struct Case {
        const char* why;
        int32_t n;
        int32_t pos;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"ten from 4 removes 4 and 5 only", 10, 4, {1, 2, 3}},
        {"middle range closes the gap", 2, 2, {1, 4, 5}},
        {"last-element position", 1, kLArrayLast, {1, 2, 3, 4}},
        {"position beyond count does nothing", 1, 6, {1, 2, 3, 4, 5}},
        {"position 0 does nothing", 1, 0, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LArray a = Filled({1, 2, 3, 4, 5});
        a.Remove(c.n, c.pos);
        EXPECT_EQ(Values(a), c.expected);
    }
}

TEST(LArrayTest, KeepSortedPlacesElementsAndRefusesReordering) {
    LArray a(4, nullptr, 1);
    for (int32_t v : {50, 10, 30, 20})
        a.Add(&v, 0);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{10, 20, 30, 50}));
    // Swap and Move would break the order that this array keeps, so both must leave it as it is.
    a.Swap(1, 4);
    a.Move(1, 3);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{10, 20, 30, 50}));
    const int32_t five = 5;
    // Position 4 holds 50; overwritten with 5 it belongs in front, so the answer is 1 and not the
    // position that was asked for.
    EXPECT_EQ(a.SetRange(1, 4, &five, 0), 1) << "a changed element moves to its place";
    EXPECT_EQ(Values(a), (std::vector<int32_t>{5, 10, 20, 30}));
    EXPECT_EQ(a.Insert(1, 1, nullptr, 0), 0) << "keep-sorted insertion needs data";
    EXPECT_EQ(a.IsSorted(), 1);
}

// Orders 32-bit values from the largest down.
struct Descending : LLongComparator {
    int32_t Compare(const void* a, const void* b, uint32_t la, uint32_t lb) const override {
        // Swapping the operands together with their lengths reverses the order without negating a
        // result, which would overflow for INT32_MIN.
        return LLongComparator::Compare(b, a, lb, la);
    }
    LComparator* Clone() const override { return new Descending; }
};

TEST(LArrayTest, ComparatorAndKeepSortedChangesReorder) {
    LArray a = Filled({3, 1, 2});
    a.Sort();
    a.SetComparator(new Descending, 1);
    EXPECT_EQ(a.IsSorted(), 0) << "a new comparator unsorts an array of several elements";
    // Turning the flag on sorts at once with the new comparator; the elements stood as 1, 2, 3
    // until then.
    a.SetKeepSorted(1);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{3, 2, 1}));
    const int32_t five = 5;
    EXPECT_EQ(a.Add(&five, 0), 1);
    a.SetComparator(nullptr, 1);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{5, 3, 2, 1})) << "a null comparator changes nothing";
    a.SetComparator(LLongComparator::Shared(), 0);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 2, 3, 5})) << "keep-sorted arrays sort at once";
}

TEST(LArrayTest, SwapMoveAndSetRangeReorderAndUnsort) {
    LArray a = Filled({1, 2, 3, 4});
    a.Sort();
    a.Swap(1, kLArrayLast);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{4, 2, 3, 1}));
    EXPECT_EQ(a.IsSorted(), 0);
    // The target is a position in the finished array: 4 leaves position 1, the elements 2 and 3
    // close up, and it lands at 3.
    a.Move(1, 3);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{2, 3, 4, 1}));
    a.Move(4, 1);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 2, 3, 4}));
    a.Swap(1, 9);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 2, 3, 4})) << "out-of-range swap does nothing";
    const int32_t zero = 0;
    // Ten elements are asked for, but only positions 3 and 4 exist from there on, and the array
    // does not grow.
    EXPECT_EQ(a.SetRange(10, 3, &zero, 0), 3);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 2, 0, 0}));
    EXPECT_EQ(a.SetRange(0, 1, &zero, 0), 0);
}

TEST(LArrayTest, GrowthDoublesAndRemovalKeepsSpareRoom) {
    LArray a;
    const int32_t v = 1;
    a.Add(&v, 0);
    // Capacity is counted in bytes: one 4-byte element gives 4, then growth doubles it to 8 and
    // 16, although the third element needs only 12.
    EXPECT_EQ(a.Capacity(), 4u);
    a.Add(&v, 0);
    EXPECT_EQ(a.Capacity(), 8u);
    a.Add(&v, 0);
    EXPECT_EQ(a.Capacity(), 16u);
    a.Remove(1, 1);
    // Before the removal 16 - 12 = 4 bytes were spare; with 8 bytes in use the capacity becomes 8
    // + 4.
    EXPECT_EQ(a.Capacity(), 12u) << "the 4 spare bytes stay";
    EXPECT_EQ(a.UsedBytes(), 8u);
    a.Data();
    EXPECT_EQ(a.Capacity(), 8u) << "Data trims to the used bytes";
}

TEST(LArrayTest, AdoptedBlockAndGetAtWithLength) {
    void* block = nullptr;
    {
        LArray source(2, nullptr, 0);
        source.Add("ab", 2);
        source.Add("cd", 2);
        // The copy has to outlive source, which is destroyed at the end of this scope.
        block = ComMem_Duplicate(source.Data());
    }
    LArray a(2, block, nullptr, 0, 0);
    EXPECT_EQ(a.Count(), 2);
    char out[4] = {};
    uint32_t length = 1;
    // Length goes in as the number of bytes wanted and comes back as the number delivered, so 1
    // stays 1 here and 9 becomes 2 below.
    EXPECT_EQ(a.GetAt(2, out, &length), 1);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(out[0], 'c');
    length = 9;
    EXPECT_EQ(a.GetAt(1, out, &length), 1);
    EXPECT_EQ(length, 2u) << "length is cut to the element size";
    EXPECT_EQ(a.GetAt(3, out, &length), 0);
}

TEST(LArrayTest, LongerDataIsCutToTheElement) {
    // A caller's length larger than the element must not write past the element.
    LArray a(2, nullptr, 0);
    a.Add("xy", 2);
    a.Add("abcdefgh", 8);
    a.Add("zz", 2);
    char out[2];
    a.GetAt(2, out);
    EXPECT_EQ(std::memcmp(out, "ab", 2), 0);
    a.GetAt(3, out);
    EXPECT_EQ(std::memcmp(out, "zz", 2), 0);
}

TEST(LArrayTest, CopiesAreDeepAndCloneOwnedComparators) {
    CountingComparator::clones = CountingComparator::deletions = 0;
    {
        LArray a(4, new CountingComparator, 0);
        const int32_t v = 7;
        a.Add(&v, 0);
        LArray b(a);
        // The copy constructor gives b a comparator of its own, so that a and b can each delete
        // theirs.
        EXPECT_EQ(CountingComparator::clones, 1);
        EXPECT_NE(b.Comparator(), a.Comparator());
        const int32_t w = 8;
        b.SetRange(1, 1, &w, 0);
        EXPECT_EQ(Values(a), (std::vector<int32_t>{7}));
        LArray c;
        c = a;
        EXPECT_EQ(Values(c), (std::vector<int32_t>{7}));
        EXPECT_EQ(CountingComparator::clones, 2);
    }
    // The original comparator and its two clones are deleted once each when a, b and c leave the
    // scope.
    EXPECT_EQ(CountingComparator::deletions, 3);
    LArray shared;
    LArray copy(shared);
    EXPECT_EQ(copy.Comparator(), LLongComparator::Shared()) << "a shared comparator is shared, not cloned";
}

TEST(LArrayTest, ProbeSearches) {
    LArray a(4, new ValueProbe, 0);
    for (int32_t v : {1, 3, 5, 7})
        a.Add(&v, 0);
    a.Sort();
    const int32_t five = 5, four = 4;
    EXPECT_EQ(a.FindByProbe(&five), 3);
    EXPECT_EQ(a.FindByProbe(&four), 0);
    // For 4 the probe gives -3, -1, 1 and 3, so the first positive result, at position 3, marks
    // where 4 would go.
    EXPECT_EQ(a.ProbePoint(&four), 3);
    LArray plain = Filled({1, 2});
    plain.Sort();
    EXPECT_EQ(plain.ProbePoint(&four), 1) << "the base probe always answers 1";
    EXPECT_EQ(plain.FindByProbe(&four), 0);
    EXPECT_EQ(a.RemoveKey(&five, 0), 3);
    EXPECT_EQ(a.RemoveKey(&five, 0), 0);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 3, 7}));
}

TEST(LArrayCursorTest, FollowsInsertionsAndRemovals) {
    LArray a = Filled({10, 20, 30, 40});
    LArrayCursor cursor(&a, 3);
    int32_t v = 0;
    const int32_t five = 5;
    // The elements shift up by one, so the cursor must go from 3 to 4 to stay on 30.
    a.Insert(1, 1, &five, 0);
    EXPECT_EQ(cursor.Current(), 4);
    cursor.Get(&v);
    EXPECT_EQ(v, 30) << "the cursor stays on its element";
    a.Remove(1, 4);
    EXPECT_EQ(cursor.Current(), LArrayCursor::kBetween);
    EXPECT_EQ(cursor.Get(&v), 0) << "no element while between";
    // The array is now 5, 10, 20, 40, and the step out of the gap lands on position 4.
    EXPECT_EQ(cursor.GetNext(&v), 1);
    EXPECT_EQ(v, 40) << "the element that followed the removed one";
    EXPECT_EQ(cursor.GetPrev(&v), 1);
    EXPECT_EQ(v, 20);
    EXPECT_EQ(cursor.GetNext(&v), 1);
    EXPECT_EQ(cursor.GetNext(&v), 0) << "past the end";
    EXPECT_EQ(cursor.Current(), LArrayCursor::kPastEnd);
    EXPECT_EQ(cursor.PrevPointer(), a.ElementPtr(4)) << "stepping back from past the end reaches the last";
}

TEST(LArrayCursorTest, BeforeFirstElementOfEmptyArraySeesInsertions) {
    LArray a;
    LArrayCursor cursor(&a, 0);
    EXPECT_EQ(cursor.NextPointer(), nullptr);
    // Puts the cursor before the first position again after the failed step, so that the element
    // added next follows it.
    cursor.MoveTo(0);
    const int32_t v = 3;
    a.Add(&v, 0);
    EXPECT_EQ(cursor.Following(), 1);
    int32_t got = 0;
    EXPECT_EQ(cursor.GetNext(&got), 1);
    EXPECT_EQ(got, 3);
    uint32_t length = 99;
    EXPECT_EQ(cursor.Pointer(&length), a.ElementPtr(1));
    EXPECT_EQ(length, 4u);
}

// The second removal starts exactly at the element the cursor would step to, so the step must
// reach whatever closes that gap.
TEST(LArrayCursorTest, BetweenStateFollowsLaterRemovals) {
    LArray a = Filled({1, 2, 3, 4, 5});
    LArrayCursor cursor(&a, 2);
    a.Remove(1, 2); // cursor between, next is the old 3 at position 2
    a.Remove(2, 2); // removes old 3 and 4: the next is old 5, now at 2
    int32_t v = 0;
    EXPECT_EQ(cursor.GetNext(&v), 1);
    EXPECT_EQ(v, 5);
}

TEST(LArrayCursorTest, DestroyedArrayLeavesDeadCursor) {
    // On the heap, so that the array can be destroyed while its cursors live on.
    auto* a = new LArray(Filled({1, 2}));
    LArrayCursor first(a, 1);
    // Two cursors, because each registered one must be told of the destruction, not just the first
    // or the last.
    LArrayCursor second(a, 2);
    delete a;
    int32_t v = 0;
    EXPECT_EQ(first.Current(), LArrayCursor::kDead);
    EXPECT_EQ(second.Current(), LArrayCursor::kDead);
    EXPECT_EQ(first.Get(&v), 0);
    EXPECT_EQ(first.GetNext(&v), 0);
    EXPECT_EQ(second.PrevPointer(), nullptr);
    // Destroying the cursors afterwards must not touch the freed array (the sanitizer would object).
}

TEST(LArrayCursorTest, CursorDestroyedFirstUnregisters) {
    LArray a = Filled({1, 2, 3});
    { LArrayCursor transient(&a, 1); }
    // The inner cursor is gone by now; had it stayed registered, the removal would touch an object
    // that no longer exists.
    LArrayCursor kept(&a, 2);
    a.Remove(1, 1);
    EXPECT_EQ(kept.Current(), 1) << "only the live cursor is notified";
}

} // namespace
