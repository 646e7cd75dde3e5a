/*
 * Runs small 8-bit pictures through the JPEG encoding node, the push writer and the whole-image
 * writer, then checks the marker segments or decodes the result and compares it with the input.
 * Pictures enter either line by line through write or from a FakeLineSource that the node pulls
 * from. Refusals are checked through a ReportRecorder, which must be alive when the call is made,
 * by status and by the name of the method that reported. The last tests cover the kernel and
 * option classes used to set up such writers.
 */
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/jpeg/RstEncodeJPEG.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/jpeg/RstPushWriteJPEG.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/jpeg/RstReadJPEG23.h"
#include "compactpdf/rst/jpeg/RstWriteJPEG.h"
#include "compactpdf/rst/ops/RstKernel.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstReadCodeTiles.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstReadProcessBridge.h"
#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include "tests/compactpdf/rst/jpeg/JpegTestUtil.h"
#include "tests/compactpdf/rst/ops/FakeLineSource.h"
#include "tests/compactpdf/rst/ops/ReportRecorder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using jpegtest::find;
using jpegtest::walk;
using rsttest::FakeLineSource;
using rsttest::ReportRecorder;

// The colour type is set after make_header because that helper takes sizes, bits and samples but
// no type; tests that leave the colour type alone call make_header directly.
RstHeader image_header(int width, int height, int samples, const RstColorType* type) {
    RstHeader h = rsttest::make_header(width, height, 8, samples);
    h.color_type = type;
    return h;
}

// Copies the picture's rows, so the source does not depend on im afterwards. The caller owns the
// answer until a create call accepts it. From then on the tests release just the node or writer
// built on it; after a refused create they release the source themselves.
FakeLineSource* source_of(const jpegtest::Image& im, const RstColorType* type) {
    std::vector<std::vector<uint8_t>> lines;
    for (int y = 0; y < im.height; ++y) {
        lines.emplace_back(im.row(y), im.row(y) + im.width * im.channels);
    }
    return new FakeLineSource(image_header(im.width, im.height, im.channels, type), lines);
}

/// Pushes every line of im into a writer made with option, ends it and answers the stream.
std::vector<uint8_t> push_all(const jpegtest::Image& im, const RstColorType* type,
                              const RstWriteJPEGOption* option) {
    MemoryOutputStorage storage(8192);
    RstPushWriteJPEG* w =
        RstPushWriteJPEG::create(&storage, image_header(im.width, im.height, im.channels, type), option, 0);
    if (w == nullptr) {
        return {};
    }
    for (int y = 0; y < im.height; ++y) {
        // An accepted line is answered with its size in bytes, for example 16 x 3 = 48 for a
        // 16-pixel colour line.
        EXPECT_EQ(w->write(im.row(y)), im.width * im.channels);
    }
    // Row 0 is valid data, so the 0 answered here can come only from the height having been
    // reached. This has to be tried before end, which completes the stream.
    EXPECT_EQ(w->write(im.row(0)), 0) << "no line beyond the height";
    w->end();
    return jpegtest::bytes_of(storage);
}

