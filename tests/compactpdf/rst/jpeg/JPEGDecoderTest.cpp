/*
 * Runs the JPEG decoder on streams made by the project's own encoder and checks the statuses,
 * image properties, line counts and pixels that come back. The usual path is stream_of to encode a
 * picture, jpegtest::walk to split it into segments and entropy-coded scan, an edit through
 * segment(), assemble to rebuild the bytes and jpegtest::decode to read them. Payload indexes
 * count from the byte after a segment's length field, so payload[0] of a frame header is its
 * precision. Tests that drive a stage by hand keep the storage alive longest and release the stage
 * with callback3 before closing the stream.
 */
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include "tests/compactpdf/rst/jpeg/JpegTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using jpegtest::Image;
using jpegtest::Layout;

/// A stream of ours: JFIF at 300 x 150 dpi, restart interval one band.
std::vector<uint8_t> stream_of(const Image& im, std::vector<uint8_t> divisors = {1, 1, 1, 1, 1, 1},
                               int quality = 80, uint32_t mode = 1) {
    // The divisors are three horizontal ones followed by three vertical ones, one for each
    // component: {1, 4, 4, 1, 1, 1} makes chroma a quarter as wide and equally high. As the cases
    // below show, mode 1 writes a JFIF segment, 4 a G3FAX segment and 8 neither.
    return jpegtest::encode(im, jpegtest::stage_header(im.width, im.height, im.channels, quality, divisors),
                            mode)
        .stream;
}

// Finds the first segment with the marker and returns a pointer into l.segments, so an edit
// through it changes the layout itself. The pointer holds only until that vector is replaced or
// resized. Where a stream has several segments of one kind, such as DHT, the later ones are out of
// reach.
jpegtest::Segment* segment(Layout& l, int marker) {
    for (auto& s : l.segments) {
        if (s.marker == marker) {
            return &s;
        }
    }
    // Most edits dereference the result directly, so they may only ask for markers that the
    // encoded stream contains.
    return nullptr;
}

