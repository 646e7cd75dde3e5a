// PDF pages through the exports, against poppler: a page answered 0 is the page pdftoppm shows of the
// input (the same size, the same pixels within JPEG's error), in formats 0, 1 and 2, each between good
// pages; a page the library cannot write as it is shown is refused, and one whose data does not decode is
// damaged. And the cost of a page: a few kilobytes that claim a huge page cost nothing, from any input.

#include "tests/compactpdf/interface/KqJobSupport.h"
#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kqtest;

const JobFormat kFormats[] = {kJobFormats[0], kJobFormats[2], kJobFormats[3]};

/// An image XObject: its dictionary entries (without /Type, /Subtype, /Length) and its stream bytes.
struct XImage {
    std::string entries;
    std::string data;
};

/// A one-page PDF: the MediaBox, the images /Im0, /Im1, ... and the content stream.
std::string page_pdf(const std::string& mediaBox, const std::vector<XImage>& images,
                     const std::string& content) {
    std::string names;
    for (size_t i = 0; i < images.size(); ++i) {
        names += "/Im" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
    }
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Resources << /XObject << " + names +
            ">> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    for (const XImage& image : images) {
        objects.push_back("<< /Type /XObject /Subtype /Image " + image.entries + " /Length " +
                          std::to_string(image.data.size()) + " >>\nstream\n" + image.data + "\nendstream");
    }
    return pdf_of_objects(objects);
}

/// Grey samples of a smooth picture of width x height pixels, or of its part of w x h pixels at (x0, y0):
/// poppler's rendering of a smooth picture does not depend on the phase of its pixels, while a lost row or
/// column (white), a gap between placements or a negative shows in the row or column it touches.
std::string grey_samples(int width, int height, int x0 = 0, int y0 = 0, int w = 0, int h = 0) {
    w = w > 0 ? w : width;
    h = h > 0 ? h : height;
    std::string s(static_cast<size_t>(w) * h, '\0');
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            s[static_cast<size_t>(y) * w + x] =
                static_cast<char>(40 + 110 * (x0 + x) / width + 50 * (y0 + y) / height);
        }
    }
    return s;
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ">";
}

/// zlib data of `size` bytes of `byte`, compressed piece by piece (the whole is never held).
std::string flate_of_repeated(uint64_t size, unsigned char byte) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    std::vector<unsigned char> in(1 << 16, byte);
    std::vector<unsigned char> out(1 << 16);
    std::string result;
    uint64_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        const uint64_t step = left < in.size() ? left : in.size();
        left -= step;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(step);
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, flush);
            result.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return result;
}

std::string flate(const std::string& bytes) {
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                       bytes.size()),
              Z_OK);
    out.resize(size);
    return out;
}

/// Group 4 data of an all-white image of `rows` rows: one vertical-0 code a row, then the EOFB.
std::string g4_all_white(int rows) {
    std::string data(static_cast<size_t>(rows) / 8, '\xFF');
    const int rest = rows % 8;
    // The last rows' ones, then the EOFB (two EOLs, 000000000001 twice) and the fill.
    uint32_t bits = 0;
    int count = 0;
    std::string tail;
    auto put = [&](uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits = bits << 1 | ((value >> i) & 1);
            if (++count == 8) {
                tail += static_cast<char>(bits);
                bits = 0;
                count = 0;
            }
        }
    };
    put((1u << rest) - 1, rest);
    put(1, 12);
    put(1, 12);
    if (count > 0) {
        put(0, 8 - count);
    }
    return data + tail;
}

std::string ccitt_entries(int width, int height) {
    return "/Width " + std::to_string(width) + " /Height " + std::to_string(height) +
           " /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K -1 "
           "/Columns " +
           std::to_string(width) + " /Rows " + std::to_string(height) + " >>";
}

/// CCITT entries with /EncodedByteAlign added to their /DecodeParms.
std::string byte_aligned(std::string entries, bool aligned) {
    entries.insert(entries.rfind(" >>"), aligned ? " /EncodedByteAlign true" : " /EncodedByteAlign false");
    return entries;
}

std::string grey_entries(int width, int height, const std::string& more = "") {
    return "/Width " + std::to_string(width) + " /Height " + std::to_string(height) +
           " /BitsPerComponent 8 /ColorSpace /DeviceGray" + more;
}

/// The placement of an image of width x height pixels at dpi with its lower left corner at (x, y) pixels
/// from the page's lower left corner, as a content stream.
std::string placed(int width, int height, int dpi, int x = 0, int y = 0, const std::string& name = "/Im0") {
    char text[160];
    const double k = 72.0 / dpi;
    std::snprintf(text, sizeof text, "q %.4f 0 0 %.4f %.4f %.4f cm %s Do Q\n", width * k, height * k, x * k,
                  y * k, name.c_str());
    return text;
}

std::string media_box(int width, int height, int dpi) {
    char text[80];
    std::snprintf(text, sizeof text, "[0 0 %.4f %.4f]", width * 72.0 / dpi, height * 72.0 / dpi);
    return text;
}

/// The renderer whose picture of the input a page answered 0 must be.
enum class Oracle { Poppler, MuPdf };

struct Row {
    const char* what;
    std::string pdf;
    int answer; // of File, in every format
    int dpi;    // the resolution at which the page is compared with the oracle's rendering (answer 0)
    bool hardEdges = false; // compare the pixels away from the edges poppler shows
    Oracle oracle = Oracle::Poppler;
};

/// The oracle's grey rendering of page 1 of input at dpi, as a PGM file at base + ".pgm".
void render_oracle(const Row& row, const std::string& input, const std::string& base) {
    const std::string dpi = std::to_string(row.dpi);
    const std::string command =
        row.oracle == Oracle::Poppler
            ? "pdftoppm -gray -singlefile -r " + dpi + " '" + input + "' '" + base + "' 2>&1"
            : "mutool draw -q -N -r " + dpi + " -c gray -o '" + base + ".pgm' '" + input + "' 1 2>&1";
    const ToolResult shown = run_tool(command);
    ASSERT_EQ(shown.status, 0) << shown.output;
    ASSERT_EQ(shown.output, "") << "the oracle reads the input without a complaint";
}

/// Each row's PDF between good pages in formats 0, 1 and 2: the answer, the document's pages, and for a
/// page answered 0 its pixels against pdftoppm's rendering of the input at the page's resolution.
void run_rows(const Sandbox& box, const std::vector<Row>& rows) {
    const PreloadedLibrary library(box);
    const std::string good = box.path("good.tif");
    write_file(good, rgb_tiff(48, 32, 16, {}));
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(row.what);
        const std::string input = box.path("in" + std::to_string(r) + ".pdf");
        write_file(input, row.pdf);
        Image poppler; // the oracle's picture
        if (row.answer == 0) {
            render_oracle(row, input, box.path("oracle"));
            if (testing::Test::HasFatalFailure()) {
                return;
            }
            poppler = read_pnm(box.path("oracle.pgm"));
            ASSERT_GT(poppler.width, 0);
        }
        for (const JobFormat& f : kFormats) {
            SCOPED_TRACE(f.name);
            const std::string out = box.path("out" + std::to_string(r) + f.extension);
            run_between_good_pages(box, f, out, good, input, row.answer);
            const bool kept = row.answer == 0 || row.answer == 8193;
            EXPECT_EQ(checked_page_count(out, f.format != 2), kept ? 3 : 2);
            if (row.answer != 0) {
                continue;
            }
            expect_page_like(box, out, f.format != 2, poppler, row.dpi, row.hardEdges);
        }
    }
}