TEST(RstEncodeJPEG, PiecesFormOneStreamStartingWithTheHeaders) {
    const jpegtest::Image im = jpegtest::test_picture(100, 10, 1);
    RstEncodeJPEG* node = RstEncodeJPEG::create(source_of(im, RstColorType::gray()), nullptr);
    ASSERT_NE(node, nullptr);
    RstHeader h(node);
    EXPECT_EQ(h.coding, RstHeader::CODING_JPEG);
    // The size follows from a full band of 16 lines although the picture has just 10, so a
    // caller's buffer must be sized by line_bytes and not by the picture's height.
    EXPECT_EQ(node->line_bytes(), 1600) << "16 input lines of 100 bytes";
    std::vector<uint8_t> buffer(static_cast<size_t>(node->line_bytes()));
    std::vector<uint8_t> stream;
    std::vector<int> sizes;
    for (int n = node->read(buffer.data()); n > 0; n = node->read(buffer.data())) {
        EXPECT_LE(n, node->line_bytes());
        sizes.push_back(n);
        stream.insert(stream.end(), buffer.begin(), buffer.begin() + n);
    }
    ASSERT_FALSE(sizes.empty());
    // The headers come as a piece of their own, with no entropy-coded data joined to them, which
    // is why its size can be compared with header_bytes.
    EXPECT_EQ(sizes[0], node->header_bytes());
    const auto l = walk(stream);
    ASSERT_FALSE(l.segments.empty());
    EXPECT_EQ(l.segments[0].marker, 0xD8);
    EXPECT_EQ(find(l, 0xE0), nullptr) << "no application segment";
    EXPECT_EQ(find(l, 0xE1), nullptr);
    // A segment is a 2-byte marker, a 2-byte length and the payload, so offset + 4 + payload size
    // is the position just after it. The last segment walk lists here is SOS.
    EXPECT_EQ(l.segments.back().offset + 4 + l.segments.back().payload.size(), static_cast<size_t>(sizes[0]))
        << "the first piece ends after SOS";
    EXPECT_TRUE(l.ends_with_eoi);
    // Reading on after the end keeps answering 0 and does not start the stream again.
    EXPECT_EQ(node->read(buffer.data()), 0);

    // The stream decodes: 4:2:2 default and quality 75 on a grey image is one component at quality 75.
    const auto* dqt = find(l, 0xDB);
    ASSERT_NE(dqt, nullptr);
    // Payload byte 0 holds the table's precision and number, so byte 2 is the second quantizer
    // value. Quality 75 halves the base tables: 11 becomes 5.5, stored as 6.
    EXPECT_EQ(dqt->payload[2], 6) << "11 at quality 75";
    node->release();
}

TEST(RstEncodeJPEG, CodedPiecesDecodeThroughTheProcessBridge) {
    // Raw lines -> encoding node -> bytes collected in memory -> JPEG reader: the page comes back.
    const jpegtest::Image im = jpegtest::test_picture(48, 40, 3);
    // High quality and full chroma resolution keep the coding loss small, so that the limit of 38
    // dB below tests the path through the bridge more than the compression.
    const RstEncodeJPEGOption option(95, RST_JPEG_SAMPLING_444);
    RstEncodeJPEG* node = RstEncodeJPEG::create(source_of(im, RstColorType::ycbcr()), &option);
    ASSERT_NE(node, nullptr);
    RstRead* reader = RstReadProcessBridge<RstReadJPEG>::create(node, nullptr);
    ASSERT_NE(reader, nullptr);
    RstHeader h(reader);
    EXPECT_EQ(h.width, 48);
    EXPECT_EQ(h.height, 40);
    EXPECT_EQ(h.color_type, RstColorType::ycbcr());
    // The size is filled in beforehand and the pixels start empty; the lines read are appended in
    // order.
    jpegtest::Image back{48, 40, 3, {}};
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    for (int n = reader->read(line.data()); n > 0; n = reader->read(line.data())) {
        back.pixels.insert(back.pixels.end(), line.begin(), line.begin() + n);
    }
    // Has to hold before psnr compares the two pictures sample by sample: 48 x 40 x 3 = 5760 bytes
    // on both sides.
    ASSERT_EQ(back.pixels.size(), im.pixels.size());
    EXPECT_GE(jpegtest::psnr(im, back), 38);
    // Releasing the reader is enough: the bridge took over the encoding node, so the test must not
    // release that as well.
    reader->release();
}

TEST(RstEncodeJPEG, ProcessBridgeTakesTheReaderOptionAndAGivenStorage) {
    // The option reaches the JPEG reader (output as RGB); the caller's storage receives the coded bytes
    // and stays the caller's.
    const jpegtest::Image im = jpegtest::test_picture(16, 8, 3);
    const RstEncodeJPEGOption option(90, RST_JPEG_SAMPLING_444);
    RstEncodeJPEG* node = RstEncodeJPEG::create(source_of(im, RstColorType::ycbcr()), &option);
    ASSERT_NE(node, nullptr);
    const RstJPEGOption toRgb(nullptr, RstColorType::rgb(), 0, 0);
    MemoryOutputStorage given(8192);
    RstRead* reader = RstReadProcessBridge<RstReadJPEG>::create(node, &toRgb, &given);
    ASSERT_NE(reader, nullptr);
    // No line has been read yet, so the coded bytes must already have been put into the storage
    // while the bridge was being created.
    EXPECT_GT(given.size(), 2);
    const RstHeader h(reader);
    EXPECT_EQ(h.color_type, RstColorType::rgb());
    EXPECT_EQ(h.samples_per_pixel, 3);
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    int lines = 0;
    while (reader->read(line.data()) > 0) {
        ++lines;
    }
    EXPECT_EQ(lines, 8);
    reader->release();
}

