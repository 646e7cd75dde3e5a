/*
 * Checks the memory context SState: block bookkeeping in two pools, refusal of wrong releases,
 * failure with and without a recovery point, hand-over of blocks to another context, plus its
 * string, message and buffer helpers. A test gets a context from NewContext or, when it must see
 * sizes or force failures, from BudgetContext with the metered allocators. Messages objects
 * receive the error and info texts and are declared before the context, because destroying it may
 * still report. The counter live includes the context itself, so 1 means that no block is
 * outstanding.
 */
#include "compactpdf/src/SState.h"

#include "tests/compactpdf/src/NLayTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <time.h>

using nlaytest::Guarded;
using nlaytest::Messages;
using nlaytest::NewContext;

namespace {

// Allocator of a test: records the requested sizes and fails once a byte budget is spent.
struct Budget {
    size_t left = SIZE_MAX;
    std::vector<size_t> sizes;
    // Makes BudgetRealloc return null with the old block untouched, as a failing realloc does.
    // Reallocation neither checks nor reduces left.
    bool failRealloc = false;
};
// The allocator functions receive no context argument, so they find the running test's budget
// here. BudgetContext must set it before the first allocation.
Budget* g_budget = nullptr;

// Nothing is credited back on release, so left limits the total handed out and not the amount in
// use.
void* BudgetMalloc(size_t n) {
    g_budget->sizes.push_back(n);
    if (n > g_budget->left)
        return nullptr;
    g_budget->left -= n;
    return std::malloc(n);
}
void* BudgetCalloc(size_t n, size_t s) {
    g_budget->sizes.push_back(n * s);
    if (n * s > g_budget->left)
        return nullptr;
    g_budget->left -= n * s;
    return std::calloc(n, s);
}
void* BudgetRealloc(void* p, size_t n) {
    g_budget->sizes.push_back(n);
    if (g_budget->failRealloc)
        return nullptr;
    return std::realloc(p, n);
}

// Both groups of allocator functions are the same, so one budget meters the two groups. The budget
// and both message collectors are passed by address and must outlive the context.
SState* BudgetContext(Budget& budget, Messages& errors, Messages& infos) {
    g_budget = &budget;
    return SState_Create(static_cast<int>(sizeof(SState)), BudgetMalloc, BudgetCalloc, BudgetRealloc, nullptr,
                         BudgetMalloc, BudgetCalloc, BudgetRealloc, nullptr, nlaytest::Collect, &errors,
                         nlaytest::Collect, &infos, 0);
}

// The counts include the context: 1 + 3 blocks give live 4, and creation, three allocations and
// three releases give 7 operations.
TEST(SStateTest, OwnBlocksFreedGiveNoMessagesOnDestroy) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    ASSERT_NE(ctx, nullptr);
    void* a = SState_Malloc(ctx, 10);
    void* b = SState_Calloc(ctx, 3, 7);
    void* c = SState_CallocLrg(ctx, 100, 4);
    EXPECT_EQ(ctx->live, 4);
    // Byte 20 is the last of 3 x 7 and byte 399 the last of 100 x 4, so zeroing must reach the
    // end.
    EXPECT_EQ(static_cast<unsigned char*>(b)[20], 0);
    EXPECT_EQ(static_cast<unsigned char*>(c)[399], 0);
    EXPECT_EQ(SState_Free(ctx, a), nullptr);
    SState_Free(ctx, b);
    SState_FreeLrg(ctx, c);
    EXPECT_EQ(ctx->live, 1);
    EXPECT_EQ(ctx->operations, 7);
    SState_Destroy(ctx);
    EXPECT_TRUE(errors.texts.empty()) << errors.All();
}

