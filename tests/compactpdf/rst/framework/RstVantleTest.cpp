/*
 * Checks the layer that joins image nodes to stages, which are records of a status and three
 * callbacks. The header tests convert between RstHeader and the stage's VantleImageInfo. The
 * reader and writer tests plug small scripted stages in through create_stage, move lines through
 * the node, and compare line counts, bytes and reports with what the stage was told to answer. A
 * status of 1 means success, a larger one a warning, and failures lie below 1. A stage handed to a
 * node is freed by that node, so the tests watch flags and counters and do not delete stages
 * themselves.
 */
#include "compactpdf/rst/framework/RstHeaderVantle.h"
#include "compactpdf/rst/framework/RstInstanceVantle.h"
#include "compactpdf/rst/framework/RstPushWriteVantle.h"
#include "compactpdf/rst/framework/RstReadRasterVantle.h"
#include "compactpdf/rst/framework/RstReadVantle.h"
#include "compactpdf/rst/framework/RstWriteVantleHeader.h"

#include "FakeNodes.h"
#include "PipelineTestSupport.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstHSLColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstRootPtr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using pipelinetest::raised_status;
using pipelinetest::ReportLog;

namespace {

// Packs a stage pixel type: bits per pixel in the upper 16 bits, colour code in the lower 16.
// word(24, 0x08) is 0x180008. The code must fit in 16 bits, or it would be or-ed into the bit
// count.
int32_t word(int32_t bitsPerPixel, int32_t code) {
    return static_cast<int32_t>((static_cast<uint32_t>(bitsPerPixel) << 16) | static_cast<uint32_t>(code));
}

// A planar map whose entry i is (i, 255 - i, i / 2).
std::vector<uint8_t> planar_ramp() {
    // Three planes of 256 bytes, one after the other: first channels at 0, second at 256, third at
    // 512.
    std::vector<uint8_t> planar(768);
    for (int i = 0; i < 256; ++i) {
        planar[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        planar[static_cast<size_t>(256 + i)] = static_cast<uint8_t>(255 - i);
        planar[static_cast<size_t>(512 + i)] = static_cast<uint8_t>(i / 2);
    }
    return planar;
}

// Takes each stage description through RstHeaderVantle and back through image_info(). Size, bits
// per pixel and map must survive; the channel order and an unknown colour code come back in a
// normal form instead.
TEST(RstHeaderVantle, StageInfoBecomesAHeaderAndBack) {
    const std::vector<uint8_t> planar = planar_ramp();
    struct Row {
        const char* why;
        VantleImageInfo info;
        const RstColorType* type;
        // Expected samples per pixel, counting a pad byte as a sample. A palette image counts 1,
        // since its lines hold indices and not colours.
        int32_t samples;
        int32_t bits;
    };
    const Row rows[] = {
        {"RGB of 24 bits",
         {100, 2, word(24, 0x08), VANTLE_ORDER_DEFAULT, nullptr},
         RstColorType::rgb(),
         3,
         8},
        {"grey indices with a map are one sample",
         {7, 3, word(8, 0x48), VANTLE_ORDER_DEFAULT, planar.data()},
         RstColorType::gray(),
         1,
         8},
        {"32-bit RGB with a pad byte first is four samples",
         {5, 1, word(32, 0x08), VANTLE_ORDER_X012_4, nullptr},
         RstColorType::rgb(),
         4,
         8},
        {"pad byte last, reversed order",
         {5, 1, word(32, 0x08), VANTLE_ORDER_210X4, nullptr},
         RstColorType::rgb(),
         4,
         8},
        {"CMYK takes its channel count",
         {3, 1, word(32, 0x60), VANTLE_ORDER_DEFAULT, nullptr},
         RstColorType::cmyk(),
         4,
         8},
        {"16-bit ITU Lab",
         {3, 1, word(48, 0x27), VANTLE_ORDER_DEFAULT, nullptr},
         RstLABColorType::itu_instance(),
         3,
         16},
        {"reversed grey of one bit", {9, 1, word(1, 0x49), 0, nullptr}, RstColorType::gray_reverse(), 1, 1},
        {"L*", {9, 1, word(8, 0x47), 0, nullptr}, RstColorType::lstar(), 1, 8},
        {"an unknown code keeps the stage's line size as one sample",
         {10, 1, word(24, 0x1234), VANTLE_ORDER_DEFAULT, nullptr},
         RstColorType::unknown(),
         1,
         24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const RstHeaderVantle h(row.info);
        EXPECT_EQ(h.width, row.info.width);
        EXPECT_EQ(h.height, row.info.height);
        EXPECT_EQ(h.color_type, row.type);
        EXPECT_EQ(h.samples_per_pixel, row.samples);
        EXPECT_EQ(h.bits_per_sample, row.bits);
        EXPECT_EQ(h.coding, RstHeader::CODING_RAW);
        EXPECT_EQ(h.sample_format, RstHeader::SAMPLE_UNSIGNED);
        // The line is rounded up to whole bytes: 9 pixels of 1 bit give (9 + 7) / 8 = 2 bytes. The
        // unknown 24-bit row gives 10 * 24 / 8 = 30 bytes, which holds only because its 24 bits
        // are kept as one sample.
        EXPECT_EQ(h.raw_line_bytes(),
                  (static_cast<int64_t>(row.info.width) * (row.info.pixel_type >> 16) + 7) / 8)
            << "the header's line is the stage's line";
        // Back: the same bits per pixel and code, the default order (a four-sample one for a pad sample),
        // the same map.
        const VantleImageInfo back = h.image_info();
        EXPECT_EQ(back.width, row.info.width);
        EXPECT_EQ(back.pixel_type >> 16, row.info.pixel_type >> 16);
        // Four samples mean a pad byte except for CMYK, where the fourth is a real channel. Where
        // the pad stood and whether the colours were reversed is not kept: both the X012_4 row and
        // the 210X4 row come back as 012X4.
        const bool padded = row.samples == 4 && row.type != RstColorType::cmyk();
        EXPECT_EQ(back.channel_order, padded ? VANTLE_ORDER_012X4 : VANTLE_ORDER_DEFAULT);
        // A second conversion shows that the normalised order still says four samples. With the
        // default order, 32 bits of RGB would have nothing to mark the pad byte.
        EXPECT_EQ(RstHeaderVantle(back).samples_per_pixel, row.samples) << "and the same header again";
        if (row.type != RstColorType::unknown()) {
            EXPECT_EQ(back.pixel_type & 0xFFFF, row.info.pixel_type & 0xFFFF);
        } else {
            // The unknown type holds no code of its own, so 0x1234 is lost and 0xFFFF stands in
            // for it.
            EXPECT_EQ(back.pixel_type & 0xFFFF, 0xFFFF);
        }
        // Fatal on purpose: the comparisons below read through the map pointer, which must not be
        // null by then.
        ASSERT_EQ(back.colormap != nullptr, row.info.colormap != nullptr);
        if (row.info.colormap != nullptr) {
            ASSERT_TRUE(h.colormap);
            EXPECT_EQ(h.colormap->bits(), 8);
            EXPECT_EQ(h.colormap->channels(), 3);
            ASSERT_EQ(h.colormap->entries(), 256);
            // The header's table is interleaved, three bytes an entry, while the stage's map is
            // planar. Entry 200 therefore starts at byte 600 and holds 200, 255 - 200 = 55 and 200
            // / 2 = 100.
            EXPECT_EQ(h.colormap->table()[3 * 200], 200);
            EXPECT_EQ(h.colormap->table()[3 * 200 + 1], 55);
            EXPECT_EQ(h.colormap->table()[3 * 200 + 2], 100);
            // Going back to planes must restore all 768 bytes. The whole block can be compared
            // because this map has the full 256 entries, so no zero filling is involved.
            EXPECT_EQ(std::memcmp(back.colormap, planar.data(), planar.size()), 0);
        } else {
            EXPECT_FALSE(h.colormap);
        }
    }
}

// Covers the direction from RstHeader to a stage description: the code for a colour type, the bits
// that stay when the type changes, the order that marks a pad sample, and who owns the planar map.
TEST(RstHeaderVantle, HeaderGivesCodesAndAPlanarMapOfItsOwn) {
    // Types without a stage code, and a null type, share the answer 0xFFFF, so that value does not
    // tell which type it came from.
    const struct {
        const RstColorType* type;
        int32_t code;
    } codes[] = {
        {RstColorType::rgb(), 0x08},
        {RstLABColorType::instance(), 0x25},
        {RstLABColorType::itu_instance(), 0x27},
        {RstColorType::ycbcr(), 0x28},
        {RstColorType::lstar(), 0x47},
        {RstColorType::gray(), 0x48},
        {RstColorType::gray_reverse(), 0x49},
        {RstColorType::cmyk(), 0x60},
        {RstHSLColorType::instance(), 0xFFFF},
        {RstColorType::cmy(), 0xFFFF},
        {nullptr, 0xFFFF},
    };
    for (const auto& c : codes) {
        EXPECT_EQ(RstHeaderVantle::pixel_type_of(c.type), c.code);
    }

    // A map of 2 entries: the planar map holds them and zeros after.
    RstHeader h;
    h.width = 4;
    h.height = 1;
    h.bits_per_sample = 1;
    h.samples_per_pixel = 1;
    h.color_type = RstColorType::rgb();
    const uint8_t entries[] = {10, 20, 30, 40, 50, 60};
    // Two interleaved entries, (10, 20, 30) and (40, 50, 60), which is as many as a 1-bit index
    // can reach.
    h.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 2, entries));
    RstHeaderVantle v(h);
    // pixel_type() gives the colour code alone, while info().pixel_type carries the bits per pixel
    // above it. The bits are 1 here, those of the index, although the colours in the map take 24.
    EXPECT_EQ(v.pixel_type(), 0x08);
    EXPECT_EQ(v.info().pixel_type >> 16, 1);
    // Changing the type must update the header field and the stage code together; if one lagged
    // behind, the node and the stage would read the same pixels as different colours.
    v.set_color_type(RstColorType::gray());
    EXPECT_EQ(v.pixel_type(), 0x48);
    EXPECT_EQ(v.color_type, RstColorType::gray());
    EXPECT_EQ(v.info().pixel_type >> 16, 1) << "the bits stay";

    // Four samples of RGB (a pad sample) keep four samples both ways; CMYK needs no order to say so.
    for (const RstColorType* type : {RstColorType::rgb(), RstColorType::cmyk(), RstColorType::unknown()}) {
        // The unknown type belongs here too: with a default order its 32 bits would come back as
        // one sample of 32 bits, and only the four-sample order lets it return as 4 samples of 8.
        RstHeader four;
        four.width = 5;
        four.height = 1;
        four.bits_per_sample = 8;
        four.samples_per_pixel = 4;
        four.color_type = type;
        const RstHeaderVantle out(four);
        EXPECT_EQ(out.info().channel_order,
                  type == RstColorType::cmyk() ? VANTLE_ORDER_DEFAULT : VANTLE_ORDER_012X4);
        const RstHeaderVantle back(out.info());
        EXPECT_EQ(back.samples_per_pixel, 4);
        EXPECT_EQ(back.bits_per_sample, 8);
        EXPECT_EQ(back.raw_line_bytes(), four.raw_line_bytes());
    }

    // The description holds a raw pointer into the object's own planar map. A member-by-member
    // copy would leave the new object pointing into v, and dangling once v is gone, so the copy
    // must redirect the pointer.
    const RstHeaderVantle copy(v);
    ASSERT_NE(copy.info().colormap, nullptr);
    EXPECT_NE(copy.info().colormap, v.info().colormap) << "a copy points at its own map";
    const uint8_t* p = copy.info().colormap;
    // The planes of the copied map start at 0, 256 and 512. The first holds 10, 40 and then zeros,
    // the second 20, 50, the third 30, 60, so p[512 + 1] is 60 and the last byte, p[767], is 0.
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 40);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[256], 20);
    EXPECT_EQ(p[257], 50);
    EXPECT_EQ(p[512 + 1], 60);
    EXPECT_EQ(p[512 + 255], 0);
}