TEST(RstEncodeJPEG, ResetRepeatsTheStreamAndSkipIsRefused) {
    const jpegtest::Image im = jpegtest::test_picture(40, 40, 3);
    const RstEncodeJPEGOption option(90, RST_JPEG_SAMPLING_420);
    RstEncodeJPEG* node = RstEncodeJPEG::create(source_of(im, RstColorType::ycbcr()), &option);
    ASSERT_NE(node, nullptr);
    // Reads from wherever the node stands until it answers 0, so the second call gives a full
    // stream only because reset comes before it.
    auto read_all = [&] {
        std::vector<uint8_t> buffer(static_cast<size_t>(node->line_bytes()));
        std::vector<uint8_t> out;
        for (int n = node->read(buffer.data()); n > 0; n = node->read(buffer.data())) {
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        }
        return out;
    };
    const auto first = read_all();
    {
        ReportRecorder recorder;
        // The refused skip answers 0 lines and makes one report, whose text names
        // RstEncodeByPushWriter and not RstEncodeJPEG.
        EXPECT_EQ(node->skip(3), 0);
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].status, INVALID_OPERATION);
        EXPECT_EQ(recorder.all()[0].text, "RstEncodeByPushWriter::skip()");
    }
    node->reset();
    const auto second = read_all();
    EXPECT_EQ(first, second);
    const auto l = walk(first);
    ASSERT_NE(find(l, 0xC0), nullptr);
    // In SOF0 the payload holds precision (1 byte), height and width (2 each), the component count
    // (1) and then the first component's number, so byte 7 is its sampling: horizontal factor in
    // the high half, vertical in the low half. 0x22 means two by two.
    EXPECT_EQ(find(l, 0xC0)->payload[7], 0x22) << "4:2:0";
    node->release();
}

TEST(RstEncodeJPEG, CreateRefusesBadInputs) {
    struct Case {
        int bits, samples;
        int quality;
        int32_t status;
        const char* why;
    };
    // A bad option value is reported as INVALID_PARAM, while an image the encoder cannot take is
    // INVALID_DATA. Each row spoils one property and keeps the others acceptable, so the status
    // can be traced to a single cause.
    const Case cases[] = {
        {8, 3, 101, INVALID_PARAM, "quality above 100"},
        {16, 3, 75, INVALID_DATA, "16 bits per sample"},
        {8, 2, 75, INVALID_DATA, "two samples"},
        {1, 1, 75, INVALID_DATA, "bilevel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ReportRecorder recorder;
        auto* src =
            new FakeLineSource(rsttest::make_header(8, 8, c.bits, c.samples), {std::vector<uint8_t>(64)});
        const RstEncodeJPEGOption option(c.quality, RST_JPEG_SAMPLING_444);
        EXPECT_EQ(RstEncodeJPEG::create(src, &option), nullptr);
        ASSERT_FALSE(recorder.all().empty());
        EXPECT_EQ(recorder.all()[0].status, c.status);
        EXPECT_EQ(recorder.all()[0].text, "RstEncodeJPEG::create()");
        src->release(); // a failed input stays with its caller
    }
    ReportRecorder recorder;
    EXPECT_EQ(RstEncodeJPEG::create(nullptr, nullptr), nullptr);
    ASSERT_EQ(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].status, INVALID_PARAM);
}