// Pages answered 0 only when they are what poppler shows. Placements at 600 dpi keep every row and column
// (an origin of 319.99998 units is 320, not 319); a negative decoded into memory is read inverted, while
// one in JPEG or unfiltered data, which is read as it is, is refused; pages the library cannot write as
// shown are refused: pixels that are not square, a fractional resolution that would change the page's
// size, images outside the page box, data under a filter it does not know; CCITT data that does not
// decode is damaged, not a white page.
TEST(KQPdfPageTest, PagesAreReadAsPopplerShowsThemOrRefused) {
    Sandbox box;
    const std::string samples = grey_samples(160, 120);
    const std::string jpeg = [&] {
        Image picture = make_image(160, 120, 1);
        picture.pixels.assign(samples.begin(), samples.end());
        return jfif_jpeg(box, "picture", picture, "-quality 90", 72);
    }();
    // 100 placements of 16 x 12 pixels, each its own part of one picture of 160 x 120.
    std::string tiles;
    std::vector<XImage> tileImages;
    for (int j = 0; j < 10; ++j) {
        for (int i = 0; i < 10; ++i) {
            tiles += placed(16, 12, 600, 16 * i, 12 * j, "/Im" + std::to_string(tileImages.size()));
            tileImages.push_back(
                {grey_entries(16, 12), grey_samples(160, 120, 16 * i, 108 - 12 * j, 16, 12)});
        }
    }
    const std::string junk = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) {
            s += static_cast<char>((i * 37 + 11) & 0xFF);
        }
        return s;
    }();
    const std::string square = media_box(160, 120, 72);
    const std::vector<Row> rows = {
        {"a grey image filling its page",
         page_pdf(square, {{grey_entries(160, 120), samples}}, placed(160, 120, 72)), 0, 72},
        {"a JPEG filling its page at 150 dpi",
         page_pdf(media_box(160, 120, 150), {{grey_entries(160, 120, " /Filter /DCTDecode"), jpeg}},
                  placed(160, 120, 150)),
         0, 150},
        {"100 placements at 600 dpi", page_pdf(media_box(160, 120, 600), tileImages, tiles), 0, 600},
        {"320 columns at 600 dpi",
         page_pdf(media_box(320, 120, 600), {{grey_entries(320, 120), grey_samples(320, 120)}},
                  placed(320, 120, 600)),
         0, 600},
        {"Decode [1 0] on Flate data",
         page_pdf(square, {{grey_entries(160, 120, " /Decode [1 0] /Filter /FlateDecode"), flate(samples)}},
                  placed(160, 120, 72)),
         0, 72},
        {"Decode [1 0] on hexadecimal data",
         page_pdf(square, {{grey_entries(160, 120, " /Decode [1 0] /Filter /ASCIIHexDecode"), hex(samples)}},
                  placed(160, 120, 72)),
         0, 72},
        {"Decode [1 0] on JPEG data",
         page_pdf(square, {{grey_entries(160, 120, " /Decode [1 0] /Filter /DCTDecode"), jpeg}},
                  placed(160, 120, 72)),
         8192, 0},
        {"Decode [1 0] on unfiltered data",
         page_pdf(square, {{grey_entries(160, 120, " /Decode [1 0]"), samples}}, placed(160, 120, 72)), 8192,
         0},
        {"Decode [0 0.5]",
         page_pdf(square, {{grey_entries(160, 120, " /Decode [0 0.5] /Filter /FlateDecode"), flate(samples)}},
                  placed(160, 120, 72)),
         8192, 0},
        {"160 x 120 pixels filling an A4 page",
         page_pdf("[0 0 595 842]", {{grey_entries(160, 120), samples}}, "q 595 0 0 842 0 0 cm /Im0 Do Q"),
         8192, 0},
        {"fax pixels of 204 x 98 dpi",
         page_pdf("[0 0 72 72]", {{grey_entries(204, 98), grey_samples(204, 98)}},
                  "q 72 0 0 72 0 0 cm /Im0 Do Q"),
         8192, 0},
        {"a square image at a fractional resolution (19.4 dpi)",
         page_pdf("[0 0 595 446.25]", {{grey_entries(160, 120), samples}},
                  "q 595 0 0 446.25 0 0 cm /Im0 Do Q"),
         8192, 0},
        {"558 pixels over 400 points: written at 100 dpi the page would grow by 1.76 points",
         page_pdf("[0 0 400 400]", {{grey_entries(558, 558), grey_samples(558, 558)}},
                  "q 400 0 0 400 0 0 cm /Im0 Do Q"),
         8192, 0},
        {"an image outside the MediaBox",
         page_pdf("[0 0 595 842]", {{grey_entries(160, 120), samples}}, "q 160 0 0 120 700 900 cm /Im0 Do Q"),
         8192, 0},
        {"an unknown filter",
         page_pdf(square, {{grey_entries(160, 120, " /Filter /FooDecode"), samples}}, placed(160, 120, 72)),
         8192, 0},
        {"an unknown filter in an array",
         page_pdf(square, {{grey_entries(160, 120, " /Filter [/FooDecode]"), samples}}, placed(160, 120, 72)),
         8192, 0},
        {"Group 4 data of 100 zero bytes",
         page_pdf(square, {{ccitt_entries(160, 120), std::string(100, '\0')}}, placed(160, 120, 72)), 8193,
         0},
        {"Group 4 data of 100 junk bytes",
         page_pdf(square, {{ccitt_entries(160, 120), junk}}, placed(160, 120, 72)), 8193, 0},
        {"Group 4 rows each byte-aligned under EncodedByteAlign true",
         page_pdf(square,
                  {{byte_aligned(ccitt_entries(160, 120), true), std::string(120, '\x80') + "\x00\x10\x01"}},
                  placed(160, 120, 72)),
         8192, 0},
        {"Group 4 data under EncodedByteAlign false",
         page_pdf(square, {{byte_aligned(ccitt_entries(160, 120), false), g4_all_white(120)}},
                  placed(160, 120, 72)),
         0, 72},
    };
    run_rows(box, rows);
}

// A page is its page box in every format: in TIFF output too the page keeps its size, white where its
// images show nothing (an image inside a larger page, an image partly off its page), as poppler shows it.
// The images end at the page's right and bottom edges, where poppler's rendering ends them exactly.
TEST(KQPdfPageTest, TiffPagesKeepTheirPageBox) {
    Sandbox box;
    const std::string samples = grey_samples(144, 192);
    run_rows(box, {
                      {"a 216 x 264 pt page, its image 144 x 192 in its lower right corner",
                       page_pdf(media_box(216, 264, 72), {{grey_entries(144, 192), samples}},
                                placed(144, 192, 72, 72, 0)),
                       0, 72},
                      {"a 144 x 192 pt page, its image half off the right edge",
                       page_pdf(media_box(144, 192, 72), {{grey_entries(144, 192), samples}},
                                placed(144, 192, 72, 72, 0)),
                       0, 72},
                  });
}

/// 1-bit rows of a width x height picture (MSB first, rows padded to bytes): 1 inside the rectangle
/// [x0, x1) x [y0, y1) counted from the top, 0 elsewhere.
std::string bits_with_rectangle(int width, int height, int x0, int y0, int x1, int y1) {
    const int rowBytes = (width + 7) / 8;
    std::string s(static_cast<size_t>(rowBytes) * height, '\0');
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            s[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
        }
    }
    return s;
}

