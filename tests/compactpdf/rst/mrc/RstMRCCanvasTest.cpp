/*
 * Checks how RstMRCCanvas owns, copies and reads the objects pushed onto it. The test makes each
 * source with new and hands it to a factory; once the factory succeeds, the canvas objects own it,
 * but if the factory raises an error the test must still release it. Readers got from image() are
 * also the test's to release, so a source's flag turns true only when the last canvas and the last
 * reader are gone. Each test sets up a ReportLog before its calls, and the refusal tests look
 * there for the status and text of the error.
 */
#include "compactpdf/rst/mrc/RstMRCCanvas.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "tests/compactpdf/rst/framework/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using pipelinetest::raised_status;
using pipelinetest::ReportLog;
using Canvas = RstMRCCanvas;

// A resettable source of `height` lines under a chosen layout; line i, byte j holds i * 16 + j. Tells the
// test when it is destroyed.
class LineSource : public RstRead {
public:
    // The flag is kept by reference, so the caller's bool has to outlive the source, including any
    // canvas or reader that still holds it.
    LineSource(bool& destroyed, int width, int height, int bits, int samples)
        : m_destroyed(destroyed), m_width(width), m_height(height), m_bits(bits), m_samples(samples) {
        m_destroyed = false;
    }
    ~LineSource() override { m_destroyed = true; }
    void header(RstHeader& out) override {
        out = RstHeader();
        out.width = m_width;
        out.height = m_height;
        out.bits_per_sample = m_bits;
        out.samples_per_pixel = m_samples;
        out.color_type = m_samples == 3 ? RstColorType::rgb() : RstColorType::gray();
    }
    int read(uint8_t* line) override {
        // Past the last line the buffer is left untouched and 0 tells the reader that the page has
        // ended.
        if (m_next >= m_height) {
            return 0;
        }
        const int n = line_bytes();
        for (int j = 0; j < n; ++j) {
            line[j] = static_cast<uint8_t>(m_next * 16 + j);
        }
        ++m_next;
        return n;
    }
    // Lets a second reader start over on the same source: without the rewind, a clone read after
    // the original would begin in the middle.
    void reset() override { m_next = 0; }

private:
    bool& m_destroyed;
    int m_width, m_height, m_bits, m_samples;
    int m_next = 0;
};

Canvas::ConstantColor white() {
    return Canvas::ConstantColor({255, 255, 255}, RstColorType::rgb(), 8);
}

// The buffer is made for a full line and then cut to the count that was read, so a reader at its
// end gives an empty vector. The reader stays with the caller, who can go on reading and must
// release it.
std::vector<uint8_t> read_line(RstRead* reader) {
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    line.resize(static_cast<size_t>(reader->read(line.data())));
    return line;
}