// The free callback of a test stage: deletes it and, when it was given a flag, sets it.
template <typename Stage> int32_t free_marked(VantleStage* s) {
    // The callback receives only the base record. Stage must be the very type that was allocated
    // with new, since the delete below goes through this pointer.
    auto* self = static_cast<Stage*>(s);
    // The flag has to be set before the delete, because the pointer to it lives inside the stage.
    // The bool itself belongs to the test and must outlive the node that frees the stage.
    if (self->freed != nullptr) {
        *self->freed = true;
    }
    delete self;
    return 1;
}

// A pull stage of `height` lines of `bytes` bytes; line i is filled with i + 1. Counts its reads and can
// answer a chosen status on one line.
struct ScriptedStage : VantleStage {
    // The test fills info and bytes before it creates the reader. bytes must agree with the line
    // that info describes, since on_read writes that many bytes into the caller's buffer without
    // looking at info.
    VantleImageInfo info{};
    int32_t bytes = 0;
    int32_t reads = 0;
    int32_t answerLine = -1; // 0-based line that answers `answer`
    int32_t answer = 1;
    bool* freed = nullptr;

    // Copies the prepared description out. The colormap pointer in it is copied as a pointer, so a
    // map set there must stay alive on the test's side.
    static int32_t on_info(VantleStage* s, void* out) {
        *static_cast<VantleImageInfo*>(out) = static_cast<ScriptedStage*>(s)->info;
        return 1;
    }
    static int32_t on_read(VantleStage* s, void* line) {
        auto* self = static_cast<ScriptedStage*>(s);
        // The counter goes up on each call, including one that answers a warning or failure, so
        // reads tells how often the reader really called the stage.
        const int32_t i = self->reads++;
        std::memset(line, i + 1, static_cast<size_t>(self->bytes));
        // The line is already filled when the scripted answer goes out, so a warning still comes
        // with valid pixels.
        return i == self->answerLine ? self->answer : 1;
    }
    // The record is filled by position: status, then callback1 for the description, callback2 for
    // a line and callback3 for freeing. A starting status of 1 marks the stage as good.
    ScriptedStage() : VantleStage{1, &on_info, &on_read, &free_marked<ScriptedStage>} {}
};

