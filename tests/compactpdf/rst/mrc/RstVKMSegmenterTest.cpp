// The segmentation command: pages through the N-layer library into canvases, its refusals, and the
// conversion of the library's plane lists into canvas objects.

#include "compactpdf/rst/mrc/RstMRCCommandVKM.h"
#include "compactpdf/rst/mrc/RstVKMSegmenterImpl.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/src/VKMMRC.h"
#include "tests/compactpdf/rst/framework/PipelineTestSupport.h"
#include "tests/compactpdf/src/NLayPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using pipelinetest::raised_status;
using pipelinetest::ReportLog;
using Canvas = RstMRCCanvas;

// The parameter file used wherever a row isn't about the file itself; its folder is set at build
// time.
const std::string kParameters = std::string(NLAY_RESOURCE_DIR) + "/nlay300.cfg";

// A page over the caller's pixels; it may stop short of its height or fail in a read.
class PageSource : public RstRead {
public:
    // The pixels aren't copied: the vector must outlive the source and hold a full height of lines
    // in the layout given here.
    PageSource(const std::vector<uint8_t>& pixels, int width, int height, int samples,
               const RstColorType* type, int bits = 8)
        : m_pixels(pixels), m_width(width), m_height(height), m_samples(samples), m_type(type), m_bits(bits) {
    }
    void header(RstHeader& out) override {
        out = RstHeader();
        out.width = m_width;
        out.height = m_height;
        out.bits_per_sample = m_bits;
        out.samples_per_pixel = m_samples;
        out.color_type = m_type;
    }
    int read(uint8_t* line) override {
        // Tested before the end of the page, so a failing line is never handed out. No return
        // follows because report() leaves the method by raising the error.
        if (m_next == failAt) {
            RstEnvironment::instance()->report(this, IO_ERROR, "PageSource::read()");
        }
        // The header goes on promising the full height when linesToDeliver is lower, which is how
        // a page that ends early is made.
        if (m_next >= m_height || m_next >= linesToDeliver) {
            return 0;
        }
        const int n = line_bytes();
        // The line number is widened before the multiplication, so the offset isn't computed in
        // int.
        std::copy_n(m_pixels.begin() + static_cast<std::ptrdiff_t>(m_next) * n, n, line);
        ++m_next;
        return n;
    }
    void reset() override { m_next = 0; }
    // The default is far above any page height used here, so pages are complete unless a test
    // lowers it.
    int linesToDeliver = 1 << 30;
    int failAt = -1; // the line whose read reports an error (raised by the environment)

private:
    const std::vector<uint8_t>& m_pixels;
    int m_width, m_height, m_samples;
    const RstColorType* m_type;
    int m_bits;
    int m_next = 0;
};

// Takes the first of every three bytes, the Y of the interleaved YCbCr pixels, so y[1] comes from
// pixels[3]. The result is a valid grey version of the same page.
std::vector<uint8_t> luminance(const nlaytest::Page& page) {
    std::vector<uint8_t> y(static_cast<size_t>(page.width) * page.height);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = page.pixels[i * 3];
    return y;
}

// Reads the first line of a reader; its byte count.
int first_line(RstRead* reader) {
    // The reader is released before returning, so callers pass in one they own and must not use it
    // again.
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    const int n = reader->read(line.data());
    reader->release();
    return n;
}