TEST(RstMRCCanvasTest, EmptyCanvasClonesToEmptyCanvasWithSameSizeAndBackground) {
    ReportLog log;
    std::unique_ptr<Canvas> canvas(
        Canvas::create(40, 30, Canvas::ConstantColor({1, 2, 3}, RstColorType::ycbcr(), 8)));
    std::unique_ptr<Canvas> copy(canvas->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 40);
    EXPECT_EQ(copy->height, 30);
    EXPECT_EQ(copy->background().values, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(copy->background().color_type, RstColorType::ycbcr());
    Canvas::ObjectCounter counter;
    // A leftover value from an earlier count: the sum below is 0 only if count() clears the
    // counters before it adds.
    counter.masked_colors = 7;
    counter.count(*copy);
    EXPECT_EQ(counter.unmasked_images + counter.masked_images + counter.masked_colors, 0);
}

TEST(RstMRCCanvasTest, ObjectsOfEveryKindAreCountedVisitedInOrderAndReleasedWithTheLastClone) {
    ReportLog log;
    bool imageGone = false, maskGone = false, stencilGone = false, pictureGone = false;
    std::unique_ptr<Canvas> canvas(Canvas::create(16, 8, white()));
    // The rectangle lists left, right, top, bottom, with both ends included: {0, 3, 0, 2} covers
    // the 4 x 3 source, and {5, 5, 7, 7} below is the single pixel at column 5, row 7.
    canvas->objects.push_back(
        Canvas::UnmaskedImage::create(new LineSource(imageGone, 4, 3, 8, 3), {0, 3, 0, 2}));
    canvas->objects.push_back(
        Canvas::MaskedColor::create(Canvas::ConstantColor({9, 8, 7}, RstColorType::rgb(), 8),
                                    new LineSource(stencilGone, 16, 2, 1, 1), {5, 5, 7, 7}));
    // The picture comes first and its 1-bit mask second; each has its own flag, so a leak of just
    // one of them shows.
    canvas->objects.push_back(Canvas::MaskedImage::create(
        new LineSource(pictureGone, 2, 2, 8, 1), new LineSource(maskGone, 2, 2, 1, 1), {1, 2, 3, 4}));
    const auto* single = canvas->objects[1];
    EXPECT_EQ(single->left, single->right); // a one-pixel object
    EXPECT_EQ(single->top, single->bottom);

    Canvas::ObjectCounter counter;
    counter.count(*canvas);
    EXPECT_EQ(counter.unmasked_images, 1);
    EXPECT_EQ(counter.masked_images, 1);
    EXPECT_EQ(counter.masked_colors, 1);

    // Each method returns a different status, so accept() calling the wrong method, or replacing
    // its result, shows in the lists compared below.
    struct Order : Canvas::ObjectVisitor {
        std::vector<char> seen;
        int32_t visit_unmasked_image(Canvas::UnmaskedImage&) override {
            seen.push_back('u');
            return 1;
        }
        int32_t visit_masked_image(Canvas::MaskedImage&) override {
            seen.push_back('i');
            return 4;
        }
        int32_t visit_masked_color(Canvas::MaskedColor&) override {
            seen.push_back('c');
            return 0;
        }
    } order;
    std::vector<int32_t> statuses;
    for (auto* object : canvas->objects) {
        statuses.push_back(object->accept(order));
    }
    EXPECT_EQ(order.seen, (std::vector<char>{'u', 'c', 'i'}));
    EXPECT_EQ(statuses, (std::vector<int32_t>{1, 0, 4})); // each visit's status unchanged

    // The second clone is taken from the first one, not from the original, to show that a copy can
    // itself be copied without losing objects or their order.
    std::unique_ptr<Canvas> first(canvas->clone());
    std::unique_ptr<Canvas> second(first->clone());
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->objects.size(), 3u);
    // The cast is unchecked and relies on the clone keeping the push order, in which index 1 is
    // the masked colour.
    auto* copied = static_cast<Canvas::MaskedColor*>(second->objects[1]);
    EXPECT_EQ(copied->color().values, (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(copied->left, 5);
    EXPECT_EQ(copied->bottom, 7);

    // The original and the middle clone go first, so the remaining clone must hold its own share
    // of all four sources instead of leaning on its parents.
    canvas.reset();
    first.reset();
    EXPECT_FALSE(imageGone || maskGone || stencilGone || pictureGone) << "the last clone still reads them";
    second.reset();
    EXPECT_TRUE(imageGone && maskGone && stencilGone && pictureGone);
}

TEST(RstMRCCanvasTest, ImageReadersOfCanvasAndClonesAreIndependentAndStartAtTheFirstLine) {
    ReportLog log;
    bool gone = false;
    std::unique_ptr<Canvas> canvas(Canvas::create(4, 3, white()));
    canvas->objects.push_back(Canvas::UnmaskedImage::create(new LineSource(gone, 4, 3, 8, 1), {0, 3, 0, 2}));
    std::unique_ptr<Canvas> first(canvas->clone());
    std::unique_ptr<Canvas> second(canvas->clone());

    // Three readers over one source, one from the original and one from each clone. The reads
    // below are interleaved on purpose: each reader must keep its own position although the source
    // has only one.
    RstRead* a = static_cast<Canvas::UnmaskedImage*>(canvas->objects[0])->image();
    RstRead* b = static_cast<Canvas::UnmaskedImage*>(first->objects[0])->image();
    RstRead* c = static_cast<Canvas::UnmaskedImage*>(second->objects[0])->image();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(read_line(a), (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(read_line(a), (std::vector<uint8_t>{16, 17, 18, 19}));
    EXPECT_EQ(read_line(b), (std::vector<uint8_t>{0, 1, 2, 3})) << "a branch behind the source rewinds it";
    EXPECT_EQ(read_line(a), (std::vector<uint8_t>{32, 33, 34, 35}));
    EXPECT_EQ(read_line(c), (std::vector<uint8_t>{0, 1, 2, 3}));
    // Only c is kept past the canvases, so from here on it alone holds the source.
    a->release();
    b->release();
    canvas.reset();
    first.reset();
    second.reset();
    EXPECT_FALSE(gone) << "a reader handed out keeps its data alive";
    EXPECT_EQ(read_line(c), (std::vector<uint8_t>{16, 17, 18, 19}));
    c->release();
    EXPECT_TRUE(gone);
}

TEST(RstMRCCanvasTest, CreationRefusals) {
    struct Case {
        const char* reason;
        int bits, samples;
        bool maskedImage;
        const char* text;
    };
    const Case cases[] = {
        {"8-bit mask of a masked image", 8, 1, true, "RstMRCCanvas::MaskedImage::create()"},
        {"three-sample mask of a masked image", 1, 3, true, "RstMRCCanvas::MaskedImage::create()"},
        {"1-bit 3-sample stencil of a masked colour", 1, 3, false, "RstMRCCanvas::MaskedColor::create()"},
        {"8-bit stencil of a masked colour", 8, 1, false, "RstMRCCanvas::MaskedColor::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ReportLog log;
        bool imageGone = false, maskGone = false;
        auto* image = new LineSource(imageGone, 2, 2, 8, 1);
        auto* mask = new LineSource(maskGone, 2, 2, c.bits, c.samples);
        // The status raised inside the lambda comes back as a value; a call that raises nothing
        // gives 1, as the colour checks further down rely on.
        const int32_t status = raised_status([&] {
            if (c.maskedImage) {
                Canvas::MaskedImage::create(image, mask, {0, 1, 0, 1});
            } else {
                Canvas::MaskedColor::create(white(), mask, {0, 1, 0, 1});
            }
        });
        EXPECT_EQ(status, -3);
        EXPECT_TRUE(log.has(-3, c.text));
        EXPECT_FALSE(maskGone) << "the mask stays the caller's";
        // Only the masked image was given the picture. Its failed creation marks the picture as
        // failed but doesn't destroy it, so the release below is still due in both cases.
        if (c.maskedImage) {
            EXPECT_EQ(image->state(), RstRoot::STATE_CREATE_FAILED);
        }
        image->release();
        mask->release();
        EXPECT_TRUE(imageGone && maskGone);
    }
}

TEST(RstMRCCanvasTest, ConstantColorChecks) {
    struct Case {
        const char* reason;
        std::vector<uint8_t> values;
        const RstColorType* type;
        int bits;
        int32_t status;
    };
    const Case cases[] = {
        {"two values of a three-channel type", {1, 2}, RstColorType::rgb(), 8, -2},
        {"no colour type", {1, 2, 3}, nullptr, 8, -2},
        {"zero bits", {1, 2, 3}, RstColorType::rgb(), 0, -2},
        {"four values of a three-channel type are kept", {1, 2, 3, 4}, RstColorType::rgb(), 8, 1},
        {"one-bit grey", {1}, RstColorType::gray(), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ReportLog log;
        // Declared outside the lambda so that the accepted colour can be compared afterwards; a
        // refused construction never reaches the assignment.
        Canvas::ConstantColor color;
        EXPECT_EQ(raised_status([&] { color = Canvas::ConstantColor(c.values, c.type, c.bits); }), c.status);
        // Values beyond the channel count are neither refused nor cut: {1, 2, 3, 4} under a
        // three-channel type comes back with all four.
        if (c.status == 1) {
            EXPECT_EQ(color.values, c.values);
        } else {
            EXPECT_TRUE(log.has(-2, "RstMRCCanvas::ConstantColor::ConstantColor()"));
        }
    }
}

TEST(RstMRCCanvasTest, LinkOverNullReaderIsRefused) {
    ReportLog log;
    // The report carries the name of the link's constructor, not of create(), because the null
    // reader is refused there.
    EXPECT_EQ(raised_status([] { Canvas::UnmaskedImage::create(nullptr, {0, 0, 0, 0}); }), -2);
    EXPECT_TRUE(log.has(-2, "RstMRCCanvas::RstLink::RstLink()"));
}

} // namespace