class ScriptedReader : public RstReadVantle {
public:
    // Only stores the stage. The reader's release frees it, so one ScriptedStage can serve one
    // reader.
    explicit ScriptedReader(ScriptedStage* stage) : m_made(stage) {}
    // Creation takes two steps because a base constructor cannot reach the create_stage override
    // of a class that is not built yet. The result can be null, which is why callers assert on it
    // before use.
    static ScriptedReader* create(ScriptedStage* stage) {
        RstRootPtr holder(new ScriptedReader(stage));
        return rst_create_end_owned<ScriptedReader>(holder);
    }

protected:
    VantleStage* create_stage() override { return m_made; }

private:
    ScriptedStage* m_made;
};

// Follows one reader through its life: header, lines, end of image, refused reset and release. The
// 4-sample order matters here, as 3 pixels then take 12 bytes a line, where plain RGB would take
// 9.
TEST(RstReadVantle, ReadsTheStageToItsHeightAndRefusesReset) {
    ReportLog log;
    auto* stage = new ScriptedStage;
    bool freed = false;
    stage->freed = &freed;
    stage->info = {3, 3, word(32, 0x08), VANTLE_ORDER_012X4, nullptr};
    stage->bytes = 12;
    ScriptedReader* reader = ScriptedReader::create(stage);
    ASSERT_NE(reader, nullptr);
    const RstHeader h(reader);
    EXPECT_EQ(h.samples_per_pixel, 4) << "a four-sample channel order";
    EXPECT_EQ(reader->line_bytes(), 12) << "the stage's line, not three samples of it";
    uint8_t line[12];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(reader->read(line), 12);
        // The last byte of the line is checked, not the first, so a read that delivered only part
        // of the 12 bytes would show.
        EXPECT_EQ(line[11], i + 1);
    }
    // The end comes from the height in the description. The scripted stage has no end of its own
    // and would go on filling lines.
    EXPECT_EQ(reader->read(line), 0);
    EXPECT_EQ(stage->reads, 3) << "no stage read past the height";
    EXPECT_EQ(raised_status([&] { reader->reset(); }), INVALID_OPERATION);
    EXPECT_TRUE(log.has(INVALID_OPERATION, "RstReadVantle::reset()"));
    reader->release();
    EXPECT_TRUE(freed) << "the stage goes with the reader";
}