TEST(RstPushWriteJPEG, ApplicationSegmentFollowsTheColourType) {
    struct Case {
        const RstColorType* type;
        int samples;
        int app;
        const char* why;
    };
    const Case cases[] = {
        {RstColorType::gray(), 1, 0xE0, "grey: JFIF"},
        {RstColorType::ycbcr(), 3, 0xE0, "YCbCr: JFIF"},
        {RstLABColorType::itu_instance(), 3, 0xE1, "ITU Lab: G3FAX"},
        {RstColorType::lstar(), 1, 0xE1, "L*: G3FAX"},
        {RstColorType::rgb(), 3, 0, "RGB: none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The null option makes the writer use its defaults, which the density, sampling and
        // quality checks below rely on.
        const auto stream = push_all(jpegtest::test_picture(16, 8, c.samples), c.type, nullptr);
        const auto l = walk(stream);
        ASSERT_FALSE(l.segments.empty());
        EXPECT_TRUE(l.ends_with_eoi);
        // Segment 0 is SOI, so an application segment must stand at index 1. Other markers found
        // there are folded to 0, the value the RGB row expects.
        EXPECT_EQ(l.segments[1].marker == 0xE0 || l.segments[1].marker == 0xE1 ? l.segments[1].marker : 0,
                  c.app);
        if (c.app == 0xE1) {
            // The numbers are big-endian pairs: 0x07CA = 7 x 256 + 202 = 1994 and 0x00C8 = 200.
            EXPECT_EQ(l.segments[1].payload,
                      (std::vector<uint8_t>{'G', '3', 'F', 'A', 'X', 0, 0x07, 0xCA, 0x00, 0xC8}))
                << "version 1994, 200 dpi";
        }
        if (c.app == 0xE0) {
            // A JFIF payload has 5 bytes of identifier, 2 of version and 1 of units, so the x
            // density fills bytes 8 and 9. 200 fits in the low byte, which is byte 9.
            EXPECT_EQ(l.segments[1].payload[9], 200) << "x density 200";
        }
        const auto* sof = find(l, 0xC0);
        ASSERT_NE(sof, nullptr);
        EXPECT_EQ(sof->payload[7], 0x11) << "4:4:4 by default";
        EXPECT_EQ(find(l, 0xDB)->payload[2], 6) << "quality 75";
    }
}

TEST(RstPushWriteJPEG, CreateRefusesBadStoragesAndHeaders) {
    MemoryOutputStorage storage(8192);
    // Both headers start as a valid grey image and then get one property the writer refuses, so
    // neither the size nor the sample count can be the cause.
    RstHeader withMap = image_header(8, 8, 1, RstColorType::gray());
    withMap.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 2));
    RstHeader coded = image_header(8, 8, 1, RstColorType::gray());
    coded.coding = RstHeader::CODING_JPEG;
    struct Case {
        OutputStorage* storage;
        RstHeader header;
        int32_t status;
        const char* why;
    };
    const Case cases[] = {
        {nullptr, image_header(8, 8, 1, RstColorType::gray()), INVALID_PARAM, "no storage"},
        {&storage, withMap, INVALID_DATA, "colour map"},
        {&storage, coded, INVALID_DATA, "coded lines"},
        {&storage, rsttest::make_header(8, 8, 16, 1), INVALID_DATA, "16 bits"},
        {&storage, rsttest::make_header(8, 8, 8, 4), INVALID_DATA, "four samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ReportRecorder recorder;
        EXPECT_EQ(RstPushWriteJPEG::create(c.storage, c.header, nullptr, 0), nullptr);
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].status, c.status);
        EXPECT_EQ(recorder.all()[0].text, "RstPushWriteJPEG::create()");
    }
    ReportRecorder recorder;
    // Storage and header are acceptable here, so the refusal comes from a later stage than in the
    // cases above. Create must still pass that failure on as null, with the one report made by the
    // stage itself.
    const RstWriteJPEGOption odd(200, 200, 75, 0x13301110);
    EXPECT_EQ(RstPushWriteJPEG::create(&storage, image_header(8, 8, 3, RstColorType::ycbcr()), &odd, 0),
              nullptr);
    ASSERT_EQ(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].status, INVALID_PARAM) << "the stage refuses an unknown sampling word";
    EXPECT_EQ(recorder.all()[0].text, "RstPushWriteVantle::initiate()");
}

