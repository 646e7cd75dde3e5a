// The segmentation library's coders and its whole output checked with Debian's
// decoders: T.6 layers through libtiff (tifftopnm of a one-strip TIFF), the JPEG
// background through djpeg.

#include "compactpdf/src/FaxWrite.h"
#include "compactpdf/src/JPEGC.h"
#include "compactpdf/src/VKMMRC.h"

#include "tests/compactpdf/src/NLayPage.h"
#include "tests/compactpdf/src/NLayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

using nlaytest::Messages;
using nlaytest::NewContext;

namespace {

// Holds the files exchanged with the command-line decoders. The destructor removes the directory
// even when a failed ASSERT returns early from the test.
struct TempDir {
    std::string path;
    TempDir() {
        // A writable array is needed, because mkdtemp replaces the six X in place.
        char pattern[] = "/tmp/nlay_oracle_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string File(const std::string& name) const { return path + "/" + name; }
};

// The stream closes on return, so a command started afterwards sees the whole file.
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives an empty string when the file cannot be opened.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A one-strip little-endian TIFF around T.6 data, or T.4 one-dimensional data with
// compression 3 (WhiteIsZero: a set bit is black).
std::vector<unsigned char> WrapG4(const unsigned char* data, int length, int width, int height,
                                  int compression = 4) {
    std::vector<unsigned char> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    // The strip follows the header (8), the entry count (2), ten entries of 12 bytes and the
    // 4-byte offset of the next directory: 134. Adding an entry means changing the 10 here and in
    // the count written below.
    const uint32_t dataOffset = 8 + 2 + 10 * 12 + 4;
    // TIFF wants the tags in ascending order. They give width, height, bits per sample,
    // compression, photometric meaning, strip offset, samples per pixel, rows per strip, strip
    // length, and last the options of the T.6 or T.4 coding.
    const Entry entries[] = {{256, 4, static_cast<uint32_t>(width)},
                             {257, 4, static_cast<uint32_t>(height)},
                             {258, 3, 1},
                             {259, 3, static_cast<uint32_t>(compression == 4 ? 4 : 3)},
                             {262, 3, 0},
                             {273, 4, dataOffset},
                             {277, 3, 1},
                             {278, 4, static_cast<uint32_t>(height)},
                             {279, 4, static_cast<uint32_t>(length)},
                             {static_cast<uint16_t>(compression == 4 ? 293 : 292), 4, 0}};
    // Low byte first, to match the II mark at the start of the header.
    auto put16 = [&](uint32_t v) {
        t.push_back(static_cast<unsigned char>(v));
        t.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put16(10);
    for (const Entry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(1);
        // A 16-bit value takes the first two bytes of the 4-byte value field and the rest is zero,
        // so each entry stays 12 bytes long.
        if (e.type == 3) {
            put16(e.value);
            put16(0);
        } else {
            put32(e.value);
        }
    }
    // A zero offset ends the chain of directories; the coded data starts right after it.
    put32(0);
    t.insert(t.end(), data, data + length);
    return t;
}

// Parses a binary PNM (P4, P5 or P6) into one byte per sample (P4: 1 = black).
struct Pnm {
    // Samples run row by row without padding and interleaved by channel, so sample k of pixel x, y
    // lies at (y * width + x) * channels + k.
    int width = 0, height = 0, channels = 0;
    std::vector<unsigned char> samples;
};

Pnm ParsePnm(const std::string& bytes) {
    Pnm p;
    std::istringstream in(bytes);
    std::string magic;
    in >> magic;
    int maxval = 1;
    in >> p.width >> p.height;
    // P4 has no maximum value in its header. For the others it is read only to step over it, and
    // samples are taken as single bytes.
    if (magic != "P4")
        in >> maxval;
    // Exactly one whitespace byte separates header and samples. Skipping more could swallow sample
    // bytes that happen to look like whitespace.
    in.get();
    const size_t header = static_cast<size_t>(in.tellg());
    if (magic == "P4") {
        p.channels = 1;
        // P4 rows are padded to whole bytes, 26 for a width of 203, with the leftmost pixel in the
        // highest bit: pixel 10 is bit 5 of byte 1.
        const size_t lb = static_cast<size_t>(p.width + 7) / 8;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.samples.push_back(
                    (static_cast<unsigned char>(bytes[header + y * lb + x / 8]) >> (7 - x % 8)) & 1);
    } else {
        p.channels = magic == "P6" ? 3 : 1;
        p.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(header), bytes.end());
    }
    return p;
}

// Decodes T.6 (or T.4) data with libtiff.
Pnm DecodeG4(const TempDir& dir, const unsigned char* data, int length, int width, int height,
             int compression = 4) {
    // Each call overwrites the same two files, so a result has to be parsed before the next
    // decode, as happens here.
    WriteFile(dir.File("mask.tif"), WrapG4(data, length, width, height, compression));
    const std::string cmd =
        "tifftopnm '" + dir.File("mask.tif") + "' > '" + dir.File("mask.pnm") + "' 2>/dev/null";
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return ParsePnm(ReadFile(dir.File("mask.pnm")));
}

// With -pnm djpeg writes P5 for grey and P6 for colour, so the channel count of the result shows
// how many components the stream had.
Pnm DecodeJpeg(const TempDir& dir, const unsigned char* data, int length) {
    WriteFile(dir.File("bg.jpg"), std::vector<unsigned char>(data, data + length));
    const std::string cmd = "djpeg -pnm '" + dir.File("bg.jpg") + "' > '" + dir.File("bg.pnm") + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return ParsePnm(ReadFile(dir.File("bg.pnm")));
}

std::vector<unsigned char> EncodeMask(SState* ctx, const std::vector<unsigned char>& rows, int width,
                                      int height, int compression = 4) {
    // Rows are packed 8 pixels to a byte, the leftmost in the highest bit, and the stride is
    // rounded up to whole bytes.
    FaxWriter* fax = FaxWOpen(ctx, width, height, (width + 7) / 8, compression);
    fax->rowEnd = 3; // T.4: an EOL before each following row (ignored by T.6)
    FaxComp(fax, rows.data(), height);
    unsigned char* bytes = nullptr;
    int count = 0;
    // The coded bytes are handed over to the caller: they are read after the writer is closed and
    // freed through the context.
    FaxCompFinish(fax, &bytes, &count);
    FaxWClose(fax);
    std::vector<unsigned char> out(bytes, bytes + count);
    SState_Free(ctx, bytes);
    return out;
}

// Packs a drawn mask, codes it, has libtiff decode it and compares pixel by pixel, so an error of
// the coder cannot be hidden by a matching error in a decoder of its own.
TEST(NLayOracleTest, BilevelMasksDecodeToTheSameBits) {
    struct Row {
        const char* why;
        int width, height;
        // Any kind other than 0 to 3 draws a single black column at the right edge.
        int kind; // 0 noise, 1 strokes, 2 long runs, 3 checkerboard
        int compression = 4;
    } rows[] = {
        {"T.4 one-dimensional rows with EOL", 203, 77, 1, 3},
        {"T.4 rows starting black and runs beyond 2560", 3000, 6, 2, 3},
        {"noise exercises every mode", 61, 40, 0},
        {"text-like strokes, width not a multiple of 8", 203, 77, 1},
        {"runs beyond 2560 pixels", 3000, 6, 2},
        {"checkerboard of single pixels", 32, 16, 3},
        {"single black column at the right edge", 9, 5, 4},
    };
    TempDir dir;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Messages errors, infos;
        SState* ctx = NewContext(errors, infos);
        std::mt19937 rng(7);
        const int lb = (r.width + 7) / 8;
        std::vector<unsigned char> mask(static_cast<size_t>(lb) * r.height, 0);
        // Only sets bits, so it relies on the mask starting out all zero.
        auto set = [&](int x, int y) {
            mask[static_cast<size_t>(y) * lb + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        };
        for (int y = 0; y < r.height; ++y) {
            for (int x = 0; x < r.width; ++x) {
                bool black = false;
                switch (r.kind) {
                case 0:
                    black = rng() % 2 == 0;
                    break;
                case 1:
                    // Strokes 3 pixels wide every 23, with a short bar across at row 12 of each
                    // 30. Rows 25 to 29 of each 30 stay blank, which gives white lines between the
                    // text.
                    black = (x % 23 < 3 && y % 30 < 25) || (y % 30 == 12 && x % 23 < 15);
                    break;
                case 2:
                    // Row 1 is black from its first pixel and 3000 long, beyond the longest single
                    // make-up code of 2560, so it takes several codes: 2560 + 384 + 56. Row 3 has
                    // a black run of 2894 between white ends, row 4 lone pixels at 0, 1000 and
                    // 2000, and the other rows are white.
                    black = y == 1 || (y == 3 && x > 5 && x < 2900) || (y == 4 && x % 1000 == 0);
                    break;
                case 3:
                    black = (x + y) % 2 == 0;
                    break;
                default:
                    black = x == r.width - 1;
                    break;
                }
                if (black)
                    set(x, y);
            }
        }
        // Garbage beyond the width must not reach the coded image.
        if (r.width % 8 != 0)
            for (int y = 0; y < r.height; ++y)
                mask[static_cast<size_t>(y) * lb + lb - 1] |=
                    static_cast<unsigned char>(0xFF >> (r.width % 8));
        std::vector<unsigned char> coded = EncodeMask(ctx, mask, r.width, r.height, r.compression);
        // The writer ends each T.4 row with an EOL; readers also want one before the
        // first row: 4 fill bits and an EOL, 0000 000000000001.
        if (r.compression == 3)
            coded.insert(coded.begin(), {0x00, 0x01});
        const Pnm decoded =
            DecodeG4(dir, coded.data(), static_cast<int>(coded.size()), r.width, r.height, r.compression);
        // The size must match before samples are indexed with the expected width and height.
        ASSERT_EQ(decoded.width, r.width);
        ASSERT_EQ(decoded.height, r.height);
        // Counting the wrong pixels gives one failure per mask instead of one for each pixel.
        int wrong = 0;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const int expected = (mask[static_cast<size_t>(y) * lb + x / 8] >> (7 - x % 8)) & 1;
                wrong += decoded.samples[static_cast<size_t>(y) * r.width + x] != expected;
            }
        EXPECT_EQ(wrong, 0);
        SState_Destroy(ctx);
        // Looked at after the context is destroyed, so that messages written during the
        // destruction are covered too.
        EXPECT_FALSE(errors.Contains("residue"));
    }
}

double Psnr(const std::vector<double>& a, const std::vector<double>& b) {
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i)
        se += (a[i] - b[i]) * (a[i] - b[i]);
    const double mse = se / static_cast<double>(a.size());
    // Equal inputs would divide by zero, so they score a fixed 99, above each limit used here.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The JFIF equations with the result held to 0 to 255 but not rounded. Neutral chroma of 128 gives
// three equal values: 255, 128, 128 is white.
std::array<double, 3> YccToRgb(double y, double cb, double cr) {
    auto c = [](double v) { return v < 0 ? 0.0 : (v > 255 ? 255.0 : v); };
    return {c(y + 1.402 * (cr - 128)), c(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128)),
            c(y + 1.772 * (cb - 128))};
}