// Contrasts a warning with a failure on a line. Both are logged under read(), but only the failure
// is raised to the caller.
TEST(RstReadVantle, StageAnswersOtherThanOneAreReported) {
    ReportLog log;
    const struct {
        const char* why;
        int32_t answer;
        int32_t raised; // 1: none
        int delivered;
    } rows[] = {
        {"a warning is stored and the line delivered", REC_INVALID_CODE, 1, 2},
        {"a failure is raised", INVALID_CODE, INVALID_CODE, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        log.clear();
        auto* stage = new ScriptedStage;
        stage->info = {2, 2, word(8, 0x48), 0, nullptr};
        stage->bytes = 2;
        // The second line carries the answer, so the first one proves that the reader was working
        // beforehand.
        stage->answerLine = 1;
        stage->answer = row.answer;
        ScriptedReader* reader = ScriptedReader::create(stage);
        ASSERT_NE(reader, nullptr);
        uint8_t line[2];
        EXPECT_EQ(reader->read(line), 2) << "the first line is good";
        // Starts at a count no read should give, so a read that never set it cannot pass for a
        // result. It is compared only where nothing was raised.
        int delivered = -1;
        EXPECT_EQ(raised_status([&] { delivered = reader->read(line); }), row.raised);
        if (row.raised == 1) {
            EXPECT_EQ(delivered, row.delivered);
        }
        EXPECT_TRUE(log.has(row.answer, "RstReadVantle::read()"));
        reader->release();
    }
}

// A transform stage over a source stage: adds 1 to every byte; its free frees the source stage.
struct PlusOneStage : VantleStage {
    // The stage below this one, here the record inside the reader node. on_free passes the free
    // down to it.
    VantleStage* source = nullptr;
    // The source's description, kept from on_info. on_read takes its width from here, so the
    // description must be asked for before the first line; until then the width is 0 and no byte
    // would be changed.
    VantleImageInfo seen{};

    static int32_t on_info(VantleStage* s, void* out) {
        auto* self = static_cast<PlusOneStage*>(s);
        const int32_t r = self->source->callback1(self->source, &self->seen);
        *static_cast<VantleImageInfo*>(out) = self->seen;
        return r;
    }
    static int32_t on_read(VantleStage* s, void* line) {
        auto* self = static_cast<PlusOneStage*>(s);
        const int32_t r = self->source->callback2(self->source, line);
        auto* bytes = static_cast<uint8_t*>(line);
        // Width stands for the byte count, which holds only for sources of one byte a pixel, as
        // the tests use.
        for (int32_t i = 0; i < self->seen.width; ++i) {
            bytes[i] = static_cast<uint8_t>(bytes[i] + 1);
        }
        return r;
    }
    static int32_t on_free(VantleStage* s) {
        auto* self = static_cast<PlusOneStage*>(s);
        // The pointer is taken out first, because self is gone after the delete and source could
        // no longer be read from it.
        VantleStage* source = self->source;
        delete self;
        return source->callback3(source);
    }
    explicit PlusOneStage(VantleStage* src) : VantleStage{1, &on_info, &on_read, &on_free}, source(src) {}
};

// A transform node: the stage is made over the node's own RstInstanceVantle record.
class PlusOneReader : public RstReadVantle {
public:
    static PlusOneReader* create(RstRead* source) {
        RstRootPtr holder(new PlusOneReader(source));
        return rst_create_end_owned<PlusOneReader>(holder);
    }
    // Lets a test look into the stage. The stage is owned by the reader, so this is valid only
    // until the reader is released.
    PlusOneStage* stage = nullptr;

protected:
    explicit PlusOneReader(RstRead* source) : RstReadVantle(source) {}
    // Gives the stage a pointer to the record that is part of this node. The record must still be
    // alive when the stage is freed, since on_free calls callback3 on it.
    VantleStage* create_stage() override {
        stage = new PlusOneStage(static_cast<VantleStage*>(this));
        return stage;
    }
};

// An 8-bit palette source of 4-pixel lines whose read fills 8 bytes (its line_bytes), more than the raw
// line the stage asks for.
class WideLineSource : public FakeReader {
public:
    explicit WideLineSource(NodeTracker& tracker) : FakeReader(tracker, "wide", 2, 4) {}
    void header(RstHeader& out) override {
        // The base fills the header first; the map and colour type are put on top afterwards, so
        // that its gray defaults cannot overwrite them.
        FakeReader::header(out);
        const uint8_t entries[] = {1, 2, 3, 4, 5, 6};
        out.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 2, entries));
        out.color_type = RstColorType::rgb();
    }
    // Writes the 4 pixels and then 4 bytes of 0xEE behind them, so the buffer must hold
    // line_bytes() = 8 bytes, not just the raw line. The end of the image still answers 0 and
    // leaves the tail alone.
    int read(uint8_t* line) override {
        const int n = FakeReader::read(line);
        if (n > 0) {
            std::memset(line + 4, 0xEE, 4);
        }
        return n > 0 ? 8 : 0;
    }
    int line_bytes() override { return 8; }
};

