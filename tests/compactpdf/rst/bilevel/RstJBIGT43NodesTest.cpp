#include "compactpdf/rst/bilevel/JBIGContext.h"
#include "compactpdf/rst/bilevel/RstEncodeJBIGT43Option.h"
#include "compactpdf/rst/bilevel/RstPushWriteT43.h"
#include "compactpdf/rst/bilevel/RstReadJBIGT43.h"
#include "compactpdf/rst/bilevel/RstWriteJBIGT43.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstWrite.h"

#include "tests/compactpdf/rst/bilevel/CcittDecodeSupport.h"
#include "tests/compactpdf/rst/ops/FakeLineSource.h"
#include "tests/compactpdf/rst/framework/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using rsttest::DecodeReports;

/// An image of random pixels (smooth along lines, so that the planes have structure) under header.
struct Image {
    RstHeader header;
    std::vector<std::vector<uint8_t>> lines;
};

Image make_image(int width, int height, int bits, int samples, const RstColorType* type, uint32_t seed) {
    Image img;
    img.header = rsttest::make_header(width, height, bits, samples);
    img.header.color_type = type;
    const int bytes = (width * bits * samples + 7) / 8;
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> line(static_cast<size_t>(bytes));
        for (int i = 0; i < bytes; ++i) {
            line[static_cast<size_t>(i)] =
                static_cast<uint8_t>((i * 7 + y * 3) ^ (rng() % 4 == 0 ? rng() : 0));
        }
        // Padding bits beyond the last pixel are clear.
        const int used = (width * bits * samples) % 8;
        if (used != 0) {
            line.back() &= static_cast<uint8_t>(0xFF << (8 - used));
        }
        img.lines.push_back(line);
    }
    return img;
}

std::vector<uint8_t> write_t43(const Image& img, const RstEncodeJBIGT43Option* option) {
    MemoryOutputStorage out(8192);
    const int bytes = (img.header.width * img.header.bits_per_sample * img.header.samples_per_pixel + 7) / 8;
    RstRoot* node = RstWriteJBIGT43::create(new rsttest::FakeLineSource(img.header, img.lines, bytes), &out,
                                            option, false);
    EXPECT_NE(node, nullptr);
    if (node == nullptr) {
        return {};
    }
    auto* writer = dynamic_cast<RstWrite*>(node);
    while (writer->write()) {
    }
    node->release();
    const std::vector<uint8_t> bytesOut = pipelinetest::stored_bytes(out);
    return bytesOut;
}

std::vector<std::vector<uint8_t>> read_t43(const std::vector<uint8_t>& code, RstHeader* header) {
    ByteArrayInputStorage storage(code.data(), static_cast<int32_t>(code.size()));
    RstReadJBIGT43* reader = RstReadJBIGT43::create(&storage, nullptr);
    EXPECT_NE(reader, nullptr);
    if (reader == nullptr) {
        return {};
    }
    reader->header(*header);
    std::vector<std::vector<uint8_t>> lines = rsttest::read_all(reader);
    reader->reset();
    const std::vector<std::vector<uint8_t>> again = rsttest::read_all(reader);
    EXPECT_EQ(again, lines) << "after reset the image comes again";
    reader->release();
    return lines;
}