TEST(NLayOracleTest, JpegPlanesDecodeWithinPsnr) {
    struct Row {
        const char* why;
        int components;
        int factor; // sampling of component 1
        int quality;
        double minPsnr;
    } rows[] = {
        {"grey at quality 75", 1, 1, 75, 34.0},
        {"colour 4:4:4 at quality 75", 3, 1, 75, 32.0},
        {"colour 4:2:0 at quality 90", 3, 2, 90, 30.0},
        {"grey at quality 100", 1, 1, 100, 45.0},
    };
    TempDir dir;
    const int w = 77, h = 45; // neither a multiple of 8 nor of 16
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Messages errors, infos;
        SState* ctx = NewContext(errors, infos);
        auto sample = [&](int c, int x, int y) -> int {
            // Runs from 40 to at most 40 + 148 + 30 = 218, so luminance is not clipped at either
            // end.
            if (c == 0)
                return 40 + (x * 150) / w + ((x / 20 + y / 15) % 2) * 30; // gradient with soft squares
            return c == 1 ? 100 + y : 150 - x / 2;
        };
        unsigned char q[2][64];
        // Both slots get the same table, so luminance and chroma are quantised alike whichever
        // slot a component uses.
        JPEGC_QuantTable(ctx, 0, r.quality, q[0]);
        JPEGC_QuantTable(ctx, 0, r.quality, q[1]);
        JPEGCSetup s;
        s.quantTables = q;
        s.width = w;
        s.height = h;
        s.components = r.components;
        // Only component 0 gets its factors set: 2 gives it twice the samples of the others in
        // each direction, which is 4:2:0.
        s.h[0] = s.v[0] = r.factor;
        JPEGCCoder* c = JPEGC_CreateEncoder(ctx, s);
        JPEGC_WriteHeader(c);
        // The encoder takes whole MCUs. A width of 77 becomes 80, as ten MCUs of 8 or five of 16.
        const int padded = c->mcusPerRow * c->mcuWidth;
        const int rows0 = 8 * r.factor;
        std::vector<std::vector<unsigned char>> bufs(static_cast<size_t>(r.components));
        for (int mr = 0; mr < c->mcuRows; ++mr) {
            unsigned char* ptrs[3] = {nullptr, nullptr, nullptr};
            for (int k = 0; k < r.components; ++k) {
                // With factor 2 an MCU row holds 16 luminance rows of 80 samples but 8 chroma rows
                // of 40, and each chroma sample stands for 2 x 2 pixels.
                const int stride = k == 0 ? padded : padded / r.factor;
                const int n = k == 0 ? rows0 : 8;
                const int step = k == 0 ? 1 : r.factor;
                bufs[k].assign(static_cast<size_t>(stride) * n, 0);
                for (int y = 0; y < n; ++y)
                    for (int x = 0; x < stride; ++x) {
                        // Positions beyond the image repeat its last column or row. With factor 2
                        // the last chroma row of MCU row 2 would be (16 + 7) * 2 = 46 and is held
                        // at 44.
                        const int px = std::min(x * step, w - 1), py = std::min((mr * n + y) * step, h - 1);
                        bufs[k][static_cast<size_t>(y) * stride + x] =
                            static_cast<unsigned char>(sample(k, px, py));
                    }
                ptrs[k] = bufs[k].data();
            }
            JPEGC_EncodeMCURow(c, padded, mr, ptrs);
        }
        ByteBuf* out = JPEGC_Finish(c);
        const Pnm d = DecodeJpeg(dir, out->data, out->used);
        ByteBuf_Free(out);
        ASSERT_EQ(d.width, w);
        ASSERT_EQ(d.height, h);
        ASSERT_EQ(d.channels, r.components);
        std::vector<double> expected, actual;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t at = (static_cast<size_t>(y) * w + x) * r.components;
                if (r.components == 1) {
                    expected.push_back(sample(0, x, y));
                    actual.push_back(d.samples[at]);
                } else {
                    // Chroma was taken from the upper left pixel of each 2 x 2 block, so the
                    // expected value uses that pixel too: x = 5 looks at 4. The comparison is in
                    // RGB because that is what djpeg writes for colour.
                    const int cx = x / r.factor * r.factor, cy = y / r.factor * r.factor;
                    const auto rgb = YccToRgb(sample(0, x, y), sample(1, cx, cy), sample(2, cx, cy));
                    for (int k = 0; k < 3; ++k) {
                        expected.push_back(rgb[k]);
                        actual.push_back(d.samples[at + k]);
                    }
                }
            }
        EXPECT_GE(Psnr(expected, actual), r.minPsnr);
        SState_Destroy(ctx);
    }
}