// One block is left in each pool. The first message counts the context with them, 1 + 2 = 3, while
// the second counts just the 2 blocks to free.
TEST(SStateTest, DestroyReportsAndFreesResidualBlocks) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    SState_Malloc(ctx, 10);
    SState_CallocLrg(ctx, 2, 2);
    SState_Destroy(ctx); // LeakSanitizer fails the test if the two blocks stay
    ASSERT_EQ(errors.texts.size(), 2u);
    EXPECT_NE(errors.texts[0].find("residue: 3"), std::string::npos);
    EXPECT_NE(errors.texts[1].find("freeing 2 residual allocs."), std::string::npos);
}

TEST(SStateTest, BlockSizesIncludeHeaderRoundedToWords) {
    Budget budget;
    Messages errors, infos;
    SState* ctx = BudgetContext(budget, errors, infos);
    budget.sizes.clear();
    void* p = SState_Malloc(ctx, 5);
    const size_t h = sizeof(SBlockHeader);
    ASSERT_EQ(budget.sizes.size(), 1u);
    // Adding 3 before the division rounds up: with a 16-byte header, 5 + 16 = 21 bytes become 24.
    EXPECT_EQ(budget.sizes[0], ((5 + h + 3) / 4) * 4);
    EXPECT_EQ(budget.sizes[0] % 4, 0u);
    SState_Free(ctx, p);
    SState_Destroy(ctx);
}

TEST(SStateTest, FailedAllocationWithoutRecoveryReturnsNull) {
    Budget budget;
    Messages errors, infos;
    SState* ctx = BudgetContext(budget, errors, infos);
    // Set after creation, which needs memory itself. The refused block must not be counted, so
    // live stays at 1.
    budget.left = 0;
    EXPECT_EQ(SState_Malloc(ctx, 64), nullptr);
    EXPECT_TRUE(errors.Contains("  ERROR: Allocation of"));
    EXPECT_TRUE(errors.Contains("  ERROR File:"));
    EXPECT_EQ(ctx->live, 1);
    SState_Destroy(ctx);
}

TEST(SStateTest, FailedReallocationKeepsOldBlockValidAndTracked) {
    Budget budget;
    Messages errors, infos;
    SState* ctx = BudgetContext(budget, errors, infos);
    char* p = static_cast<char*>(SState_Malloc(ctx, 8));
    std::memcpy(p, "abcdefg", 8);
    budget.failRealloc = true;
    // Without a recovery point the old block comes back.
    EXPECT_EQ(SState_Realloc(ctx, p, 4096), p);
    EXPECT_EQ(ctx->live, 2);
    // With one, the error exit is taken and the block is still tracked.
    EXPECT_FALSE(Guarded(ctx, [&] { SState_Realloc(ctx, p, 4096); }));
    EXPECT_EQ(ctx->live, 2);
    EXPECT_STREQ(p, "abcdefg");
    budget.failRealloc = false;
    // A successful reallocation may move the block, so the old pointer is replaced; the release
    // below then has to find the new address tracked.
    p = static_cast<char*>(SState_Realloc(ctx, p, 4096));
    EXPECT_STREQ(p, "abcdefg");
    SState_Free(ctx, p);
    EXPECT_EQ(ctx->live, 1);
    SState_Destroy(ctx);
    EXPECT_FALSE(errors.Contains("residue"));
}

TEST(SStateTest, ReleaseOfForeignBlockIsRefusedAndCountersStay) {
    Messages errors, infos;
    SState* a = NewContext(errors, infos);
    SState* b = NewContext(errors, infos);
    void* p = SState_Malloc(a, 16);
    const int live = b->live, ops = b->operations;
    SState_Free(b, p);
    EXPECT_TRUE(errors.Contains("  Free ERROR\n"));
    EXPECT_EQ(b->live, live);
    EXPECT_EQ(b->operations, ops);
    SState_Free(a, p);
    SState_Destroy(a);
    SState_Destroy(b);
}