TEST(RstJBIGT43Nodes, ImagesOfEveryKindReadBackUnchanged) {
    std::vector<uint8_t> table(768);
    for (int i = 0; i < 768; ++i) {
        table[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 5);
    }
    struct Case {
        const char* why;
        Image image;
        std::shared_ptr<RstEncodeJBIGT43Option> option;
        int mode;
        const RstColorType* readType;
        int readSamples;
    };
    Image palette = make_image(70, 33, 8, 1, RstLABColorType::itu_instance(), 6);
    palette.header.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 256, table.data()));
    const Case cases[] = {
        {"8-bit L*: Gray-coded planes", make_image(90, 40, 8, 1, RstColorType::lstar(), 1), nullptr, 32,
         RstColorType::lstar(), 1},
        {"8-bit gray is written as L*", make_image(33, 20, 8, 1, RstColorType::gray(), 2), nullptr, 32,
         RstColorType::lstar(), 1},
        {"24-bit ITU Lab, planes one after the other",
         make_image(41, 30, 8, 3, RstLABColorType::itu_instance(), 3),
         std::make_shared<RstEncodeJBIGT43Option>(8, 0, 300, 0x01), 48, RstLABColorType::itu_instance(), 3},
        {"RGB of one bit, short stripes", make_image(55, 21, 1, 3, RstColorType::rgb(), 4),
         std::make_shared<RstEncodeJBIGT43Option>(4, 0, 200, 0x48), 0, RstColorType::rgb(), 3},
        {"CMYK of one bit", make_image(17, 12, 1, 4, RstColorType::cmyk(), 5), nullptr, 2,
         RstColorType::cmyk(), 4},
        {"three one-bit samples typed CMYK come back as CMY",
         make_image(17, 12, 1, 3, RstColorType::cmyk(), 7),
         std::make_shared<RstEncodeJBIGT43Option>(128, 0, 200, 0x80), 1, RstColorType::cmy(), 3},
        {"palette indexes with the palette", palette, nullptr, 16, RstLABColorType::itu_instance(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<uint8_t> code = write_t43(c.image, c.option.get());
        ASSERT_GT(code.size(), 40u);
        EXPECT_EQ(code[0], 0xFF);
        EXPECT_EQ(code[1], 0xA8);
        EXPECT_EQ(code[code.size() - 2], 0xFF) << "the stream ends with 0xFF 0xA9";
        EXPECT_EQ(code[code.size() - 1], 0xA9);
        const bool g4 = c.option && (c.option->options & 0x80);
        EXPECT_EQ(code[7], g4 ? '4' : '3') << "identifier G3FAX or G4FAX";
        EXPECT_EQ(code[17], c.mode) << "mode of the kind-0 segment";
        RstHeader h;
        const std::vector<std::vector<uint8_t>> lines = read_t43(code, &h);
        EXPECT_EQ(h.width, c.image.header.width);
        EXPECT_EQ(h.height, c.image.header.height);
        EXPECT_EQ(h.color_type, c.readType);
        EXPECT_EQ(h.samples_per_pixel, c.readSamples);
        EXPECT_EQ(lines, c.image.lines);
        if (c.mode == 16) {
            ASSERT_TRUE(h.colormap);
            EXPECT_EQ(h.colormap->entries(), 256);
            EXPECT_TRUE(*h.colormap == *c.image.header.colormap);
        }
    }
}

/// The six 16-bit values of the gamut segment (G3FAX/G4FAX kind 1) among the APP1/APP3 segments
/// that follow the start marker, or nothing when there is none.
std::vector<uint16_t> gamut_values(const std::vector<uint8_t>& code) {
    size_t at = 2; // after 0xFF 0xA8
    while (at + 4 <= code.size() && code[at] == 0xFF && (code[at + 1] == 0xE1 || code[at + 1] == 0xE3)) {
        const bool app3 = code[at + 1] == 0xE3;
        const size_t lengthBytes = app3 ? 4 : 2;
        size_t length = 0;
        for (size_t i = 0; i < lengthBytes; ++i) {
            length = (length << 8) | code[at + 2 + i];
        }
        const size_t body = at + 2 + lengthBytes; // identifier "GxFAX" and the kind byte
        if (body + 6 > code.size() || length < lengthBytes + 6) {
            return {};
        }
        if (code[body + 5] == 1 && length == lengthBytes + 6 + 12 && body + 6 + 12 <= code.size()) {
            std::vector<uint16_t> values;
            for (size_t i = 0; i < 6; ++i) {
                values.push_back(static_cast<uint16_t>(code[body + 6 + 2 * i] << 8 | code[body + 7 + 2 * i]));
            }
            return values;
        }
        at += 2 + length;
    }
    return {};
}

// The colour kinds carry ITU-T T.42's default gamut as offset and range of L*, a* and b*: L* 0..100,
// a* -85..85 and b* -75..125 on 8-bit samples.
TEST(RstJBIGT43Nodes, LabStreamsCarryTheDefaultGamut) {
    std::vector<uint8_t> table(768, 9);
    Image palette = make_image(12, 4, 8, 1, RstLABColorType::itu_instance(), 6);
    palette.header.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 256, table.data()));
    const std::vector<uint16_t> expected = {0, 100, 128, 170, 96, 200};
    const struct {
        const char* why;
        Image image;
    } cases[] = {
        {"24-bit ITU Lab", make_image(12, 4, 8, 3, RstLABColorType::itu_instance(), 3)},
        {"palette of Lab colours", palette},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(gamut_values(write_t43(c.image, nullptr)), expected);
    }
    EXPECT_TRUE(gamut_values(write_t43(make_image(12, 4, 8, 1, RstColorType::lstar(), 1), nullptr)).empty())
        << "L* alone has no gamut segment";
}