std::string mask_entries(int width, int height, const std::string& more = "") {
    return "/Width " + std::to_string(width) + " /Height " + std::to_string(height) +
           " /BitsPerComponent 1 /ImageMask true" + more;
}

/// A colourful picture whose grey differs from the grey of its samples read as YCbCr: red rises from
/// left to right, green from bottom to top, blue stays.
Image colour_picture(int width, int height) {
    Image picture = make_image(width, height, 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.at(x, y);
            p[0] = static_cast<uint8_t>(30 + 190 * x / width);
            p[1] = static_cast<uint8_t>(220 - 190 * y / height);
            p[2] = 90;
        }
    }
    return picture;
}

/// The JPEG segments of data (each from its marker to the next), the entropy-coded rest in the last one.
std::vector<std::string> jpeg_segments(const std::string& data) {
    std::vector<std::string> segments = {data.substr(0, 2)};
    size_t at = 2;
    while (at + 4 <= data.size()) {
        const auto marker = static_cast<unsigned char>(data[at + 1]);
        const size_t length = static_cast<size_t>(static_cast<unsigned char>(data[at + 2])) << 8 |
                              static_cast<unsigned char>(data[at + 3]);
        if (marker == 0xDA) {
            segments.push_back(data.substr(at));
            return segments;
        }
        segments.push_back(data.substr(at, 2 + length));
        at += 2 + length;
    }
    ADD_FAILURE() << "no scan in the JPEG data";
    return segments;
}

/// RGB-coded JPEG data of the picture (cjpeg -rgb: an Adobe segment says transform 0, the components are
/// named R, G and B). Without the Adobe segment and with the components named 1, 2 and 3, as YCbCr data
/// is, only the PDF's /ColorTransform 0 says that the samples are RGB.
std::string rgb_jpeg(const Sandbox& box, const Image& picture, bool adobeSegment) {
    const std::string ppm = box.path("rgb.ppm");
    write_ppm(ppm, picture);
    const ToolResult made =
        run_tool("cjpeg -rgb -quality 95 -outfile '" + box.path("rgb.jpg") + "' '" + ppm + "' 2>&1");
    EXPECT_EQ(made.status, 0) << made.output;
    std::string out;
    for (std::string segment : jpeg_segments(read_file(box.path("rgb.jpg")))) {
        const auto marker = static_cast<unsigned char>(segment[1]);
        if (!adobeSegment && marker == 0xEE) {
            continue;
        }
        if (!adobeSegment && marker == 0xC0) {
            for (int i = 0; i < 3; ++i) {
                segment[10 + 3 * i] = static_cast<char>(i + 1); // Ci of component i
            }
        }
        if (!adobeSegment && marker == 0xDA) {
            for (int i = 0; i < 3; ++i) {
                segment[5 + 2 * i] = static_cast<char>(i + 1); // Csj of scan component i
            }
        }
        out += segment;
    }
    EXPECT_EQ(out.find("Adobe") != std::string::npos, adobeSegment);
    return out;
}

// Stencil masks paint the fill colour where their decoded sample is 0 (1 with /Decode [1 0]), alone or
// as the /Mask of an image, from data in the file or decoded into memory; RGB-coded JPEG data (an Adobe
// segment saying transform 0, or /ColorTransform 0) keeps its colours. Each page is what poppler shows.
TEST(KQPdfPageTest, StencilsAndRgbCodedJpegAreReadAsPopplerShowsThem) {
    Sandbox box;
    const std::string square = media_box(160, 120, 72);
    const std::string stencil = bits_with_rectangle(160, 120, 20, 30, 120, 100);
    const std::string onMask = "q 0.2 0.4 0.6 rg 160 0 0 120 0 0 cm /Im0 Do Q";
    const std::string picture = grey_samples(160, 120);
    auto masked = [&](const std::string& maskEntries, const std::string& maskData) {
        std::string pdf = page_pdf(square,
                                   {{grey_entries(160, 120, " /Mask 6 0 R"), picture},
                                    {mask_entries(160, 120, maskEntries), maskData}},
                                   placed(160, 120, 72));
        return pdf;
    };
    const Image colours = colour_picture(160, 120);
    const std::string adobe = rgb_jpeg(box, colours, true);
    const std::string plain = rgb_jpeg(box, colours, false);
    auto rgb_dct = [&](const std::string& more, const std::string& data) {
        return page_pdf(
            square,
            {{"/Width 160 /Height 120 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode" + more,
              data}},
            placed(160, 120, 72));
    };
    const std::vector<Row> rows = {
        {"a stencil, uncoded", page_pdf(square, {{mask_entries(160, 120), stencil}}, onMask), 0, 72, true},
        {"a stencil, Flate coded",
         page_pdf(square, {{mask_entries(160, 120, " /Filter /FlateDecode"), flate(stencil)}}, onMask), 0, 72,
         true},
        {"a stencil with Decode [1 0]",
         page_pdf(square, {{mask_entries(160, 120, " /Decode [1 0]"), stencil}}, onMask), 0, 72, true},
        {"a stencil with Decode [1 0], Flate coded",
         page_pdf(square, {{mask_entries(160, 120, " /Decode [1 0] /Filter /FlateDecode"), flate(stencil)}},
                  onMask),
         0, 72, true},
        {"an image masked by a stencil", masked("", stencil), 0, 72, true},
        {"an image masked by a Flate-coded stencil", masked(" /Filter /FlateDecode", flate(stencil)), 0, 72,
         true},
        {"an image masked by a stencil with Decode [1 0]", masked(" /Decode [1 0]", stencil), 0, 72, true},
        {"RGB JPEG whose Adobe segment says transform 0", rgb_dct("", adobe), 0, 72},
        {"RGB JPEG under /ColorTransform 0", rgb_dct(" /DecodeParms << /ColorTransform 0 >>", plain), 0, 72},
        {"RGB JPEG under /ColorTransform 0 with its Adobe segment",
         rgb_dct(" /DecodeParms << /ColorTransform 0 >>", adobe), 0, 72},
    };
    run_rows(box, rows);
}

/// A one-page PDF of a 160 x 120 box whose content is `content`, with the grey image /Im0 of 160 x 120
/// pixels (object 5, entries `imageEntries` when given), the further resources (an /XObject among them
/// takes the place of the one naming /Im0 alone), the further entries of the page dictionary, and the
/// further objects (from 6 on).
std::string content_pdf(const std::string& content, const std::string& resources = "",
                        const std::vector<std::string>& more = {},
                        const std::string& mediaBox = "[0 0 160 120]", const std::string& imageEntries = "",
                        const std::string& imageData = "", const std::string& pageEntries = "") {
    const std::string samples = imageData.empty() ? grey_samples(160, 120) : imageData;
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Resources << " +
            (resources.find("/XObject") == std::string::npos ? "/XObject << /Im0 5 0 R >> " : "") +
            resources + " >> /Contents 4 0 R " + pageEntries + " >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image " +
            (imageEntries.empty() ? grey_entries(160, 120) : imageEntries) + " /Length " +
            std::to_string(samples.size()) + " >>\nstream\n" + samples + "\nendstream",
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return pdf_of_objects(objects);
}

/// A one-page PDF of a grey image filling the page whose page dictionary has these further entries
/// (object 6 onwards are more).
std::string annotated_pdf(const std::string& pageEntries, const std::vector<std::string>& more) {
    return content_pdf(placed(160, 120, 72), "", more, media_box(160, 120, 72), "", "", pageEntries);
}