// Runs the whole chain: the reader asks PlusOneStage, which asks the node's record, which reads
// the source node. The source wants 8 bytes a line and the stage offers 4, so the record has to
// stand between the two sizes.
TEST(RstInstanceVantle, ServesTheSourceNodeToATransformStage) {
    ReportLog log;
    NodeTracker tracker;
    auto* source = new WideLineSource(tracker);
    PlusOneReader* reader = PlusOneReader::create(source);
    ASSERT_NE(reader, nullptr);

    // info: the source's header as a stage description, its map planar.
    const VantleImageInfo& seen = reader->stage->seen;
    EXPECT_EQ(seen.width, 4);
    EXPECT_EQ(seen.height, 2);
    EXPECT_EQ(seen.pixel_type, word(8, 0x08));
    ASSERT_NE(seen.colormap, nullptr);
    // Planar positions: byte 1 is the first channel of entry 1, which is 4, and byte 256 is the
    // second channel of entry 0, which is 2.
    EXPECT_EQ(seen.colormap[1], 4);
    EXPECT_EQ(seen.colormap[256], 2);

    // read: one source line per stage read, only the raw pixels passed on.
    std::vector<uint8_t> line(8, 0x55);
    ASSERT_EQ(reader->read(line.data()), 4);
    EXPECT_EQ(line[0], 1) << "source line 0 plus one";
    EXPECT_EQ(line[4], 0x55) << "the source's bytes past its pixels do not reach the stage's line";
    ASSERT_EQ(reader->read(line.data()), 4);
    EXPECT_EQ(line[3], 2);
    EXPECT_EQ(reader->read(line.data()), 0);
    const RstHeader h(reader);
    ASSERT_TRUE(h.colormap) << "the map came through the stage";
    // Interleaved again in the header: byte 3 opens entry 1, the same 4 that stood at byte 1 of
    // the planar map.
    EXPECT_EQ(h.colormap->table()[3], 4);

    // free: the stage's free runs down to the node's record, which frees nothing.
    reader->release();
    EXPECT_EQ(tracker.alive(), 0) << "the source goes with the node";
}

// Calls the record's callbacks directly, past PlusOneStage and the reader's own height check, so
// the answer at the end of the source is the record's own.
TEST(RstInstanceVantle, AnswersNoLineWhenTheSourceIsDone) {
    ReportLog log;
    NodeTracker tracker;
    auto* source = new FakeReader(tracker, "short", 1, 3);
    PlusOneReader* reader = PlusOneReader::create(source);
    ASSERT_NE(reader, nullptr);
    VantleStage* record = reader->stage->source;
    uint8_t line[3];
    EXPECT_EQ(record->status, 1);
    EXPECT_EQ(record->callback2(record, line), 1);
    EXPECT_EQ(record->callback2(record, line), 0) << "the source has no second line";
    // Freed here by hand and once more when the release below frees the stage above it. Both calls
    // must be harmless, because the record is part of the node and has no memory of its own to
    // give back.
    EXPECT_EQ(record->callback3(record), 1);
    EXPECT_EQ(tracker.alive(), 1) << "free leaves the source node alone";
    reader->release();
}

// A file decoder stage of `height` gray lines of 4 pixels: line i is the next byte of its stream, repeated.
// It answers `answer` instead of reading on line `failLine` (0-based), and counts its reads.
struct StreamStage : VantleStage {
    // Borrowed from the reader that makes the stage, so on_free deletes the stage and leaves the
    // stream alone.
    RillowStream* stream = nullptr;
    int32_t height = 10;
    int32_t reads = 0;
    int32_t failLine = -1;
    int32_t answer = 1;

    static int32_t on_info(VantleStage* s, void* out) {
        auto* self = static_cast<StreamStage*>(s);
        *static_cast<VantleImageInfo*>(out) = {4, self->height, word(8, 0x48), VANTLE_ORDER_DEFAULT, nullptr};
        return 1;
    }
    static int32_t on_read(VantleStage* s, void* line) {
        auto* self = static_cast<StreamStage*>(s);
        // Counted before the failure check, so the failing call is included: with failLine 4 the
        // count stands at 5 after it.
        const int32_t i = self->reads++;
        // Answers before taking a byte from the stream or touching the line. That lets the tests
        // see that the caller's buffer keeps its old content.
        if (i == self->failLine) {
            return self->answer;
        }
        const int b = self->stream->get_byte(self->stream->handle);
        std::memset(line, b, 4);
        return 1;
    }
    static int32_t on_free(VantleStage* s) {
        delete static_cast<StreamStage*>(s);
        return 1;
    }
    StreamStage() : VantleStage{1, &on_info, &on_read, &on_free} {}
};

