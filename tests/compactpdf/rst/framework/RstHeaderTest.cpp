/*
 * Tests shared ownership and bit-packed colour maps with plain objects whose lifetime can be
 * counted. The handle tests watch a live-instance counter and use_count() side by side, so a lost
 * or a doubled share shows at once. The header tests build on them: copied headers hold shares of
 * one map, which must live until the last header lets go. Some tests swap the observer of the
 * shared RstEnvironment, so they have to put a plain one back before they end.
 */
#include "compactpdf/rst/framework/RstHeader.h"

#include "FakeNodes.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstThrowObserver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Counts its live instances, so that the tests see exactly when a shared object is deleted.
struct Counted {
    explicit Counted(int& alive) : alive(alive) { ++alive; }
    ~Counted() { --alive; }
    int& alive;
};

TEST(RstCountedHandle, CopiesShareAndTheLastDeletes) {
    int alive = 0;
    {
        RstCountedHandle<Counted> a(new Counted(alive));
        EXPECT_EQ(a.use_count(), 1);
        {
            RstCountedHandle<Counted> b(a);
            RstCountedHandle<Counted> c;
            c = b;
            EXPECT_EQ(a.get(), c.get());
            EXPECT_EQ(a.use_count(), 3);
        }
        EXPECT_EQ(a.use_count(), 1);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(RstCountedHandle, AssignmentWithinOneObjectDeletesNothing) {
    int alive = 0;
    RstCountedHandle<Counted> a(new Counted(alive));
    RstCountedHandle<Counted> b(a);
    // Both handles already hold the same object. If an assignment dropped the old share and
    // deleted at zero before taking the new one, a sole owner would lose its object, so the count
    // has to end at 2 again here and after the true self-assignment.
    b = a; // same object
    RstCountedHandle<Counted>& itself = a;
    a = itself;
    EXPECT_EQ(a.use_count(), 2);
    EXPECT_EQ(alive, 1);

    // Assigning another object drops the old share; the old object goes with its last share.
    RstCountedHandle<Counted> other(new Counted(alive));
    // Two objects are alive here. This step leaves the first object with b alone, and the next
    // takes its last share, so alive falls from 2 to 1 while other, a and b make up the count of
    // 3.
    a = other;
    b = other;
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(other.use_count(), 3);
}

TEST(RstCountedHandle, NullHandleHasNoCounter) {
    // A null handle stands for no object, so copying or resetting it has nothing to count:
    // use_count() answers 0, not 1.
    RstCountedHandle<Counted> empty(nullptr);
    RstCountedHandle<Counted> copy(empty);
    EXPECT_EQ(empty.use_count(), 0);
    EXPECT_EQ(copy.use_count(), 0);
    EXPECT_FALSE(copy);
    copy.reset();
    EXPECT_EQ(copy.get(), nullptr);
}

TEST(RstCountedHandle, SwapPlacementAndMove) {
    int alive = 0;
    RstCountedHandle<Counted> a(new Counted(alive));
    RstCountedHandle<Counted> b(new Counted(alive));
    Counted* first = a.get();
    a.swap(b);
    EXPECT_EQ(b.get(), first);

    // Raw bytes for a handle built in place. They need the handle's own alignment as well as its
    // size, since an unsigned char array promises neither.
    alignas(RstCountedHandle<Counted>) unsigned char storage[sizeof(RstCountedHandle<Counted>)];
    // A null destination constructs nothing and must take no share, or the count would stay one
    // too high for good.
    EXPECT_EQ(RstCountedHandle<Counted>::copy_to(nullptr, a), nullptr);
    EXPECT_EQ(a.use_count(), 1);
    auto* placed = RstCountedHandle<Counted>::copy_to(storage, a);
    EXPECT_EQ(placed->get(), a.get());
    EXPECT_EQ(a.use_count(), 2);
    // Nothing destroys an object built in raw storage on its own, so the destructor is called by
    // hand. Without it the share would stay counted and the second object would outlive the test's
    // handles.
    placed->~RstCountedHandle<Counted>();
    EXPECT_EQ(a.use_count(), 1);

    // A move passes the share on without raising the count and leaves the source null. Both
    // objects still live: b holds the first since the swap, moved the second.
    RstCountedHandle<Counted> moved(std::move(a));
    EXPECT_EQ(moved.use_count(), 1);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(alive, 2);
}

// A shared object whose destructor reports a failure (a coding option that cannot flush, say).
struct ReportsWhenDeleted {
    ~ReportsWhenDeleted() { RstEnvironment::instance()->report(nullptr, IO_ERROR, "ReportsWhenDeleted"); }
};

TEST(RstCountedHandle, LastReleaseNeverThrows) {
    // With this observer a report is raised as an exception. The report here comes from a
    // destructor, which is noexcept by default, so an exception leaving it would end the program;
    // the handle has to keep the failure as a status.
    RstEnvironment::instance()->set_observer(RstThrowObserver::create());
    RstCountedHandle<ReportsWhenDeleted> handle(new ReportsWhenDeleted());
    EXPECT_NO_THROW(handle.reset());
    EXPECT_EQ(RstEnvironment::instance()->exchange_status(1), IO_ERROR) << "recorded, not raised";
    RstEnvironment::instance()->set_observer(new RstObserver());
}

// The vector lives only until this function returns, yet a test reads table()[5] much later, so
// the map has to keep its own copy of the bytes.
RstColormap* makeMap(int32_t bits, int32_t channels, int32_t entries, std::vector<uint8_t> table) {
    return new RstColormap(bits, channels, entries, table.data());
}

TEST(RstHeader, CopiesShareOneColourMapThatOutlivesTheFirstHeader) {
    auto* header = new RstHeader();
    header->width = 7;
    header->height = 5;
    header->bits_per_sample = 8;
    header->samples_per_pixel = 1;
    header->sample_format = RstHeader::SAMPLE_UNSIGNED;
    header->coding = RstHeader::CODING_RAW;
    header->color_type = RstColorType::rgb();
    header->colormap = RstCountedHandle<RstColormap>(makeMap(8, 3, 2, {1, 2, 3, 4, 5, 6}));
    const RstColormap* map = header->colormap.get();

    RstHeader copy(*header);
    RstHeader assigned;
    assigned = copy;
    const RstHeader& itself = assigned;
    assigned = itself;
    EXPECT_EQ(copy.colormap.get(), map);
    EXPECT_EQ(assigned.colormap.get(), map);
    EXPECT_EQ(header->colormap.use_count(), 3);
    EXPECT_EQ(assigned.width, 7);
    EXPECT_EQ(assigned.height, 5);
    EXPECT_EQ(assigned.color_type, RstColorType::rgb());

    delete header;
    EXPECT_EQ(copy.colormap.use_count(), 2);
    EXPECT_EQ(copy.colormap->table()[5], 6) << "the map survives the first header";

    // Assigning a header without map drops the share.
    assigned = RstHeader();
    EXPECT_EQ(copy.colormap.use_count(), 1);
    EXPECT_EQ(assigned.colormap.get(), nullptr);
    EXPECT_EQ(assigned.color_type, nullptr);
}

TEST(RstHeader, FromANodeAsksItsHeader) {
    NodeTracker tracker;
    // The numbers are given as lines first, then line width: 9 becomes the height and 6 the width.
    auto* reader = new FakeReader(tracker, "reader", 9, 6);
    RstHeader h(reader);
    EXPECT_EQ(h.width, 6);
    EXPECT_EQ(h.height, 9);
    EXPECT_EQ(h.bits_per_sample, 8);
    reader->release();
}

TEST(RstColormap, Equality) {
    const struct {
        const char* why;
        int32_t bitsA, channelsA, entriesA;
        std::vector<uint8_t> a;
        int32_t bitsB, channelsB, entriesB;
        std::vector<uint8_t> b;
        bool equal;
    } rows[] = {
        {"same entries", 8, 3, 2, {1, 2, 3, 4, 5, 6}, 8, 3, 2, {1, 2, 3, 4, 5, 6}, true},
        {"last entry differs", 8, 3, 2, {1, 2, 3, 4, 5, 6}, 8, 3, 2, {1, 2, 3, 4, 5, 7}, false},
        {"3 one-bit entries: the 5 unused low bits are ignored", 1, 1, 3, {0xA0}, 1, 1, 3, {0xBF}, true},
        {"3 one-bit entries: a used bit differs", 1, 1, 3, {0xA0}, 1, 1, 3, {0x80}, false},
        {"tables equal, entry counts differ", 1, 1, 3, {0xA0}, 1, 1, 4, {0xA0}, false},
        {"tables equal, bits differ", 4, 1, 2, {0x12}, 2, 2, 2, {0x12}, false},
        {"tables equal, channels differ", 4, 1, 2, {0x12}, 4, 2, 1, {0x12}, false},
        {"12 bits over whole and half bytes", 4, 3, 1, {0x12, 0x30}, 4, 3, 1, {0x12, 0x3F}, true},
        {"12 bits: the used half of the last byte differs",
         4,
         3,
         1,
         {0x12, 0x30},
         4,
         3,
         1,
         {0x12, 0x40},
         false},
        {"empty maps", 8, 3, 0, {}, 8, 3, 0, {}, true},
    };
    // Only bits x channels x entries bits count. For three one-bit entries 0xA0 is 101|00000 and
    // 0xBF is 101|11111, equal in the used part, while 0x80 starts with 100. Both orders are
    // compared, so that equality cannot depend on which side is on the left.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        RstColormap a(row.bitsA, row.channelsA, row.entriesA, row.a.data());
        RstColormap b(row.bitsB, row.channelsB, row.entriesB, row.b.data());
        EXPECT_EQ(a == b, row.equal);
        EXPECT_EQ(b == a, row.equal);
        EXPECT_TRUE(a == a);
    }
}

TEST(RstColormap, TableSizeAndRefusedNumbers) {
    const std::vector<uint8_t> table{1, 2, 3, 4, 5};
    RstColormap map(4, 3, 3, table.data());
    EXPECT_EQ(map.table_bytes(), 5) << "(4 x 3 x 3 + 7) / 8";

    RstEnvironment::instance()->set_observer(RstThrowObserver::create());
    const struct {
        const char* why;
        int32_t bits, channels, entries;
        int32_t status;
    } rows[] = {
        {"negative entries from a damaged file", 8, 3, -1, INVALID_PARAM},
        {"negative bits", -8, 3, 1, INVALID_PARAM},
        {"a table beyond 2 GiB is refused before allocating", 16, 4, 0x7fffffff, NOT_ENOUGH_MEMORY},
    };
    // The last row asks for 16 x 4 x 2147483647 bits, about 16 GiB, a product that does not fit in
    // 32 bits. The size has to be worked out in a wider type, or it would wrap to a small number
    // and pass.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        try {
            RstColormap bad(row.bits, row.channels, row.entries);
            ADD_FAILURE() << "no status raised";
        } catch (const RstStatus& status) {
            EXPECT_EQ(status.status(), row.status);
        }
    }
    // Without a raising observer the map is left empty and consistent.
    RstEnvironment::instance()->set_observer(nullptr);
    RstColormap bad(8, 3, -1);
    EXPECT_EQ(bad.entries(), 0);
    EXPECT_EQ(bad.table_bytes(), 0);
    // The environment outlives the test, so the null observer is replaced before other tests run.
    RstEnvironment::instance()->set_observer(new RstObserver());
    RstEnvironment::instance()->exchange_status(1);
}

} // namespace