// Marks a viewer shows over the page that the reader does not draw refuse the page (8192), as vector paint
// does: a square annotation with its appearance, or without one (viewers make one). An annotation that
// shows nothing (hidden, or a link without an appearance) is passed over, and the page is what poppler
// shows.
TEST(KQPdfPageTest, AnnotationsThatShowRefuseThePage) {
    Sandbox box;
    const std::string appearance = "0 0 1 RG 4 w 10 10 60 40 re S";
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 80 60] /Length " +
                             std::to_string(appearance.size()) + " >>\nstream\n" + appearance + "\nendstream";
    auto square = [](const std::string& flags, bool withAppearance) {
        return "<< /Type /Annot /Subtype /Square /Rect [20 20 100 80] /C [0 0 1] /BS << /W 4 >>" + flags +
               (withAppearance ? " /AP << /N 7 0 R >>" : "") + " >>";
    };
    const std::vector<Row> rows = {
        {"a printable square with its appearance",
         annotated_pdf("/Annots [6 0 R]", {square(" /F 4", true), form}), 8192, 0},
        {"a square with its appearance, no flags", annotated_pdf("/Annots [6 0 R]", {square("", true), form}),
         8192, 0},
        {"a square without an appearance", annotated_pdf("/Annots [6 0 R]", {square(" /F 4", false)}), 8192,
         0},
        {"annotations in an indirect array",
         annotated_pdf("/Annots 6 0 R", {"[7 0 R]", square(" /F 4", false)}), 8192, 0},
        {"a hidden square", annotated_pdf("/Annots [6 0 R]", {square(" /F 6", true), form}), 0, 72},
        {"a link without an appearance",
         annotated_pdf("/Annots [6 0 R]",
                       {"<< /Type /Annot /Subtype /Link /Rect [20 20 100 80] /Border [0 0 0] /A << /S /URI "
                        "/URI (http://127.0.0.1/) >> >>"}),
         0, 72},
        {"an empty annotation array", annotated_pdf("/Annots []", {}), 0, 72},
        {"a link with an appearance of its own",
         annotated_pdf("/Annots [6 0 R]",
                       {"<< /Type /Annot /Subtype /Link /Rect [20 20 100 80] /Border [0 0 0] "
                        "/AP << /N 7 0 R >> >>",
                        form}),
         8192, 0},
    };
    run_rows(box, rows);
}

/// A page of 160 x 120 pt: a grey picture filling it, then a black block of 80 x 60 pt drawn by /Im1 in
/// `block` (a content stream around "BLOCK", which stands for the block's placement), in a document whose
/// catalogue has /OCProperties << /OCGs [5 0 R 6 0 R] /D config >>: 5 is the group /shown, 6 /hidden (as
/// config makes them), 7 the membership dictionary /md of `membership`. imageEntries are more entries of
/// the block's image dictionary, resources more entries of the page's resources.
std::string optional_pdf(const std::string& config, const std::string& block, const std::string& membership,
                         const std::string& imageEntries = "", const std::string& resources = "") {
    const std::string samples = grey_samples(160, 120);
    std::string content = placed(160, 120, 72);
    const std::string blockAt = "q 80 0 0 60 40 30 cm /Im1 Do Q";
    const size_t at = block.find("BLOCK");
    content += block.substr(0, at) + blockAt + block.substr(at + 5) + "\n";
    return pdf_of_objects({
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D " + config + " >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + media_box(160, 120, 72) +
            " /Resources << /XObject << /Im0 8 0 R /Im1 9 0 R >> /Properties << /shown 5 0 R /hidden 6 0 R "
            "/md 7 0 R >> " +
            resources + " >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /OCG /Name (shown) >>",
        "<< /Type /OCG /Name (hidden) >>",
        "<< /Type /OCMD " + membership + " >>",
        "<< /Type /XObject /Subtype /Image " + grey_entries(160, 120) + " /Length " +
            std::to_string(samples.size()) + " >>\nstream\n" + samples + "\nendstream",
        "<< /Type /XObject /Subtype /Image " + grey_entries(80, 60) + imageEntries +
            " /Length 4800 >>\nstream\n" + std::string(4800, '\0') + "\nendstream",
    });
}

// Optional content that is off in the document's default configuration draws nothing: a black block in a
// group listed in /OFF, under /BaseState /OFF, in a membership dictionary that resolves off, or an image
// whose own /OC group is off, leaves the page as the oracles show it; visible groups draw. What the
// library cannot resolve (a visibility expression) refuses the page.
TEST(KQPdfPageTest, HiddenOptionalContentDrawsNothing) {
    Sandbox box;
    const std::string off = "<< /OFF [6 0 R] >>";
    const std::string allOn = "/OCGs [5 0 R 6 0 R] /P /AllOn";
    const std::vector<Row> rows = {
        {"a block in a group listed in /OFF", optional_pdf(off, "/OC /hidden BDC BLOCK EMC", allOn), 0, 72},
        {"a block in a group listed in /OFF, against MuPDF",
         optional_pdf(off, "/OC /hidden BDC BLOCK EMC", allOn), 0, 72, false, Oracle::MuPdf},
        {"a block in a visible group", optional_pdf(off, "/OC /shown BDC BLOCK EMC", allOn), 0, 72, true},
        {"a block under BaseState OFF, its group not in /ON",
         optional_pdf("<< /BaseState /OFF /ON [6 0 R] >>", "/OC /shown BDC BLOCK EMC", allOn), 0, 72},
        {"a block in a membership dictionary that resolves off",
         optional_pdf(off, "/OC /md BDC BLOCK EMC", allOn), 0, 72},
        {"a block hidden inside nested marked content",
         optional_pdf(off, "/Span BMC /OC /hidden BDC /P BMC BLOCK EMC EMC EMC", allOn), 0, 72},
        {"an image whose own /OC group is off", optional_pdf(off, "BLOCK", allOn, " /OC 6 0 R"), 0, 72},
        {"a membership dictionary with a visibility expression",
         optional_pdf(off, "/OC /md BDC BLOCK EMC", "/VE [/And 5 0 R 6 0 R]"), 8192, 0},
    };
    run_rows(box, rows);
}

// Whatever optional content that is off holds draws nothing, also what the reader refuses where it shows:
// text, a fill, a stroke, an inline image and a graphics-state dictionary hidden with the block leave the
// page the picture alone, as poppler and MuPDF show it. State that viewers apply though it is set in
// hidden content (a clip, a graphics-state dictionary) refuses the page when an image is drawn under it,
// and is nothing once Q has undone it.
TEST(KQPdfPageTest, WhateverHiddenContentHoldsIsPassedOver) {
    Sandbox box;
    const std::string off = "<< /OFF [6 0 R] >>";
    const std::string allOn = "/OCGs [5 0 R 6 0 R] /P /AllOn";
    const std::string resources = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
                                  "/ExtGState << /GS0 << /Type /ExtGState /CA 0.5 /ca 0.5 >> >>";
    const std::string text = "/OC /hidden BDC BT /F1 24 Tf 10 10 Td (Hidden) Tj ET BLOCK EMC";
    const std::string fill = "/OC /hidden BDC 0 g 10 10 100 80 re f BLOCK EMC";
    const std::vector<Row> rows = {
        {"hidden text", optional_pdf(off, text, allOn, "", resources), 0, 72},
        {"hidden text, against MuPDF", optional_pdf(off, text, allOn, "", resources), 0, 72, false,
         Oracle::MuPdf},
        {"a hidden fill", optional_pdf(off, fill, allOn, "", resources), 0, 72},
        {"a hidden fill, against MuPDF", optional_pdf(off, fill, allOn, "", resources), 0, 72, false,
         Oracle::MuPdf},
        {"a hidden stroke",
         optional_pdf(off, "/OC /hidden BDC 4 w 0 G 10 10 m 150 110 l S BLOCK EMC", allOn, "", resources), 0,
         72},
        {"a hidden inline image",
         optional_pdf(off,
                      "/OC /hidden BDC q 80 0 0 60 40 30 cm BI /W 4 /H 2 /BPC 8 /CS /G ID " +
                          std::string(8, '\x80') + "\nEI Q BLOCK EMC",
                      allOn, "", resources),
         0, 72},
        {"a hidden graphics-state dictionary",
         optional_pdf(off, "/OC /hidden BDC /GS0 gs BLOCK EMC", allOn, "", resources), 0, 72},
        {"a graphics-state dictionary set in hidden content, undone by Q before the block",
         optional_pdf(off, "q /OC /hidden BDC /GS0 gs EMC Q BLOCK", allOn, "", resources), 0, 72, true},
        {"the block drawn under a clip set in hidden content",
         optional_pdf(off, "/OC /hidden BDC 40 30 40 30 re W n EMC BLOCK", allOn, "", resources), 8192, 0},
    };
    run_rows(box, rows);
}