TEST(RstVKMSegmenterTest, PagesBecomeABackgroundAndColourMasks) {
    const nlaytest::Page page;
    const std::vector<uint8_t> grey = luminance(page);
    struct Row {
        const char* what;
        const std::vector<uint8_t>& pixels;
        int samples;
        const RstColorType* type;
        std::vector<uint8_t> background;
    };
    // The expected background has one value per sample of the page: white is {255, 128, 128} in
    // YCbCr and {255} in grey.
    const Row rows[] = {
        {"colour page", page.pixels, 3, RstColorType::ycbcr(), {255, 128, 128}},
        {"grey page", grey, 1, RstColorType::gray(), {255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ReportLog log;
        RstMRCCommandVKM command(kParameters.c_str());
        // The command takes over the source, so the test never releases it. The pixel vectors it
        // refers to are declared before the loop and outlive it.
        std::unique_ptr<Canvas> canvas(
            command.make(new PageSource(row.pixels, page.width, page.height, row.samples, row.type), 300.0));
        ASSERT_TRUE(canvas);
        EXPECT_EQ(canvas->width, page.width);
        EXPECT_EQ(canvas->background().values, row.background);
        EXPECT_EQ(canvas->background().color_type,
                  row.samples == 3 ? RstColorType::ycbcr() : RstColorType::gray());
        // At least the background and one layer are needed, because the checks below index the
        // first and loop over the rest.
        ASSERT_GE(canvas->objects.size(), 2u);
        auto* background = dynamic_cast<Canvas::UnmaskedImage*>(canvas->objects[0]);
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->left, 0);
        // Right and bottom are included in the rectangle, hence the 1 taken off the page size.
        EXPECT_EQ(background->right, page.width - 1);
        EXPECT_EQ(background->bottom, page.height - 1);
        // The header is read from this reader first, and first_line() then reads and releases it.
        RstRead* image = background->image();
        const RstHeader h(image);
        EXPECT_EQ(h.coding, RstHeader::CODING_JPEG);
        EXPECT_EQ(h.width, page.width / 3) << "stored at the parameter file's background scale (3)";
        EXPECT_EQ(h.samples_per_pixel, row.samples);
        EXPECT_GT(first_line(image), 0);
        // Everything above the background must be a colour painted through a mask; another kind of
        // object fails the cast.
        for (size_t i = 1; i < canvas->objects.size(); ++i) {
            auto* layer = dynamic_cast<Canvas::MaskedColor*>(canvas->objects[i]);
            ASSERT_NE(layer, nullptr);
            RstRead* mask = layer->mask();
            const RstHeader m(mask);
            EXPECT_EQ(m.coding, RstHeader::CODING_MMR);
            EXPECT_EQ(m.bits_per_sample, 1);
            EXPECT_EQ(m.color_type, RstColorType::gray_reverse());
            // The library paints colour pages' layers in RGB and grey pages' layers in grey.
            EXPECT_EQ(layer->color().color_type,
                      row.samples == 3 ? RstColorType::rgb() : RstColorType::gray());
            EXPECT_EQ(layer->color().values.size(), static_cast<size_t>(row.samples));
            mask->release();
        }
        if (row.samples == 3) {
            // The red strokes (200, 20, 20) and the blue ones (20, 40, 190) come back as layers of their own.
            bool red = false, blue = false;
            // The strokes went through YCbCr and the library before coming back as RGB, so the
            // bounds leave room instead of asking for exact values: 200 against above 160 for red,
            // 190 against above 150 for blue. The remaining channels need only be low.
            for (size_t i = 1; i < canvas->objects.size(); ++i) {
                const auto& v = dynamic_cast<Canvas::MaskedColor*>(canvas->objects[i])->color().values;
                red = red || (v[0] > 160 && v[1] < 70 && v[2] < 70);
                blue = blue || (v[2] > 150 && v[0] < 70 && v[1] < 90);
            }
            EXPECT_TRUE(red);
            EXPECT_TRUE(blue);
        }
    }
}

TEST(RstVKMSegmenterTest, EveryMakeGivesAnIndependentClone) {
    const nlaytest::Page page;
    ReportLog log;
    // Uses the segmenter directly, without the command, since only then can make() be called twice
    // on one page. The two 300.0 are the two resolutions.
    RstVKMSegmenterImpl* segmenter = RstVKMSegmenterImpl::create(
        new PageSource(page.pixels, page.width, page.height, 3, RstColorType::ycbcr()), 300.0, 300.0,
        kParameters.c_str());
    ASSERT_NE(segmenter, nullptr);
    std::unique_ptr<Canvas> first(segmenter->make());
    std::unique_ptr<Canvas> second(segmenter->make());
    // Released before either canvas is used, so the canvases can't depend on the segmenter staying
    // alive.
    segmenter->release();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->objects.size(), second->objects.size());
    // Destroying the first canvas must leave the planes of the second one readable.
    first.reset();
    auto* background = dynamic_cast<Canvas::UnmaskedImage*>(second->objects[0]);
    ASSERT_NE(background, nullptr);
    EXPECT_GT(first_line(background->image()), 0) << "the clone reads its own copy of the planes";
}