// A file reader whose stage is a StreamStage; what create_stage gives is chosen per test.
class StreamReader : public RstReadRasterVantle {
public:
    // FailedStage still gives a complete stage, only with failedStatus in its status field.
    // Whether it is refused or used depends on that status, which is how one setting serves both
    // the failure and the warning tests.
    enum class Make { Stage, Nothing, FailedStage };
    static StreamReader* create(InputStorage* storage, int32_t failLine, int32_t answer) {
        RstRootPtr holder(new StreamReader(storage, failLine, answer));
        return rst_create_end_owned<StreamReader>(holder);
    }
    // create() already asks for a stage with these defaults, so a test changes make and
    // failedStatus afterwards and the change shows at the next reset.
    Make make = Make::Stage;
    int32_t failedStatus = INVALID_DATA;
    // Counts the stages really made; a request answered with null does not add to it.
    int made = 0;
    // The newest stage, for looking at its counters. The reader owns it, so the pointer is good
    // only until that stage is freed.
    StreamStage* last = nullptr;

protected:
    StreamReader(InputStorage* storage, int32_t failLine, int32_t answer)
        : RstReadRasterVantle(storage), m_failLine(failLine), m_answer(answer) {}
    VantleStage* create_stage() override {
        if (make == Make::Nothing) {
            return nullptr;
        }
        auto* s = new StreamStage;
        // The decoder reads through the reader's own stream, so the stream must exist by the time
        // a stage is asked for.
        s->stream = stream();
        s->failLine = m_failLine;
        s->answer = m_answer;
        if (make == Make::FailedStage) {
            // Replaces the 1 set by the constructor, so the reader meets this status as soon as it
            // receives the stage.
            s->status = failedStatus;
        }
        ++made;
        last = s;
        return s;
    }

private:
    int32_t m_failLine;
    int32_t m_answer;
};