// /UserUnit scales the page and its images: a page of 80 x 60 units of 2 points is 160 x 120 points, as
// MuPDF shows it (poppler ignores the entry), and the 200-inch limit applies to the scaled page.
TEST(KQPdfPageTest, UserUnitScalesThePage) {
    Sandbox box;
    auto scaled = [](const std::string& mediaBox, const std::string& unit, int width, int height,
                     const std::string& place) {
        const std::string samples = grey_samples(width, height);
        const std::string content = place;
        return pdf_of_objects({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /UserUnit " + unit +
                " /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
            "<< /Type /XObject /Subtype /Image " + grey_entries(width, height) + " /Length " +
                std::to_string(samples.size()) + " >>\nstream\n" + samples + "\nendstream",
        });
    };
    const std::vector<Row> rows = {
        {"UserUnit 2 on an 80 x 60 box", scaled("[0 0 80 60]", "2", 160, 120, "q 80 0 0 60 0 0 cm /Im0 Do Q"),
         0, 72, false, Oracle::MuPdf},
        {"UserUnit 1 is the default",
         scaled("[0 0 160 120]", "1", 160, 120, "q 160 0 0 120 0 0 cm /Im0 Do Q"), 0, 72},
        {"UserUnit 40 on 432 x 576: a page of 240 x 320 inches",
         scaled("[0 0 432 576]", "40", 480, 640, "q 432 0 0 576 0 0 cm /Im0 Do Q"), 8192, 0},
    };
    run_rows(box, rows);
}

// What the PDF reader does not draw refuses the page (8192) in every format, between good pages that stay:
// a Form XObject (what ocrmypdf wraps every page in), an inline image, a clipping path (inside a text
// object too, where viewers apply it as anywhere), a graphics-state
// dictionary, an image placed mirrored or turned, and CCITT data coded with K > 0 (mixed one- and
// two-dimensional rows).
TEST(KQPdfPageTest, WhatTheReaderDoesNotDrawRefusesThePage) {
    Sandbox box;
    const std::string place = "q 160 0 0 120 0 0 cm /Im0 Do Q";
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 160 120] /Resources << /XObject << "
                             "/Im0 5 0 R >> >> /Length " +
                             std::to_string(place.size()) + " >>\nstream\n" + place + "\nendstream";
    std::string k1 = ccitt_entries(160, 120);
    k1.replace(k1.find("/K -1"), 5, "/K 1");
    const std::vector<Row> rows = {
        {"a Form XObject", content_pdf("/Fm0 Do", "/XObject << /Im0 5 0 R /Fm0 6 0 R >>", {form}), 8192, 0},
        {"an inline image",
         content_pdf("q 160 0 0 120 0 0 cm BI /W 4 /H 2 /BPC 8 /CS /G ID " + std::string(8, '\x80') +
                     "\nEI Q"),
         8192, 0},
        {"a clipping path", content_pdf("0 0 80 60 re W n " + place), 8192, 0},
        {"a clipping path inside a text object", content_pdf("BT 20 20 50 50 re W n ET " + place), 8192, 0},
        {"an even-odd clipping path inside a text object", content_pdf("BT 20 20 50 50 re W* n ET " + place),
         8192, 0},
        {"a clip inside a text object, inside q and Q",
         content_pdf("q BT 20 20 50 50 re W n ET " + place + " Q"), 8192, 0},
        {"a triangle clip inside a text object",
         content_pdf("BT 20 20 m 140 20 l 80 100 l h W n ET " + place), 8192, 0},
        {"a graphics-state dictionary",
         content_pdf("/GS0 gs " + place, "/ExtGState << /GS0 6 0 R >>", {"<< /Type /ExtGState /CA 1 >>"}),
         8192, 0},
        {"an image placed mirrored", content_pdf("q -160 0 0 120 160 0 cm /Im0 Do Q"), 8192, 0},
        {"an image placed turned", content_pdf("q 0 160 -120 0 120 0 cm /Im0 Do Q", "", {}, "[0 0 120 160]"),
         8192, 0},
        {"CCITT data with K 1", content_pdf(place, "", {}, "[0 0 160 120]", k1, g4_all_white(120)), 8192, 0},
    };
    run_rows(box, rows);
}

/// The words of the exports' header about the PDF reader's content operators: those it draws or passes over
/// (from "The reader draws image XObjects" to "Every other operator") and those that refuse the page (from
/// there to "are thus refused"), each word one string.
struct HeaderOperators {
    std::vector<std::string> passed;
    std::vector<std::string> refused;
};

HeaderOperators header_operators() {
    const std::string header = read_file(std::string(SD_SOURCE_DIR) + "/compactpdf/interface/KQMRCPDF.h");
    // The comment's text as one line: its " * " line starts taken out.
    std::string text;
    for (size_t at = 0; at < header.size();) {
        size_t end = header.find('\n', at);
        end = end == std::string::npos ? header.size() : end;
        std::string line = header.substr(at, end - at);
        const size_t star = line.find_first_not_of(' ');
        if (star != std::string::npos && line.compare(star, 2, "* ") == 0) {
            line = line.substr(star + 2);
        }
        text += line + " ";
        at = end + 1;
    }
    const auto words = [](const std::string& span) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < span.size()) {
            const size_t end = std::min(span.find(' ', at), span.size());
            std::string w = span.substr(at, end - at);
            at = end + 1;
            while (w.size() > 1 && w.front() == '(') {
                w.erase(0, 1);
            }
            while (w.size() > 1 && std::string(",;:).").find(w.back()) != std::string::npos) {
                w.pop_back();
            }
            if (!w.empty()) {
                out.push_back(w);
            }
        }
        return out;
    };
    const std::string passedFrom = "The reader draws image XObjects";
    const std::string refusedFrom = "Every other operator";
    const std::string refusedTo = "are thus refused";
    const size_t a = text.find(passedFrom);
    const size_t b = text.find(refusedFrom, a == std::string::npos ? 0 : a);
    const size_t c = text.find(refusedTo, b == std::string::npos ? 0 : b);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos) {
        ADD_FAILURE() << "the header names no operators the reader passes over and none it refuses";
        return {};
    }
    return {words(text.substr(a, b - a)), words(text.substr(b, c - b))};
}