TEST(RstVKMSegmenterTest, Refusals) {
    const nlaytest::Page page;
    struct Row {
        const char* what;
        std::string parameters;
        double resolution;
        int samples;
        const RstColorType* type;
        int bits;
        int lines;  // lines the page delivers before it ends
        int failAt; // the line whose read fails, or -1
        int32_t status;
        const char* text;
    };
    // The first rows fail on their arguments or the page's header, while the last two need a page
    // that is accepted and then breaks during reading. Each row changes one thing from a valid
    // call, so the status has a single cause.
    const Row rows[] = {
        {"no parameter file", "", 300.0, 3, RstColorType::ycbcr(), 8, 1 << 30, -1, CANNOT_OPEN_FILE,
         "RstVKMSegmenterImpl::initiate()"},
        {"a missing parameter file", "/no/such/nlay.cfg", 300.0, 3, RstColorType::ycbcr(), 8, 1 << 30, -1,
         CANNOT_OPEN_FILE, "RstVKMSegmenterImpl::initiate()"},
        {"resolution 0", kParameters, 0.0, 3, RstColorType::ycbcr(), 8, 1 << 30, -1, INVALID_PARAM,
         "RstVKMSegmenterImpl::create()"},
        {"16-bit page", kParameters, 300.0, 1, RstColorType::gray(), 16, 1 << 30, -1, INVALID_DATA,
         "RstVKMSegmenterImpl::create()"},
        {"RGB page not converted", kParameters, 300.0, 3, RstColorType::rgb(), 8, 1 << 30, -1, INVALID_DATA,
         "RstVKMSegmenterImpl::create()"},
        {"a page that ends early", kParameters, 300.0, 3, RstColorType::ycbcr(), 8, 200, -1, INVALID_DATA,
         "RstVKMSegmenterImpl::make()"},
        {"a page whose reader fails in its middle", kParameters, 300.0, 3, RstColorType::ycbcr(), 8, 1 << 30,
         150, IO_ERROR, "PageSource::read()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ReportLog log;
        auto* source = new PageSource(page.pixels, page.width, page.height, row.samples, row.type, row.bits);
        source->linesToDeliver = row.lines;
        source->failAt = row.failAt;
        // Stays null when create() raises, since the assignment is then never reached. Afterwards
        // this tells which of the two calls failed, and so who owns the page.
        RstVKMSegmenterImpl* segmenter = nullptr;
        const int32_t status = raised_status([&] {
            segmenter =
                RstVKMSegmenterImpl::create(source, row.resolution, row.resolution, row.parameters.c_str());
            // The canvas is held by a smart pointer so that it is freed if a row unexpectedly
            // succeeds.
            std::unique_ptr<Canvas> canvas(segmenter->make());
        });
        EXPECT_EQ(status, row.status);
        EXPECT_TRUE(log.has(row.status, row.text));
        // A segmenter that exists has taken over the source, so releasing it is enough; releasing
        // the source as well would be once too often.
        if (segmenter != nullptr) {
            segmenter->release();
        } else {
            source->release(); // marked failed by the factory; the caller lets it go
        }
    }
}

TEST(RstVKMSegmenterTest, CommandWithoutPage) {
    ReportLog log;
    RstMRCCommandVKM command(nullptr);
    // A null path is turned into an empty string instead of being passed on.
    EXPECT_EQ(command.parameter_file, "");
    // The parameter file is empty too, which alone would give CANNOT_OPEN_FILE as in the refusals
    // above; INVALID_PARAM shows that the missing page is noticed first.
    EXPECT_EQ(raised_status([&] { command.make(nullptr, 300.0); }), INVALID_PARAM);
    EXPECT_TRUE(log.has(INVALID_PARAM, "RstMRCCommandVKM::create"));
}

// Plane lists as the library answers them, built by hand.
struct PlaneList {
    // Planes and formats are held by pointer because the list links to them by address: growing
    // these vectors moves the pointers, not the objects. The pixel buffers also stay in place when
    // the outer vector of data grows.
    std::vector<std::unique_ptr<VKMPlane>> planes;
    std::vector<std::unique_ptr<VKMPlaneFormat>> formats;
    std::vector<std::vector<uint8_t>> data;
    // Points into the vectors above, so it can be used only while this PlaneList exists.
    VKMImage image{};

    // A raw plane of kind on rectangle (x, y, w, h) stored as fw x fh pixels of samples x bits.
    void add(int kind, int x, int y, int w, int h, int fw, int fh, int samples, int bits, int photometry,
             int colourPhotometry = 23) {
        auto format = std::make_unique<VKMPlaneFormat>();
        *format = VKMPlaneFormat{};
        format->samples = samples;
        format->bits[0] = bits;
        // Bits are rounded up to whole bytes: 30 pixels of 3 x 8 bits take 90 bytes, and 8 pixels
        // of 1 bit take 1.
        format->lineBytes[0] = (fw * samples * bits + 7) / 8;
        format->width = fw;
        format->height = fh;
        format->interleave = 1;
        format->compression = 0;
        // Describes the stored pixels, while the plane's own photometry, set below, describes its
        // constant colour; a mask layer needs both.
        format->photometry = photometry;
        // The content is arbitrary, as the conversion tests look only at places, headers and
        // colours.
        data.emplace_back(static_cast<size_t>(format->lineBytes[0]) * fh, 0x5A);
        auto plane = std::make_unique<VKMPlane>();
        *plane = VKMPlane{};
        plane->kind = kind;
        plane->left = x;
        plane->top = y;
        plane->width = w;
        plane->height = h;
        plane->data = data.back().data();
        plane->length = static_cast<int>(data.back().size());
        plane->format = format.get();
        plane->values[0] = 0x1FF; // only the low byte counts
        plane->values[1] = 40;
        plane->values[2] = 200;
        plane->photometry = colourPhotometry;
        // The link is set before the new plane is pushed, while back() is still its predecessor.
        if (!planes.empty())
            planes.back()->next = plane.get();
        planes.push_back(std::move(plane));
        formats.push_back(std::move(format));
        // Head and count are renewed on each call, so the list is consistent after every add() and
        // a test can then spoil one field.
        image.planes = planes.front().get();
        image.count = static_cast<int>(planes.size());
    }
    // A 90 x 60 page, the size of the full-page planes added below.
    PlaneList() {
        image.width = 90;
        image.height = 60;
        image.xResolution = 300.0;
        image.yResolution = 300.0;
    }
};

TEST(RstVKMSegmenterTest, PlaneListsBecomeCanvasObjects) {
    const Canvas::ConstantColor white({255, 128, 128}, RstColorType::ycbcr(), 8);
    {
        SCOPED_TRACE(
            "background a third of the page, a grey-coloured layer, a skipped plane, a masked image");
        ReportLog log;
        PlaneList list;
        // Five planes must give three objects. Kind 1 alone becomes an image, kind 3 a masked
        // colour, kind 6 is skipped, and kind 2 is joined with the kind 1 plane after it into one
        // masked image.
        list.add(1, 0, 0, 90, 60, 30, 20, 3, 8, 23);
        list.add(3, 10, 5, 16, 8, 16, 8, 1, 1, 118, 22);
        list.add(6, 0, 0, 4, 4, 4, 4, 1, 8, 22);
        list.add(2, 40, 30, 8, 8, 8, 8, 1, 1, 118);
        list.add(1, 40, 30, 8, 8, 4, 4, 1, 8, 22);
        RstConvertVKMToCanvas converter;
        std::unique_ptr<Canvas> canvas(converter.convert(&list.image, white));
        ASSERT_TRUE(canvas);
        ASSERT_EQ(canvas->objects.size(), 3u);
        auto* background = dynamic_cast<Canvas::UnmaskedImage*>(canvas->objects[0]);
        ASSERT_NE(background, nullptr);
        // The place comes from the plane's rectangle, 0 + 90 - 1 = 89, and not from the 30 x 20
        // pixels that are stored.
        EXPECT_EQ(background->right, 89);
        EXPECT_EQ(background->bottom, 59);
        RstRead* reader = background->image();
        // The reader gives the stored width, so scaling up to the rectangle is left to whoever
        // draws the object.
        EXPECT_EQ(RstHeader(reader).width, 30);
        EXPECT_EQ(RstHeader(reader).color_type, RstColorType::ycbcr());
        reader->release();
        auto* layer = dynamic_cast<Canvas::MaskedColor*>(canvas->objects[1]);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->color().values, std::vector<uint8_t>{0xFF}) << "a grey colour has one byte";
        EXPECT_EQ(layer->left, 10);
        // Left 10 and width 16 give 10 + 16 - 1 = 25.
        EXPECT_EQ(layer->right, 25);
        auto* masked = dynamic_cast<Canvas::MaskedImage*>(canvas->objects[2]);
        ASSERT_NE(masked, nullptr);
        EXPECT_EQ(masked->left, 40);
    }
    struct Bad {
        const char* what;
        std::function<void(PlaneList&)> build;
    };
    // Each row builds a list and breaks one rule: a mask is followed by its image, the count
    // equals the length of the list, and every plane has data.
    const Bad bad[] = {
        {"mask plane last",
         [](PlaneList& l) {
             // A valid plane goes first, so the error is found only after an object could already
             // have been made.
             l.add(1, 0, 0, 90, 60, 45, 30, 3, 8, 23);
             l.add(2, 0, 0, 8, 8, 8, 8, 1, 1, 118);
         }},
        {"mask plane followed by a colour plane",
         [](PlaneList& l) {
             l.add(2, 0, 0, 8, 8, 8, 8, 1, 1, 118);
             // A plane does follow the mask here, but kind 3 carries a colour and can't serve as
             // the masked picture.
             l.add(3, 0, 0, 8, 8, 8, 8, 1, 1, 118);
         }},
        {"count differs from the list",
         [](PlaneList& l) {
             l.add(1, 0, 0, 90, 60, 45, 30, 3, 8, 23);
             l.image.count = 2;
         }},
        {"plane without data",
         [](PlaneList& l) {
             l.add(1, 0, 0, 90, 60, 45, 30, 3, 8, 23);
             // Length and format stay filled in, so only the null pointer can cause the refusal.
             l.planes[0]->data = nullptr;
         }},
    };
    for (const Bad& row : bad) {
        SCOPED_TRACE(row.what);
        ReportLog log;
        PlaneList list;
        row.build(list);
        RstConvertVKMToCanvas converter;
        // Should convert() return after all, the canvas is deleted at once, and the status of 1
        // fails the check without a leak.
        EXPECT_EQ(raised_status([&] { delete converter.convert(&list.image, white); }), INVALID_PARAM);
        EXPECT_TRUE(log.has(INVALID_PARAM, "RstConvertVKMToCanvas::convert()"));
    }
}

} // namespace