TEST(RstPushWriteJPEG, OptionTablesBecomeTheWorkingTables) {
    const jpegtest::Image im = jpegtest::test_picture(16, 8, 3);
    int32_t flat[64];
    for (int& v : flat) {
        v = 40;
    }
    RstJPEGTables tables;
    tables.quantization = RstJPEGQTableArray(1);
    tables.quantization.slots[0] = RstCountedHandle<RstJPEGQTable>(new RstJPEGQTable(flat));
    // Quality 50 is the point at which base tables are written unscaled, so the values in the
    // stream can be compared directly with those put in.
    RstWriteJPEGOption custom(200, 200, 50, RST_JPEG_SAMPLING_444);
    custom.tables = RstCountedHandle<RstJPEGTables>(new RstJPEGTables(tables));

    auto first_two = [](const std::vector<uint8_t>& s) {
        const auto l = walk(s);
        const auto* dqt = find(l, 0xDB);
        // Both tables travel in one DQT segment. Byte 0 is the luminance table's number, bytes 1
        // to 64 are its values, byte 65 is the chrominance table's number and byte 66 its first
        // value.
        return std::make_pair(dqt->payload[1], dqt->payload[66]);
    };
    // A one-slot set changes luminance only; chrominance stays as it was (Annex K after a reset).
    const RstWriteJPEGOption plain(200, 200, 50, RST_JPEG_SAMPLING_444);
    // 16 and 17 are the first values of the Annex K luminance and chrominance tables. The order of
    // the three runs matters: plain, custom, then plain again shows that the custom table does not
    // linger.
    EXPECT_EQ(first_two(push_all(im, RstColorType::ycbcr(), &plain)),
              std::make_pair(uint8_t{16}, uint8_t{17}));
    EXPECT_EQ(first_two(push_all(im, RstColorType::ycbcr(), &custom)),
              std::make_pair(uint8_t{40}, uint8_t{17}));
    // Without tables the Annex K tables come back, whatever an earlier writer installed.
    EXPECT_EQ(first_two(push_all(im, RstColorType::ycbcr(), &plain)),
              std::make_pair(uint8_t{16}, uint8_t{17}));
}

TEST(RstWriteJPEG, WritesTheWholeImage) {
    struct Case {
        int samples;
        const RstColorType* type;
        RstWriteJPEGOption option;
        uint8_t sampling0;
        const char* why;
    };
    // The chroma filter is not a constructor argument, so this option is built beforehand and
    // copied into its row.
    RstWriteJPEGOption filtered(150, 150, 90, RST_JPEG_SAMPLING_420);
    filtered.chroma_filter = 2;
    const Case cases[] = {
        {1, RstColorType::gray(), RstWriteJPEGOption(300, 300, 90, RST_JPEG_SAMPLING_444), 0x11, "grey"},
        {3, RstColorType::ycbcr(), RstWriteJPEGOption(300, 300, 90, RST_JPEG_SAMPLING_422), 0x21, "4:2:2"},
        {3, RstColorType::ycbcr(), filtered, 0x22, "4:2:0 with the chroma filter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // 30 x 21 is a multiple of neither 8 nor 16, so the right and bottom blocks are only
        // partly covered and the writer has to fill them up.
        const jpegtest::Image im = jpegtest::test_picture(30, 21, c.samples);
        MemoryOutputStorage storage(8192);
        RstWrite* w = RstWriteJPEG::create(source_of(im, c.type), &storage, &c.option, 0);
        ASSERT_NE(w, nullptr);
        int steps = 0;
        // Each call does one step of the work, and false says that the image is finished; one call
        // is not enough to rely on.
        while (w->write()) {
            ++steps;
        }
        EXPECT_GT(steps, 0);
        w->release();
        const auto bytes = jpegtest::bytes_of(storage);
        const auto l = walk(bytes);
        EXPECT_TRUE(l.ends_with_eoi);
        ASSERT_NE(find(l, 0xC0), nullptr);
        EXPECT_EQ(find(l, 0xC0)->payload[7], c.sampling0);
        const auto d = jpegtest::decode(bytes);
        ASSERT_EQ(d.read_status, 1);
        // Subsampled chroma loses detail that cannot come back, so the 4:2:2 and 4:2:0 cases get
        // the lower limit of 24 dB.
        EXPECT_GE(jpegtest::psnr(im, d.image), c.sampling0 == 0x11 ? 35 : 24);
    }
}

namespace {

/// Writes im (YCbCr) with the sampling and chroma filter through RstWriteJPEG and decodes the stream.
jpegtest::Image write_and_decode(const jpegtest::Image& im, int sampling, int chromaFilter) {
    // Quality 100 keeps quantization from blurring the small chroma differences the caller
    // measures.
    RstWriteJPEGOption option(300, 300, 100, sampling);
    option.chroma_filter = chromaFilter;
    MemoryOutputStorage storage(8192);
    RstWrite* w = RstWriteJPEG::create(source_of(im, RstColorType::ycbcr()), &storage, &option, 0);
    // An ASSERT macro returns without a value and so cannot be used in a function that answers an
    // Image; hence EXPECT followed by a plain check, with an empty image on failure.
    EXPECT_NE(w, nullptr);
    if (w == nullptr) {
        return {};
    }
    while (w->write()) {
    }
    w->release();
    return jpegtest::decode(jpegtest::bytes_of(storage), 0).image;
}

} // namespace

TEST(RstWriteJPEG, ChromaFilterTwoCodesLowPassFilteredChroma) {
    // Y and Cr flat at 128; Cb is 200 in every fourth column (x mod 4 = 1) and 40 elsewhere. Kept one sample
    // per pair (filter 0) the chroma would read 40 everywhere; averaged per pair (filter 1) 120 and 40 in
    // turn. Filter 2 first smooths Cb with taps 1/4 1/2 1/4: every even column becomes
    // (40 + 2 x 40 + 200) / 4 = 80, so the decoded chroma is flat at 80.
    jpegtest::Image im{32, 16, 3, std::vector<uint8_t>(32 * 16 * 3)};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = im.pixels.data() + (static_cast<size_t>(y) * 32 + static_cast<size_t>(x)) * 3;
            p[0] = 128;
            p[1] = x % 4 == 1 ? 200 : 40;
            p[2] = 128;
        }
    }
    const jpegtest::Image filtered = write_and_decode(im, RST_JPEG_SAMPLING_422, 2);
    const jpegtest::Image averaged = write_and_decode(im, RST_JPEG_SAMPLING_422, 1);
    // A failed write answers an empty image, so the widths are checked before at() is used on the
    // pixels.
    ASSERT_EQ(filtered.width, 32);
    ASSERT_EQ(averaged.width, 32);
    // The decoder hands back the components as coded: channel 1 is Cb.
    int spreadFiltered = 0;
    int spreadAveraged = 0;
    // The margin of 2 rows and 4 columns leaves out the picture's edges, where the filter lacks a
    // neighbour on one side: column 0, for instance, has nothing to its left.
    for (int y = 2; y < 14; ++y) {
        for (int x = 4; x < 28; ++x) {
            EXPECT_NEAR(filtered.at(x, y, 1), 80, 3) << x << "," << y;
            // The spread is measured along a row, against column 4 of that same row, so a change
            // between rows would not be counted here; the EXPECT_NEAR above covers that for the
            // filtered picture.
            spreadFiltered = std::max(spreadFiltered, std::abs(filtered.at(x, y, 1) - filtered.at(4, y, 1)));
            spreadAveraged = std::max(spreadAveraged, std::abs(averaged.at(x, y, 1) - averaged.at(4, y, 1)));
        }
    }
    EXPECT_LE(spreadFiltered, 4);
    // The averages 120 and 40 lie 80 apart; a limit of 60 leaves room for coding loss and is still
    // far above the 4 allowed for filter 2.
    EXPECT_GE(spreadAveraged, 60) << "filter 1 keeps the pair averages, which alternate";
}