// Sizes are chosen so that the last MCUs are partly outside the picture: 50 x 35 with 16 x 16 MCUs
// is coded as 64 x 48, and 70 x 17 with 32 x 8 MCUs as 96 x 24. The decoder has to crop back to
// the declared size.
TEST(JPEGDecoder, RoundTripOfOurOwnStreams) {
    struct Case {
        int width, height, channels;
        std::vector<uint8_t> divisors;
        const char* why;
    };
    const Case cases[] = {
        {37, 29, 1, {1, 1, 1, 1, 1, 1}, "grey"},
        {41, 23, 3, {1, 1, 1, 1, 1, 1}, "4:4:4"},
        {50, 35, 3, {1, 2, 2, 1, 2, 2}, "4:2:0"},
        {70, 17, 3, {1, 4, 4, 1, 1, 1}, "4:1:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Image im = jpegtest::test_picture(c.width, c.height, c.channels);
        // Quality 95 keeps quantisation loss small, so that the PSNR limits below measure the
        // decoder and the chroma reduction rather than coarse coding.
        const auto d = jpegtest::decode(stream_of(im, c.divisors, 95));
        // Exactly 1, not merely positive: 100 is also a success, but one that reports that the
        // stream gave no resolution.
        ASSERT_EQ(d.create_status, 1);
        ASSERT_EQ(d.read_status, 1);
        EXPECT_EQ(d.info.width, c.width);
        EXPECT_EQ(d.info.height, c.height);
        EXPECT_EQ(d.info.channel_order, c.channels == 3 ? 0x10200 : 0);
        // Without chroma reduction the whole image must come back closely. With it, the averaged
        // chroma lowers the PSNR over all channels, hence the looser limit of 24.
        if (c.channels == 1 || c.divisors[1] == 1) {
            EXPECT_GE(jpegtest::psnr(im, d.image), 38);
        } else {
            Image luma = im, got = d.image;
            EXPECT_GE(jpegtest::psnr(im, d.image), 24) << "chroma reduced";
        }
    }
}

// The expected pixel type holds the bits a pixel in its upper half and a colour code in its lower
// half, so (24 << 16) | 0x28 is three 8-bit samples of YCbCr. The caller's code is tried on
// streams without an application segment, where nothing in the file names the colour space, and it
// is taken only if it suits the component count.
TEST(JPEGDecoder, ApplicationSegmentsGiveResolutionAndPixelCode) {
    const Image grey = jpegtest::test_picture(16, 16, 1);
    const Image colour = jpegtest::test_picture(16, 16, 3);
    struct Case {
        std::vector<uint8_t> stream;
        int32_t callerCode;
        int32_t status;
        int32_t pixelType;
        const char* why;
    };
    // Rewrites the density fields of a JFIF segment: byte 7 is the unit, bytes 8 and 9 the
    // horizontal and 10 and 11 the vertical density, high byte first. Both get the same value, so
    // the 300 x 150 of stream_of is gone. Each call walks a fresh stream and leaves the other
    // cases untouched.
    auto jfif_units = [&](uint8_t units, uint16_t density) {
        Layout l = jpegtest::walk(stream_of(grey));
        auto* app = segment(l, 0xE0);
        app->payload[7] = units;
        app->payload[8] = static_cast<uint8_t>(density >> 8);
        app->payload[9] = static_cast<uint8_t>(density);
        app->payload[10] = static_cast<uint8_t>(density >> 8);
        app->payload[11] = static_cast<uint8_t>(density);
        return assemble(l);
    };
    const Case cases[] = {
        {stream_of(grey), -1, 1, (8 << 16) | 0x48, "JFIF grey, 300 x 150 dpi"},
        {jfif_units(0, 1), -1, 100, (8 << 16) | 0x48, "units 0: no resolution"},
        {jfif_units(2, 118), -1, 1, (8 << 16) | 0x48, "dots per cm: 118 -> 300"},
        {stream_of(grey, {1, 1, 1, 1, 1, 1}, 80, 4), -1, 1, (8 << 16) | 0x47, "G3FAX one component: L*"},
        {stream_of(colour, {1, 1, 1, 1, 1, 1}, 80, 4), -1, 1, (24 << 16) | 0x27, "G3FAX three: ITU Lab"},
        {stream_of(colour, {1, 1, 1, 1, 1, 1}, 80, 8), -1, 100, (24 << 16) | 0x28, "no segment: YCbCr"},
        {stream_of(grey, {1, 1, 1, 1, 1, 1}, 80, 8), -1, 100, (8 << 16) | 0x48, "no segment: grey"},
        {stream_of(colour, {1, 1, 1, 1, 1, 1}, 80, 8), 0x08, 100, (24 << 16) | 0x08,
         "no segment: caller's RGB"},
        {stream_of(grey, {1, 1, 1, 1, 1, 1}, 80, 8), 0x49, 100, (8 << 16) | 0x49, "caller's reversed grey"},
        {stream_of(grey, {1, 1, 1, 1, 1, 1}, 80, 8), 0x08, 100, (8 << 16) | 0x48,
         "RGB for one component: grey"},
    };
    {
        // The counterpart of the last case below: RGB asked for one component falls back to grey,
        // but grey asked for three components is refused, since a line would have no room for two
        // of the samples.
        SCOPED_TRACE("three components cannot be delivered as one sample a pixel");
        const auto d = jpegtest::decode(stream_of(colour, {1, 1, 1, 1, 1, 1}, 80, 8), 0x48);
        EXPECT_EQ(d.create_status, -14);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto d = jpegtest::decode(c.stream, c.callerCode);
        EXPECT_EQ(d.create_status, c.status);
        EXPECT_EQ(d.info.pixel_type, c.pixelType);
        EXPECT_EQ(d.read_status, 1);
    }
    // The resolutions themselves, through a context parse.
    struct Res {
        std::vector<uint8_t> stream;
        int32_t x, y;
        const char* why;
    };
    // 118 dots per cm are 118 x 2.54 = 299.7 dpi, rounded to 300. With units 0 the density 7 is
    // only an aspect ratio, so both resolutions stay 0 instead of becoming 7.
    const Res res[] = {
        {stream_of(grey), 300, 150, "JFIF dpi"},
        {jfif_units(2, 118), 300, 300, "118 dots per cm"},
        {stream_of(grey, {1, 1, 1, 1, 1, 1}, 80, 4), 300, 300, "G3FAX: the x resolution for both"},
        {jfif_units(0, 7), 0, 0, "units 0"},
        {jfif_units(3, 118), 0, 0, "units 3, which JFIF does not define: no unit"},
    };
    for (const Res& r : res) {
        SCOPED_TRACE(r.why);
        JPEGCodecContext* c = rstJPEGCreateCodecContext();
        ByteArrayInputStorage storage(r.stream.data(), static_cast<int32_t>(r.stream.size()));
        c->stream = rstCreateStreamByRillowInputStorage(&storage);
        // At least 1 rather than equal to 1, because the cases without a resolution are accepted
        // headers too.
        EXPECT_GE(rstJPEGReadHeaders(c), 1);
        EXPECT_EQ(c->x_resolution, r.x);
        EXPECT_EQ(c->y_resolution, r.y);
        // The test opened the stream and closes it here itself, while both the context and the
        // storage under it still exist.
        c->stream->close(c->stream);
        rstJPEGFreeCodecContext(c);
    }
}

// Each case breaks one thing in an otherwise valid 4:2:0 stream, so the status can be put down to
// that edit. The codes separate kinds of refusal: -3 for contradictory or broken data, -14 for
// component counts that are not supported, -12 for a stream that is not of an accepted kind.
TEST(JPEGDecoder, MalformedStreamsEndWithTheirStatus) {
    const Image im = jpegtest::test_picture(24, 24, 3);
    const auto good = stream_of(im, {1, 2, 2, 1, 2, 2});
    using Edit = std::function<void(Layout&)>;
    struct Case {
        Edit edit;
        int32_t status;
        const char* why;
    };
    // Builds an edit that overwrites one payload byte of the first segment with that marker. In
    // the frame header, byte 5 is the component count, and bytes 6 to 8 are the first component's
    // id, sampling factors and quantisation table. In a Huffman segment, byte 0 is class and
    // number, bytes 1 to 16 count the codes of each length, and the symbols start at 17.
    auto set = [](int marker, size_t at, uint8_t value) {
        return Edit([=](Layout& l) { segment(l, marker)->payload[at] = value; });
    };
    // Some cases rest on arithmetic: only two one-bit codes can exist, so a count of three is
    // impossible, and a DRI payload of three bytes makes a segment length of 5 where 4 is
    // required. Renaming a segment to 0xE5 turns it into an application segment, which removes its
    // table or frame without moving any other byte.
    const Case cases[] = {
        {set(0xC0, 0, 12), -3, "precision 12"},
        {set(0xC0, 5, 5), -14, "five components"},
        {set(0xC0, 5, 0), -3, "no component"},
        {set(0xC0, 5, 2), -14, "two components: no line layout for them"},
        {set(0xC0, 7, 0x33), -3, "sampling factor 3 does not divide... (3 x 3 with 1 x 1)"},
        {set(0xC0, 7, 0x50), -3, "sampling factor 5 and 0"},
        {set(0xC0, 8, 2), -3, "quantisation table 2 never defined"},
        {[](Layout& l) { segment(l, 0xC0)->payload[3] = segment(l, 0xC0)->payload[4] = 0; }, -3, "width 0"},
        {set(0xDA, 0, 1), -3, "baseline scan of one of three components"},
        {set(0xDA, 1, 9), -3, "selector that names no component"},
        {set(0xDA, 2, 0x22), -3, "DC table 2 missing"},
        {set(0xDB, 0, 0x10), -3, "16-bit quantisation precision"},
        {set(0xDB, 0, 0x05), -3, "quantisation table number 5"},
        {set(0xC4, 0, 0x20), -3, "Huffman class 2"},
        {set(0xC4, 1, 3), -3, "three one-bit codes"},
        {set(0xC4, 16, 200), -3, "BITS that count more symbols than the segment holds"},
        {set(0xC4, 17, 16), -3, "DC symbol 16: beyond the table's entries"},
        {[](Layout& l) { segment(l, 0xDD)->payload.push_back(0); }, -3, "DRI length 5"},
        {[](Layout& l) { segment(l, 0xE0)->payload = {'J', 'F', 'X', 'X', 0, 0x12}; }, -12, "JFXX code 0x12"},
        {[](Layout& l) { segment(l, 0xC4)->marker = 0xE5; }, -3, "no Huffman tables"},
        {[](Layout& l) { segment(l, 0xC0)->marker = 0xE5; }, -3, "a scan without a frame"},
        {[](Layout& l) { l.segments[0].marker = 0xD9; }, -12, "not starting with SOI"},
        {[](Layout& l) {
             // Keeps only the SOI entry; assemble then appends the EOI, so the stream is these two
             // markers alone.
             l.segments.erase(l.segments.begin() + 1, l.segments.end());
             l.scan.clear();
         },
         -3, "SOI then EOI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Walks the good stream again for each case, so that edits do not add up.
        Layout l = jpegtest::walk(good);
        c.edit(l);
        const auto bytes = assemble(l);
        ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        storage.seek(0);
        RillowStream* stream = rstCreateStreamByRillowInputStorage(&storage);
        // Creation returns a stage even when the headers are refused. The failure is carried in
        // its status, which is why the calls below go through the stage and why it still has to be
        // released.
        VantleStage* stage = rstCreateJPEGDecodeStage(stream, 0, 0, nullptr, -1, 0xFFFF, 0, 0, 8,
                                                      static_cast<uint32_t>(bytes.size()), 0, 1, 0);
        EXPECT_EQ(stage->status, c.status);
        // A caller can therefore try another decoder on the same stream after a refusal, without
        // seeking back itself.
        EXPECT_EQ(storage.tell(), 0) << "the stream goes back where it was";
        VantleImageInfo info{};
        EXPECT_EQ(stage->callback1(stage, &info), c.status) << "a status stage answers its status";
        EXPECT_EQ(stage->callback3(stage), 1);
        stream->close(stream);
    }
}

// An extended sequential frame (SOF1) of 8 bits with Huffman coding is decoded as the baseline frame
// of the same data is.
TEST(JPEGDecoder, ExtendedSequentialFrameOfEightBitsDecodesAsBaseline) {
    const Image im = jpegtest::test_picture(24, 24, 3);
    const auto baseline = stream_of(im, {1, 2, 2, 1, 2, 2});
    Layout l = jpegtest::walk(baseline);
    // Only the marker byte changes; tables and entropy-coded data stay the same, so the pixels
    // must be identical and not just close.
    segment(l, 0xC0)->marker = 0xC1;
    const auto base = jpegtest::decode(baseline);
    const auto extended = jpegtest::decode(assemble(l));
    ASSERT_EQ(base.create_status, 1);
    EXPECT_EQ(extended.create_status, 1);
    EXPECT_EQ(extended.read_status, 1);
    EXPECT_EQ(extended.image.pixels, base.image.pixels);
    // Two failed decodes would both give empty pixels and pass the comparison above; this rules
    // that out.
    EXPECT_FALSE(base.image.pixels.empty());
}

TEST(JPEGDecoder, TruncationAtEveryMarkerFailsCleanly) {
    const Image im = jpegtest::test_picture(32, 32, 3);
    const auto good = stream_of(im, {1, 2, 2, 1, 2, 2});
    const Layout l = jpegtest::walk(good);
    std::vector<size_t> cuts;
    // An offset points at the 0xFF of its marker. Two marker bytes and two length bytes come
    // before the payload, so offset + 3 + half the payload falls short of the segment's end
    // whatever its size. For SOI, which has no payload, offset 3 leaves one byte of the next
    // marker.
    for (const auto& s : l.segments) {
        cuts.push_back(s.offset + 1);                        // inside the marker
        cuts.push_back(s.offset + 2);                        // after the marker
        cuts.push_back(s.offset + 3 + s.payload.size() / 2); // inside the segment
    }
    // The stream ends with the scan and the two bytes of EOI, so the start of the scan is found by
    // counting back from the end.
    const size_t scanStart = good.size() - 2 - l.scan.size();
    cuts.push_back(scanStart + l.scan.size() / 3); // inside the entropy-coded data
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
        const auto d = jpegtest::decode(part);
        // Cuts up to the start of the scan hit the headers and must fail at creation. The later
        // cut leaves complete headers, so creation succeeds and the loss shows only while lines
        // are read.
        if (cut <= scanStart) {
            EXPECT_LT(d.create_status, 0) << "headers cut short";
            EXPECT_TRUE(d.create_status == -11 || d.create_status == -12 || d.create_status == -3)
                << d.create_status;
        } else {
            EXPECT_GE(d.create_status, 1);
            EXPECT_EQ(d.read_status, -3) << "the data ran out without a marker";
            EXPECT_LT(d.lines_read, 32);
        }
    }
}

TEST(JPEGDecoder, LookaheadWidthChangesNothing) {
    // A one-bit lookahead holds almost no code with its extra bits, twelve bits most of them: whole and
    // cut streams, fine and coarse quantisation, give the same pixels, statuses and lines read.
    for (int quality : {95, 30}) {
        const Image im = jpegtest::test_picture(48, 40, 3);
        const auto good = stream_of(im, {1, 2, 2, 1, 2, 2}, quality);
        const Layout l = jpegtest::walk(good);
        const size_t scanStart = good.size() - 2 - l.scan.size();
        // The cuts are the whole stream, half and a fifth of the scan, and just 8 bytes of it. The
        // lookahead reads past the current code, so near the end of the data a wide one meets the
        // end sooner than a narrow one; that must not move the line at which decoding fails.
        for (size_t cut :
             {good.size(), scanStart + l.scan.size() / 2, scanStart + l.scan.size() / 5, scanStart + 8}) {
            SCOPED_TRACE(std::to_string(quality) + " cut at " + std::to_string(cut));
            const std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
            // The last argument is the lookahead width. One bit gives the reference, and the
            // widths in the loop below are held to it.
            const auto want = jpegtest::decode(part, -1, 0, 0, nullptr, 0, -1, 0, 1, 1);
            EXPECT_EQ(want.read_status, cut == good.size() ? 1 : -3);
            for (int32_t look : {4, 8, 9, 12}) {
                SCOPED_TRACE(look);
                const auto got = jpegtest::decode(part, -1, 0, 0, nullptr, 0, -1, 0, 1, look);
                EXPECT_EQ(got.create_status, want.create_status);
                EXPECT_EQ(got.read_status, want.read_status);
                EXPECT_EQ(got.lines_read, want.lines_read);
                EXPECT_EQ(got.image.pixels, want.image.pixels);
            }
        }
    }
}

// The data ends at a marker before the last MCU: every line still comes (flat below the end), and the
// first line of the band where the data broke says the image is damaged (4).
TEST(JPEGDecoder, DataEndingAtAMarkerDeliversEveryLineAsDamaged) {
    const Image im = jpegtest::test_picture(32, 32, 1);
    Layout l = jpegtest::walk(stream_of(im));
    l.scan.resize(l.scan.size() / 4); // the rest of the scan is lost; EOI follows
    // The cut may fall inside a two-byte sequence beginning with 0xFF, which is a stuffed byte or
    // a restart marker. Both bytes are dropped: a scan ending in 3A FF 00 loses the 00, then the
    // FF, and ends in 3A. The marker the decoder meets next is then clearly the EOI.
    while (!l.scan.empty() &&
           (l.scan.back() == 0xFF || (l.scan.size() >= 2 && l.scan[l.scan.size() - 2] == 0xFF))) {
        l.scan.pop_back();
    }
    // ReadOn keeps reading after the warning 4, and read_status keeps the first answer other than
    // 1. Without it the count of delivered lines could not reach 32.
    const auto d =
        jpegtest::decode(assemble(l), -1, 0, 0, nullptr, 0, -1, 0, 1, 8, jpegtest::Warnings::ReadOn);
    EXPECT_EQ(d.create_status, 1);
    EXPECT_EQ(d.read_status, 4);
    EXPECT_EQ(d.lines_read, 32);
}

TEST(JPEGDecoder, InvalidCodesFailTheLine) {
    const Image im = jpegtest::test_picture(16, 16, 1);
    Layout l = jpegtest::walk(stream_of(im));
    // All ones: no code of the luminance DC table is nine or more ones.
    l.scan.assign(64, 0xFF);
    // A 0xFF in the scan must be followed by 0x00 to count as data, so the 64 bytes carry 32 bytes
    // of ones. That is far more than one bit for each of the four blocks, so creation accepts the
    // stream and the bad code is met while the first line is decoded.
    for (size_t i = 1; i < l.scan.size(); i += 2) {
        l.scan[i] = 0x00;
    }
    const auto d = jpegtest::decode(assemble(l, false));
    EXPECT_EQ(d.create_status, 1);
    EXPECT_EQ(d.read_status, -3);
    EXPECT_EQ(d.lines_read, 0);
}

TEST(JPEGDecoder, HugeDimensionsInATinyFile) {
    const Image im = jpegtest::test_picture(8, 8, 1);
    {
        SCOPED_TRACE("a width whose MCU-padded size exceeds 16 bits");
        Layout l = jpegtest::walk(stream_of(im));
        auto* sof = segment(l, 0xC0);
        // Width 65535 pads to 65536, one more than 16 bits can hold. The next case uses 65528, a
        // multiple of 8 that needs no padding, so it gets past this limit and is refused for its
        // lack of data instead.
        sof->payload[3] = sof->payload[4] = 0xFF;
        EXPECT_EQ(jpegtest::decode(assemble(l)).create_status, -3);
    }
    {
        // Nothing is allocated or decoded for it: its data cannot hold the blocks it declares.
        SCOPED_TRACE("baseline 65528 x 65535 in a few bytes: refused at once");
        Layout l = jpegtest::walk(stream_of(im));
        auto* sof = segment(l, 0xC0);
        sof->payload[1] = sof->payload[2] = sof->payload[3] = 0xFF;
        sof->payload[4] = 0xF8;
        EXPECT_EQ(jpegtest::decode(assemble(l)).create_status, -3);
    }
    {
        // Each block of a DC scan takes at least one bit: a frame of exactly eight blocks for each byte
        // after its scan header is decoded (damaged where the data ends), one block more is refused.
        const Layout l = jpegtest::walk(stream_of(im));
        // EOI counts towards the bytes after the scan header. With 10 bytes of scan this gives 12
        // bytes or 96 bits: 96 blocks, a width of 768, are accepted and 97 blocks, a width of 776,
        // are refused. The width is stored in 16 bits, so the sum must stay below 1024 bytes for
        // the header to hold it.
        const int bytes = static_cast<int>(l.scan.size()) + 2; // the entropy-coded data and EOI
        for (const int extra : {0, 1}) {
            SCOPED_TRACE(extra == 0 ? "as many blocks as bits" : "one block more than bits");
            Layout big = l;
            auto* sof = segment(big, 0xC0);
            const int width = 8 * (8 * bytes + extra); // one row of blocks
            sof->payload[1] = 0;
            sof->payload[2] = 8;
            sof->payload[3] = static_cast<uint8_t>(width >> 8);
            sof->payload[4] = static_cast<uint8_t>(width & 0xFF);
            const auto d = jpegtest::decode(assemble(big));
            EXPECT_EQ(d.create_status, extra == 0 ? 1 : -3);
        }
    }
    {
        SCOPED_TRACE("progressive 65528 x 65535: refused at once as well");
        Layout l = jpegtest::walk(stream_of(im));
        auto* sof = segment(l, 0xC0);
        sof->marker = 0xC2;
        sof->payload[1] = sof->payload[2] = sof->payload[3] = 0xFF;
        sof->payload[4] = 0xF8;
        auto* sos = segment(l, 0xDA);
        // For one component, bytes 3 and 4 of the scan header are Ss and Se. A progressive scan
        // may not mix DC and AC coefficients, so leaving Se at the baseline value would get the
        // stream refused for its header rather than for its size.
        sos->payload[4] = 0; // DC scan: Ss = Se = 0
        const auto d = jpegtest::decode(assemble(l));
        EXPECT_EQ(d.create_status, -3);
    }
}

// A tiny stream announcing a far larger image, its data ending at EOI: the lines after the data are
// filled flat, never decoded from invented bits (which would give noise, and cost a decode per block).
TEST(JPEGDecoder, LinesAfterTheDataEndAreFilledNotDecoded) {
    for (const int channels : {1, 3}) {
        SCOPED_TRACE(channels == 1 ? "grey" : "colour 4:2:0");
        const Image im = jpegtest::test_picture(16, 16, channels);
        Layout l = jpegtest::walk(channels == 1 ? stream_of(im) : stream_of(im, {1, 2, 2, 1, 2, 2}));
        // Only the frame header is enlarged. The grey frame now declares 20 x 16 = 320 blocks,
        // which need at least 40 bytes of data to pass the one-bit-a-block check; the size is
        // large enough to leave many bands without data, yet small enough to be accepted.
        auto* sof = segment(l, 0xC0);
        sof->payload[1] = 0x00; // 128 lines
        sof->payload[2] = 0x80;
        sof->payload[3] = 0x00; // 160 pixels a line
        sof->payload[4] = 0xA0;
        const auto d =
            jpegtest::decode(assemble(l), -1, 0, 0, nullptr, 0, -1, 0, 1, 8, jpegtest::Warnings::ReadOn);
        ASSERT_EQ(d.create_status, 1);
        EXPECT_EQ(d.read_status, 4) << "a marker ended the data early: the lines come, said to be damaged";
        ASSERT_EQ(d.lines_read, 128);
        // The first band (16 lines) holds all the data there was; every later band is flat.
        const size_t lineBytes = static_cast<size_t>(160 * channels);
        for (int y = 32; y < 128; y += 16) {
            const uint8_t* band = d.image.pixels.data() + static_cast<size_t>(y) * lineBytes;
            const uint8_t* next = band + lineBytes;
            for (size_t i = 0; i + channels < lineBytes; ++i) {
                // Compares each sample with the same component of the line's first pixel, so
                // colour lines may differ between components but not along the line.
                ASSERT_EQ(band[i], band[i % static_cast<size_t>(channels)]) << "line " << y << ", byte " << i;
            }
            ASSERT_TRUE(y + 1 >= 128 || std::equal(band, band + lineBytes, next)) << "line " << y;
        }
    }
}

TEST(JPEGDecoder, RestartMarkersOutOfOrderAreDamageAndDnlHeight) {
    // At 8 pixels wide each band is a single block and a restart interval of its own: five bands
    // with the four markers D0 to D3 between them.
    const Image im = jpegtest::test_picture(8, 40, 1);
    const auto good = stream_of(im, {1, 1, 1, 1, 1, 1}, 90);
    const auto reference = jpegtest::decode(good);
    ASSERT_EQ(reference.read_status, 1);
    {
        // Decoding goes on from each marker, and the image says it is damaged (intervals may be lost).
        SCOPED_TRACE("RSTn numbers out of order");
        Layout l = jpegtest::walk(good);
        // Data bytes of 0xFF are followed by 0x00, so a pair from FF D0 to FF D7 can only be a
        // restart marker. The DC prediction starts anew at each one whatever its number, which is
        // why the pixels still match the reference exactly.
        for (size_t i = 0; i + 1 < l.scan.size(); ++i) {
            if (l.scan[i] == 0xFF && l.scan[i + 1] >= 0xD0 && l.scan[i + 1] <= 0xD7) {
                l.scan[i + 1] = 0xD5;
            }
        }
        const auto d =
            jpegtest::decode(assemble(l), -1, 0, 0, nullptr, 0, -1, 0, 1, 8, jpegtest::Warnings::ReadOn);
        EXPECT_EQ(d.read_status, 4);
        EXPECT_EQ(d.lines_read, 40);
        EXPECT_EQ(jpegtest::max_difference(d.image, reference.image), 0);
    }
    {
        SCOPED_TRACE("a restart interval ending with another marker");
        Layout l = jpegtest::walk(good);
        for (size_t i = 0; i + 1 < l.scan.size(); ++i) {
            // D1 is the second restart marker and closes the second band. The first band is intact
            // and gives its 8 lines; the second fails with -3, because a marker that is no restart
            // marker does not count as mere misnumbering.
            if (l.scan[i] == 0xFF && l.scan[i + 1] == 0xD1) {
                l.scan[i + 1] = 0xC4;
                break;
            }
        }
        const auto d = jpegtest::decode(assemble(l));
        EXPECT_EQ(d.read_status, -3);
        EXPECT_EQ(d.lines_read, 8) << "the band whose interval ends with the wrong marker fails";
    }
    {
        SCOPED_TRACE("height 0 with DNL after the scan");
        Layout l = jpegtest::walk(good);
        auto* sof = segment(l, 0xC0);
        sof->payload[1] = sof->payload[2] = 0;
        auto bytes = assemble(l, false);
        // The DNL segment has length 4 and carries the height, here 40. It stands directly behind
        // the scan, so assemble leaves out the EOI, which follows here. The height is already
        // expected in the image info, so the decoder has to find it before the first line is read.
        const std::vector<uint8_t> dnl = {0xFF, 0xDC, 0x00, 0x04, 0x00, 40, 0xFF, 0xD9};
        bytes.insert(bytes.end(), dnl.begin(), dnl.end());
        const auto d = jpegtest::decode(bytes);
        EXPECT_GE(d.create_status, 1);
        EXPECT_EQ(d.info.height, 40);
        EXPECT_EQ(d.read_status, 1);
        EXPECT_EQ(jpegtest::max_difference(d.image, reference.image), 0);
        sof->payload[1] = sof->payload[2] = 0;
        EXPECT_EQ(jpegtest::decode(assemble(l)).create_status, -3) << "EOI before any DNL";
    }
}

// The stages made by hand share one stream, one after the other. The last one decodes from the
// start, so it also relies on the refused ones having left the stream position where it was.
TEST(JPEGDecoder, StageArgumentsAndFirstLine) {
    const Image im = jpegtest::test_picture(16, 24, 1);
    const auto bytes = stream_of(im);
    const auto all = jpegtest::decode(bytes);
    const auto from5 = jpegtest::decode(bytes, -1, 0, 0, nullptr, 0, -1, 5);
    EXPECT_EQ(from5.create_status, 1);
    EXPECT_EQ(from5.info.height, 24) << "decoding starts at line 0 whatever was asked";
    EXPECT_EQ(jpegtest::max_difference(from5.image, all.image), 0);
    EXPECT_EQ(jpegtest::decode(bytes, -1, 0, 0, nullptr, 0, -1, 24).create_status, -2) << "first line beyond";

    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RillowStream* stream = rstCreateStreamByRillowInputStorage(&storage);
    VantleStage* zero = rstCreateJPEGDecodeStage(stream, 0, 0, nullptr, -1, 0xFFFF, 0, 0, 8, 0, 0, 1, 0);
    EXPECT_EQ(zero->status, -2) << "byte count 0";
    zero->callback3(zero);
    VantleStage* scaled = rstCreateJPEGDecodeStage(stream, 0, 0, nullptr, -1, 0xFFFF, 0, 0, 8, 100, 0, 3, 0);
    EXPECT_EQ(scaled->status, -2) << "scale 3";
    scaled->callback3(scaled);
    VantleStage* mask = rstCreateJPEGDecodeStage(stream, 0, 0, nullptr, -1, 0x4, 0, 0, 8,
                                                 static_cast<uint32_t>(bytes.size()), 0, 1, 0);
    EXPECT_EQ(mask->status, -12) << "a JFIF stream when only G3FAX is accepted";
    mask->callback3(mask);
    VantleStage* good = rstCreateJPEGDecodeStage(stream, 0, 0, nullptr, -1, 0xFFFF, 0, 0, 8,
                                                 static_cast<uint32_t>(bytes.size()), 0, 1, 0);
    ASSERT_EQ(good->status, 1);
    std::vector<uint8_t> line(16);
    for (int y = 0; y < 24; ++y) {
        ASSERT_EQ(good->callback2(good, line.data()), 1);
    }
    // Reading past the last line is an error answer and not a repeat of the last line, so a caller
    // has to count lines by the height.
    EXPECT_EQ(good->callback2(good, line.data()), -3) << "no line beyond the height";
    good->callback3(good);
    stream->close(stream);
}

TEST(JPEGDecoder, ReducedSizeGivesRoundedDimensionsAndBlockMeans) {
    // A flat 8 x 8 block decodes at scale 8 to its mean; sizes round half up: 17 / 8 = 2.125 gives 2,
    // 20 / 8 = 2.5 gives 3.
    Image im = jpegtest::test_picture(20, 17, 3);
    const auto bytes = stream_of(im, {1, 2, 2, 1, 2, 2}, 90);
    const auto d = jpegtest::decode(bytes, -1, 0, 0, nullptr, 0, -1, 0, 8);
    ASSERT_EQ(d.create_status, 1);
    ASSERT_EQ(d.read_status, 1);
    EXPECT_EQ(d.info.width, 3);
    EXPECT_EQ(d.info.height, 2);
    const auto full = jpegtest::decode(bytes);
    // Only the first two columns are compared: the third stands for pixels 16 to 19, half a block,
    // and has no full 8 x 8 cell to average. The tolerance of 2 allows for rounding and clamping
    // in the full-size decode.
    for (int by = 0; by < 2; ++by) {
        for (int bx = 0; bx < 2; ++bx) {
            int sum = 0;
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    sum += full.image.at(bx * 8 + x, by * 8 + y, 0);
                }
            }
            EXPECT_NEAR(d.image.at(bx, by, 0), sum / 64.0, 2.0) << bx << "," << by;
        }
    }
    Layout l = jpegtest::walk(bytes);
    segment(l, 0xC0)->marker = 0xC2;
    segment(l, 0xDA)->payload[8] = 0; // a DC-only first scan
    // The edited scan header is valid for a progressive frame, so the refusal is -2, for the
    // requested scale, and not -3 for broken data.
    const auto p = jpegtest::decode(assemble(l), -1, 0, 0, nullptr, 0, -1, 0, 2);
    EXPECT_EQ(p.create_status, -2) << "progressive frames are decoded at full size only";
    EXPECT_EQ(jpegtest::decode(bytes, -1, 0, 1, nullptr, 0, -1, 0, 2).create_status, -2)
        << "nor with direct RGB";
}