TEST(RstJBIGT43Nodes, PlaneOrderFollowsTheOption) {
    const Image img = make_image(16, 20, 8, 1, RstColorType::lstar(), 9);
    for (int options : {0x00, 0x01}) {
        SCOPED_TRACE(options);
        const RstEncodeJBIGT43Option option(8, 0, 200, options);
        const std::vector<uint8_t> code = write_t43(img, &option);
        // Marker segments: 2 + 20 + 10 bytes, then the JBIG header with its order byte at 18.
        ASSERT_GT(code.size(), 52u);
        EXPECT_EQ(code[32 + 2], 8) << "eight planes";
        EXPECT_EQ(code[32 + 18], options == 0x01 ? 0x02 : 0x03);
    }
}

// Every order of the planes' stripes JBIG allows is read: the order byte says whether each stripe comes in
// every plane before the next stripe or each plane comes whole, by the combination of its SEQ, ILEAVE and
// SMID bits (HITOLO changes nothing with one resolution layer). The two combinations the standard forbids
// are refused when the header is read, with INVALID_DATA.
TEST(RstJBIGT43Nodes, EveryPlaneOrderTheStandardAllowsIsRead) {
    const Image img = make_image(16, 20, 8, 1, RstColorType::lstar(), 9);
    const RstEncodeJBIGT43Option interleavedOption(8, 0, 200, 0x00);
    const RstEncodeJBIGT43Option sequentialOption(8, 0, 200, 0x01);
    const std::vector<uint8_t> interleaved = write_t43(img, &interleavedOption);
    const std::vector<uint8_t> sequential = write_t43(img, &sequentialOption);
    ASSERT_GT(interleaved.size(), 52u);
    ASSERT_GT(sequential.size(), 52u);
    ASSERT_EQ(interleaved[32 + 18], 0x03);
    ASSERT_EQ(sequential[32 + 18], 0x02);
    struct Case {
        uint8_t order;
        int interleaved; // 1 stripe by stripe, 0 plane by plane, -1 refused
    };
    const Case cases[] = {
        {0x00, 0}, {0x02, 0}, {0x05, 0}, {0x0A, 0},  {0x0D, 0},  {0x03, 1},  {0x04, 1},
        {0x06, 1}, {0x0B, 1}, {0x0C, 1}, {0x01, -1}, {0x07, -1}, {0x09, -1}, {0x0F, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "order 0x" << std::hex << int{c.order});
        std::vector<uint8_t> code = c.interleaved == 0 ? sequential : interleaved;
        code[32 + 18] = c.order;
        if (c.interleaved >= 0) {
            RstHeader header;
            EXPECT_EQ(read_t43(code, &header), img.lines);
            continue;
        }
        DecodeReports reports;
        ByteArrayInputStorage storage(code.data(), static_cast<int32_t>(code.size()));
        EXPECT_EQ(RstReadJBIGT43::create(&storage, nullptr), nullptr);
        ASSERT_FALSE(reports.all().empty());
        EXPECT_EQ(reports.all()[0].status, INVALID_DATA);
        EXPECT_EQ(reports.all()[0].text, "RstReadJBIGT43");
    }
}