// The content operators of a PDF page, each on a page whose image fills it, in one job (format 0): those
// the header says the reader passes over leave the page what the image makes of it (answer 0, the page in
// the document); every other one refuses the page (8192), those that only change how lines are stroked
// among them (what matplotlib's and cairo's pages begin with). Each row's operator is named by the header
// in the list of its answer, so that a caller reading the header can tell why a page is refused.
TEST(KQPdfPageTest, ContentOperatorsAreReadAsTheHeaderNamesThem) {
    Sandbox box;
    const PreloadedLibrary library(box);
    const std::string place = "q 160 0 0 120 0 0 cm /Im0 Do Q";
    const std::string gsResource = "/ExtGState << /GS0 6 0 R >>";
    const std::vector<std::string> gsObject = {"<< /Type /ExtGState /CA 0.5 /ca 0.5 >>"};
    // A form drawing the page's image, as every page of ocrmypdf's output is.
    const std::string formResource = "/XObject << /Im0 5 0 R /Fm0 6 0 R >>";
    const std::vector<std::string> formObject = {
        "<< /Type /XObject /Subtype /Form /BBox [0 0 160 120] /Resources << /XObject << /Im0 5 0 R >> >> "
        "/Length " +
        std::to_string(place.size()) + " >>\nstream\n" + place + "\nendstream"};
    struct Op {
        const char* named; // the operator as the header names it; null: a row of behaviour only
        std::string content;
        bool passes;
        std::string resources = "";
        std::vector<std::string> more = {};
    };
    const std::vector<Op> rows = {
        {"Do", place, true},
        {nullptr, "/Fm0 Do", false, formResource, formObject},
        {"q", "q " + place + " Q", true},
        {"Q", "q Q " + place, true},
        {"cm", "1 0 0 1 0 0 cm " + place, true},
        {"g", "0.5 g " + place, true},
        {"rg", "1 0 0 rg " + place, true},
        {"sc", "/DeviceRGB cs 0.2 0.4 0.6 sc " + place, true},
        {"scn", "/DeviceGray cs 0.5 scn " + place, true},
        {"cs", "/DeviceGray cs " + place, true},
        {"CS", "/DeviceRGB CS " + place, true},
        {"SCN", "/DeviceRGB CS 0 0 1 SCN " + place, true},
        {"Tm", "1 0 0 1 5 5 Tm " + place, true},
        {"Tr", "3 Tr " + place, true},
        {"BMC", "/Span BMC " + place + " EMC", true},
        {"BDC", "/Span << /MCID 0 >> BDC " + place + " EMC", true},
        {"EMC", "/P BMC EMC " + place, true},
        {"MP", "/Here MP " + place, true},
        {"DP", "/Here << /A 1 >> DP " + place, true},
        {"BX", "BX " + place + " EX", true},
        {"EX", "BX EX " + place, true},
        {"BT", "BT /F1 12 Tf 3 Tr 10 10 Td (hidden) Tj ET " + place, true},
        {"ET", "BT 2 w 1 J ET " + place, true},
        {nullptr, "BT /F1 12 Tf 10 10 Td (shown) Tj ET " + place, false},
        {nullptr, "BT 0 0 10 10 re f ET " + place, false},
        // What viewers draw or apply inside a text object as anywhere.
        {nullptr, "BT /Fm0 Do ET " + place, false, formResource, formObject},
        {nullptr, "BT BI /W 4 /H 2 /BPC 8 /CS /G ID " + std::string(8, '\x80') + "\nEI ET " + place, false},
        {nullptr, "BT /GS0 gs ET " + place, false, gsResource, gsObject},
        {nullptr, "BT /Sh0 sh ET " + place, false},
        {nullptr, "BT 20 20 50 50 re W n ET " + place, false},
        {nullptr, "BT 20 20 50 50 re W* n ET " + place, false},
        // What only changes how lines are stroked or colours rendered.
        {"w", "0.8 w " + place, false},
        {"J", "1 J " + place, false},
        {"j", "1 j " + place, false},
        {"M", "4 M " + place, false},
        {"d", "[3 1] 0 d " + place, false},
        {"ri", "/Perceptual ri " + place, false},
        {"i", "1 i " + place, false},
        {"G", "0.5 G " + place, false},
        {"RG", "0 0 1 RG " + place, false},
        {"SC", "/DeviceRGB CS 0 0 1 SC " + place, false},
        {"k", "0 0 0 1 k " + place, false},
        {"K", "0 0 0 1 K " + place, false},
        {"gs", "/GS0 gs " + place, false, gsResource, gsObject},
        // Paths, their painting and clipping.
        {"m", "10 10 m " + place, false},
        {"l", "10 10 l " + place, false},
        {"c", "1 2 3 4 5 6 c " + place, false},
        {"v", "1 2 3 4 v " + place, false},
        {"y", "1 2 3 4 y " + place, false},
        {"re", "0 0 10 10 re " + place, false},
        {"h", "h " + place, false},
        {"f", place + " f", false},
        {"F", place + " F", false},
        {"f*", place + " f*", false},
        {"S", place + " S", false},
        {"s", place + " s", false},
        {"B", place + " B", false},
        {"B*", place + " B*", false},
        {"b", place + " b", false},
        {"b*", place + " b*", false},
        {"n", place + " n", false},
        {"sh", place + " /Sh0 sh", false},
        {"W", "W " + place, false},
        {"W*", "W* " + place, false},
        {"BI", "q 160 0 0 120 0 0 cm BI /W 4 /H 2 /BPC 8 /CS /G ID " + std::string(8, '\x80') + "\nEI Q",
         false},
        // Text outside a text object.
        {"Tf", "/F1 12 Tf " + place, false},
        {"Td", "1 1 Td " + place, false},
        {"TD", "1 1 TD " + place, false},
        {"T*", "T* " + place, false},
        {"Tc", "1 Tc " + place, false},
        {"Tw", "1 Tw " + place, false},
        {"Tz", "100 Tz " + place, false},
        {"TL", "12 TL " + place, false},
        {"Ts", "0 Ts " + place, false},
        {"Tj", "(a) Tj " + place, false},
        {"TJ", "[(a)] TJ " + place, false},
        {"'", "(a) ' " + place, false},
        {"\"", "1 2 (a) \" " + place, false},
    };
    std::vector<std::string> inputs;
    for (size_t r = 0; r < rows.size(); ++r) {
        inputs.push_back(box.path("op" + std::to_string(r) + ".pdf"));
        write_file(inputs.back(), content_pdf(rows[r].content, rows[r].resources, rows[r].more));
    }
    const std::string out = box.path("operators.pdf");
    const JobRun run = run_job(box, kJobFormats[0], out, inputs);
    ASSERT_EQ(run.answers.size(), rows.size() + 2);
    const HeaderOperators header = header_operators();
    const auto names = [](const std::vector<std::string>& list, const std::string& op) {
        return std::find(list.begin(), list.end(), op) != list.end();
    };
    int kept = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const Op& row = rows[r];
        SCOPED_TRACE(row.content);
        EXPECT_EQ(run.answers[r + 1], row.passes ? 0 : 8192);
        kept += row.passes ? 1 : 0;
        if (row.named != nullptr) {
            EXPECT_EQ(names(header.passed, row.named), row.passes) << "the header's passed-over operators";
            EXPECT_EQ(names(header.refused, row.named), !row.passes) << "the header's refusing operators";
        }
    }
    EXPECT_EQ(run.answers.front(), 0);
    EXPECT_EQ(run.answers.back(), 0);
    EXPECT_EQ(checked_page_count(out, true), kept);
}