TEST(JPEGDecoder, LentTablesAndResynchronisation) {
    const Image im = jpegtest::test_picture(16, 32, 1);
    const auto full = stream_of(im, {1, 1, 1, 1, 1, 1}, 70);
    const auto reference = jpegtest::decode(full);
    ASSERT_EQ(reference.read_status, 1);

    // A table holder with the stream's own tables, as a reader of TIFF strips makes it.
    JPEGCodecContext* tables = rstJPEGCreateCodecContext();
    {
        ByteArrayInputStorage storage(full.data(), static_cast<int32_t>(full.size()));
        tables->stream = rstCreateStreamByRillowInputStorage(&storage);
        ASSERT_GE(rstJPEGReadHeaders(tables), 1);
        // The storage ends with this block, so the stream over it is closed and the pointer
        // cleared. The holder keeps only its parsed tables, which are all the later decodes need.
        tables->stream->close(tables->stream);
        tables->stream = nullptr;
    }
    // Remembered to show later that decoding a stream with different tables, quality 30 against
    // the holder's 70, does not write into the lent context.
    const int32_t q0 = tables->quant_tables[0].values[0];
    {
        SCOPED_TRACE("a stream without DHT and DQT uses the lent tables");
        Layout l = jpegtest::walk(full);
        std::vector<jpegtest::Segment> kept;
        for (const auto& s : l.segments) {
            if (s.marker != 0xC4 && s.marker != 0xDB) {
                kept.push_back(s);
            }
        }
        l.segments = kept;
        const auto bare = assemble(l);
        EXPECT_EQ(jpegtest::decode(bare).create_status, -3) << "no tables of its own";
        const auto d = jpegtest::decode(bare, -1, 0, 0, tables);
        ASSERT_EQ(d.read_status, 1);
        EXPECT_EQ(jpegtest::max_difference(d.image, reference.image), 0);
    }
    {
        SCOPED_TRACE("a stream's own DQT wins and the lent tables stay as they were");
        const auto other = stream_of(im, {1, 1, 1, 1, 1, 1}, 30);
        const auto d = jpegtest::decode(other, -1, 0, 0, tables);
        ASSERT_EQ(d.read_status, 1);
        EXPECT_EQ(jpegtest::max_difference(d.image, jpegtest::decode(other).image), 0);
        EXPECT_EQ(tables->quant_tables[0].values[0], q0);
    }
    {
        SCOPED_TRACE("bands that restart at byte boundaries without markers");
        Layout l = jpegtest::walk(full);
        std::vector<uint8_t> scan;
        for (size_t i = 0; i < l.scan.size(); ++i) {
            // Drops both bytes of each restart marker and keeps stuffed FF 00 pairs. The encoder
            // fills an interval up to a whole byte before its marker, so the next interval now
            // begins directly at a byte boundary.
            if (l.scan[i] == 0xFF && i + 1 < l.scan.size() && l.scan[i + 1] >= 0xD0 &&
                l.scan[i + 1] <= 0xD7) {
                ++i;
                continue;
            }
            scan.push_back(l.scan[i]);
        }
        l.scan = scan;
        // A restart interval of 0 turns markers off. The 8 passed to decode below, the height of a
        // band here, tells the decoder where to align to a byte and start the DC prediction anew
        // instead.
        segment(l, 0xDD)->payload = {0, 0};
        const auto d = jpegtest::decode(assemble(l), -1, 0, 0, nullptr, 8);
        ASSERT_EQ(d.read_status, 1);
        EXPECT_EQ(jpegtest::max_difference(d.image, reference.image), 0);
    }
    rstJPEGFreeCodecContext(tables);
}

} // namespace

