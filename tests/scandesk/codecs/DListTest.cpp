/*
 * Exercises a doubly linked list whose nodes point to DObject elements: sorting, relinking,
 * ownership, identity and debug text. The elements add to a shared counter when destroyed, so a
 * test lets a list go out of scope and then reads how many elements died with it. Sort hands its
 * context pointer to each comparison, which the tests use to count calls or to start a second
 * sort. Forward and Backward follow separate links and cast the elements to Counted, so the lists
 * given to them must hold nothing else.
 */
#include "scandesk/codecs/DList.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// An element that reports its deletion and carries a sort key.
class Counted : public DObject {
public:
    // The counter must outlive the element, as the destructor writes through this pointer.
    Counted(int key, int* deletions) : key_(key), deletions_(deletions) {}
    ~Counted() override { ++*deletions_; }
    int key_;

private:
    int* deletions_;
};

// The context is an int that counts the calls. The keys are small, so their difference cannot
// overflow and its sign gives the order.
int ByKey(const DObject* left, const DObject* right, void* context) {
    ++*static_cast<int*>(context);
    return static_cast<const Counted*>(left)->key_ - static_cast<const Counted*>(right)->key_;
}

std::vector<int> Forward(const DList& list) {
    std::vector<int> keys;
    for (DNode* node = list.m_head; node != nullptr; node = node->m_next) {
        keys.push_back(static_cast<Counted*>(node->m_element)->key_);
    }
    return keys;
}

std::vector<int> Backward(const DList& list) {
    std::vector<int> keys;
    for (DNode* node = list.m_tail; node != nullptr; node = node->m_previous) {
        keys.push_back(static_cast<Counted*>(node->m_element)->key_);
    }
    return keys;
}

// The context of a comparison that sorts another list, descending, on its first call.
struct NestedSort {
    DList* inner;
    bool sorted = false;
};

int Descending(const DObject* left, const DObject* right, void*) {
    return static_cast<const Counted*>(right)->key_ - static_cast<const Counted*>(left)->key_;
}

int AscendingAfterNestedSort(const DObject* left, const DObject* right, void* context) {
    auto* nested = static_cast<NestedSort*>(context);
    if (!nested->sorted) {
        nested->sorted = true;
        nested->inner->Sort(Descending, nullptr);
    }
    return static_cast<const Counted*>(left)->key_ - static_cast<const Counted*>(right)->key_;
}

TEST(DListTest, SortInsideAComparisonLeavesTheOuterSortItsOwnComparison) {
    int deletions = 0;
    DList outer(true);
    DList inner(true);
    for (int key : {4, 1, 5, 2, 3})
        outer.Append(new Counted(key, &deletions));
    for (int key : {1, 3, 2})
        inner.Append(new Counted(key, &deletions));
    NestedSort nested{&inner};
    // If Sort kept its comparison where a nested Sort could replace it, the outer list would go on
    // with Descending and come out in the wrong order.
    outer.Sort(AscendingAfterNestedSort, &nested);
    EXPECT_TRUE(nested.sorted);
    EXPECT_EQ(Forward(inner), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(Forward(outer), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(DListTest, SortOrdersNodesAndRelinksBothDirections) {
    struct Case {
        const char* reason;
        std::vector<int> keys;
        std::vector<int> sorted;
        bool compares;
    };
    const Case cases[] = {
        {"empty list stays empty and is never compared", {}, {}, false},
        {"one node stays and is never compared", {7}, {7}, false},
        {"reversed keys", {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}, true},
        {"duplicates and an already sorted tail", {3, 1, 3, 2, 9, 10}, {1, 2, 3, 3, 9, 10}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        int deletions = 0;
        int comparisons = 0;
        {
            // The inner block ends the list's life before the deletion count is checked.
            DList list(true);
            for (int key : c.keys)
                list.Append(new Counted(key, &deletions));
            list.Sort(ByKey, &comparisons);
            EXPECT_EQ(Forward(list), c.sorted);
            // Walking back from the tail follows the m_previous links, so a sort that repaired
            // just m_next would fail here.
            std::vector<int> reversed(c.sorted.rbegin(), c.sorted.rend());
            EXPECT_EQ(Backward(list), reversed);
            EXPECT_EQ(list.m_count, static_cast<int>(c.keys.size()));
            if (list.m_head != nullptr) {
                EXPECT_EQ(list.m_head->m_previous, nullptr);
                EXPECT_EQ(list.m_tail->m_next, nullptr);
            }
            // Checks whether a comparison happened, not how many, so the test does not depend on
            // the sorting method.
            EXPECT_EQ(comparisons > 0, c.compares);
        }
        EXPECT_EQ(deletions, static_cast<int>(c.keys.size()));
    }
}

TEST(DListTest, OwnershipFlagDecidesWhetherElementsDieWithTheList) {
    int deletions = 0;
    // These live on the stack, so no list may delete them. Their own destructors run after the
    // last expectation, which is why the count is still 2 there.
    Counted kept1(1, &deletions);
    Counted kept2(2, &deletions);
    {
        DList list(false);
        list.Append(&kept1);
        list.Append(&kept2);
        EXPECT_FALSE(list.m_head->m_ownsElement);
    }
    EXPECT_EQ(deletions, 0);
    {
        DList list(true);
        list.Append(new Counted(3, &deletions));
        list.Append(new Counted(4, &deletions));
        EXPECT_TRUE(list.m_tail->m_ownsElement);
    }
    EXPECT_EQ(deletions, 2);
}

TEST(DListTest, NodesAnswerIdentityQuestions) {
    int deletions = 0;
    DList list(false);
    Counted a(1, &deletions);
    Counted b(2, &deletions);
    list.Append(&a);
    DNode* node = list.m_head;
    EXPECT_EQ(node->Holds(&a), 1);
    EXPECT_EQ(node->Holds(&b), 0);
    EXPECT_EQ(node->Ask(&a), 1);
    EXPECT_EQ(node->Ask(&b), 0);
    EXPECT_EQ(a.IsSame(&a), 1);
    EXPECT_EQ(a.Self(), &a);
}

TEST(DListTest, DebugTextSharesOneBuffer) {
    int deletions = 0;
    Counted a(1, &deletions);
    Counted b(2, &deletions);
    const char* first = a.DebugText();
    char expected[32];
    std::snprintf(expected, sizeof expected, "0x%08lX",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&b)));
    // Overwrites the text that `first` points to, so `first` now shows the address of b; a caller
    // that needs the text longer has to copy it before the next call.
    const char* second = b.DebugText();
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, expected);
    EXPECT_STREQ(DObject::DebugTextOf(nullptr), "(null)");
}

} // namespace