// Drops the texts it is given; the service is started with it as a callback, and these tests do
// not look at what it receives.
void Collect(const char*) {}

// NLAY_RESOURCE_DIR has to come from the build as a string. A missing file would give an empty
// configuration.
std::string DefaultConfig() {
    return ReadFile(std::string(NLAY_RESOURCE_DIR) + "/nlay300.cfg");
}

// Runs the whole segmentation on the synthetic page, has the outside decoders unpack the
// background and each mask, and then asks where the pixels of each known region of the page ended
// up.
TEST(NLayOracleTest, SegmentedPageHasStrokesInLayersAndASmoothBackground) {
    SState* ctx = nullptr;
    FILE* f = nlaytest::TextFile(DefaultConfig());
    ASSERT_EQ(VKMMRC_ServiceInit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 Collect, nullptr, 0, f, &ctx),
              1);
    // The configuration is read during the start of the service, so the file can be closed now.
    std::fclose(f);
    nlaytest::Page page;
    VKMImage* input = nullptr;
    VKMMRC_CreateImage(ctx, "RST", page.width, page.height, 300, 300, &input);
    const int v[3] = {255, 128, 128};
    // The page goes in as interleaved 8-bit samples, three per pixel, with a row stride of width *
    // 3.
    VKMMRC_AddPlane(ctx, input, 1, 0, 0, page.width, page.height, v, nullptr, 23, v, nullptr, 23,
                    page.pixels.data(), page.width * page.height * 3, 3, 0, 0, 8, page.width * 3, page.width,
                    page.height, 1, 0, 23);
    VKMImage* output = nullptr;
    ASSERT_EQ(VKMMRC_Process(ctx, 0, 2, input, &output), 1);

    TempDir dir;
    // The background is reduced by this factor, so pixel x, y of the page is found at x / S, y /
    // S.
    const int S = ctx->params.BgdScl;
    const VKMPlane* bgPlane = output->planes;
    const Pnm bg = DecodeJpeg(dir, bgPlane->data, bgPlane->length);
    ASSERT_EQ(bg.width, page.width / S);
    ASSERT_EQ(bg.channels, 3);
    auto bgRgb = [&](int x, int y) {
        const size_t at = (static_cast<size_t>(y / S) * bg.width + x / S) * 3;
        return std::array<int, 3>{bg.samples[at], bg.samples[at + 1], bg.samples[at + 2]};
    };

    // Union of the layers, each pixel with the colour of the layer painted last.
    std::vector<int> layerOf(static_cast<size_t>(page.width) * page.height, -1);
    std::vector<std::array<int, 3>> colours;
    int n = 0;
    // The first plane is the JPEG background and those after it are masks. n is both the number of
    // the layer and its index in colours, so each pass must push exactly one colour.
    for (const VKMPlane* p = bgPlane->next; p != nullptr; p = p->next, ++n) {
        const Pnm m = DecodeG4(dir, p->data, p->length, p->width, p->height);
        ASSERT_EQ(m.width, p->width);
        std::array<int, 3> rgb = {p->values[0], p->values[1], p->values[2]};
        // A layer with photometry 22 has a single grey value, which is repeated so that the colour
        // tests below work on it as well.
        if (p->photometry == 22)
            rgb = {p->values[0], p->values[0], p->values[0]};
        colours.push_back(rgb);
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < p->width; ++x)
                if (m.samples[static_cast<size_t>(y) * p->width + x])
                    layerOf[static_cast<size_t>(y + p->top) * page.width + x + p->left] = n;
    }
    // The red and the blue strokes need a layer each.
    ASSERT_GE(n, 2);

    int redIn = 0, redTotal = 0, blueIn = 0, blueTotal = 0, photoHit = 0, photoTotal = 0, paperHit = 0;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            const int l = layerOf[static_cast<size_t>(y) * page.width + x];
            if (page.InRed(x, y)) {
                ++redTotal;
                // Being in some layer is not enough: the layer must also have about the right
                // colour. The test for l >= 0 comes first because -1 is no index into colours.
                if (l >= 0 && colours[l][0] > 140 && colours[l][1] < 90 && colours[l][2] < 90)
                    ++redIn;
            } else if (page.InBlue(x, y)) {
                ++blueTotal;
                if (l >= 0 && colours[l][2] > 130 && colours[l][0] < 90)
                    ++blueIn;
            } else if (page.photo.Contains(x, y)) {
                ++photoTotal;
                photoHit += l >= 0;
            } else {
                paperHit += l >= 0;
            }
        }
    }
    // Leaves 5 in 100 stroke pixels for edges that the masks draw slightly differently.
    EXPECT_GE(redIn, redTotal * 95 / 100) << "of " << redTotal;
    EXPECT_GE(blueIn, blueTotal * 95 / 100) << "of " << blueTotal;
    // The gradient belongs in the background, so at most one pixel in a hundred may go to a layer.
    EXPECT_LE(photoHit, photoTotal / 100) << "gradient pixels taken into layers";
    // The limit follows the amount of stroke, since paper caught in layers is expected along
    // stroke edges and not in proportion to the page.
    EXPECT_LE(paperHit, (redTotal + blueTotal) / 2) << "paper pixels taken into layers";

    // Background: paper where the strokes were (holes filled), the gradient kept.
    const auto paper = YccToRgb(page.paper.y, page.paper.cb, page.paper.cr);
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{41, 55}, {57, 41}, {41, 135}, {200, 250}, {10, 10}}) {
        SCOPED_TRACE("paper at " + std::to_string(x) + "," + std::to_string(y));
        const auto c = bgRgb(x, y);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c[k], paper[k], 14);
    }
    // Stays 10 pixels inside the photo, away from reduced samples that mix it with the paper
    // around it.
    for (int x = page.photo.left + 10; x <= page.photo.right - 10; x += 20) {
        const int y = (page.photo.top + page.photo.bottom) / 2;
        SCOPED_TRACE("photo at " + std::to_string(x));
        // Repeats the gradient by which the page draws its photo, with the same integer division:
        // 10 pixels from the left edge the luminance is 90 + 1100 / 129 = 98. A change to the
        // page's gradient has to be made here too.
        const auto want =
            YccToRgb(90 + (x - page.photo.left) * 110 / 129, 120 + (y - page.photo.top) / 16, 136);
        const auto c = bgRgb(x, y);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c[k], want[k], 14);
    }

    VKMMRC_FreeImage(ctx, &output, 1);
    // The samples belong to page.pixels, so the plane lets go of them before the image is freed.
    input->planes->data = nullptr;
    VKMMRC_FreeImage(ctx, &input, 1);
    // Comes last, because freeing the images still needs the context.
    VKMMRC_ServiceEnd(&ctx);
}