// A decoder that breaks down partway must not cost the caller the rest of the image: the lines
// still arrive in full number, each with a warning. A reset then has to bring back a working
// decoder.
TEST(RstReadRasterVantle, ADecoderFailingMidImageGivesWarningsToTheLastLine) {
    ReportLog log;
    const uint8_t file[] = {0xF0, 0xF1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    ByteArrayInputStorage storage(file, sizeof file);
    const struct {
        const char* why;
        int32_t answer;
    } rows[] = {
        {"-3 is taken as the decoding failure -4", INVALID_DATA},
        {"-4 itself", INVALID_CODE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        log.clear();
        storage.seek(2); // the window starts where the storage stands
        StreamReader* reader = StreamReader::create(&storage, 4, row.answer);
        ASSERT_NE(reader, nullptr);
        uint8_t line[4];
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(reader->read(line), 4);
            EXPECT_EQ(line[0], 10 + i);
        }
        EXPECT_TRUE(log.all().empty()) << "good lines report nothing";
        for (int i = 4; i < 10; ++i) {
            SCOPED_TRACE(i);
            // Refilled before each read, so every one of the six failed lines is checked for stray
            // writes and not just the first.
            std::memset(line, 0xAA, sizeof line);
            int got = -1;
            EXPECT_EQ(raised_status([&] { got = reader->read(line); }), 1) << "a warning, not a failure";
            EXPECT_EQ(got, 4) << "the line is still delivered";
            EXPECT_EQ(line[0], 0xAA) << "the buffer keeps what it held";
        }
        EXPECT_EQ(log.all().size(), 6u);
        for (const auto& r : log.all()) {
            EXPECT_EQ(r.status, REC_INVALID_CODE);
            EXPECT_EQ(r.text, "RstReadVantle::read()");
        }
        EXPECT_EQ(reader->last->reads, 5) << "the stage is not called after the failed line";
        EXPECT_EQ(reader->read(line), 0) << "the height is reached";

        // Reset rewinds the window and decodes with a new stage.
        reader->reset();
        // One stage from create() and one from this reset. The first line is 10 again, so the
        // rewind goes to the window's start at offset 2 and not to the start of the storage.
        EXPECT_EQ(reader->made, 2);
        ASSERT_EQ(reader->read(line), 4);
        EXPECT_EQ(line[0], 10);
        EXPECT_EQ(reader->skip(100), 9) << "skip stops at the lines that remain";
        reader->release();
    }
}

// Lets a working reader lose its decoder on reset, once with no stage and once with a stage whose
// status is a failure. A null stage carries no status, so it is reported as NOT_ENOUGH_MEMORY.
TEST(RstReadRasterVantle, StagesThatCannotBeMadeAreReported) {
    ReportLog log;
    const uint8_t file[] = {1, 2, 3, 4};
    ByteArrayInputStorage storage(file, sizeof file);
    const struct {
        const char* why;
        StreamReader::Make make;
        int32_t status;
    } rows[] = {
        {"no stage at all", StreamReader::Make::Nothing, NOT_ENOUGH_MEMORY},
        {"a stub stage of a failure", StreamReader::Make::FailedStage, INVALID_DATA},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        log.clear();
        StreamReader* reader = StreamReader::create(&storage, -1, 1);
        ASSERT_NE(reader, nullptr);
        uint8_t line[4];
        // Leaves the reader in mid-image with 9 lines to go. The 0 after the failed reset is then
        // due to the reset, not to a height already reached.
        ASSERT_EQ(reader->read(line), 4);
        reader->make = row.make;
        // Has an effect only in the FailedStage row; with Nothing, create_stage returns before it
        // looks at this.
        reader->failedStatus = row.status;
        EXPECT_EQ(raised_status([&] { reader->reset(); }), row.status) << "a failed reset is not silent";
        EXPECT_TRUE(log.has(row.status, "RstReadRasterVantle::init()"));
        EXPECT_EQ(reader->read(line), 0) << "no lines after a failed reset";
        reader->release();
    }
}

TEST(RstReadRasterVantle, AStageStartingWithAWarningIsTakenSilently) {
    // A decoder that starts with a warning (a JPEG without a resolution: 100) decodes as usual; the
    // warning stays the stage's and is not reported when the reader starts or starts again.
    ReportLog log;
    const uint8_t file[] = {7, 8};
    ByteArrayInputStorage storage(file, sizeof file);
    StreamReader* reader = StreamReader::create(&storage, -1, 1);
    ASSERT_NE(reader, nullptr);
    reader->make = StreamReader::Make::FailedStage;
    reader->failedStatus = REC_NO_RESOLUTION;
    EXPECT_EQ(raised_status([&] { reader->reset(); }), 1);
    // The warning is not lost: it can still be asked for here, though nothing was raised or
    // logged.
    EXPECT_EQ(reader->stage_status(), REC_NO_RESOLUTION);
    uint8_t line[4];
    ASSERT_EQ(reader->read(line), 4);
    EXPECT_EQ(line[0], 7);
    // The text after << is evaluated only when the expectation fails, so front() is not called on
    // an empty log.
    EXPECT_TRUE(log.all().empty()) << log.all().front().text;
    reader->release();
}

TEST(RstReadRasterVantle, AReaderWithoutAStreamIsRefusedBeforeAnyStage) {
    // No storage, so no window and no stream to decode from: -1 under the stream's own text, and no stage
    // is asked for.
    ReportLog log;
    EXPECT_EQ(raised_status([] { EXPECT_EQ(StreamReader::create(nullptr, -1, 1), nullptr); }),
              NOT_ENOUGH_MEMORY);
    // The two texts tell the steps apart: the stream's step reported the failure, and the later
    // step that would ask for a stage has left no report of its own.
    EXPECT_TRUE(log.has(NOT_ENOUGH_MEMORY, "RstRead23::init()"));
    EXPECT_FALSE(log.has(NOT_ENOUGH_MEMORY, "RstReadRasterVantle::init()"));
}

// An encoder stage that writes the first byte of every line to its stream; its start answers `started`
// and its write answers `written` from line `refuseFrom` (0-based) on.
struct PushStage : VantleStage {
    RillowStream* stream = nullptr;
    int32_t started = 1;
    int32_t written = 1;
    // -1 means no line is refused. From the given line on, each write gets the answer in written,
    // and no byte goes out.
    int32_t refuseFrom = -1;
    int32_t writes = 0;
    bool* freed = nullptr;

    // In a push stage callback1 starts the encoder, where a pull stage uses it for the
    // description. The argument is ignored, and start_stage passes null.
    static int32_t on_start(VantleStage* s, void*) { return static_cast<PushStage*>(s)->started; }
    static int32_t on_write(VantleStage* s, void* line) {
        auto* self = static_cast<PushStage*>(s);
        const int32_t i = self->writes++;
        if (self->refuseFrom >= 0 && i >= self->refuseFrom) {
            return self->written;
        }
        // One byte a line, so the size of the storage afterwards counts the lines that were
        // accepted.
        self->stream->put_byte(*static_cast<uint8_t*>(line), self->stream->handle);
        return 1;
    }
    PushStage() : VantleStage{1, &on_start, &on_write, &free_marked<PushStage>} {}
};

// The image the push writer tests write: 4 x 3, 8-bit gray.
RstHeader gray_4x3() {
    RstHeader h;
    h.width = 4;
    h.height = 3;
    h.bits_per_sample = 8;
    h.samples_per_pixel = 1;
    h.color_type = RstColorType::gray();
    return h;
}

class PushWriter : public RstPushWriteVantle {
public:
    PushWriter(OutputStorage* storage, const RstHeader& header, const PushStage& model)
        : RstPushWriteVantle(storage, header, 0), m_model(model) {}

protected:
    VantleStage* create_stage() override {
        // A heap copy of the model, because free_marked deletes the stage it is given and the
        // test's model is a local object. The copy keeps the scripted answers and the pointer to
        // the test's freed flag, so freeing the copy sets it.
        auto* s = new PushStage(m_model);
        // Set after the copying, since the model has no stream; only the writer can supply one.
        s->stream = output_stream();
        return s;
    }
    int32_t start_stage(VantleStage* stage) override { return stage->callback1(stage, nullptr); }

private:
    // Held by value, so a test may pass a temporary such as PushStage{}.
    PushStage m_model;
};

// A start answer of 2 is logged and the writer goes on; INVALID_PARAM is logged, raised and makes
// initiate_once() answer false.
TEST(RstPushWriteVantle, StartAnswersAreReportedAndBelowOneFail) {
    const RstHeader h = gray_4x3();
    const struct {
        const char* why;
        int32_t started;
        bool initiated;
    } rows[] = {
        {"a warning is reported and the stage runs", 2, true},
        {"a failure is reported and ends the initiation", INVALID_PARAM, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        ReportLog log;
        MemoryOutputStorage out(64);
        PushStage model;
        model.started = row.started;
        bool freed = false;
        model.freed = &freed;
        auto* writer = new PushWriter(&out, h, model);
        bool initiated = false;
        const int32_t raised = raised_status([&] { initiated = writer->initiate_once(); });
        EXPECT_EQ(raised, row.initiated ? 1 : row.started);
        EXPECT_EQ(initiated, row.initiated);
        EXPECT_TRUE(log.has(row.started, "RstPushWriteVantle::initiate()"));
        // Called after a failed initiation too, because the stage had been made by then and still
        // has to be freed.
        writer->end();
        EXPECT_TRUE(freed) << "the stage is freed by end";
    }
}

// Checks the two limits on writing: the height in the header, and the stage's own answer for a
// line.
TEST(RstPushWriteVantle, WritesToTheHeightAndStopsAtARefusal) {
    const RstHeader h = gray_4x3();
    const uint8_t line[4] = {9, 0, 0, 0};
    {
        // Three lines are taken; the fourth is refused without reaching the stage.
        ReportLog log;
        MemoryOutputStorage out(64);
        auto* writer = new PushWriter(&out, h, PushStage{});
        ASSERT_TRUE(writer->initiate_once());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(writer->write(line), 4) << i;
        }
        EXPECT_EQ(writer->write(line), 0) << "the height is reached";
        writer->end();
        // A fourth byte would mean that the refused write had reached the encoder after all.
        EXPECT_EQ(out.size(), 3) << "one byte a line reached the storage";
        EXPECT_TRUE(log.all().empty());
    }
    {
        // A warning of the stage is reported and the line counts; a failure refuses the line.
        const struct {
            const char* why;
            int32_t answer;
            int taken;
            int32_t raised;
        } rows[] = {
            {"a warning", REC_INVALID_CODE, 4, 1},
            {"a failure", INVALID_DATA, 0, INVALID_DATA},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.why);
            ReportLog log;
            MemoryOutputStorage out(64);
            PushStage model;
            // The first line is accepted and the second gets the scripted answer, so a result of 4
            // or 0 can be put down to that answer alone.
            model.refuseFrom = 1;
            model.written = row.answer;
            auto* writer = new PushWriter(&out, h, model);
            ASSERT_TRUE(writer->initiate_once());
            EXPECT_EQ(writer->write(line), 4);
            int taken = -1;
            EXPECT_EQ(raised_status([&] { taken = writer->write(line); }), row.raised);
            if (row.raised == 1) {
                // With a warning the full 4 bytes count as taken, although this stage put no byte
                // out for the line: the writer goes by the answer, not by the output.
                EXPECT_EQ(taken, row.taken);
            }
            EXPECT_TRUE(log.has(row.answer, "RstPushWriteVantle::write()"));
            writer->end();
        }
    }
}