TEST(SStateTest, ReleaseThroughTheOtherPoolIsRefused) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    void* large = SState_CallocLrg(ctx, 1, 16);
    void* small = SState_Malloc(ctx, 16);
    SState_Free(ctx, large); // a pool-1 block released as pool 0
    EXPECT_TRUE(errors.Contains("  Free ERROR\n"));
    // Cleared so that the message of the first refusal cannot satisfy the second check.
    errors.texts.clear();
    SState_FreeLrg(ctx, small);
    EXPECT_TRUE(errors.Contains("  Free ERROR\n"));
    errors.texts.clear();
    SState_FreeLrg(ctx, large);
    SState_Free(ctx, small);
    EXPECT_EQ(ctx->live, 1);
    SState_Destroy(ctx);
    EXPECT_TRUE(errors.texts.empty()) << errors.All();
}

// Releasing a block must not walk the ring of live blocks: with the newest block released first, a
// walk from the ring's head costs every live block per release (about 5e9 steps for 100 000 blocks).
TEST(SStateTest, ReleaseTimeDoesNotGrowWithLiveBlocks) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    constexpr int kBlocks = 100000;
    std::vector<void*> blocks(kBlocks);
    for (void*& b : blocks)
        b = SState_Malloc(ctx, 8);
    // This thread's processor time, which a busy machine does not stretch as it does the wall clock.
    const auto cpuSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    };
    // Just the releases are timed. At one nanosecond a step, a walk of 5e9 steps would take 5
    // seconds and miss the limit of 2.
    const double start = cpuSeconds();
    for (int i = kBlocks - 1; i >= 0; --i)
        SState_Free(ctx, blocks[static_cast<size_t>(i)]);
    EXPECT_LT(cpuSeconds() - start, 2.0);
    EXPECT_EQ(ctx->live, 1);
    SState_Destroy(ctx);
    EXPECT_TRUE(errors.texts.empty()) << errors.All();
}

TEST(SStateTest, TransferHandsBlocksToParentWhichFreesThemLater) {
    Messages errors, infos;
    SState* root = NewContext(errors, infos);
    void* older = SState_Malloc(root, 4);
    SStateRecovery recovery;
    SState* ex = SState_CreateException(root, &recovery);
    ASSERT_NE(ex, nullptr);
    EXPECT_EQ(ex->recovery, &recovery);
    char* kept = static_cast<char*>(SState_Malloc(ex, 32));
    std::strcpy(kept, "survives");
    SState_Malloc(ex, 8);
    SState_CallocLrg(ex, 1, 8);
    SState_Transfer(ex, root);
    // The three blocks leave ex with just itself, and root rises from 2 to 5. The info texts
    // report 2 + 1 blocks because each pool is moved on its own.
    EXPECT_EQ(ex->live, 1);
    EXPECT_EQ(root->live, 5);
    EXPECT_TRUE(infos.Contains("  Transfer 2 allocations.\n"));
    EXPECT_TRUE(infos.Contains("  Transfer 1 allocations.\n"));
    SState_Destroy(ex);
    EXPECT_TRUE(errors.texts.empty()) << errors.All();
    EXPECT_STREQ(kept, "survives");
    // The root's older block stays first in its ring, then the transferred ones.
    SState_Free(root, kept);
    SState_Free(root, older);
    // Of the four blocks, kept and older are gone; the 8-byte blocks from the two pools are the 2
    // residual ones.
    SState_Destroy(root);
    EXPECT_TRUE(errors.Contains("freeing 2 residual allocs."));
}