// A progressive frame is decoded whole before its first line, so its coefficients are kept for the whole
// image: a page at the page limit must fit the decoder's bound in every layout a page can have, at 2 bytes
// a coefficient, and a frame beyond any page is refused before anything is allocated.
TEST(JPEGDecoder, ProgressiveCoefficientBufferHoldsAPageAtTheLimit) {
    struct Case {
        const char* why;
        int width, height, components;
        int luma_h, luma_v;      // sampling factors of the first component; the others are 1 x 1
        // Worked out by hand so that the decoder's own sum is checked independently. For 7016 x
        // 9921 at 4:2:0, 16 x 16 MCUs pad luma to 7024 x 9936 and each chroma plane to 3512 x
        // 4968: 104,685,696 samples, or 209,371,392 bytes. The last case needs more than 25
        // billion bytes, so the sum must be made in 64 bits.
        uint64_t padded_samples; // samples of the MCU-padded components
        int32_t setup;
    };
    const Case cases[] = {
        {"grey at the limit, 8192 x 16384", 8192, 16384, 1, 1, 1, 8192ull * 16384, 1},
        {"RGB 4:4:4 at the limit", 8192, 16384, 3, 1, 1, 3ull * 8192 * 16384, 1},
        {"RGB 4:2:0 A3 at 600 dpi, 7016 x 9921", 7016, 9921, 3, 2, 2, 7024ull * 9936 + 2 * 3512ull * 4968, 1},
        {"RGB 4:4:4, 2048 x 65535: the longest side a page at the limit can have", 2048, 65535, 3, 1, 1,
         3ull * 2048 * 65536, 1},
        {"RGB 4:4:4, 65528 x 65528: no page is that large", 65528, 65528, 3, 1, 1, 3ull * 65528 * 65528, -1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.why);
        JPEGCodecContext* c = rstJPEGCreateCodecContext();
        ASSERT_NE(c, nullptr);
        // The fields that header parsing would set are filled in by hand, so setup can be tested
        // at these sizes without a stream of that size.
        c->frame_type = 0xC2;
        c->width = static_cast<uint16_t>(t.width);
        c->height = static_cast<uint16_t>(t.height);
        c->components = static_cast<int16_t>(t.components);
        c->pixel_type = t.components == 1 ? 0x48 : 0x28;
        c->quant_table_count = 1;
        c->hmax = t.luma_h;
        c->vmax = t.luma_v;
        for (int i = 0; i < t.components; ++i) {
            c->hs[i] = i == 0 ? t.luma_h : 1;
            c->vs[i] = i == 0 ? t.luma_v : 1;
        }
        EXPECT_EQ(rstJPEGDecoderSetup(c), t.setup);
        EXPECT_EQ(rstJPEGCoefficientBufferBytes(c), t.padded_samples * 2) << "2 bytes a coefficient";
        // The needed size is reported for a refused frame too, but the buffer exists only after a
        // successful setup.
        EXPECT_EQ(c->coefficients != nullptr, t.setup == 1);
        rstJPEGFreeCodecContext(c);
    }
}