TEST(RstWriteJPEG, RefusesMissingPartsAndCodedInput) {
    MemoryOutputStorage storage(8192);
    {
        ReportRecorder recorder;
        auto* src = source_of(jpegtest::test_picture(8, 8, 1), RstColorType::gray());
        EXPECT_EQ(RstWriteJPEG::create(src, nullptr, nullptr, 0), nullptr);
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].status, INVALID_PARAM);
        EXPECT_EQ(recorder.all()[0].text, "RstWriteJPEG::create()");
        src->release();
    }
    // Coded sources cannot be JPEG coded, whether their code comes whole or strip by strip.
    const std::vector<uint8_t> code(16, 0);
    const RstHeader coded = rsttest::make_header(8, 8, 1, 1, RstHeader::CODING_MMR);
    const struct {
        const char* why;
        // The two create functions answer different reader classes, so each is wrapped to give the
        // common base RstRoot and one loop can serve both.
        std::function<RstRoot*(ByteArrayInputStorage*)> make;
    } codedSources[] = {
        {"whole code",
         [&](ByteArrayInputStorage* in) -> RstRoot* { return RstReadCode::create(in, coded, 16, false); }},
        {"code in tiles",
         [&](ByteArrayInputStorage* in) -> RstRoot* {
             return RstReadCodeTiles::create(in, coded, {{0, 8}, {8, 8}});
         }},
    };
    for (const auto& c : codedSources) {
        SCOPED_TRACE(c.why);
        ByteArrayInputStorage in(code.data(), 16);
        RstRoot* reader = c.make(&in);
        ASSERT_NE(reader, nullptr);
        // Set up after the reader is made, so that the count of one covers just the writer's
        // refusal.
        ReportRecorder recorder;
        EXPECT_EQ(RstWriteJPEG::create(dynamic_cast<RstRead*>(reader), &storage, nullptr, 0), nullptr);
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].status, INVALID_OPERATION);
        // As with the refused source above, the reader still belongs to the test.
        reader->release();
    }
}