TEST(SStateTest, FailedProtectedCallLeavesRootLiveCountUnchanged) {
    Messages errors, infos;
    SState* root = NewContext(errors, infos);
    SState_Malloc(root, 4);
    const int before = root->live;
    SStateRecovery recovery;
    SState* ex = SState_CreateException(root, &recovery);
    // Without this flag the test would pass even if SState_ErrorExit returned and no exception
    // arrived.
    bool exited = false;
    try {
        SState_Malloc(ex, 100);
        SState_CallocLrg(ex, 10, 10);
        SState_ErrorExit(ex, ".\\src\\XCfg.cpp", 12, -1);
    } catch (const SStateExit& e) {
        exited = true;
        EXPECT_EQ(e.code, -1);
    }
    EXPECT_TRUE(exited);
    EXPECT_TRUE(errors.Contains("  ERROR File:.\\src\\XCfg.cpp Line:12 Err:-1\n"));
    // The blocks were not transferred, so they go with ex and root keeps its count of 2.
    SState_Destroy(ex);
    EXPECT_EQ(root->live, before);
    SState_Destroy(root);
}

TEST(SStateTest, ErrorExitWithoutRecoveryReturnsZero) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    // A null file name is printed as empty text, and without a recovery point the call comes back
    // with 0.
    EXPECT_EQ(SState_ErrorExit(ctx, nullptr, 7, -1), 0);
    EXPECT_EQ(errors.All(), "  ERROR File: Line:7 Err:-1\n");
    SState_Destroy(ctx);
}

TEST(SStateTest, StringHelpers) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    struct Row {
        const char* why;
        const char* name;
        const char* suffix;
        const char* expected;
    } rows[] = {
        {"suffix appended", "page", ".int", "page.int"},
        {"suffix already there", "page.int", ".int", "page.int"},
        {"name shorter than suffix", "a", ".int", "a.int"},
        {"suffix only in the middle", "a.intb", ".int", "a.intb.int"},
    };
    // A suffix counts only at the end: a.intb contains .int but still gets it appended. A name
    // that has it already also yields a block the caller must release.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        char* s = SState_StrAddSuffix(ctx, r.name, r.suffix);
        EXPECT_STREQ(s, r.expected);
        SState_Free(ctx, s);
    }
    char* joined = SState_StrCat(ctx, "RST", "_nlay", ".log", static_cast<const char*>(nullptr));
    EXPECT_STREQ(joined, "RST_nlay.log");
    EXPECT_EQ(SState_StrDup(ctx, nullptr), nullptr);
    SState_Free(ctx, joined);
    SState_Destroy(ctx);
    EXPECT_TRUE(errors.texts.empty());
}

TEST(SStateTest, MessagesAreCutAt1023Characters) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    const std::string longText(3000, 'x');
    SState_Message(ctx, "%s", longText.c_str());
    SState_Info(ctx, "%d", 42);
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_EQ(errors.texts[0].size(), 1023u);
    EXPECT_EQ(infos.All(), "42");
    SState_Destroy(ctx);
}

TEST(SStateTest, ByteBufGrowsToExactSize) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    ByteBuf* b = ByteBuf_Create(ctx, 2);
    ByteBuf_Append(b, "abc", 3);
    // Growth goes to the size needed, 2 to 3 and then 3 to 4, with no spare room.
    EXPECT_EQ(b->capacity, 3);
    ByteBuf_AppendByte(b, 'd');
    EXPECT_EQ(b->capacity, 4);
    EXPECT_EQ(std::memcmp(b->data, "abcd", 4), 0);
    ByteBuf_Free(b);
    SState_Destroy(ctx);
    EXPECT_TRUE(errors.texts.empty());
}

} // namespace

namespace {

// Runs in the child process of the death test. It leaves the context undestroyed because the error
// exit is expected not to return.
void ErrorExitWithExitFlag() {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    ctx->exitFlag = 1;
    SState_ErrorExit(ctx, nullptr, 1, -1);
}

// An exit status keeps the low eight bits, so code -1 arrives as 255.
TEST(SStateDeathTest, ExitFlagEndsTheProcessWithoutRecoveryPoint) {
    EXPECT_EXIT(ErrorExitWithExitFlag(), ::testing::ExitedWithCode(255), "");
}

TEST(SStateDeathTest, NullContextAborts) {
    EXPECT_DEATH(SState_Validate(nullptr), "SState_Validate: SState NULL");
}

} // namespace