// Checks the record an encoder stage is given: the image description, the planar map, one extra
// value, and flags derived from the header's coding and, for coding 14, its bits per sample.
TEST(RstWriteVantleHeader, RecordAndCodingFlags) {
    RstHeader h;
    h.width = 640;
    h.height = 480;
    h.bits_per_sample = 8;
    h.samples_per_pixel = 1;
    h.color_type = RstLABColorType::itu_instance();
    const uint8_t entries[] = {100, 128, 128};
    h.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 1, entries));
    const RstWriteVantleHeader w(h, 200);
    const VantleCodingHeader* r = w.stage_header();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 640);
    EXPECT_EQ(r->height, 480);
    // The 8 bits are those of the index; the Lab code describes the colours in the map.
    EXPECT_EQ(r->pixel_type, word(8, 0x27));
    EXPECT_EQ(r->channel_order, VANTLE_ORDER_DEFAULT);
    ASSERT_NE(r->colormap, nullptr);
    EXPECT_EQ(r->colormap[0], 100);
    // Plane two starts at 256, so this is the second channel of the single entry (100, 128, 128).
    EXPECT_EQ(r->colormap[256], 128);
    EXPECT_EQ(r->value, 200);
    EXPECT_EQ(r->coding_flags, 0);
    EXPECT_EQ(r->reserved[0] | r->reserved[1] | r->reserved[2], 0);

    // Coding 14 needs the bit depth to choose: 4 bits give 0x200 and 8 bits 0x400. Codings 11 and
    // 12 share 0x800. Codings 5 and 15 have no flag and give -1, which differs from the 0 of
    // coding 0.
    const struct {
        int32_t coding;
        int32_t bits;
        int32_t flags;
    } rows[] = {
        {0, 8, 0},       {1, 1, 0x8000}, {2, 1, 0x10000}, {3, 1, 0x100},  {4, 8, 0x20},   {6, 1, 0x20000},
        {7, 1, 0x40000}, {9, 8, 0x1},    {10, 8, 0x10},   {11, 8, 0x800}, {12, 8, 0x800}, {13, 8, 0x2000},
        {14, 4, 0x200},  {14, 8, 0x400}, {5, 8, -1},      {15, 1, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.coding);
        // Copied afresh from h for each row, so the coding and depth of one row do not carry over
        // into the next.
        RstHeader coded = h;
        coded.coding = row.coding;
        coded.bits_per_sample = row.bits;
        const RstWriteVantleHeader c(coded, 0);
        // Holds for the -1 rows as well: a coding without a flag still yields a record, so a
        // caller has to look at coding_flags to notice it.
        ASSERT_NE(c.stage_header(), nullptr);
        EXPECT_EQ(c.stage_header()->coding_flags, row.flags);
    }
}

} // namespace