// The background of a page whose left part is of the darkest levels, with a short line of text in its
// light part (the text becomes holes). Reduced by BgdScl 3, a block of nine samples
// of 1 averages to 1, not to 0, the mark of a hole: djpeg shows the dark part dark, not filled with paper.
TEST(NLayOracleTest, DarkestAreasStayDarkInTheBackground) {
    // samples is 1 for a grey page and 3 for colour, and level is the luminance of the dark left
    // part.
    struct Row {
        const char* why;
        int samples;
        int scale;
        int level;
    } rows[] = {
        {"grey, scale 3, black", 1, 3, 0},
        {"grey, scale 3, level 1", 1, 3, 1},
        {"colour, scale 3, black", 3, 3, 0},
        {"colour, scale 3, level 1", 3, 3, 1},
        {"colour, scale 2 (blocks of four), black", 3, 2, 0},
    };
    TempDir dir;
    const int w = 240, h = 150, darkRight = 120;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::string config = DefaultConfig();
        const std::string open = "<BgdScl><I>";
        // Replaces the number between this tag and the next '<', leaving the rest of the default
        // configuration alone.
        const size_t at = config.find(open) + open.size();
        config.replace(at, config.find('<', at) - at, std::to_string(r.scale));
        SState* ctx = nullptr;
        FILE* f = nlaytest::TextFile(config);
        ASSERT_EQ(VKMMRC_ServiceInit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     Collect, nullptr, 0, f, &ctx),
                  1);
        std::fclose(f);
        // Shows that the edited number really was read; otherwise the rows would all run with the
        // default scale and test the same thing.
        ASSERT_EQ(ctx->params.BgdScl, r.scale);
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * r.samples);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Strokes 3 pixels wide every 10 under a bar 3 rows high: luminance 20 on 235, all
                // of it to the right of the dark part.
                const bool stroke = x >= 150 && x < 220 && y >= 60 && y < 84 && (x % 10 < 3 || y < 63);
                const int lum = x < darkRight ? r.level : (stroke ? 20 : 235);
                unsigned char* p = &pixels[(static_cast<size_t>(y) * w + x) * r.samples];
                p[0] = static_cast<unsigned char>(lum);
                // Neutral chroma, so the decoded colour channels should all lie near the
                // luminance. A grey page has no such samples and skips the loop.
                for (int k = 1; k < r.samples; ++k)
                    p[k] = 128;
            }
        VKMImage* input = nullptr;
        VKMMRC_CreateImage(ctx, "RST", w, h, 300, 300, &input);
        // The photometry code and the values passed along have to fit the number of samples.
        const int photometry = r.samples == 3 ? 23 : 22;
        const int v3[3] = {255, 128, 128}, v1[3] = {255, 0, 0};
        const int* v = r.samples == 3 ? v3 : v1;
        VKMMRC_AddPlane(ctx, input, 1, 0, 0, w, h, v, nullptr, photometry, v, nullptr, photometry,
                        pixels.data(), w * h * r.samples, r.samples, 0, 0, 8, w * r.samples, w, h, 1, 0,
                        photometry);
        VKMImage* output = nullptr;
        ASSERT_EQ(VKMMRC_Process(ctx, 0, 2, input, &output), 1);
        const Pnm bg = DecodeJpeg(dir, output->planes->data, output->planes->length);
        ASSERT_EQ(bg.width, w / r.scale);
        ASSERT_EQ(bg.channels, r.samples);
        int worst = 0;
        // Stops 16 page pixels before the edge, so the change to light does not count: scale 3
        // looks at (120 - 16) / 3 = 34 columns, scale 2 at 52.
        for (int y = 0; y < bg.height; ++y)
            for (int x = 0; x < (darkRight - 16) / r.scale; ++x)
                for (int k = 0; k < bg.channels; ++k)
                    worst = std::max(
                        worst, static_cast<int>(
                                   bg.samples[(static_cast<size_t>(y) * bg.width + x) * bg.channels + k]));
        // Leaves 6 levels for JPEG loss; a dark part filled with paper would be near 235.
        EXPECT_LE(worst, r.level + 6) << "the dark part of the background";
        VKMMRC_FreeImage(ctx, &output, 1);
        input->planes->data = nullptr;
        VKMMRC_FreeImage(ctx, &input, 1);
        VKMMRC_ServiceEnd(&ctx);
    }
}