// A page is judged as it is written, its whole box, in every format: a box of 200 inches or more (14400
// points, or 7200 of /UserUnit 2) is refused with 8192 even when the image it holds is small, where formats
// 0 and 1 wrote a page past the 14400-unit limit of PDF 1.x viewers; a box just under it is a page. A box
// may name any two opposite corners, in either order, as poppler, MuPDF and qpdf take it: one naming its
// upper-right corner first is the same page as one naming its lower-left first.
TEST(KQPdfPageTest, PageBoxesAreJudgedAsTheyAreWritten) {
    Sandbox box;
    auto boxed = [](const std::string& mediaBox, const std::string& unit, const std::string& cropBox = "") {
        const std::string samples = grey_samples(160, 120);
        const std::string content = "q 160 0 0 120 0 0 cm /Im0 Do Q";
        return pdf_of_objects({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox +
                (cropBox.empty() ? "" : " /CropBox " + cropBox) + " /UserUnit " + unit +
                " /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
            "<< /Type /XObject /Subtype /Image " + grey_entries(160, 120) + " /Length " +
                std::to_string(samples.size()) + " >>\nstream\n" + samples + "\nendstream",
        });
    };
    const std::vector<Row> rows = {
        {"a box of 14400 x 14400 points", boxed("[0 0 14400 14400]", "1"), 8192, 0},
        {"a box of 20000 x 20000 points", boxed("[0 0 20000 20000]", "1"), 8192, 0},
        {"a box of 14400 points by 120", boxed("[0 0 14400 120]", "1"), 8192, 0},
        {"a box of 7200 x 7200 units of 2 points", boxed("[0 0 7200 7200]", "2"), 8192, 0},
        // The image's edge inside the white box is a hard one.
        {"a box of 3600 points by 200: 50 inches", boxed("[0 0 3600 200]", "1"), 0, 72, true},
        {"a MediaBox naming its upper-right corner first", boxed("[160 120 0 0]", "1"), 0, 72},
        // pdftoppm shows the MediaBox; MuPDF, as viewers do, the CropBox.
        {"a CropBox naming its upper-right corner first", boxed("[0 0 320 240]", "1", "[160 120 0 0]"), 0, 72,
         false, Oracle::MuPdf},
        {"a reversed box of 14400 points by 120", boxed("[14400 120 0 0]", "1"), 8192, 0},
    };
    run_rows(box, rows);
}

/// The one-page PDF of a grey image filling its page, encrypted by qpdf with an empty user password.
std::string encrypted(const Sandbox& box, const std::string& how) {
    const std::string plain = box.path("plain.pdf");
    write_file(plain, page_pdf(media_box(160, 120, 72), {{grey_entries(160, 120), grey_samples(160, 120)}},
                               placed(160, 120, 72)));
    const std::string out = box.path("encrypted.pdf");
    const ToolResult made = run_tool("qpdf --allow-weak-crypto --encrypt '' owner " + how + " -- '" + plain +
                                     "' '" + out + "' 2>&1");
    EXPECT_EQ(made.status, 0) << made.output;
    return read_file(out);
}

/// A PDF whose page tree is these objects from 2 on (object 1 the catalogue, the page's content and image
/// follow as objects n + 1 and n + 2, where n is the number of objects given).
std::string tree_pdf(const std::vector<std::string>& tree) {
    const std::string samples = grey_samples(160, 120);
    const std::string content = placed(160, 120, 72);
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    objects.insert(objects.end(), tree.begin(), tree.end());
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    objects.push_back("<< /Type /XObject /Subtype /Image " + grey_entries(160, 120) + " /Length " +
                      std::to_string(samples.size()) + " >>\nstream\n" + samples + "\nendstream");
    return pdf_of_objects(objects);
}

/// A leaf page of tree_pdf whose parent is object `parent` and whose content and image are objects
/// `content` and `content` + 1.
std::string tree_page(int parent, int content) {
    return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox " + media_box(160, 120, 72) +
           " /Resources << /XObject << /Im0 " + std::to_string(content + 1) + " 0 R >> >> /Contents " +
           std::to_string(content) + " 0 R >>";
}

// A document whose page cannot be found adds nothing and answers 8192 (8193 would say a damaged page was
// written), in every format: encryption, a broken cross-reference table, page trees that loop or run too
// deep. Data that contradicts its dictionary is refused too: a JPEG of another number of components than
// the colour space has, CCITT rows of another width than the image's.
TEST(KQPdfPageTest, DocumentsWithoutAPageToReadAndSelfContradictingImagesAreRefused) {
    Sandbox box;
    const std::string samples = grey_samples(160, 120);
    const std::string square = media_box(160, 120, 72);
    const std::string plain = page_pdf(square, {{grey_entries(160, 120), samples}}, placed(160, 120, 72));
    std::string brokenXref = plain;
    {
        // Every offset of the table 7 bytes early.
        size_t at = brokenXref.find("xref\n");
        at = brokenXref.find(" 65535 f \n", at) + 10;
        while (brokenXref.compare(at, 7, "trailer") != 0) {
            const long offset = std::stol(brokenXref.substr(at, 10));
            char entry[12];
            std::snprintf(entry, sizeof entry, "%010ld", offset - 7);
            brokenXref.replace(at, 10, entry);
            at += 20;
        }
    }
    std::string deep;
    std::vector<std::string> chain;
    const int depth = 3000;
    for (int i = 0; i < depth; ++i) {
        // Object 2 + i lists object 3 + i; the last one the page.
        chain.push_back("<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] /Count 1" +
                        (i > 0 ? " /Parent " + std::to_string(1 + i) + " 0 R" : "") + " >>");
    }
    chain.push_back(tree_page(1 + depth, 3 + depth));
    const Image grey = [&] {
        Image picture = make_image(160, 120, 1);
        picture.pixels.assign(samples.begin(), samples.end());
        return picture;
    }();
    const std::string greyJpeg = jfif_jpeg(box, "grey", grey, "-quality 90", 72);
    const std::string colourJpeg = jfif_jpeg(box, "colour", colour_picture(160, 120), "-quality 90", 72);
    auto ccitt_columns = [&](int columns) {
        std::string entries = ccitt_entries(160, 120);
        entries.replace(entries.find("/Columns 160"), 12, "/Columns " + std::to_string(columns));
        return page_pdf(square, {{entries, g4_all_white(120)}}, placed(160, 120, 72));
    };
    const std::vector<Row> rows = {
        {"AES-128 with an empty password", encrypted(box, "128 --use-aes=y"), 8192, 0},
        {"AES-256 with an empty password", encrypted(box, "256"), 8192, 0},
        {"RC4 with an empty password", encrypted(box, "128 --use-aes=n"), 8192, 0},
        {"a cross-reference table whose offsets are wrong", brokenXref, 8192, 0},
        {"a page tree listing itself",
         tree_pdf({"<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>", tree_page(2, 4)}), 8192, 0},
        {"a page tree in a loop",
         tree_pdf({"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}),
         8192, 0},
        {"a page tree 3000 deep", tree_pdf(chain), 8192, 0},
        {"one page listed twice",
         tree_pdf({"<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>", tree_page(2, 4)}), 8192, 0},
        {"a grey JPEG under DeviceRGB",
         page_pdf(square,
                  {{"/Width 160 /Height 120 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode",
                    greyJpeg}},
                  placed(160, 120, 72)),
         8192, 0},
        {"a colour JPEG under DeviceGray",
         page_pdf(square, {{grey_entries(160, 120, " /Filter /DCTDecode"), colourJpeg}},
                  placed(160, 120, 72)),
         8192, 0},
        {"CCITT rows of 176 columns in an image 160 wide", ccitt_columns(176), 8192, 0},
        {"CCITT rows of the default 1728 columns in an image 160 wide",
         [&] {
             std::string entries = ccitt_entries(160, 120);
             entries.erase(entries.find("/Columns 160 "), 13);
             return page_pdf(square, {{entries, g4_all_white(120)}}, placed(160, 120, 72));
         }(),
         8192, 0},
    };
    run_rows(box, rows);
}

/// CPU seconds of the process so far.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// The peak resident size of the process so far, in megabytes.
double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

/// A little-endian uncompressed grey TIFF of width x height pixels whose data is a hole of zeros: the file
/// is as long as its pixels, but takes no room on the disk.
void write_sparse_tiff(const std::string& path, uint32_t width, uint32_t height) {
    std::string t = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4);
    auto put16 = [&](uint32_t v) { t += static_cast<char>(v & 0xFF), t += static_cast<char>(v >> 8); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    const uint16_t entries = 9;
    put16(entries);
    const uint32_t dataAt = 8 + 2 + 12 * entries + 4 + 16;
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        put16(tag), put16(type), put32(1);
        if (type == 3) {
            put16(value), put16(0);
        } else {
            put32(value);
        }
    };
    const uint32_t rationalAt = 8 + 2 + 12 * entries + 4;
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, dataAt);
    entry(278, 4, height);
    entry(279, 4, width * height);
    entry(282, 5, rationalAt);
    put32(0);
    put32(300), put32(1), put32(300), put32(1);
    ASSERT_EQ(t.size(), dataAt);
    write_file(path, t);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(dataAt + uint64_t{width} * height)), 0);
}