TEST(RstKernel, SetKeepsACopyAndRefusesBadShapes) {
    const int32_t weights[] = {1024, 2048, 1024};
    RstKernel k;
    // Three wide, one high, with the anchor on the middle entry. The weights stand in the ratio
    // 1:2:1 and add up to 4096.
    ASSERT_TRUE(k.set(3, 1, 1, 0, weights));
    EXPECT_EQ(k.entries, (std::vector<int32_t>{1024, 2048, 1024}));
    struct Case {
        int w, h, ax, ay;
        const int32_t* e;
        const char* why;
    };
    // The anchor counts from 0 and must lie inside the kernel: for a 3 x 1 shape x may be 0 to 2
    // and y just 0, so 3 and 1 are the first values refused.
    const Case cases[] = {
        {3, 1, 1, 0, nullptr, "no entries"},
        {0, 1, 0, 0, weights, "zero width"},
        {3, 1, 3, 0, weights, "anchor beyond the width"},
        {3, 1, 1, 1, weights, "anchor beyond the height"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ReportRecorder recorder;
        EXPECT_FALSE(k.set(c.w, c.h, c.ax, c.ay, c.e));
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].status, INVALID_PARAM);
        EXPECT_EQ(recorder.all()[0].text, "RstKernel::set()");
        // The same kernel goes through all the cases, so a refused call that had stored its shape
        // before checking it would show here.
        EXPECT_EQ(k.width, 3) << "unchanged";
    }
}

TEST(RstJPEGOption, CloneAndCopyRules) {
    RstJPEGTables tables;
    tables.quantization = RstJPEGQTableArray(2);
    RstJPEGOption base(&tables, RstColorType::gray(), 0, 120);
    // Clone hands over a new object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<RstCodingOption> c1(base.clone());
    auto* j1 = dynamic_cast<RstJPEGOption*>(c1.get());
    ASSERT_NE(j1, nullptr);
    EXPECT_EQ(j1->lines, 0);
    // Cloning the plain option copies the table set itself: the handle differs but the copy still
    // has its two quantization slots.
    EXPECT_NE(j1->tables.get(), base.tables.get()) << "a table set of its own";
    EXPECT_EQ(j1->tables->quantization.size(), 2);
    EXPECT_EQ(j1->color_type, RstColorType::gray());

    RstEncodeJPEGOption enc(60, RST_JPEG_SAMPLING_420);
    // Takes base's handle and not a copy of its tables. The clone made below passes on the same
    // handle, unlike the clone of a plain RstJPEGOption above, so a change to the set would be
    // seen through all three options.
    enc.assign_tables(base);
    enc.lines = 120;
    std::unique_ptr<RstCodingOption> c2(enc.clone());
    auto* e2 = dynamic_cast<RstEncodeJPEGOption*>(c2.get());
    ASSERT_NE(e2, nullptr);
    EXPECT_EQ(e2->lines, 120);
    EXPECT_EQ(e2->tables.get(), base.tables.get()) << "shared";
    EXPECT_EQ(e2->quality, 60);

    const RstWriteJPEGOption w(300, 300, 80, RST_JPEG_SAMPLING_411);
    // Cloning a write option keeps the encoder's part, such as the sampling, but answers an object
    // that is no longer a RstWriteJPEGOption. Code that needs the writer's own fields must not go
    // through clone.
    std::unique_ptr<RstCodingOption> c3(w.clone());
    EXPECT_EQ(c3->kind(), 4);
    EXPECT_EQ(dynamic_cast<RstWriteJPEGOption*>(c3.get()), nullptr) << "a plain encoder option";
    EXPECT_EQ(dynamic_cast<RstEncodeJPEGOption*>(c3.get())->sampling, RST_JPEG_SAMPLING_411);

    // Going the other way, the encoder's quality and shared tables are taken over, and the fields
    // it lacks get defaults: a resolution of 200 and the application marker switched on.
    const RstWriteJPEGOption fromEnc(enc);
    EXPECT_EQ(fromEnc.x_resolution, 200);
    EXPECT_TRUE(fromEnc.write_application_marker);
    EXPECT_EQ(fromEnc.quality, 60);
    EXPECT_EQ(fromEnc.tables.get(), base.tables.get());
}

} // namespace