// A PPM of the test page, converted from its YCbCr by the JFIF equations.
void WritePagePpm(const std::string& path, const nlaytest::Page& page) {
    std::string out = "P6\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n255\n";
    for (size_t i = 0; i < page.pixels.size(); i += 3) {
        // YccToRgb already holds the values within 0 to 255, so rounding them cannot leave the
        // range of a byte.
        const auto rgb = YccToRgb(page.pixels[i], page.pixels[i + 1], page.pixels[i + 2]);
        for (double v : rgb)
            out += static_cast<char>(static_cast<unsigned char>(std::lround(v)));
    }
    // The unnamed stream closes at the end of the statement, so cjpeg finds the file complete.
    std::ofstream(path, std::ios::binary) << out;
}

// Both decoders read the same cjpeg stream and their luminance is compared. The options vary
// sampling, restart markers, the number of components and the Huffman tables, which -optimize
// makes specific to the image, so they must be taken from the stream.
TEST(NLayOracleTest, DecoderReadsCjpegStreamsLikeDjpeg) {
    struct Row {
        const char* why;
        const char* options;
    } rows[] = {
        {"colour 2x2 sampling", "-baseline -quality 85"},
        {"colour 1x1 sampling with restarts every MCU row", "-baseline -quality 85 -sample 1x1 -restart 1"},
        {"grey", "-baseline -quality 85 -grayscale"},
        {"optimised Huffman tables", "-baseline -quality 60 -optimize"},
    };
    TempDir dir;
    nlaytest::Page page;
    WritePagePpm(dir.File("page.ppm"), page);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const std::string jpg = dir.File("page.jpg");
        ASSERT_EQ(std::system(
                      ("cjpeg " + std::string(r.options) + " '" + dir.File("page.ppm") + "' > '" + jpg + "'")
                          .c_str()),
                  0);
        // With -grayscale djpeg writes the luminance component alone, which spares the comparison
        // a colour conversion.
        ASSERT_EQ(std::system(
                      ("djpeg -grayscale -dct int -pnm '" + jpg + "' > '" + dir.File("y.pgm") + "'").c_str()),
                  0);
        const Pnm luminance = ParsePnm(ReadFile(dir.File("y.pgm")));
        const std::string bytes = ReadFile(jpg);
        Messages errors, infos;
        SState* ctx = NewContext(errors, infos);
        JPEGCDecoder* d = JPEGC_CreateDecoder(ctx);
        int worst = 0;
        // Decoding runs inside Guarded and its result is asserted, so a decoder error ends the
        // test with the collected messages. Rows are asked for from the top down.
        ASSERT_TRUE(nlaytest::Guarded(ctx, [&] {
            JPEGC_DecompressSegInit(d, reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()));
            for (int y = 0; y < page.height; ++y) {
                const unsigned char* row = JPEGC_DecodeRow(d, y, 0);
                for (int x = 0; x < page.width; ++x)
                    worst = std::max(
                        worst, std::abs(row[x] - luminance.samples[static_cast<size_t>(y) * page.width + x]));
            }
        })) << errors.All();
        // Two correct decoders may round the inverse transform differently, so a few levels of
        // difference are allowed.
        EXPECT_LE(worst, 3);
        // The decoder goes before its context, and bytes, from which it was set up, lives until
        // the end of the pass.
        JPEGC_FreeDecoder(d);
        SState_Destroy(ctx);
    }
}