/// A T.43 stream of 12-bit palette indexes (mode 17), one line of the given indexes, with a palette of
/// the given 12-bit entries (three components each, two bytes a component, right-aligned).
std::vector<uint8_t> indexes12_stream(const std::vector<uint16_t>& indexes,
                                      const std::vector<std::array<uint16_t, 3>>& palette) {
    std::vector<uint8_t> code = {0xFF, 0xA8};
    const std::vector<uint8_t> kind0 = {0xFF, 0xE1, 0x00, 0x12, 'G', '3', 'F', 'A', 'X', 0,
                                        0x07, 0xCD, 0x00, 0xC8, 0,   17,  12,  0,   0,   0};
    code.insert(code.end(), kind0.begin(), kind0.end());
    const uint32_t length = 4 + 6 + 6 + 6 * static_cast<uint32_t>(palette.size());
    code.insert(code.end(), {0xFF, 0xE3});
    for (int shift = 24; shift >= 0; shift -= 8) {
        code.push_back(static_cast<uint8_t>(length >> shift));
    }
    code.insert(code.end(), {'G', '3', 'F', 'A', 'X', 3, 0x00, 0x01 /* 12-bit components */});
    for (int shift = 24; shift >= 0; shift -= 8) {
        code.push_back(static_cast<uint8_t>(palette.size() >> shift));
    }
    for (const auto& entry : palette) {
        for (uint16_t v : entry) {
            code.insert(code.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
        }
    }
    code.insert(code.end(), {0xFF, 0xE1, 0x00, 0x08, 'G', '3', 'F', 'A', 'X', 0xFF});
    // Twelve planes of one line, one after the other, most significant first.
    const uint32_t width = static_cast<uint32_t>(indexes.size());
    std::vector<uint8_t> jbig;
    std::unique_ptr<JBIGContext> c(new JBIGContext());
    rstJBIGEncInit(c.get(), 3, 1, 4, sizeof(JBIGContext));
    rstJBIGEncSetSize(c.get(), width, 1);
    rstJBIGEncSetPlanes(c.get(), 12);
    rstJBIGEncSetOrder(c.get(), 0x02);
    rstJBIGEncSetOutput(
        c.get(),
        [](JBIGContext*, int byte, void* user) {
            static_cast<std::vector<uint8_t>*>(user)->push_back(static_cast<uint8_t>(byte));
        },
        &jbig);
    rstJBIGEncStart(c.get());
    rstJBIGEncBeginImage(c.get());
    for (int plane = 0; plane < 12; ++plane) {
        EXPECT_EQ(rstJBIGCurrentPlane(c.get()), plane);
        std::vector<uint8_t> row((width + 7) / 8);
        for (uint32_t x = 0; x < width; ++x) {
            if ((indexes[x] >> (11 - plane)) & 1u) {
                row[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
            }
        }
        rstJBIGEncLine(c.get(), row.data());
    }
    EXPECT_EQ(rstJBIGEncFinish(c.get()), 0);
    code.insert(code.end(), jbig.begin(), jbig.end());
    code.insert(code.end(), {0xFF, 0xA9});
    return code;
}

// 12-bit palette indexes (mode 17) come as bytes with the palette as a 256-entry colour map whose entries
// are the top 8 bits of the stream's 12-bit components. An index above 255 names an entry no delivered
// line can carry: the reader refuses the line (a warning under its name, no line) instead of showing the
// pixel in entry 255's colour.
TEST(RstJBIGT43Nodes, TwelveBitPaletteIndexes) {
    const std::vector<std::array<uint16_t, 3>> palette = {
        {0x000, 0x800, 0x800}, {0xFFF, 0x7F0, 0x80F}, {0x123, 0x456, 0x789}, {0xABC, 0xDEF, 0x010}};
    {
        SCOPED_TRACE("indexes within the palette");
        DecodeReports reports;
        RstHeader header;
        const std::vector<std::vector<uint8_t>> lines =
            read_t43(indexes12_stream({0, 1, 2, 3, 3, 2, 1, 0, 255}, palette), &header);
        EXPECT_EQ(lines, (std::vector<std::vector<uint8_t>>{{0, 1, 2, 3, 3, 2, 1, 0, 255}}));
        EXPECT_EQ(header.bits_per_sample, 8);
        EXPECT_EQ(header.samples_per_pixel, 1);
        ASSERT_TRUE(header.colormap);
        ASSERT_EQ(header.colormap->entries(), 256);
        const uint8_t* t = header.colormap->table();
        const std::vector<uint8_t> firstFour(t, t + 12);
        EXPECT_EQ(firstFour, (std::vector<uint8_t>{0x00, 0x80, 0x80, 0xFF, 0x7F, 0x80, 0x12, 0x45, 0x78, 0xAB,
                                                   0xDE, 0x01}));
        EXPECT_TRUE(reports.all().empty());
    }
    for (uint16_t beyond : {256, 300, 4095}) {
        SCOPED_TRACE(beyond);
        const std::vector<uint8_t> code = indexes12_stream({0, 1, beyond, 3}, palette);
        DecodeReports reports;
        ByteArrayInputStorage storage(code.data(), static_cast<int32_t>(code.size()));
        RstReadJBIGT43* reader = RstReadJBIGT43::create(&storage, nullptr);
        ASSERT_NE(reader, nullptr);
        std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()), 0xEE);
        EXPECT_EQ(reader->read(line.data()), 0);
        reader->release();
        ASSERT_EQ(reports.all().size(), 1u);
        EXPECT_EQ(reports.all()[0].status, REC_INVALID_DATA);
        EXPECT_EQ(reports.all()[0].text, "RstReadJBIGT43::read()");
    }
}