// Inputs that claim a page far larger than their bytes: each is answered at once, in every format, at a
// small cost of processor time and memory (before, a 4.8 KB PDF cost 2 GB and 10 s). A page of more pixels
// than the limit is refused before anything of its size is made, from a PDF, a TIFF or memory; an image
// whose data cannot make the pixels its dictionary claims is refused too.
TEST(KQPdfPageTest, PagesClaimingMoreThanTheirDataCostLittle) {
    Sandbox box;
    const std::string small = [&] {
        Image picture = make_image(160, 120, 1);
        const std::string s = grey_samples(160, 120);
        picture.pixels.assign(s.begin(), s.end());
        return jfif_jpeg(box, "small", picture, "-quality 90", 72);
    }();
    const std::string full = "q 595 0 0 842 0 0 cm /Im0 Do Q";
    struct Input {
        const char* what;
        std::string name; // file in the sandbox
    };
    std::vector<Input> inputs;
    auto add_pdf = [&](const char* what, const std::string& entries, const std::string& data) {
        const std::string name = "in" + std::to_string(inputs.size()) + ".pdf";
        write_file(box.path(name), page_pdf("[0 0 595 842]", {{entries, data}}, full));
        inputs.push_back({what, name});
    };
    add_pdf("G4, all white, 32000 x 32000", ccitt_entries(32000, 32000), g4_all_white(32000));
    add_pdf("G4, all white, 25000 x 25000", ccitt_entries(25000, 25000), g4_all_white(25000));
    add_pdf("1-bit Flate, 25000 x 25000",
            "/Width 25000 /Height 25000 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /FlateDecode",
            flate_of_repeated(uint64_t{3125} * 25000, 0xFF));
    add_pdf("grey Flate, 16384 x 16384", grey_entries(16384, 16384, " /Filter /FlateDecode"),
            flate_of_repeated(uint64_t{16384} * 16384, 0x80));
    add_pdf("CCITT claiming 60000 x 60000 over 100 bytes", ccitt_entries(60000, 60000), g4_all_white(800));
    add_pdf("CCITT claiming 8000 x 8000 over 100 bytes", ccitt_entries(8000, 8000), g4_all_white(800));
    add_pdf("a dictionary of 60000 x 60000 around a 160 x 120 JPEG",
            grey_entries(60000, 60000, " /Filter /DCTDecode"), small);
    add_pdf("a dictionary of 4000 x 3000 around a 160 x 120 JPEG",
            grey_entries(4000, 3000, " /Filter /DCTDecode"), small);
    write_sparse_tiff(box.path("huge.tif"), 12000, 12000);
    inputs.push_back({"an uncompressed TIFF of 12000 x 12000", "huge.tif"});

    const std::string good = box.path("good.tif");
    write_file(good, rgb_tiff(48, 32, 16, {}));
    const PreloadedLibrary library(box);
    for (const JobFormat& f : kFormats) {
        SCOPED_TRACE(f.name);
        const std::string out = box.path(std::string("out") + f.extension);
        const std::vector<std::string> lines =
            run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
                const std::string folder = resource_dir();
                KQCfgDirectory cfg{2, folder.c_str()};
                KQPDFJpegParam jpeg{4, f.encode_type, 80, f.byteserving};
                lines.push_back(std::to_string(api.init(out.c_str(), f.format, &cfg, &jpeg, nullptr)));
                lines.push_back(std::to_string(api.file(good.c_str(), nullptr, nullptr)));
                for (const Input& in : inputs) {
                    const double cpu = cpu_seconds();
                    const double mb = peak_mb();
                    const int answer = api.file(box.path(in.name).c_str(), nullptr, nullptr);
                    char line[200];
                    std::snprintf(line, sizeof line, "%s: %d, %.2f s, %.0f MB more", in.what, answer,
                                  cpu_seconds() - cpu, peak_mb() - mb);
                    lines.push_back(line);
                }
                // A page in memory of 12000 x 12000 grey pixels (never touched: zero pages of no cost).
                const size_t size = size_t{12000} * 12000;
                void* pixels = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                KQPageDesc desc{1, 1, 12000, 12000, 1, 8, 300, 1};
                const double cpu = cpu_seconds();
                const double mb = peak_mb();
                const int answer = pixels == MAP_FAILED ? -100
                                                        : api.page(static_cast<const unsigned char*>(pixels),
                                                                   &desc, nullptr, nullptr);
                char line[200];
                std::snprintf(line, sizeof line,
                              "a page in memory of 12000 x 12000: %d, %.2f s, %.0f MB more", answer,
                              cpu_seconds() - cpu, peak_mb() - mb);
                lines.push_back(line);
                if (pixels != MAP_FAILED) {
                    munmap(pixels, size);
                }
                lines.push_back(std::to_string(api.file(good.c_str(), nullptr, nullptr)));
                lines.push_back(std::to_string(api.end()));
            });
        ASSERT_EQ(lines.size(), inputs.size() + 5);
        EXPECT_EQ(lines[0], "0") << "Init";
        EXPECT_EQ(lines[1], "0");
        for (size_t i = 2; i < lines.size() - 2; ++i) {
            SCOPED_TRACE(lines[i]);
            int answer = 0;
            double seconds = 0, mb = 0;
            const size_t colon = lines[i].rfind(": ");
            ASSERT_EQ(std::sscanf(lines[i].c_str() + colon + 2, "%d, %lf s, %lf MB", &answer, &seconds, &mb),
                      3);
            EXPECT_EQ(answer, 8192);
            EXPECT_LT(seconds, 2.0);
            EXPECT_LT(mb, 300.0);
        }
        EXPECT_EQ(lines[lines.size() - 2], "0");
        EXPECT_EQ(lines.back(), "0") << "End";
        EXPECT_EQ(checked_page_count(out, f.format != 2), 2);
    }
}

} // namespace