// Only checks that a page given as a JPEG stream still yields a red and a blue layer; the test on
// raw pixels measures how well the layers fit.
TEST(NLayOracleTest, JpegCodedInputPageIsSegmented) {
    TempDir dir;
    nlaytest::Page page;
    WritePagePpm(dir.File("page.ppm"), page);
    ASSERT_EQ(std::system(("cjpeg -baseline -quality 92 -sample 1x1 '" + dir.File("page.ppm") + "' > '" +
                           dir.File("page.jpg") + "'")
                              .c_str()),
              0);
    // Not const, because the plane takes a pointer to writable bytes.
    std::string jpeg = ReadFile(dir.File("page.jpg"));
    SState* ctx = nullptr;
    FILE* f = nlaytest::TextFile(DefaultConfig());
    ASSERT_EQ(VKMMRC_ServiceInit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 Collect, nullptr, 0, f, &ctx),
              1);
    std::fclose(f);
    VKMImage* input = nullptr;
    VKMMRC_CreateImage(ctx, "RST", page.width, page.height, 300, 300, &input);
    const int v[3] = {255, 128, 128};
    // Unlike the raw page, the data is the JPEG stream with its size in bytes, the row stride is
    // 0, and the two arguments after the height are 3, 1 instead of 1, 0.
    VKMMRC_AddPlane(ctx, input, 1, 0, 0, page.width, page.height, v, nullptr, 23, v, nullptr, 23,
                    reinterpret_cast<unsigned char*>(jpeg.data()), static_cast<int>(jpeg.size()), 3, 0, 0, 8,
                    0, page.width, page.height, 3, 1, 23);
    VKMImage* output = nullptr;
    ASSERT_EQ(VKMMRC_Process(ctx, 0, 2, input, &output), 1);
    int reddish = 0, bluish = 0;
    for (const VKMPlane* p = output->planes->next; p != nullptr; p = p->next) {
        // Each comparison adds 0 or 1. Asking for photometry 111 keeps out grey layers, whose
        // second and third values are no colour.
        reddish += p->photometry == 111 && p->values[0] > 140 && p->values[1] < 90;
        bluish += p->photometry == 111 && p->values[2] > 130 && p->values[0] < 90;
    }
    EXPECT_GE(reddish, 1);
    EXPECT_GE(bluish, 1);
    VKMMRC_FreeImage(ctx, &output, 1);
    // The stream belongs to the string jpeg, so the plane gives it up before the image is freed.
    input->planes->data = nullptr;
    VKMMRC_FreeImage(ctx, &input, 1);
    VKMMRC_ServiceEnd(&ctx);
}

} // namespace