TEST(RstJBIGT43Nodes, Refusals) {
    struct Case {
        const char* why;
        Image image;
        int32_t status;
    };
    const Case cases[] = {
        {"three one-bit samples typed CMY", make_image(8, 2, 1, 3, RstColorType::cmy(), 1), INVALID_DATA},
        {"16-bit gray", make_image(8, 2, 16, 1, RstColorType::gray(), 1), INVALID_DATA},
        {"8-bit ITU Lab without a palette", make_image(8, 2, 8, 1, RstLABColorType::itu_instance(), 1),
         INVALID_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DecodeReports reports;
        MemoryOutputStorage out(8192);
        EXPECT_EQ(RstPushWriteT43::create(&out, c.image.header, nullptr, false), nullptr);
        ASSERT_EQ(reports.all().size(), 1u);
        EXPECT_EQ(reports.all()[0].status, c.status);
        EXPECT_EQ(reports.all()[0].text, "RstPushWriteT43::create()");
    }
}

TEST(RstJBIGT43Nodes, MalformedHeadersGiveNoReader) {
    const Image img = make_image(16, 4, 8, 1, RstColorType::lstar(), 2);
    const std::vector<uint8_t> good = write_t43(img, nullptr);
    struct Case {
        const char* why;
        std::vector<uint8_t> code;
    };
    std::vector<uint8_t> badKind0 = good;
    badKind0[5] = 0x13; // a kind-0 segment one byte longer
    std::vector<uint8_t> badMode = good;
    badMode[17] = 5;
    std::vector<uint8_t> badPlanes = good;
    badPlanes[32 + 2] = 7; // the JBIG header's plane count disagrees with the depth
    const Case cases[] = {
        {"no start marker", std::vector<uint8_t>(good.begin() + 2, good.end())},
        {"kind-0 segment of another length", badKind0},
        {"unknown mode", badMode},
        {"plane count other than the depth", badPlanes},
        {"cut inside the marker segments", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DecodeReports reports;
        ByteArrayInputStorage storage(c.code.data(), static_cast<int32_t>(c.code.size()));
        EXPECT_EQ(RstReadJBIGT43::create(&storage, nullptr), nullptr);
        ASSERT_FALSE(reports.all().empty());
        EXPECT_EQ(reports.all().back().status, UNKNOWN_FORMAT);
        EXPECT_EQ(storage.tell(), 0);
    }
}

TEST(RstJBIGT43Nodes, WriterEndedEarlyCompletesTheStreamWithTheLinesItWasGiven) {
    // Plane-interleaved stripes and planes one after the other: the four lines written come back as they
    // were written, the rest of the announced height follows as zero samples, and the stream is whole.
    for (int options : {0x00, 0x01}) {
        SCOPED_TRACE(options);
        const Image img = make_image(16, 10, 8, 1, RstColorType::lstar(), 3);
        MemoryOutputStorage out(8192);
        const RstEncodeJBIGT43Option option(2, 0, 200, options);
        DecodeReports reports;
        RstPushWriteT43* push = RstPushWriteT43::create(&out, img.header, &option, false);
        ASSERT_NE(push, nullptr);
        for (int y = 0; y < 4; ++y) {
            push->write(img.lines[static_cast<size_t>(y)].data());
        }
        push->end();
        ASSERT_FALSE(reports.all().empty());
        EXPECT_EQ(reports.all().back().status, REC_INVALID_HEIGHT);
        const std::vector<uint8_t> code = pipelinetest::stored_bytes(out);
        ASSERT_GE(code.size(), 2u);
        EXPECT_TRUE(code[code.size() - 2] == 0xFF && code[code.size() - 1] == 0xA9);
        RstHeader h;
        const std::vector<std::vector<uint8_t>> lines = read_t43(code, &h);
        ASSERT_EQ(lines.size(), 10u);
        for (size_t y = 0; y < lines.size(); ++y) {
            EXPECT_EQ(lines[y], y < 4 ? img.lines[y] : std::vector<uint8_t>(16, 0)) << "line " << y;
        }
    }
}

TEST(RstJBIGT43Nodes, DamagedStreamsNeverDeliverMoreThanAnnounced) {
    // Random bytes of a valid stream changed: the reader is refused, or it delivers at most the
    // announced lines of the announced size and ends.
    std::mt19937 rng(7);
    const Image img = make_image(40, 30, 8, 3, RstLABColorType::itu_instance(), 11);
    const RstEncodeJBIGT43Option option(8, 0, 200, 0);
    const std::vector<uint8_t> code = write_t43(img, &option);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> damaged = code;
        for (int i = 0; i < 3; ++i) {
            damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
        }
        DecodeReports reports;
        ByteArrayInputStorage storage(damaged.data(), static_cast<int32_t>(damaged.size()));
        RstReadJBIGT43* reader = RstReadJBIGT43::create(&storage, nullptr);
        if (reader == nullptr) {
            continue;
        }
        RstHeader h;
        reader->header(h);
        std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
        int lines = 0;
        while (reader->read(line.data()) > 0 && lines <= h.height) {
            ++lines;
        }
        EXPECT_LE(lines, h.height);
        reader->release();
    }
}

/// The peak resident memory of the process, in KiB.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// A T.43 stream of RGB with one bit a sample (three planes) of width x height in stripes of l0 lines, the
/// planes in the given JBIG order byte, and after the JBIG header the given data.
std::vector<uint8_t> rgb1_stream(uint32_t width, uint32_t height, uint32_t l0, uint8_t order,
                                 const std::vector<uint8_t>& data) {
    std::vector<uint8_t> code = {0xFF, 0xA8};
    auto segment = [&](uint8_t kind, std::vector<uint8_t> body) {
        const size_t length = 2 + 6 + body.size();
        code.insert(code.end(),
                    {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        code.insert(code.end(), {'G', '3', 'F', 'A', 'X', kind});
        code.insert(code.end(), body.begin(), body.end());
    };
    segment(0, {0x07, 0xCD, 0x00, 0xC8, 0, 0 /* mode: RGB of one bit */, 0, 0, 0, 0});
    segment(0xFF, {});
    code.insert(code.end(), {0, 0, 3, 0});
    for (uint32_t v : {width, height, l0}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            code.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    code.insert(code.end(), {0, 0, order, 0x08});
    code.insert(code.end(), data.begin(), data.end());
    return code;
}

// A 3-plane 8 x 100,000,000 image announced in a few bytes: the stream ends after the marker of plane 0's
// only stripe. Neither the header probe nor the reader may spend memory or time on the lines the data cannot
// hold: the plane buffers grow with the lines decoded, and a stripe closed with nothing left to read while
// other planes must follow fails at once instead of being made up from padding.
TEST(RstJBIGT43Nodes, HugeImagesInTinyStreamsCostOnlyTheirData) {
    const std::vector<uint8_t> code =
        rgb1_stream(8, 100000000, 100000000, 0x02 /* planes one after the other */,
                    {0xFF, 0x02}); // plane 0's stripe: its marker, and then nothing
    DecodeReports reports;
    const long before = peak_rss_kib();
    const auto start = std::chrono::steady_clock::now();
    ByteArrayInputStorage storage(code.data(), static_cast<int32_t>(code.size()));
    RstReadJBIGT43* reader = RstReadJBIGT43::create(&storage, nullptr);
    ASSERT_NE(reader, nullptr) << "the header itself is valid";
    EXPECT_LT(peak_rss_kib() - before, 64 * 1024) << "the header probe made the plane buffers";
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    EXPECT_EQ(reader->read(line.data()), 0) << "the other planes can never come";
    reader->release();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0) << "lines were made up from padding";
    EXPECT_LT(peak_rss_kib() - before, 64 * 1024);
    ASSERT_FALSE(reports.all().empty());
    EXPECT_EQ(reports.all().back().status, REC_INVALID_DATA);
}

// Planes one after the other. Stripes whose data ends early go on with zero bytes: white stripes (a marker
// each, typical prediction) cost the lines they fill, noise that never settles is damage. Either way the
// first lines come at once; the noise (a stream of 118 bytes) is refused well under a second, not after
// minutes of decoding made-up pixels.
TEST(RstJBIGT43Nodes, PlanesPastTheirDataCostOnlyTheirLines) {
    std::vector<uint8_t> noisyPlanes;
    std::mt19937 rng(3);
    for (int plane = 0; plane < 3; ++plane) {
        for (int i = 0; i < 20; ++i) {
            noisyPlanes.push_back(static_cast<uint8_t>(rng() % 255)); // code bytes, no 0xFF
        }
        noisyPlanes.insert(noisyPlanes.end(), {0xFF, 0x02});
    }
    // With typical prediction (the header's options) a stripe with no coded byte is white.
    auto markers = [](int stripes) {
        std::vector<uint8_t> code;
        for (int i = 0; i < stripes; ++i) {
            code.insert(code.end(), {0xFF, 0x02});
        }
        return code;
    };
    struct Case {
        const char* why;
        std::vector<uint8_t> code;
        bool white;          // the first lines come, white; otherwise the reader fails at once
        double limitSeconds; // the white planes cost the lines they fill (tens of megabytes)
    };
    const Case cases[] = {
        {"three white planes of 32768 x 1500", rgb1_stream(32768, 1500, 1500, 0x02, markers(3)), true, 5.0},
        {"three white planes in stripes of 500", rgb1_stream(32768, 1500, 500, 0x02, markers(9)), true, 5.0},
        // The lines it may take cost about a second of the sanitizer build's processor time; decoding
        // past them pixel by pixel would cost minutes.
        {"noise past each plane's data, 32768 x 80000", rgb1_stream(32768, 80000, 80000, 0x02, noisyPlanes),
         false, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DecodeReports reports;
        const std::clock_t start = std::clock(); // processor time: a busy machine does not count
        ByteArrayInputStorage storage(c.code.data(), static_cast<int32_t>(c.code.size()));
        RstReadJBIGT43* reader = RstReadJBIGT43::create(&storage, nullptr);
        ASSERT_NE(reader, nullptr);
        std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
        if (c.white) {
            for (int y = 0; y < 16; ++y) {
                ASSERT_EQ(reader->read(line.data()), reader->line_bytes());
                ASSERT_EQ(std::count(line.begin(), line.end(), 0), static_cast<long>(line.size()));
            }
            EXPECT_TRUE(reports.all().empty());
        } else {
            // The planes are decoded line by line: the noise fails after the lines its 20 bytes code and
            // the 128 lines (2^22 pixels of this width) the padding may take to settle.
            int lines = 0;
            while (reader->read(line.data()) > 0) {
                ++lines;
            }
            EXPECT_LE(lines, 256);
            ASSERT_FALSE(reports.all().empty());
            EXPECT_EQ(reports.all().back().status, REC_INVALID_DATA);
        }
        reader->release();
        const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        EXPECT_LT(seconds, c.limitSeconds) << "lines past the planes' data were decoded pixel by pixel";
    }
}

// A valid 32768 x 160000 colour image of one stripe a plane, each white (its stripe's marker under typical
// prediction), whether the planes come one after the other or interleaved stripe by stripe: the planes are
// decoded line by line side by side, each from its own share of the data, so the first lines cost their own
// decoding, not the 2 GB of every plane's stripe held before them.
TEST(RstJBIGT43Nodes, PlanesAreNotHeldWhole) {
    for (uint8_t order : {uint8_t{0x02} /* one after the other */, uint8_t{0x03} /* interleaved */}) {
        SCOPED_TRACE(static_cast<int>(order));
        const std::vector<uint8_t> code =
            rgb1_stream(32768, 160000, 160000, order, {0xFF, 0x02, 0xFF, 0x02, 0xFF, 0x02});
        DecodeReports reports;
        const long before = peak_rss_kib();
        const std::clock_t start = std::clock(); // processor time: a busy machine does not count
        ByteArrayInputStorage storage(code.data(), static_cast<int32_t>(code.size()));
        RstReadJBIGT43* reader = RstReadJBIGT43::create(&storage, nullptr);
        ASSERT_NE(reader, nullptr);
        std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
        for (int y = 0; y < 64; ++y) {
            ASSERT_EQ(reader->read(line.data()), reader->line_bytes());
            ASSERT_EQ(std::count(line.begin(), line.end(), 0), static_cast<long>(line.size()));
        }
        reader->release();
        const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        EXPECT_TRUE(reports.all().empty());
        EXPECT_LT(peak_rss_kib() - before, 64 * 1024) << "the planes were held whole before the first line";
        EXPECT_LT(seconds, 2.0);
    }
}

} // namespace
