// Pages whose TIFF or JPEG structure is malformed or out of the ordinary (orientations, resolutions, sizes
// from one pixel to the page limit), each through the exports in a job between good pages in formats 0, 1
// and 2: the answer is the same in every format, the good pages around it answer 0, and the
// document holds exactly the pages answered for, read clean by qpdf and libtiff.

#include "tests/compactpdf/interface/KqJobSupport.h"
#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kqtest;

const JobFormat kFormats[] = {kJobFormats[0], kJobFormats[2], kJobFormats[3]};

/// A little-endian TIFF's 16- and 32-bit fields.
uint32_t get16(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t get32(const std::string& b, size_t at) {
    return get16(b, at) | get16(b, at + 2) << 16;
}
void put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

/// Offset of directory n (0-based) of a little-endian TIFF.
uint32_t ifd_offset(const std::string& tiff, int n) {
    uint32_t at = get32(tiff, 4);
    for (int i = 0; i < n; ++i) {
        at = get32(tiff, at + 2 + 12 * get16(tiff, at));
    }
    return at;
}

/// Sets the SHORT value of a tag of directory n (the tag must be there).
std::string with_short(std::string tiff, int n, uint32_t tag, uint32_t value) {
    const uint32_t ifd = ifd_offset(tiff, n);
    for (uint32_t e = 0; e < get16(tiff, ifd); ++e) {
        const size_t entry = ifd + 2 + 12 * e;
        if (get16(tiff, entry) == tag) {
            tiff[entry + 8] = static_cast<char>(value & 0xFF);
            tiff[entry + 9] = static_cast<char>(value >> 8);
            return tiff;
        }
    }
    ADD_FAILURE() << "tag " << tag << " not in directory " << n;
    return tiff;
}

/// The values of a SHORT or LONG tag of directory 0 (empty when the tag is not there).
std::vector<uint32_t> tag_values(const std::string& tiff, uint32_t tag) {
    const uint32_t ifd = ifd_offset(tiff, 0);
    for (uint32_t e = 0; e < get16(tiff, ifd); ++e) {
        const size_t entry = ifd + 2 + 12 * e;
        if (get16(tiff, entry) != tag) {
            continue;
        }
        const uint32_t size = get16(tiff, entry + 2) == 4 ? 4 : 2;
        const uint32_t count = get32(tiff, entry + 4);
        const size_t at = count * size <= 4 ? entry + 8 : get32(tiff, entry + 8);
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < count; ++i) {
            values.push_back(size == 4 ? get32(tiff, at + 4 * i) : get16(tiff, at + 2 * i));
        }
        return values;
    }
    return {};
}

/// One control byte of PackBits code (TIFF 6.0 section 9): where it is, the row its run begins in, and
/// its value (0 to 127: a literal run of n + 1 bytes; -1 to -127: 1 - n repeated bytes).
struct PackBitsControl {
    size_t at;
    uint32_t row;
    int n;
};

/// The control bytes of one strip of a PackBits page whose rows are rowBytes long.
std::vector<PackBitsControl> packbits_controls(const std::string& tiff, size_t strip, uint32_t rowBytes) {
    const size_t begin = tag_values(tiff, 273).at(strip);
    const size_t end = begin + tag_values(tiff, 279).at(strip);
    std::vector<PackBitsControl> controls;
    uint32_t produced = 0;
    for (size_t at = begin; at < end;) {
        const int n = static_cast<int8_t>(tiff[at]);
        controls.push_back({at, produced / rowBytes, n});
        if (n >= 0) {
            produced += static_cast<uint32_t>(n) + 1;
            at += static_cast<size_t>(n) + 2;
        } else if (n != -128) {
            produced += static_cast<uint32_t>(1 - n);
            at += 2;
        } else {
            at += 1;
        }
    }
    return controls;
}

/// The page with the control byte of the first (or last) literal or repeated run that begins in `row` of
/// `strip` (counted from the strip's first row) set to `value`.
std::string with_control(std::string tiff, size_t strip, uint32_t rowBytes, uint32_t row, bool literal,
                         bool last, uint8_t value) {
    const std::vector<PackBitsControl> controls = packbits_controls(tiff, strip, rowBytes);
    size_t found = std::string::npos;
    for (const PackBitsControl& c : controls) {
        if (c.row == row && (c.n >= 0) == literal && c.n != -128 && (found == std::string::npos || last)) {
            found = c.at;
        }
    }
    if (found == std::string::npos) {
        ADD_FAILURE() << "no such run in row " << row;
        return tiff;
    }
    tiff[found] = static_cast<char>(value);
    return tiff;
}

/// A grey ramp of width x height with flat bars: rows of long runs and of literal bytes.
Image grey_page(int width, int height) {
    Image page = make_image(width, height, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            page.at(x, y)[0] = static_cast<uint8_t>(x < width / 4 ? 200 : (x * 3 + y * 5) & 0xFF);
        }
    }
    return page;
}

/// The bytes of a TIFF written by libtiff.
std::string tiff_of(const Sandbox& box, const std::vector<TiffPage>& pages) {
    const std::string path = box.path("scratch.tif");
    write_tiff(path, pages);
    return read_file(path);
}

/// A JPEG's segments: the offset of each marker (0xFF) up to the first SOS.
std::vector<size_t> jpeg_segments(const std::string& jpg) {
    std::vector<size_t> at;
    size_t i = 2;
    while (i + 4 <= jpg.size() && static_cast<uint8_t>(jpg[i]) == 0xFF) {
        at.push_back(i);
        if (static_cast<uint8_t>(jpg[i + 1]) == 0xDA) {
            break;
        }
        i += 2 + (static_cast<uint32_t>(static_cast<uint8_t>(jpg[i + 2])) << 8 |
                  static_cast<uint8_t>(jpg[i + 3]));
    }
    return at;
}

/// The JPEG with the tables of DQT number 0 taken out of its DQT segments (8-bit tables).
std::string without_quant_table0(const std::string& jpg) {
    std::string out = jpg.substr(0, 2);
    const std::vector<size_t> at = jpeg_segments(jpg);
    for (size_t k = 0; k < at.size(); ++k) {
        const size_t s = at[k];
        const size_t end = k + 1 < at.size() ? at[k + 1] : jpg.size();
        if (static_cast<uint8_t>(jpg[s + 1]) != 0xDB) {
            out += jpg.substr(s, end - s);
            continue;
        }
        std::string kept;
        for (size_t t = s + 4; t + 65 <= end; t += 65) {
            if ((jpg[t] & 0x0F) != 0) {
                kept += jpg.substr(t, 65);
            }
        }
        if (!kept.empty()) {
            const size_t length = kept.size() + 2;
            out +=
                std::string{'\xFF', '\xDB', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
            out += kept;
        }
    }
    return out;
}

/// Where the JPEG's frame header (SOF0, 1 or 2) begins; npos when it has none.
size_t frame_header(const std::string& jpg) {
    for (size_t s : jpeg_segments(jpg)) {
        const uint8_t m = static_cast<uint8_t>(jpg[s + 1]);
        if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
            return s;
        }
    }
    return std::string::npos;
}

/// The JPEG with its frame header saying width x height.
std::string with_frame_size(std::string jpg, int width, int height) {
    const size_t s = frame_header(jpg);
    if (s == std::string::npos) {
        ADD_FAILURE() << "no frame header";
        return jpg;
    }
    jpg[s + 5] = static_cast<char>(height >> 8);
    jpg[s + 6] = static_cast<char>(height & 0xFF);
    jpg[s + 7] = static_cast<char>(width >> 8);
    jpg[s + 8] = static_cast<char>(width & 0xFF);
    return jpg;
}

/// The JPEG with `marker` put in before its second SOS (between the first two scans).
std::string with_marker_between_scans(const std::string& jpg, const std::string& marker) {
    const size_t first = jpg.find("\xFF\xDA");
    const size_t second = jpg.find("\xFF\xDA", first + 2);
    if (second == std::string::npos) {
        ADD_FAILURE() << "fewer than two scans";
        return jpg;
    }
    // The second scan's tables may precede it: the marker goes before them, right after the first
    // scan's data ends.
    size_t at = jpg.find('\xFF', first + 2);
    while (at < second && (jpg[at + 1] == '\0' || (static_cast<uint8_t>(jpg[at + 1]) >= 0xD0 &&
                                                   static_cast<uint8_t>(jpg[at + 1]) <= 0xD7))) {
        at = jpg.find('\xFF', at + 2);
    }
    return jpg.substr(0, at) + marker + jpg.substr(at);
}

/// A little-endian TIFF of one page: the entries (tag, type, values; type 5 and 10 values are numerator
/// and denominator pairs), StripOffsets and StripByteCounts filled in for the strips given.
struct Entry {
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values;
};
/// Appends the directory of the entries (put in tag order) and the values that do not fit in its fields
/// to out, a little-endian TIFF whose first directory it becomes.
void append_directory(std::string& out, std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    auto bytes_of = [](const Entry& e) {
        std::string b;
        const uint32_t size = e.type == 3 ? 2 : 4;
        for (uint32_t v : e.values) {
            for (uint32_t i = 0; i < size; ++i) {
                b += static_cast<char>((v >> (8 * i)) & 0xFF);
            }
        }
        return b;
    };
    std::vector<uint32_t> at(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string b = bytes_of(entries[i]);
        if (b.size() > 4) {
            at[i] = static_cast<uint32_t>(out.size());
            out += b;
        }
    }
    put32(out, 4, static_cast<uint32_t>(out.size()));
    out += static_cast<char>(entries.size() & 0xFF);
    out += static_cast<char>(entries.size() >> 8);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const std::string b = bytes_of(e);
        // Rationals and doubles are given as two words each.
        const uint32_t count = e.type == 5 || e.type == 10 || e.type == 12
                                   ? static_cast<uint32_t>(e.values.size() / 2)
                                   : static_cast<uint32_t>(e.values.size());
        std::string field(12, '\0');
        field[0] = static_cast<char>(e.tag & 0xFF);
        field[1] = static_cast<char>(e.tag >> 8);
        field[2] = static_cast<char>(e.type);
        put32(field, 4, count);
        if (b.size() > 4) {
            put32(field, 8, at[i]);
        } else {
            field.replace(8, b.size(), b);
        }
        out += field;
    }
    out += std::string(4, '\0');
}

std::string tiff_bytes(std::vector<Entry> entries, const std::vector<std::string>& strips) {
    std::string out("II*\0\0\0\0\0", 8);
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
    for (const std::string& strip : strips) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        counts.push_back(static_cast<uint32_t>(strip.size()));
        out += strip;
        if (out.size() % 2 != 0) {
            out += '\0';
        }
    }
    entries.push_back({273, 4, offsets});
    entries.push_back({279, 4, counts});
    append_directory(out, entries);
    return out;
}

/// The bytes of a one-page TIFF of the entries up to its one strip of stripBytes bytes, which follows
/// them at the end of the file: the caller writes the strip after them, a page of any size never held.
std::string tiff_head(std::vector<Entry> entries, uint32_t stripBytes) {
    entries.push_back({279, 4, {stripBytes}});
    entries.push_back({273, 4, {0}});
    std::string out("II*\0\0\0\0\0", 8);
    append_directory(out, entries);
    // The strip's offset is a field's own value: the head's size does not depend on it.
    entries.back().values = {static_cast<uint32_t>(out.size())};
    out.resize(8);
    append_directory(out, entries);
    return out;
}

/// The entries of a page of width x height, 8 bits a sample, uncompressed in one strip, 150 dpi (unless the
/// further entries give a Compression, a resolution or its unit), with these samples a pixel and
/// photometric, and any further entries (without the strip's two).
std::vector<Entry> plain_entries(int width, int height, uint32_t samples, uint32_t photometric,
                                 std::vector<Entry> more) {
    more.push_back({256, 3, {static_cast<uint32_t>(width)}});
    more.push_back({257, 3, {static_cast<uint32_t>(height)}});
    more.push_back({258, 3, std::vector<uint32_t>(samples, 8)});
    if (std::none_of(more.begin(), more.end(), [](const Entry& e) { return e.tag == 259; })) {
        more.push_back({259, 3, {1}});
    }
    more.push_back({262, 3, {photometric}});
    more.push_back({277, 3, {samples}});
    more.push_back({278, 3, {static_cast<uint32_t>(height)}});
    if (std::none_of(more.begin(), more.end(), [](const Entry& e) { return e.tag == 282; })) {
        more.push_back({282, 5, {150, 1}});
        more.push_back({283, 5, {150, 1}});
    }
    if (std::none_of(more.begin(), more.end(), [](const Entry& e) { return e.tag == 296; })) {
        more.push_back({296, 3, {2}});
    }
    return more;
}

/// A page of width x height, 8 bits a sample, uncompressed in one strip, 150 dpi, with these samples a
/// pixel and photometric, and any further entries.
std::string plain_page(int width, int height, uint32_t samples, uint32_t photometric, const std::string& data,
                       std::vector<Entry> more = {}) {
    return tiff_bytes(plain_entries(width, height, samples, photometric, std::move(more)), {data});
}

/// Writes a grey page of width x height pixels all of one level, as plain_page would make it, a row at a
/// time after its directory: a page at the pixel limit is never held in memory.
void write_flat_page(const std::string& path, int width, int height, uint8_t level, std::vector<Entry> more) {
    const std::string head = tiff_head(plain_entries(width, height, 1, 1, std::move(more)),
                                       static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
    std::ofstream out(path, std::ios::binary);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    const std::string row(static_cast<size_t>(width), static_cast<char>(level));
    for (int y = 0; y < height; ++y) {
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    ASSERT_TRUE(out.good()) << path;
}

/// A page's pixels as libtiff reads them (TIFFReadRGBAImage, top row first, ABGR words); empty when
/// libtiff cannot read the page.
std::vector<uint32_t> libtiff_rgba(const std::string& path, int page, int& width, int& height) {
    // libtiff's warnings (it names the surplus samples it takes as extra ones) are not the test's output.
    const TIFFErrorHandler warnings = TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    TIFFSetWarningHandler(warnings);
    if (tif == nullptr) {
        return {};
    }
    std::vector<uint32_t> pixels;
    uint32_t w = 0;
    uint32_t h = 0;
    if (TIFFSetDirectory(tif, static_cast<tdir_t>(page)) && TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) &&
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)) {
        pixels.assign(static_cast<size_t>(w) * h, 0);
        if (!TIFFReadRGBAImageOriented(tif, w, h, pixels.data(), ORIENTATION_TOPLEFT, 0)) {
            pixels.clear();
        }
    }
    TIFFClose(tif);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return pixels;
}

struct Row {
    const char* what;
    std::string input; // file bytes
    int answer;        // of File, in every format
    int pages;         // the input's pages in the document
};

/// An input of the quadrants page with an orientation, and the job outputs made of it.
struct Oriented {
    std::string what;
    uint32_t orientation;
    std::string input;
    std::vector<std::string> outputs; // one a format, as kFormats
};

/// What every case stands on: its sandbox, the library preloaded once for the jobs it runs there, and the
/// good page (an RGB TIFF of 48 x 32 at 150 dpi) that each page of its tables is run between.
class KQMalformedPageTest : public ::testing::Test {
protected:
    KQMalformedPageTest() { write_file(good, rgb_tiff(48, 32, 16, {})); }

    /// Runs each row's input between good pages in formats 0, 1 and 2: the answer, the document's pages,
    /// and for a page answered 0 its pixels against the oracle's view of the input (oracle_view).
    void run_rows(const std::vector<Row>& rows) const;
    /// Expects the page, written in format 2 uncompressed between good pages, to hold the pixels libtiff
    /// reads from the input (within 3 levels a sample: the output is YCbCr).
    void expect_libtiff_pixels(const std::string& input, int answer) const;
    /// Runs each input between good pages in formats 0, 1 and 2, and expects every page to be what viewers
    /// show of the input (ImageMagick's -auto-orient): in the PDF formats as rendered, in format 2 with the
    /// Orientation written. All inputs go through the jobs first; the viewers' views of all inputs and all
    /// outputs then come from one ImageMagick run and one ghostscript run.
    void expect_pages_as_viewers_show(std::vector<Oriented> cases) const;

    Sandbox box;
    const PreloadedLibrary library{box};
    const std::string good = box.path("good.tif");
};

void KQMalformedPageTest::expect_libtiff_pixels(const std::string& input, int answer) const {
    const std::string in = box.path("pixels_in.tif");
    write_file(in, input);
    const JobFormat uncompressed{"format 2 uncompressed", 2, 0, 0, ".tif"};
    const std::string out = box.path("pixels_out.tif");
    const JobRun run = run_job(box, uncompressed, out, {good, in, good});
    ASSERT_EQ(run.answers.size(), 5u);
    EXPECT_EQ(run.answers[2], answer);
    int w = 0;
    int h = 0;
    int ow = 0;
    int oh = 0;
    const std::vector<uint32_t> expected = libtiff_rgba(in, 0, w, h);
    const std::vector<uint32_t> got = libtiff_rgba(out, 1, ow, oh);
    ASSERT_FALSE(expected.empty()) << "libtiff reads the input";
    ASSERT_EQ(ow, w);
    ASSERT_EQ(oh, h);
    ASSERT_EQ(got.size(), expected.size());
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(static_cast<int>((got[i] >> shift) & 0xFF) -
                                   static_cast<int>((expected[i] >> shift) & 0xFF));
            if (d > worst) {
                worst = d;
                worstAt = i;
            }
        }
    }
    EXPECT_LE(worst, 3) << "pixel " << worstAt % static_cast<size_t>(w) << ", "
                        << worstAt / static_cast<size_t>(w) << ": " << std::hex << got[worstAt]
                        << " for libtiff's " << expected[worstAt];
}

/// The grey view of a one-page input as the oracles read it: libtiff's pixels of a TIFF (laid over white
/// where they have alpha), djpeg's of a JPEG; an empty image when neither reads it.
Image oracle_view(const Sandbox& box, const std::string& path) {
    Image view;
    if (read_file(path).compare(0, 2, "\xFF\xD8") == 0) {
        const std::string pgm = box.path("oracle.pgm");
        const ToolResult r = run_tool("djpeg -grayscale -pnm -outfile '" + pgm + "' '" + path + "' 2>&1");
        EXPECT_EQ(r.status, 0) << r.output;
        return r.status == 0 ? read_pnm(pgm) : view;
    }
    int w = 0;
    int h = 0;
    const std::vector<uint32_t> rgba = libtiff_rgba(path, 0, w, h);
    if (rgba.empty()) {
        return view;
    }
    view = make_image(w, h, 1);
    for (size_t i = 0; i < rgba.size(); ++i) {
        // libtiff's samples are weighted by their alpha already.
        const uint32_t p = rgba[i];
        const uint32_t white = 255 - TIFFGetA(p);
        const uint32_t grey =
            (77 * (TIFFGetR(p) + white) + 150 * (TIFFGetG(p) + white) + 29 * (TIFFGetB(p) + white) + 128) >>
            8;
        view.pixels[i] = static_cast<uint8_t>(std::min<uint32_t>(grey, 255));
    }
    return view;
}

/// The resolution of page 2 of a job's output, whose page is `width` pixels wide: from a PDF's page size,
/// from a TIFF's XResolution; 0 when it cannot be read.
int output_dpi(const std::string& out, bool pdf, int width) {
    if (pdf) {
        const std::string info = run_tool("pdfinfo -f 2 -l 2 '" + out + "'").output;
        const size_t at = info.find("Page    2 size:");
        double points = 0;
        if (at == std::string::npos || std::sscanf(info.c_str() + at, "Page    2 size: %lf", &points) != 1 ||
            points <= 0) {
            return 0;
        }
        return static_cast<int>(std::lround(width * 72.0 / points));
    }
    TIFF* tif = TIFFOpen(out.c_str(), "r");
    float xres = 0;
    if (tif != nullptr) {
        if (TIFFSetDirectory(tif, 1)) {
            TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
        }
        TIFFClose(tif);
    }
    return static_cast<int>(std::lround(xres));
}

void KQMalformedPageTest::run_rows(const std::vector<Row>& rows) const {
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(row.what);
        const std::string input = box.path("row" + std::to_string(r));
        write_file(input, row.input);
        const Image oracle = row.answer == 0 ? oracle_view(box, input) : Image{};
        if (row.answer == 0) {
            EXPECT_GT(oracle.width, 0) << "the oracle reads the input";
        }
        int dpi = 0;
        for (const JobFormat& f : kFormats) {
            SCOPED_TRACE(f.name);
            const std::string out = box.path("row" + std::to_string(r) + f.extension);
            run_between_good_pages(box, f, out, good, input, row.answer);
            EXPECT_EQ(checked_page_count(out, f.format != 2), 2 + row.pages);
            if (row.answer == 0 && oracle.width > 0) {
                // One resolution in every format: the first output's. The pages are compared away from
                // their hard edges, which a JPEG page and a rendering blur differently.
                dpi = dpi != 0 ? dpi : output_dpi(out, f.format != 2, oracle.width);
                expect_page_like(box, out, f.format != 2, oracle, dpi, /*hardEdges=*/true);
            }
        }
    }
}

// TIFF directories that do not describe a page that can be read: a YCbCr page of one sample (whatever
// its compression, first or second page of its file) is refused, where a reader that took it wrote a
// directory libtiff cannot open, and lost the pages after it to every reader; a directory whose next
// offset points back to itself is one page, not two.
TEST_F(KQMalformedPageTest, TiffDirectoriesThatContradictThemselves) {
    TiffPage grey{grey_page(64, 48)};
    TiffPage packbits = grey;
    packbits.compression = 32773;
    TiffPage jpeg = grey;
    jpeg.compression = 7;
    TiffPage colour{test_page(40, 24, 1)};
    const std::string loop = [&] {
        std::string tiff = tiff_of(box, {grey});
        const uint32_t ifd = ifd_offset(tiff, 0);
        put32(tiff, ifd + 2 + 12 * get16(tiff, ifd), ifd);
        return tiff;
    }();
    run_rows({
        {"photometric YCbCr, one sample, uncompressed", with_short(tiff_of(box, {grey}), 0, 262, 6), 8192, 0},
        {"photometric YCbCr, one sample, PackBits", with_short(tiff_of(box, {packbits}), 0, 262, 6), 8192, 0},
        {"photometric YCbCr, one sample, JPEG", with_short(tiff_of(box, {jpeg}), 0, 262, 6), 8192, 0},
        {"the second page says YCbCr with one sample: the first page stays",
         with_short(tiff_of(box, {colour, grey}), 1, 262, 6), 8192, 1},
        {"the first directory's next offset is its own", loop, 0, 1},
    });
}

// Pages whose samples or colours their tags do not fully describe, against libtiff. More samples than the
// colour channels without ExtraSamples (grey and alpha, RGBA, grey of three samples): libtiff takes the
// surplus as extra samples and reads the colour right, and so do we in every format, the pixels libtiff's
// (read as colour they would interleave into the image). A palette page without its ColorMap has no
// colours to read: refused in every format (one with a ColorMap is refused for its colour space). A
// resolution given as a negative SRATIONAL is none (libtiff: "Bad value"), the page taken at the default
// resolution. Subsampled YCbCr that the reader does not take (4:2, 4:4) and JPEG strips without data (what
// `tiffcp -c jpeg` leaves when it cannot code them) are refused, and refusing them in the middle of a TIFF
// output leaks nothing.
TEST_F(KQMalformedPageTest, TiffPagesWhoseTagsLeaveSomethingOut) {
    constexpr int kW = 16;
    constexpr int kH = 8;
    std::string greyAlpha;
    std::string rgba;
    std::string grey3;
    std::string index;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const char v = static_cast<char>(x * 16 + y);
            greyAlpha += {v, static_cast<char>(200)};
            rgba += {v, static_cast<char>(y * 30), static_cast<char>(100), static_cast<char>(200)};
            grey3 += {v, static_cast<char>(7), static_cast<char>(9)};
            index += v;
        }
    }
    // Subsampled YCbCr data units: the luma of a block of h x v pixels, then Cb and Cr.
    auto ycbcr = [](int h, int v) {
        std::string data;
        for (int block = 0; block < (kW / h) * (kH / v); ++block) {
            for (int i = 0; i < h * v; ++i) {
                data += static_cast<char>(block * 20 + i);
            }
            data += {static_cast<char>(128), static_cast<char>(128)};
        }
        return data;
    };
    TiffPage jpegPage{grey_page(100, 51)};
    jpegPage.compression = 7;
    std::string emptyStrips = tiff_of(box, {jpegPage});
    {
        // Strips of no bytes at offset 0, as tiffcp leaves a page it could not code.
        const uint32_t ifd = ifd_offset(emptyStrips, 0);
        for (uint32_t e = 0; e < get16(emptyStrips, ifd); ++e) {
            const size_t entry = ifd + 2 + 12 * e;
            const uint32_t tag = get16(emptyStrips, entry);
            const uint32_t count = get32(emptyStrips, entry + 4);
            if (tag == 273 || tag == 279) {
                const uint32_t size = get16(emptyStrips, entry + 2) == 4 ? 4 : 2;
                const size_t at = count * size <= 4 ? entry + 8 : get32(emptyStrips, entry + 8);
                emptyStrips.replace(at, count * size, count * size, '\0');
            }
        }
        const std::vector<uint32_t> counts = tag_values(emptyStrips, 279);
        ASSERT_FALSE(counts.empty());
        ASSERT_EQ(counts, std::vector<uint32_t>(counts.size(), 0));
    }
    const std::vector<Row> rows = {
        {"grey and alpha without ExtraSamples", plain_page(kW, kH, 2, 1, greyAlpha), 0, 1},
        {"RGBA without ExtraSamples", plain_page(kW, kH, 4, 2, rgba), 0, 1},
        {"grey of three samples", plain_page(kW, kH, 3, 1, grey3), 0, 1},
        {"a palette page without ColorMap", plain_page(kW, kH, 1, 3, index), 8192, 0},
        {"a palette page with half its ColorMap: a palette, whose colours are not taken",
         plain_page(kW, kH, 1, 3, index, {{320, 3, std::vector<uint32_t>(384, 0x8000)}}), 8196, 0},
        {"resolutions given as SRATIONAL -300/1",
         plain_page(kW, kH, 1, 1, index, {{282, 10, {0xFFFFFED4u, 1}}, {283, 10, {0xFFFFFED4u, 1}}}), 0, 1},
        {"YCbCr subsampled 4:2", plain_page(kW, kH, 3, 6, ycbcr(4, 2), {{530, 3, {4, 2}}}), 8192, 0},
        {"YCbCr subsampled 4:4", plain_page(kW, kH, 3, 6, ycbcr(4, 4), {{530, 3, {4, 4}}}), 8192, 0},
        {"JPEG strips without data", emptyStrips, 8192, 0},
    };
    run_rows(rows);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].what);
        expect_libtiff_pixels(rows[i].input, 0);
    }
    // A resolution of 2^31 dpi makes a page of 0.05 pt, which no PDF page can be: format 2 refuses it as
    // the PDF formats do (one answer for one page), and leaves no document of no page.
    const std::string huge = box.path("huge_resolution.tif");
    write_file(huge,
               plain_page(kW, kH, 1, 1, index, {{282, 5, {0x80000000u, 1}}, {283, 5, {0x80000000u, 1}}}));
    for (const JobFormat& f : kFormats) {
        SCOPED_TRACE(f.name);
        const std::string out = box.path(std::string("huge_resolution_out") + f.extension);
        EXPECT_EQ(run_job(box, f, out, {huge}).answers, (std::vector<int>{0, 8192, 0}));
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "no document of no page";
    }
    // The page without a resolution is taken at the default of 200 dpi: 16 x 8 pixels are 5.76 x 2.88 pt.
    const std::string in = box.path("srational.tif");
    write_file(in, rows[5].input);
    const JobRun run = run_job(box, kJobFormats[0], box.path("srational.pdf"), {in});
    ASSERT_EQ(run.answers.size(), 3u);
    EXPECT_EQ(run.answers[1], 0);
    const std::string info = run_tool("pdfinfo '" + box.path("srational.pdf") + "'").output;
    EXPECT_NE(info.find("5.76 x 2.88 pts"), std::string::npos) << info;
}

// A Predictor on a page whose compression defines none (uncompressed, PackBits) means nothing: libtiff
// reads the rows as stored, and so does the library in every format, the pixels libtiff's, where rows read
// as differenced become running sums.
TEST_F(KQMalformedPageTest, APredictorWhereTheCompressionDefinesNoneIsIgnored) {
    constexpr int kW = 40;
    constexpr int kH = 12;
    const Image grey = grey_page(kW, kH);
    const std::string samples(grey.pixels.begin(), grey.pixels.end());
    // PackBits of literal runs, one a row (a row of 40 bytes is one run).
    std::string packed;
    for (int y = 0; y < kH; ++y) {
        packed += static_cast<char>(kW - 1);
        packed += samples.substr(static_cast<size_t>(y) * kW, kW);
    }
    const std::vector<Row> rows = {
        {"uncompressed, Predictor 2", plain_page(kW, kH, 1, 1, samples, {{317, 3, {2}}}), 0, 1},
        {"PackBits, Predictor 2", plain_page(kW, kH, 1, 1, packed, {{259, 3, {32773}}, {317, 3, {2}}}), 0, 1},
    };
    run_rows(rows);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        expect_libtiff_pixels(row.input, 0);
    }
}

// JPEG files that say the wrong thing of themselves: a stream of SOI and EOI alone, or a scan without a
// frame header, has no image to read (8192, not a colour space or a bit depth); a JFIF density unit the
// standard does not define (7) is no unit: the page is read at the default resolution, like unit 0. An
// extended sequential frame of 8 bits with Huffman coding (SOF1) is read as baseline is; a sequential file
// whose components come in separate scans is refused, as the header says.
TEST_F(KQMalformedPageTest, JpegFilesWithoutAFrameOrWithAnUndefinedUnit) {
    const std::string baseline = jfif_jpeg(box, "baseline", scenery(48, 32, 3), "-quality 85", 150);
    const size_t frame = frame_header(baseline);
    ASSERT_NE(frame, std::string::npos);
    const size_t frameLength =
        (static_cast<uint8_t>(baseline[frame + 2]) << 8) | static_cast<uint8_t>(baseline[frame + 3]);
    const std::string withoutFrame = baseline.substr(0, frame) + baseline.substr(frame + 2 + frameLength);
    ASSERT_EQ(baseline.substr(6, 5), std::string("JFIF\0", 5));
    auto with_unit = [&](char unit) {
        std::string jpg = baseline;
        jpg[13] = unit;
        return jpg;
    };
    std::string extended = baseline;
    extended[frame + 1] = '\xC1';
    write_file(box.path("scans.txt"), "0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n");
    const std::string separate = jfif_jpeg(box, "separate", scenery(48, 32, 3),
                                           "-quality 85 -scans '" + box.path("scans.txt") + "'", 150);
    ASSERT_EQ(separate.substr(frame_header(separate), 2), "\xFF\xC0") << "sequential";
    run_rows({
        {"SOI and EOI alone", "\xFF\xD8\xFF\xD9", 8192, 0},
        {"a scan without a frame header", withoutFrame, 8192, 0},
        {"JFIF density unit 7", with_unit(7), 0, 1},
        {"extended sequential (SOF1) of 8 bits, Huffman: read as baseline", extended, 0, 1},
        {"sequential with its components in separate scans: refused", separate, 8192, 0},
    });
    // Unit 7 and unit 0 make the same page: 48 x 32 pixels at the default 200 dpi, 17.28 x 11.52 pt.
    for (char unit : {0, 7}) {
        SCOPED_TRACE("unit " + std::to_string(unit));
        const std::string in = box.path("unit.jpg");
        write_file(in, with_unit(unit));
        const std::string out = box.path("unit.pdf");
        const JobRun run = run_job(box, kJobFormats[0], out, {in});
        ASSERT_EQ(run.answers.size(), 3u);
        EXPECT_EQ(run.answers[1], 0);
        const std::string info = run_tool("pdfinfo '" + out + "'").output;
        EXPECT_NE(info.find("17.28 x 11.52 pts"), std::string::npos) << info;
    }
}

// JPEG data that cannot make the page it declares: a frame whose components name a quantisation table no
// DQT defined (baseline, progressive, with restarts) is refused rather than decoded flat grey; a frame
// taller than libjpeg decodes (65535 rows) is refused in format 2 too, which would write it as one JPEG
// strip no reader opens; a frame that declares far more blocks than its data can hold (a kilobyte
// claiming 20000 x 20000, a progressive file claiming 65535 rows) is refused at once, while a file cut
// short that still holds much of its page is kept as damaged.
TEST_F(KQMalformedPageTest, JpegFramesTheirDataCannotMake) {
    const Image colour = scenery(96, 64, 3);
    const Image grey = scenery(96, 64, 1);
    const std::string baseline = jfif_jpeg(box, "baseline", colour, "-quality 85", 150);
    const std::string tall = [&] {
        Image strip = make_image(16, 65496, 1);
        for (int y = 0; y < strip.height; ++y) {
            for (int x = 0; x < strip.width; ++x) {
                strip.at(x, y)[0] = static_cast<uint8_t>((y / 64) * 37);
            }
        }
        return with_frame_size(jfif_jpeg(box, "tall", strip, "-quality 75", 150), 16, 65535);
    }();
    const std::string progressive = jfif_jpeg(box, "progressive", colour, "-quality 95 -progressive", 150);
    run_rows({
        {"baseline grey without its quantisation table",
         without_quant_table0(jfif_jpeg(box, "grey", grey, "-quality 85", 150)), 8192, 0},
        {"baseline colour without table 0", without_quant_table0(baseline), 8192, 0},
        {"progressive without table 0", without_quant_table0(progressive), 8192, 0},
        {"restarts without table 0",
         without_quant_table0(jfif_jpeg(box, "restart", colour, "-quality 85 -restart 1", 150)), 8192, 0},
        {"a frame of 16 x 65535", tall, 8192, 0},
        {"a small file claiming 20000 x 20000", with_frame_size(baseline, 20000, 20000), 8192, 0},
        {"a progressive file claiming 65535 rows", with_frame_size(progressive, 96, 65535), 8192, 0},
        {"cut after two thirds of its bytes", baseline.substr(0, baseline.size() * 2 / 3), 8193, 1},
    });
}

// A frame that claims more blocks than its data can hold is refused at once, and its blocks are counted
// with the sampling factors: a 640 x 640 frame of 4:2:0 is 1600 MCUs of six blocks, 9600 blocks, which
// 600 to 1199 bytes of scan data cannot hold (a block takes a bit at the least), though they could hold
// the 4800 blocks of one block a component. Refused (8192), not decoded as damaged (8193).
TEST_F(KQMalformedPageTest, ClaimedBlocksAreCountedWithTheSamplingFactors) {
    std::string claimed;
    for (int side = 32; side <= 160 && claimed.empty(); side += 16) {
        const std::string jpg = jfif_jpeg(box, "s" + std::to_string(side), scenery(side, side, 3, true),
                                          "-quality 90 -sample 2x2", 150);
        const size_t sos = jpg.find("\xFF\xDA");
        ASSERT_NE(sos, std::string::npos);
        const size_t data =
            sos + 2 + ((static_cast<uint8_t>(jpg[sos + 2]) << 8) | static_cast<uint8_t>(jpg[sos + 3]));
        const size_t bytes = jpg.size() - data;
        if (bytes >= 700 && bytes <= 1100) {
            claimed = with_frame_size(jpg, 640, 640);
        }
    }
    ASSERT_FALSE(claimed.empty()) << "no picture gives 700 to 1100 bytes of scan data";
    run_rows({{"640 x 640 in 4:2:0 over about 900 bytes of scan data", claimed, 8192, 0}});
}

// PackBits runs that pass the end of what they may fill, against libtiff: wherever libtiff discards bytes
// "to avoid buffer overrun" (a run past the end of its strip), the page is damaged (8193) in every
// format, as for the other codecs; the sound page is read clean by both. libtiff decodes a strip as one
// stream and says nothing of a run that passes the end of a row within its strip: such a run goes on into
// the next row, the page answers 0, and its pixels are libtiff's.
TEST_F(KQMalformedPageTest, PackBitsRunsPastTheirRowAgainstLibtiff) {
    TiffPage page{grey_page(64, 64)};
    page.compression = 32773; // two strips of 32 rows
    const std::string sound = tiff_of(box, {page});
    ASSERT_EQ(tag_values(sound, 273).size(), 2u);
    TiffPage bilevel{grey_page(64, 64), 1};
    bilevel.compression = 3;
    struct Case {
        const char* what;
        std::string input;
        bool libtiffDiscards;
    };
    const std::vector<Case> cases = {
        {"the sound page", sound, false},
        {"a literal run of the last row made 128 bytes long",
         with_control(sound, 1, 64, 31, true, true, 0x7F), true},
        {"a repeated run of the last row made 128 bytes long",
         with_control(sound, 1, 64, 31, false, true, 0x81), true},
        {"a literal run of the last row of the first strip made 128 bytes long",
         with_control(sound, 0, 64, 31, true, true, 0x7F), true},
        {"a repeated run of the first row made 128 bytes long, within its strip",
         with_control(sound, 0, 64, 0, false, false, 0x81), false},
        {"a G3 page labelled PackBits", with_short(tiff_of(box, {bilevel}), 0, 259, 32773), true},
    };
    std::vector<Row> rows;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string path = box.path("packbits" + std::to_string(i) + ".tif");
        write_file(path, cases[i].input);
        const ToolResult oracle = run_tool("tiffinfo -D '" + path + "' 2>&1");
        EXPECT_EQ(oracle.output.find("Discarding") != std::string::npos, cases[i].libtiffDiscards)
            << oracle.output;
        rows.push_back({cases[i].what, cases[i].input, cases[i].libtiffDiscards ? 8193 : 0, 1});
        if (!cases[i].libtiffDiscards) {
            expect_libtiff_pixels(cases[i].input, 0);
        }
    }
    run_rows(rows);
}

// Damage a reader meets part way, in both builds: a TIFF whose JPEG strip stops its decoder after the
// page was begun is refused (its page taken out again), and a stray stand-alone marker (SOI, or a second
// SOF) between two scans of a progressive JPEG marks the page damaged.
TEST_F(KQMalformedPageTest, DamageMetPartWay) {
    const std::string progressive =
        jfif_jpeg(box, "progressive", scenery(96, 64, 3), "-quality 90 -progressive", 150);
    const size_t frame = frame_header(progressive);
    ASSERT_NE(frame, std::string::npos);
    const std::string sof = progressive.substr(frame, 2 + 17); // three components
    ASSERT_EQ(sof.substr(0, 2), "\xFF\xC2");
    run_rows({
        {"a JPEG strip that stops its decoder",
         read_file(std::string(SD_SOURCE_DIR) + "/tests/fuzz/corpus/tiff_page/"
                                                "jpeg_page_whose_data_stops_its_decoder_is_refused_"
                                                "not_kept_damaged.tif"),
         8192, 0},
        {"SOI between two progressive scans", with_marker_between_scans(progressive, "\xFF\xD8"), 8193, 1},
        {"a second SOF between two progressive scans", with_marker_between_scans(progressive, sof), 8193, 1},
    });
}

} // namespace

namespace {

/// A page of four flat quadrants (red, green, blue, yellow from the top left, row by row), so that any
/// mirror or turn shows at the quadrants' centres.
Image quadrants(int width, int height) {
    static const uint8_t kColours[4][3] = {{220, 40, 40}, {40, 200, 40}, {40, 40, 220}, {210, 210, 40}};
    Image im = make_image(width, height, 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = kColours[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
            std::copy(c, c + 3, im.at(x, y));
        }
    }
    return im;
}

/// ImageMagick's views of files' pages (a name may end in [n] for page n + 1), each with its orientation
/// applied: one run for them all, as ImageMagick starts slowly. Empty images for a run that failed.
std::vector<Image> auto_oriented(const Sandbox& box, const std::vector<std::string>& files) {
    std::string command = "convert";
    for (const std::string& file : files) {
        command += " '" + file + "'";
    }
    const ToolResult made = run_tool(command + " -auto-orient +adjoin '" + box.path("oriented-%d.ppm") + "'");
    EXPECT_EQ(made.status, 0) << made.output;
    std::vector<Image> views;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string ppm = box.path("oriented-" + std::to_string(i) + ".ppm");
        views.push_back(read_pnm(ppm));
        std::remove(ppm.c_str());
    }
    return views;
}

/// Page `page` of each PDF rendered by ghostscript at dpi, RGB: one run for them all, as ghostscript
/// starts slowly. Empty images when a document has no such page.
std::vector<Image> rendered_pages(const Sandbox& box, const std::vector<std::string>& pdfs, int page,
                                  int dpi) {
    const std::string p = std::to_string(page);
    std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r" + std::to_string(dpi) +
                          " -dFirstPage=" + p + " -dLastPage=" + p + " -o '" + box.path("page-%d.ppm") + "'";
    for (const std::string& pdf : pdfs) {
        command += " '" + pdf + "'";
    }
    const ToolResult made = run_tool(command);
    EXPECT_EQ(made.status, 0) << made.output;
    // Ghostscript numbers the pages it wrote from 1 across all the documents.
    std::vector<Image> pages;
    for (size_t i = 0; i < pdfs.size(); ++i) {
        const std::string ppm = box.path("page-" + std::to_string(i + 1) + ".ppm");
        pages.push_back(read_pnm(ppm));
        std::remove(ppm.c_str());
    }
    return pages;
}

/// The samples at the centres of the four quadrants of an image, top left first.
std::vector<int> quadrant_centres(const Image& im) {
    std::vector<int> samples;
    for (int q = 0; q < 4; ++q) {
        const uint8_t* p = im.at((q % 2 == 0 ? 1 : 3) * im.width / 4, (q < 2 ? 1 : 3) * im.height / 4);
        samples.insert(samples.end(), p, p + 3);
    }
    return samples;
}

/// What an Exif block holds besides IFD0 with the Orientation.
enum class ExifLayout {
    WithExifIFD, // the pointer to the Exif IFD, which holds the ExifVersion, as cameras write it
    IFD0Only,    // nothing else, as a tool that only turns a picture may leave it
};

/// A JPEG file with an Exif block after its JFIF segment: a little-endian TIFF structure whose IFD0, at 8,
/// holds the Orientation.
std::string with_exif_orientation(const std::string& jfif, uint32_t orientation,
                                  ExifLayout layout = ExifLayout::WithExifIFD) {
    const bool exifIFD = layout == ExifLayout::WithExifIFD;
    std::string exif("Exif\0\0II*\0\x08\0\0\0", 14);
    exif += exifIFD ? std::string("\x02\0", 2) : std::string("\x01\0", 2);
    exif +=
        std::string("\x12\x01\x03\0\x01\0\0\0", 8) + static_cast<char>(orientation) + std::string(3, '\0');
    if (exifIFD) {
        exif += std::string("\x69\x87\x04\0\x01\0\0\0\x26\0\0\0", 12); // Exif IFD at 38
    }
    exif += std::string(4, '\0'); // no next IFD
    if (exifIFD) {
        exif += std::string("\x01\0\0\x90\x07\0\x04\0\0\0", 10) + "0230" + std::string(4, '\0');
    }
    const size_t afterApp0 = 4 + ((static_cast<uint8_t>(jfif[4]) << 8) | static_cast<uint8_t>(jfif[5]));
    const size_t length = exif.size() + 2;
    return jfif.substr(0, afterApp0) + "\xFF\xE1" + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xFF) + exif + jfif.substr(afterApp0);
}

/// The JPEG without its JFIF segment (APP0), as cjpeg's output with APP0 removed.
std::string without_jfif(const std::string& jfif) {
    EXPECT_EQ(jfif.substr(6, 5), std::string("JFIF\0", 5));
    const size_t afterApp0 = 4 + ((static_cast<uint8_t>(jfif[4]) << 8) | static_cast<uint8_t>(jfif[5]));
    return jfif.substr(0, 2) + jfif.substr(afterApp0);
}

/// A JPEG file as phones write it: no JFIF segment, an Exif block whose IFD0 holds the Orientation and a
/// resolution of dpi / denominator dots per inch, and the pointer to an Exif IFD with its ExifVersion.
std::string exif_without_jfif(const std::string& jfif, uint32_t orientation, uint32_t dpi,
                              uint32_t denominator = 1) {
    std::string exif("Exif\0\0II*\0\x08\0\0\0", 14);
    auto le = [](uint32_t v, int n) {
        std::string b;
        for (int i = 0; i < n; ++i) {
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
        return b;
    };
    auto entry = [&](uint32_t tag, uint32_t type, uint32_t value) {
        return le(tag, 2) + le(type, 2) + le(1, 4) + le(value, type == 3 ? 2 : 4) +
               (type == 3 ? le(0, 2) : "");
    };
    // IFD0 at 8: five entries and the next offset (66 bytes), then the two rationals at 74 and 82, then
    // the Exif IFD at 90.
    exif += le(5, 2) + entry(0x112, 3, orientation) + entry(0x11A, 5, 74) + entry(0x11B, 5, 82) +
            entry(0x128, 3, 2) + entry(0x8769, 4, 90) + le(0, 4);
    exif += le(dpi, 4) + le(denominator, 4) + le(dpi, 4) + le(denominator, 4);
    exif += le(1, 2) + le(0x9000, 2) + le(7, 2) + le(4, 4) + "0230" + le(0, 4);
    const std::string plain = without_jfif(jfif);
    const size_t length = exif.size() + 2;
    return plain.substr(0, 2) + "\xFF\xE1" + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xFF) + exif + plain.substr(2);
}

void KQMalformedPageTest::expect_pages_as_viewers_show(std::vector<Oriented> cases) const {
    for (size_t i = 0; i < cases.size(); ++i) {
        Oriented& c = cases[i];
        SCOPED_TRACE(c.what);
        for (const JobFormat& f : kFormats) {
            SCOPED_TRACE(f.name);
            c.outputs.push_back(
                box.path("shown" + std::to_string(i) + "_" + std::to_string(c.outputs.size()) + f.extension));
            run_between_good_pages(box, f, c.outputs.back(), good, c.input, 0);
        }
    }
    std::vector<std::string> viewed;    // ImageMagick: the inputs, then the second page of each TIFF
    std::vector<std::string> documents; // ghostscript: the PDF outputs
    for (const Oriented& c : cases) {
        viewed.push_back(c.input);
    }
    for (const Oriented& c : cases) {
        for (size_t k = 0; k < c.outputs.size(); ++k) {
            if (kFormats[k].format == 2) {
                viewed.push_back(c.outputs[k] + "[1]");
            } else {
                documents.push_back(c.outputs[k]);
            }
        }
    }
    const std::vector<Image> views = auto_oriented(box, viewed);
    const std::vector<Image> renderings = rendered_pages(box, documents, 2, 150);
    size_t nextView = cases.size();
    size_t nextRendering = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Oriented& c = cases[i];
        SCOPED_TRACE(c.what);
        const Image& shown = views[i];
        ASSERT_EQ(shown.width, c.orientation >= 5 ? 48 : 64);
        const std::vector<int> want = quadrant_centres(shown);
        for (const JobFormat& f : kFormats) {
            SCOPED_TRACE(f.name);
            const Image& got = f.format == 2 ? views[nextView++] : renderings[nextRendering++];
            ASSERT_EQ(got.width, shown.width);
            ASSERT_EQ(got.height, shown.height);
            const std::vector<int> centres = quadrant_centres(got);
            for (size_t j = 0; j < want.size(); ++j) {
                EXPECT_NEAR(centres[j], want[j], 40) << "quadrant " << j / 3 << ", sample " << j % 3;
            }
        }
    }
}

// Every TIFF Orientation and every Exif Orientation of a JPEG file, the mirrored ones (2, 4, 5, 7) among
// them, comes out as viewers show the page.
TEST_F(KQMalformedPageTest, EveryOrientationIsThePageViewersShow) {
    const Image page = quadrants(64, 48);
    const std::string pixels(page.pixels.begin(), page.pixels.end());
    const std::string jfif = jfif_jpeg(box, "quadrants", page, "-quality 90", 150);
    std::vector<Oriented> cases;
    for (uint32_t orientation = 1; orientation <= 8; ++orientation) {
        for (const bool jpeg : {false, true}) {
            const std::string name = "oriented" + std::to_string(orientation) + (jpeg ? ".jpg" : ".tif");
            cases.push_back(
                {std::string(jpeg ? "JPEG" : "TIFF") + ", orientation " + std::to_string(orientation),
                 orientation,
                 box.path(name),
                 {}});
            write_file(cases.back().input, jpeg
                                               ? with_exif_orientation(jfif, orientation)
                                               : plain_page(64, 48, 3, 2, pixels, {{274, 3, {orientation}}}));
        }
    }
    expect_pages_as_viewers_show(cases);
}

// The orientation table on its own, without a viewer as the oracle: for each of the eight orientations,
// which quadrant of the stored page shows at each corner of the page (top left, top right, bottom left,
// bottom right), as the TIFF and Exif orientations define it: the stored first row and column become the
// page's top and left (1), right and top (6), left and bottom (8), and so on; 2, 4, 5 and 7 are mirrored.
TEST_F(KQMalformedPageTest, EachOrientationMirrorsAndTurnsThePageAsItsTableSays) {
    struct Row {
        uint32_t orientation;
        std::array<int, 4>
            shown; // the stored quadrant (0 top left, 1 top right, 2 bottom left, 3 bottom right)
    };
    const Row table[] = {
        {1, {0, 1, 2, 3}}, {2, {1, 0, 3, 2}}, {3, {3, 2, 1, 0}}, {4, {2, 3, 0, 1}},
        {5, {0, 2, 1, 3}}, {6, {2, 0, 3, 1}}, {7, {3, 1, 2, 0}}, {8, {1, 3, 0, 2}},
    };
    const Image page = quadrants(64, 48);
    const std::vector<int> stored = quadrant_centres(page);
    const std::string pixels(page.pixels.begin(), page.pixels.end());
    const std::string jfif = jfif_jpeg(box, "quadrants", page, "-quality 90", 150);
    std::vector<std::string> names;
    std::vector<std::string> documents;
    for (const Row& row : table) {
        for (const bool jpeg : {true, false}) {
            const std::string name =
                std::string(jpeg ? "Exif" : "TIFF") + " orientation " + std::to_string(row.orientation);
            SCOPED_TRACE(name);
            const std::string input =
                box.path("table" + std::to_string(documents.size()) + (jpeg ? ".jpg" : ".tif"));
            write_file(input, jpeg ? with_exif_orientation(jfif, row.orientation)
                                   : plain_page(64, 48, 3, 2, pixels, {{274, 3, {row.orientation}}}));
            documents.push_back(box.path("table" + std::to_string(documents.size()) + ".pdf"));
            names.push_back(name);
            run_between_good_pages(box, kJobFormats[0], documents.back(), good, input, 0);
        }
    }
    const std::vector<Image> renderings = rendered_pages(box, documents, 2, 150);
    for (size_t i = 0; i < documents.size(); ++i) {
        const Row& row = table[i / 2];
        SCOPED_TRACE(names[i]);
        const Image& got = renderings[i];
        ASSERT_EQ(got.width, row.orientation >= 5 ? 48 : 64) << "5 to 8 turn the page a quarter";
        ASSERT_EQ(got.height, row.orientation >= 5 ? 64 : 48);
        const std::vector<int> centres = quadrant_centres(got);
        for (size_t corner = 0; corner < 4; ++corner) {
            for (size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(centres[3 * corner + k], stored[3 * static_cast<size_t>(row.shown[corner]) + k],
                            40)
                    << "corner " << corner << " shows stored quadrant " << row.shown[corner];
            }
        }
    }
}

// The Orientation of a JPEG file's Exif block is read from its IFD0 whatever else the block holds: one
// without an Exif IFD turns (and mirrors) the page as viewers do, where it was taken as upright.
TEST_F(KQMalformedPageTest, ExifOrientationWithoutAnExifIFDIsThePageViewersShow) {
    const std::string jfif = jfif_jpeg(box, "quadrants", quadrants(64, 48), "-quality 90", 150);
    std::vector<Oriented> cases;
    for (const uint32_t orientation : {3u, 6u, 7u}) {
        const std::string name = "ifd0only" + std::to_string(orientation) + ".jpg";
        cases.push_back(
            {"IFD0 alone, orientation " + std::to_string(orientation), orientation, box.path(name), {}});
        write_file(cases.back().input, with_exif_orientation(jfif, orientation, ExifLayout::IFD0Only));
    }
    expect_pages_as_viewers_show(cases);
}

// Pages whose resolution or size no page of the library's formats can be: one answer in every format.
// Pixels that are not square are refused, as the PDF reader refuses them; a page no PDF page can hold at
// its resolution (a side under 0.04 inch) is refused in TIFF output as in the PDF formats; a side of
// exactly 0.04 inch is a page, also in 1 pixel, and so is a page narrower than the MRC background's
// reduction: each is read in every format and shows its pixels.
TEST_F(KQMalformedPageTest, ResolutionsAndSizesGiveOneAnswerInEveryFormat) {
    const std::string grey(48 * 32, '\x80');
    auto at_dpi = [&](uint32_t xNumerator, uint32_t yNumerator) {
        return plain_page(48, 32, 1, 1, grey, {{282, 5, {xNumerator, 1}}, {283, 5, {yNumerator, 1}}});
    };
    std::string jfif = jfif_jpeg(box, "density", scenery(48, 32, 3), "-quality 85", 200);
    ASSERT_EQ(jfif.substr(6, 5), std::string("JFIF\0", 5));
    jfif[16] = 0; // Ydensity 100
    jfif[17] = 100;
    const std::vector<Entry> at25 = {{282, 5, {25, 1}}, {283, 5, {25, 1}}};
    run_rows({
        {"TIFF of 200 x 100 dpi", at_dpi(200, 100), 8192, 0},
        {"JFIF of 200 x 100 dpi", jfif, 8192, 0},
        {"XResolution 2e9, YResolution 150: not square", at_dpi(2000000000u, 150), 8192, 0},
        {"2e9 dpi both ways: a page of 0.00000002 inch", at_dpi(2000000000u, 2000000000u), 8192, 0},
        {"XResolution 4e9, YResolution 150: not square", at_dpi(4000000000u, 150), 8192, 0},
        {"4e9 dpi both ways", at_dpi(4000000000u, 4000000000u), 8192, 0},
        {"1 pixel wide at 150 dpi", plain_page(1, 32, 1, 1, std::string(32, '\x80')), 8192, 0},
        {"1 pixel high at 150 dpi", plain_page(48, 1, 1, 1, std::string(48, '\x80')), 8192, 0},
        {"6 x 6 pixels at 150 dpi: 0.04 inch a side", plain_page(6, 6, 1, 1, std::string(36, 'x')), 0, 1},
        {"1 x 32 pixels at 25 dpi: 0.04 inch wide, in 1 pixel",
         plain_page(1, 32, 1, 1, std::string(32, '\x80'), at25), 0, 1},
        {"32 x 1 pixels at 25 dpi", plain_page(32, 1, 1, 1, std::string(32, '\x80'), at25), 0, 1},
        {"2 x 32 pixels at 25 dpi: narrower than the background's reduction",
         plain_page(2, 32, 1, 1, std::string(64, '\x80'), at25), 0, 1},
        {"3 x 32 pixels at 25 dpi", plain_page(3, 32, 1, 1, std::string(96, '\x80'), at25), 0, 1},
    });
}

// An old-style JPEG page (Compression 6, its stream at JPEGInterchangeFormat) whose frame is larger than
// its directory says is refused: libtiff reads the directory's size and cannot decode it. The same stream
// under a directory of its own size is read.
TEST_F(KQMalformedPageTest, OldStyleJpegFrameLargerThanItsDirectory) {
    const std::string jpg = jfif_jpeg(box, "ojpeg", scenery(48, 32, 3), "-quality 85", 150);
    auto ojpeg = [&](uint32_t width, uint32_t height) {
        // tiff_bytes puts the one strip at offset 8: the interchange stream is that strip.
        return tiff_bytes({{256, 3, {width}},
                           {257, 3, {height}},
                           {258, 3, {8, 8, 8}},
                           {259, 3, {6}},
                           {262, 3, {6}},
                           {277, 3, {3}},
                           {278, 3, {height}},
                           {282, 5, {150, 1}},
                           {283, 5, {150, 1}},
                           {296, 3, {2}},
                           {513, 4, {8}},
                           {514, 4, {static_cast<uint32_t>(jpg.size())}}},
                          {jpg});
    };
    run_rows({
        {"frame 48 x 32 under a directory of 48 x 32", ojpeg(48, 32), 0, 1},
        {"frame 48 x 32 under a directory of 32 x 16", ojpeg(32, 16), 8192, 0},
        {"frame 48 x 32 under a directory of 48 x 16", ojpeg(48, 16), 8192, 0},
    });
}

// A page of exactly the page limit (2^27 pixels) is read, as a TIFF and as a progressive JPEG with restart
// intervals (whose coefficients are kept for the whole page); one row more is refused before anything of
// its size is made. Flat grey keeps the pages cheap.
TEST_F(KQMalformedPageTest, APageOfExactlyThePixelLimitIsRead) {
    const auto tiff = [&](int height) {
        const std::string in = box.path("limit.tif");
        write_flat_page(in, 8192, height, 0xF0, {{282, 5, {600, 1}}, {283, 5, {600, 1}}});
        return in;
    };
    const auto progressive = [&] {
        const std::string in = box.path("limit.jpg");
        write_file(in, jfif_jpeg(box, "limit", make_image(8192, 16384, 1, 0xF0),
                                 "-quality 80 -progressive -restart 1", 600));
        return in;
    };
    const struct {
        const char* what;
        std::function<std::string()> input;
        int answer;
    } rows[] = {
        {"TIFF, 8192 x 16384", [&] { return tiff(16384); }, 0},
        {"TIFF, 8192 x 16385", [&] { return tiff(16385); }, 8192},
        {"progressive JPEG, 8192 x 16384", progressive, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string in = row.input();
        const std::string out = box.path("limit.pdf");
        run_between_good_pages(box, kJobFormats[0], out, good, in, row.answer);
        EXPECT_EQ(checked_page_count(out, true), row.answer == 0 ? 3 : 2);
    }
}

// A JPEG file whose components are RGB, coded without a colour transform (Adobe marker, transform 0, as
// cjpeg -rgb writes it), is refused for its colour space rather than read as YCbCr in other colours.
TEST_F(KQMalformedPageTest, RgbCodedJpegFileIsRefusedForItsColours) {
    const std::string ppm = box.path("rgb.ppm");
    write_ppm(ppm, quadrants(48, 32));
    const std::string jpg = box.path("rgb.jpg");
    ASSERT_EQ(run_tool("cjpeg -rgb -quality 90 -outfile '" + jpg + "' '" + ppm + "'").status, 0);
    const std::string bytes = read_file(jpg);
    const size_t adobe = bytes.find("\xFF\xEE");
    ASSERT_NE(adobe, std::string::npos) << "an Adobe marker";
    ASSERT_EQ(bytes.substr(adobe + 4, 5), "Adobe");
    ASSERT_EQ(bytes[adobe + 15], '\0') << "transform 0: RGB";
    ASSERT_EQ(run_tool("djpeg -outfile /dev/null '" + jpg + "'").status, 0) << "libjpeg reads it";
    run_rows({{"RGB-coded JPEG file", bytes, 8196, 0}});
}

// Camera JPEGs, read as JPEG decoders read them: a file without a JFIF segment (cjpeg's with APP0 taken
// out, colour or grey) is YCbCr or grey, and one with an Exif block instead (as phones write them) takes
// the block's resolution and Orientation, in every format, as ImageMagick shows it; what is not grey or
// YCbCr keeps its refusal for its colours (8196): four components (CMYK, with a JFIF segment too), and
// samples coded as RGB.
TEST_F(KQMalformedPageTest, JpegFilesWithoutAJfifSegmentAreRead) {
    const Image page = quadrants(64, 48);
    const std::string colour = jfif_jpeg(box, "quadrants", page, "-quality 90", 150);
    const std::string grey = jfif_jpeg(box, "grey", scenery(48, 32, 1), "-quality 90", 150);
    std::string cmyk;
    {
        const std::string ppm = box.path("cmyk.ppm");
        write_ppm(ppm, page);
        const ToolResult made =
            run_tool("convert '" + ppm + "' -colorspace CMYK '" + box.path("cmyk.jpg") + "'");
        ASSERT_EQ(made.status, 0) << made.output;
        cmyk = read_file(box.path("cmyk.jpg"));
        ASSERT_NE(cmyk.find("Adobe"), std::string::npos) << "an Adobe segment";
    }
    // The frame's components renamed R, G and B (in the frame and in the scan).
    std::string named = without_jfif(colour);
    {
        const size_t sof = named.find("\xFF\xC0");
        const size_t sos = named.find("\xFF\xDA");
        ASSERT_NE(sof, std::string::npos);
        ASSERT_NE(sos, std::string::npos);
        for (size_t k = 0; k < 3; ++k) {
            named[sof + 10 + 3 * k] = "RGB"[k];
            named[sos + 5 + 2 * k] = "RGB"[k];
        }
        ASSERT_EQ(run_tool("djpeg -outfile /dev/null '" +
                           [&] {
                               write_file(box.path("named.jpg"), named);
                               return box.path("named.jpg");
                           }() +
                           "' 2>&1")
                      .output,
                  "")
            << "libjpeg reads it";
    }
    const std::string jfifCmyk = cmyk.substr(0, 2) + colour.substr(2, 18) + cmyk.substr(2);
    run_rows({
        {"colour without a JFIF segment", without_jfif(colour), 0, 1},
        {"grey without a JFIF segment", without_jfif(grey), 0, 1},
        {"an Adobe CMYK file", cmyk, 8196, 0},
        {"an Adobe CMYK file with a JFIF segment", jfifCmyk, 8196, 0},
        {"components named R, G and B: RGB-coded", named, 8196, 0},
    });
    // The Exif block's resolution: 64 x 48 pixels at 300 dpi are 15.36 x 11.52 pt, turned by Orientation 8.
    const std::string phone = box.path("phone.jpg");
    write_file(phone, exif_without_jfif(colour, 8, 300));
    const JobRun run = run_job(box, kJobFormats[0], box.path("phone.pdf"), {phone});
    ASSERT_EQ(run.answers, (std::vector<int>{0, 0, 0}));
    const std::string info = run_tool("pdfinfo '" + box.path("phone.pdf") + "'").output;
    EXPECT_NE(info.find("Page size:       15.36 x 11.52 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page rot:        270"), std::string::npos) << info;
    std::vector<Oriented> cases;
    for (const uint32_t orientation : {1u, 8u}) {
        cases.push_back({"Exif without JFIF, orientation " + std::to_string(orientation),
                         orientation,
                         box.path("phone" + std::to_string(orientation) + ".jpg"),
                         {}});
        // At 150 dpi, the resolution at which the viewers' pages are compared.
        write_file(cases.back().input, exif_without_jfif(colour, orientation, 150));
    }
    expect_pages_as_viewers_show(cases);
}

// TIFF pages whose layout or colours the library does not take, refused from the directory: Ghostscript's
// CMYK page (tiff32nc) for its colours (8196); a planar colour page (PlanarConfiguration 2) and a BigTIFF
// file (8192). A resolution in centimetres that is no whole number of dots per inch is kept when the page
// keeps its size at the whole resolution within a point, and refused (8192) when it would not: 640 x 800
// pixels at 40 dots a centimetre (101.6 dpi) would come out 1.7 x 2.2 pt short at 102 dpi.
TEST_F(KQMalformedPageTest, TiffPagesRefusedFromTheirDirectory) {
    const std::string gs = box.path("gs32.tif");
    const ToolResult made = run_tool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiff32nc -r20 -o '" + gs +
                                     "' -c '0.2 0.4 0.6 0.1 setcmykcolor clippath fill showpage' 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string rgb = box.path("rgb.tif");
    write_tiff(rgb, {TiffPage{test_page(48, 32, 3)}});
    const ToolResult planar =
        run_tool("tiffcp -p separate '" + rgb + "' '" + box.path("planar.tif") + "' 2>&1");
    ASSERT_EQ(planar.status, 0) << planar.output;
    const ToolResult big = run_tool("tiffcp -8 '" + rgb + "' '" + box.path("big.tif") + "' 2>&1");
    ASSERT_EQ(big.status, 0) << big.output;
    auto at_per_cm = [](int width, int height, uint32_t numerator, uint32_t denominator) {
        return plain_page(
            width, height, 1, 1, std::string(static_cast<size_t>(width) * height, '\x80'),
            {{282, 5, {numerator, denominator}}, {283, 5, {numerator, denominator}}, {296, 3, {3}}});
    };
    run_rows({
        {"Ghostscript's CMYK page", read_file(gs), 8196, 0},
        {"a planar RGB page", read_file(box.path("planar.tif")), 8192, 0},
        {"a BigTIFF file", read_file(box.path("big.tif")), 8192, 0},
        {"640 x 800 at 40 px/cm: 1.7 x 2.2 pt short at 102 dpi", at_per_cm(640, 800, 40, 1), 8192, 0},
        {"204 x 102 at 40 px/cm: within a point at 102 dpi", at_per_cm(204, 102, 40, 1), 0, 1},
        {"640 x 800 at 118.11 px/cm: 300 dpi", at_per_cm(640, 800, 11811, 100), 0, 1},
    });
}

/// A JFIF file with its density set to `density` dots a centimetre (unit 2), as vips writes its JPEGs.
std::string per_centimetre(std::string jfif, int density) {
    jfif[13] = 2;
    jfif[14] = jfif[16] = static_cast<char>(density >> 8);
    jfif[15] = jfif[17] = static_cast<char>(density & 0xFF);
    return jfif;
}

/// A JPEG file with its JFIF segment of density unit `unit` and density `density` (both ways), followed by
/// an Exif block of exifDpi dots per inch (none when 0), as exiftran and cameras that keep JFIF write it.
std::string jfif_and_exif(const std::string& jfif, int unit, int density, uint32_t exifDpi) {
    const size_t afterApp0 = 4 + ((static_cast<uint8_t>(jfif[4]) << 8) | static_cast<uint8_t>(jfif[5]));
    std::string app0 = per_centimetre(jfif, density).substr(2, afterApp0 - 2);
    app0[11] = static_cast<char>(unit);
    const std::string rest = exifDpi != 0 ? exif_without_jfif(jfif, 1, exifDpi) : without_jfif(jfif);
    return rest.substr(0, 2) + app0 + rest.substr(2);
}

// Where a JPEG file's JFIF segment gives no resolution (density unit 0, an aspect ratio only, as cjpeg and
// OpenCV write it), the Exif block's is the page's, as Pillow and ImageMagick read it; a JFIF density wins
// over the Exif block's; with neither the page is taken at 200 dpi. In every
// format, the page is djpeg's picture of the file at that resolution.
TEST_F(KQMalformedPageTest, AJfifSegmentWithoutAUnitLeavesTheResolutionToTheExifBlock) {
    constexpr int kW = 200; // 200 x 150 pixels make whole points at every resolution below
    const std::string jpg = jfif_jpeg(box, "unitless", scenery(kW, 150, 1), "-quality 85", 150);
    ASSERT_FALSE(jpg.empty());
    struct Case {
        const char* what;
        std::string input;
        int dpi;
        bool asImageMagick; // ImageMagick's identify reads the same resolution
    };
    const std::vector<Case> cases = {
        {"JFIF without a unit, Exif at 100 dpi", jfif_and_exif(jpg, 0, 1, 100), 100, true},
        {"JFIF without a unit, Exif at 300 dpi", jfif_and_exif(jpg, 0, 1, 300), 300, true},
        // ImageMagick lets the Exif block win here; Pillow and libjpeg's readers take the JFIF density.
        {"JFIF at 300 dpi wins over Exif at 100 dpi", jfif_and_exif(jpg, 1, 300, 100), 300, false},
        {"JFIF without a unit, no Exif block", jfif_and_exif(jpg, 0, 1, 0), 200, false},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        const Case& row = cases[c];
        SCOPED_TRACE(row.what);
        const std::string input = box.path("unit" + std::to_string(c) + ".jpg");
        write_file(input, row.input);
        const Image view = oracle_view(box, input);
        ASSERT_EQ(view.width, kW) << "djpeg reads the file";
        if (row.asImageMagick) {
            const ToolResult identified = run_tool("identify -format '%x %y %U' '" + input + "'");
            EXPECT_EQ(identified.output,
                      std::to_string(row.dpi) + " " + std::to_string(row.dpi) + " PixelsPerInch");
        }
        for (const JobFormat& f : kFormats) {
            SCOPED_TRACE(f.name);
            const std::string out = box.path("unit_out" + std::to_string(c) + f.extension);
            run_between_good_pages(box, f, out, good, input, 0);
            EXPECT_EQ(checked_page_count(out, f.format != 2), 3);
            EXPECT_EQ(output_dpi(out, f.format != 2, kW), row.dpi);
            expect_page_like(box, out, f.format != 2, view, row.dpi, /*hardEdges=*/true);
        }
    }
}

/// A grey page of width x height at numerator / denominator of the unit (2 inch, 3 centimetre).
std::string grey_at(int width, int height, uint32_t numerator, uint32_t denominator, uint32_t unit) {
    return plain_page(
        width, height, 1, 1, std::string(static_cast<size_t>(width) * height, '\x80'),
        {{282, 5, {numerator, denominator}}, {283, 5, {numerator, denominator}}, {296, 3, {unit}}});
}

// A JPEG file's resolution keeps the rule of a TIFF page's: one that is no whole number of dots per inch (an
// Exif rational of 150.5, a JFIF density of 10 dots a centimetre, 25.4 dpi) is written at the nearest whole
// one only when the page keeps its size within a point (half a pixel below 36 dpi), and the size limits
// judge the page both at its exact resolution and at the whole one every format writes it at: 4 pixels at
// 100.4 dpi are under 0.04 inch, though not at 100 dpi; 20000 pixels at 100.004 dpi are 199.992 inches, but
// 200 at the 100 dpi the page is written at, where the PDF formats refused the page and TIFF output took it.
// Twins answer alike, in every format.
TEST_F(KQMalformedPageTest, FractionalResolutionsGiveJpegAndTiffPagesOneAnswer) {
    const std::string longest = jfif_jpeg(box, "longest", scenery(20000, 20, 1), "-quality 75", 150);
    const std::string wide = jfif_jpeg(box, "wide", scenery(900, 48, 1), "-quality 75", 150);
    const std::string small = jfif_jpeg(box, "small", scenery(48, 32, 1), "-quality 85", 150);
    const std::string within = jfif_jpeg(box, "within", scenery(204, 102, 1), "-quality 85", 150);
    const std::string narrow = jfif_jpeg(box, "narrow", scenery(4, 32, 1), "-quality 85", 150);
    run_rows({
        {"Exif at 150.5 dpi, 900 pixels wide: 1.4 pt off at a whole resolution",
         exif_without_jfif(wide, 1, 301, 2), 8192, 0},
        {"TIFF at 150.5 dpi, 900 pixels wide", grey_at(900, 48, 301, 2, 2), 8192, 0},
        {"JFIF at 10 dots a centimetre, 48 x 32: 2.2 pt off at 25 dpi", per_centimetre(small, 10), 8192, 0},
        {"TIFF at 10 dots a centimetre, 48 x 32", grey_at(48, 32, 10, 1, 3), 8192, 0},
        {"Exif at 4 pixels wide at 100.4 dpi: 0.0398 inch", exif_without_jfif(narrow, 1, 502, 5), 8192, 0},
        {"TIFF at 4 pixels wide at 100.4 dpi", grey_at(4, 32, 502, 5, 2), 8192, 0},
        {"Exif at 100.004 dpi, 20000 pixels wide: 200 inches at 100 dpi",
         exif_without_jfif(longest, 1, 25001, 250), 8192, 0},
        {"TIFF at 100.004 dpi, 20000 pixels wide", grey_at(20000, 20, 25001, 250, 2), 8192, 0},
        {"TIFF at 99.996 dpi, 20000 pixels wide: over 200 inches at either",
         grey_at(20000, 20, 24999, 250, 2), 8192, 0},
        {"TIFF at 10.0005 dpi, 1999 pixels wide: 199.9 inches at 10 dpi", grey_at(1999, 20, 20001, 2000, 2),
         0, 1},
        {"Exif at 101.6 dpi, 204 x 102: within a point at 102 dpi", exif_without_jfif(within, 1, 508, 5), 0,
         1},
        {"JFIF at 40 dots a centimetre, 204 x 102", per_centimetre(within, 40), 0, 1},
    });
}

/// A JFIF file with its density set to x by y dots an inch, each of them 0 or any other.
std::string jfif_density(std::string jfif, int x, int y) {
    jfif[13] = 1;
    jfif[14] = static_cast<char>(x >> 8);
    jfif[15] = static_cast<char>(x & 0xFF);
    jfif[16] = static_cast<char>(y >> 8);
    jfif[17] = static_cast<char>(y & 0xFF);
    return jfif;
}

// A resolution given one way only (a JFIF density of 100 x 0, a TIFF with XResolution and no YResolution or
// one of 0) is none: the page is written at 200 dpi both ways, and its size is judged there, not at the side
// it gives. 20000 pixels are 200 inches at 100 dpi but 100 at 200, and 8 pixels 0.027 inch at 300 dpi but
// 0.04 at 200: such pages are pages, in every format; 7 pixels are under 0.04 inch at 200 dpi however wide
// they would be at the resolution of the other side. JPEG and TIFF twins answer alike.
TEST_F(KQMalformedPageTest, AResolutionGivenOneWayIsNoneAndThePageIsJudgedAtTheDefault) {
    const std::string longest = jfif_jpeg(box, "longest", scenery(20000, 8, 1), "-quality 75", 150);
    const std::string low = jfif_jpeg(box, "low", scenery(48, 8, 1), "-quality 85", 150);
    const std::string lower = jfif_jpeg(box, "lower", scenery(48, 7, 1), "-quality 85", 150);
    const auto grey_of = [](int width, int height, std::vector<Entry> resolution) {
        return plain_page(width, height, 1, 1, std::string(static_cast<size_t>(width) * height, '\x80'),
                          std::move(resolution));
    };
    // Each row with the width of its page.
    const std::vector<std::pair<Row, int>> cases = {
        {{"JFIF 100 x 0, 20000 x 8: 200 inches at 100 dpi, 100 at 200", jfif_density(longest, 100, 0), 0, 1},
         20000},
        {{"JFIF 0 x 300, 48 x 8: 0.027 inch high at 300 dpi, 0.04 at 200", jfif_density(low, 0, 300), 0, 1},
         48},
        {{"JFIF 150 x 0, 48 x 7: 0.035 inch high at 200 dpi", jfif_density(lower, 150, 0), 8192, 0}, 48},
        {{"TIFF XResolution 100, no YResolution, 20000 x 8", grey_of(20000, 8, {{282, 5, {100, 1}}}), 0, 1},
         20000},
        {{"TIFF XResolution 100, YResolution 0, 20000 x 8",
          grey_of(20000, 8, {{282, 5, {100, 1}}, {283, 5, {0, 1}}}), 0, 1},
         20000},
        {{"TIFF XResolution 0, YResolution 300, 48 x 8",
          grey_of(48, 8, {{282, 5, {0, 1}}, {283, 5, {300, 1}}}), 0, 1},
         48},
    };
    std::vector<Row> rows;
    for (const auto& c : cases) {
        rows.push_back(c.first);
    }
    run_rows(rows);
    // The pages taken are written at 200 dpi in every format.
    for (size_t r = 0; r < cases.size(); ++r) {
        const Row& row = cases[r].first;
        if (row.answer != 0) {
            continue;
        }
        SCOPED_TRACE(row.what);
        for (const JobFormat& f : kFormats) {
            SCOPED_TRACE(f.name);
            const std::string out = box.path("row" + std::to_string(r) + f.extension);
            EXPECT_EQ(output_dpi(out, f.format != 2, cases[r].second), 200);
        }
    }
}

// Grey written white-is-zero (PhotometricInterpretation 0, as pnmtotiff -miniswhite writes it) is read as
// the grey it shows, at 8 bits as at 1: its pixels are libtiff's, in every format.
TEST_F(KQMalformedPageTest, WhiteIsZeroGreyIsReadAsTheGreyItShows) {
    const Image page = scenery(48, 32, 1);
    const std::string pgm = box.path("grey.pgm");
    write_ppm(pgm, page);
    const std::string tool = box.path("miniswhite.tif");
    // run_tool keeps the tool's output streams for itself: the TIFF goes to its file inside the shell.
    const ToolResult made = run_tool("sh -c \"pnmtotiff -miniswhite '" + pgm + "' > '" + tool + "'\"");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string samples(page.pixels.begin(), page.pixels.end());
    const std::string plain = plain_page(48, 32, 1, 0, samples);
    run_rows({
        {"8-bit white-is-zero grey", plain, 0, 1},
        {"pnmtotiff -miniswhite", read_file(tool), 0, 1},
    });
    expect_libtiff_pixels(plain, 0);
    expect_libtiff_pixels(read_file(tool), 0);
}

// Grey written white-is-zero with an extra sample is answered as its black-is-zero twin: at 8 bits it is
// read in every format, the grey it shows laid over white where the extra sample is alpha (unassociated,
// or associated: the stored value weighted) and the extra sample dropped where its meaning is unspecified
// or not listed; a transparent pixel is white, never the negative of the page. At 2 and 4 bits it is
// refused for its depth (8197), as its twin is. The pixels are compared with the grey the samples make by
// TIFF's definitions, exactly in uncompressed TIFF output, and where libtiff drops the extra sample, with
// libtiff's.
TEST_F(KQMalformedPageTest, WhiteIsZeroGreyWithAnExtraSampleIsAnsweredAsItsBlackIsZeroTwin) {
    constexpr int kW = 48;
    constexpr int kH = 32;
    Image shown = make_image(kW, kH, 1); // the grey the stored samples show, alpha aside
    Image overWhite = shown;             // that grey laid over white by its alpha
    std::string whiteIsZero;             // 255 - grey, alpha
    std::string associated;              // (255 - grey) weighted by alpha, alpha
    std::string blackIsZero;             // grey, alpha
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const int grey = 40 + 4 * x;
            const int alpha = 255 - 8 * y; // opaque at the top, nearly transparent at the bottom
            const size_t i = static_cast<size_t>(y) * kW + x;
            shown.pixels[i] = static_cast<uint8_t>(grey);
            overWhite.pixels[i] = static_cast<uint8_t>((grey * alpha + 255 * (255 - alpha) + 127) / 255);
            whiteIsZero += {static_cast<char>(255 - grey), static_cast<char>(alpha)};
            associated += {static_cast<char>(((255 - grey) * alpha + 127) / 255), static_cast<char>(alpha)};
            blackIsZero += {static_cast<char>(grey), static_cast<char>(alpha)};
        }
    }
    // Pages of 2 or 4 bits a sample, grey and an unassociated alpha.
    auto shallow = [](int bits, uint32_t photometric) {
        const int rowBytes = (kW * 2 * bits + 7) / 8;
        return tiff_bytes({{256, 3, {kW}},
                           {257, 3, {kH}},
                           {258, 3, {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits)}},
                           {259, 3, {1}},
                           {262, 3, {photometric}},
                           {277, 3, {2}},
                           {278, 3, {kH}},
                           {282, 5, {150, 1}},
                           {283, 5, {150, 1}},
                           {296, 3, {2}},
                           {338, 3, {2}}},
                          {std::string(static_cast<size_t>(rowBytes) * kH, '\x5A')});
    };
    struct Case {
        const char* what;
        std::string input;
        int answer;
        const Image* expected;
        bool libtiffDrops; // libtiff drops the extra sample: its pixels are the page's too
    };
    const std::vector<Case> cases = {
        {"8 bits, ExtraSamples 2 (unassociated alpha)",
         plain_page(kW, kH, 2, 0, whiteIsZero, {{338, 3, {2}}}), 0, &overWhite, false},
        {"8 bits, ExtraSamples 1 (associated alpha)", plain_page(kW, kH, 2, 0, associated, {{338, 3, {1}}}),
         0, &overWhite, false},
        {"8 bits, ExtraSamples 0 (unspecified)", plain_page(kW, kH, 2, 0, whiteIsZero, {{338, 3, {0}}}), 0,
         &shown, true},
        {"8 bits, no ExtraSamples", plain_page(kW, kH, 2, 0, whiteIsZero), 0, &shown, true},
        {"8 bits, the black-is-zero twin of ExtraSamples 2",
         plain_page(kW, kH, 2, 1, blackIsZero, {{338, 3, {2}}}), 0, &overWhite, false},
        {"4 bits, white-is-zero", shallow(4, 0), 8197, nullptr, false},
        {"4 bits, the black-is-zero twin", shallow(4, 1), 8197, nullptr, false},
        {"2 bits, white-is-zero", shallow(2, 0), 8197, nullptr, false},
        {"2 bits, the black-is-zero twin", shallow(2, 1), 8197, nullptr, false},
    };
    const JobFormat uncompressed{"format 2 uncompressed", 2, 0, 0, ".tif"};
    std::vector<JobFormat> formats(std::begin(kFormats), std::end(kFormats));
    formats.push_back(uncompressed);
    for (size_t c = 0; c < cases.size(); ++c) {
        const Case& row = cases[c];
        SCOPED_TRACE(row.what);
        const std::string input = box.path("extra" + std::to_string(c) + ".tif");
        write_file(input, row.input);
        for (const JobFormat& f : formats) {
            SCOPED_TRACE(f.name);
            const std::string out = box.path("extra" + std::to_string(c) + "_" + std::to_string(f.format) +
                                             "_" + std::to_string(f.encode_type) + f.extension);
            run_between_good_pages(box, f, out, good, input, row.answer);
            EXPECT_EQ(checked_page_count(out, f.format != 2), row.answer == 0 ? 3 : 2);
            if (row.expected == nullptr) {
                continue;
            }
            if (f.format != 2 || f.encode_type == 4) {
                expect_page_like(box, out, f.format != 2, *row.expected, 150);
                continue;
            }
            // Uncompressed TIFF output: every pixel within the rounding of the YCbCr output.
            int w = 0;
            int h = 0;
            const std::vector<uint32_t> got = libtiff_rgba(out, 1, w, h);
            ASSERT_EQ(w, kW);
            ASSERT_EQ(h, kH);
            int worst = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                worst =
                    std::max(worst, std::abs(static_cast<int>(TIFFGetG(got[i])) - row.expected->pixels[i]));
            }
            EXPECT_LE(worst, 3);
        }
        if (row.libtiffDrops) {
            expect_libtiff_pixels(row.input, 0);
        }
    }
}

// Directories of a TIFF's chain that are no pages of their own: a reduced-resolution copy of an image
// (NewSubfileType bit 0: GDAL's tiled overviews, tifffile's chained reduced images, a thumbnail before the
// page) and a transparency mask (bit 2) are passed over in every format, as viewers pass them over; the
// page is the one they belong to, its pixels libtiff's. Bit 1 (a page of a multipage file) keeps a page a
// page, and a file of no directory that is a page holds no page that can be found (8193, nothing added).
TEST_F(KQMalformedPageTest, TiffDirectoriesThatAreNoPagesArePassedOver) {
    const TiffPage page{grey_page(64, 48)};
    const TiffPage second{test_page(64, 48, 3)};
    const TiffPage reduced{grey_page(32, 24)};
    const TiffPage thumbnail{grey_page(16, 12)};
    TiffPage mask{grey_page(64, 48)};
    mask.bits = 1;
    mask.photometric = PHOTOMETRIC_MASK;
    // NewSubfileType of directory n (write_tiff writes 2, a page of a multipage file, in every directory).
    auto typed = [](std::string tiff, const std::vector<std::pair<int, uint32_t>>& types) {
        for (const auto& [n, type] : types) {
            tiff = with_short(std::move(tiff), n, 254, type);
        }
        return tiff;
    };
    // GDAL's overviews: the page in strips, then its reduced copies in tiles of 16 x 16.
    const std::string overviews = [&] {
        const std::string path = box.path("overviews.tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        EXPECT_NE(tif, nullptr);
        if (tif == nullptr) {
            return std::string();
        }
        for (const Image* im : {&page.image, &reduced.image, &thumbnail.image}) {
            const bool level = im != &page.image;
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, level ? FILETYPE_REDUCEDIMAGE : 0);
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(im->width));
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(im->height));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1));
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 150.0f * im->width / page.image.width);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, 150.0f * im->width / page.image.width);
            if (!level) {
                TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(im->height));
                for (int y = 0; y < im->height; ++y) {
                    EXPECT_EQ(TIFFWriteScanline(tif, const_cast<uint8_t*>(im->at(0, y)),
                                                static_cast<uint32_t>(y), 0),
                              1);
                }
            } else {
                TIFFSetField(tif, TIFFTAG_TILEWIDTH, static_cast<uint32_t>(16));
                TIFFSetField(tif, TIFFTAG_TILELENGTH, static_cast<uint32_t>(16));
                std::vector<uint8_t> tile(16 * 16);
                for (int ty = 0; ty < im->height; ty += 16) {
                    for (int tx = 0; tx < im->width; tx += 16) {
                        for (int y = 0; y < 16; ++y) {
                            for (int x = 0; x < 16; ++x) {
                                const bool inside = tx + x < im->width && ty + y < im->height;
                                tile[y * 16 + x] = inside ? im->at(tx + x, ty + y)[0] : 0;
                            }
                        }
                        EXPECT_GT(TIFFWriteTile(tif, tile.data(), static_cast<uint32_t>(tx),
                                                static_cast<uint32_t>(ty), 0, 0),
                                  0);
                    }
                }
            }
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
        const ToolResult info = run_tool("tiffinfo '" + path + "'");
        EXPECT_NE(info.output.find("Tile Width: 16"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("reduced-resolution image"), std::string::npos) << info.output;
        return read_file(path);
    }();
    struct Case {
        const char* what;
        std::string input;
        int answer;
        int pages;         // pages of the input in the document
        int pageDirectory; // the directory of the input's first page, for its pixels
    };
    const std::vector<Case> cases = {
        {"a page and its tiled overviews (gdaladdo)", overviews, 0, 1, 0},
        {"a page and a chained reduced-resolution copy in strips",
         typed(tiff_of(box, {page, reduced}), {{1, 1}}), 0, 1, 0},
        {"a thumbnail directory before the page", typed(tiff_of(box, {thumbnail, page}), {{0, 1}, {1, 0}}), 0,
         1, 1},
        {"a transparency mask after the page", typed(tiff_of(box, {page, mask}), {{0, 0}, {1, 4}}), 0, 1, 0},
        {"two pages, each followed by its reduced copy",
         typed(tiff_of(box, {page, reduced, second, reduced}), {{1, 1}, {3, 1}}), 0, 2, 0},
        {"two pages of a multipage file (bit 1)", tiff_of(box, {page, second}), 0, 2, 0},
        {"a reduced-resolution directory alone", typed(tiff_of(box, {reduced}), {{0, 1}}), 8193, 0, 0},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        const Case& row = cases[c];
        SCOPED_TRACE(row.what);
        const std::string input = box.path("dirs" + std::to_string(c) + ".tif");
        write_file(input, row.input);
        Image view;
        if (row.answer == 0) {
            int w = 0;
            int h = 0;
            const std::vector<uint32_t> rgba = libtiff_rgba(input, row.pageDirectory, w, h);
            ASSERT_FALSE(rgba.empty()) << "libtiff reads the page";
            view = make_image(w, h, 1);
            for (size_t i = 0; i < rgba.size(); ++i) {
                view.pixels[i] = static_cast<uint8_t>(
                    (77 * TIFFGetR(rgba[i]) + 150 * TIFFGetG(rgba[i]) + 29 * TIFFGetB(rgba[i]) + 128) >> 8);
            }
        }
        for (const JobFormat& f : kFormats) {
            SCOPED_TRACE(f.name);
            const std::string out = box.path("dirs_out" + std::to_string(c) + f.extension);
            const JobRun run = run_job(box, f, out, {good, input, good});
            EXPECT_EQ(run.answers, (std::vector<int>{0, 0, row.answer, 0, 0}));
            ASSERT_EQ(run.begun.size(), 5u);
            EXPECT_EQ(run.begun[2], row.pages) << "pages begun";
            EXPECT_EQ(checked_page_count(out, f.format != 2), 2 + row.pages);
            if (row.answer == 0) {
                expect_page_like(box, out, f.format != 2, view, 150, /*hardEdges=*/true);
            }
        }
    }
}

/// Grey of `bits` bits a sample as netpbm's pnmtotiff writes it (-miniswhite: PhotometricInterpretation 0),
/// from a PGM of maxval 2^bits - 1 holding a ramp.
std::string pnmtotiff_grey(const Sandbox& box, int bits, bool minIsWhite) {
    const int maxval = (1 << bits) - 1;
    std::string pgm = "P5\n48 32\n" + std::to_string(maxval) + "\n";
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 48; ++x) {
            pgm += static_cast<char>((x + y) * maxval / 78);
        }
    }
    const std::string name = "grey" + std::to_string(bits) + (minIsWhite ? "w" : "b");
    write_file(box.path(name + ".pgm"), pgm);
    // run_tool keeps the tool's output streams for itself: the TIFF goes to its file inside the shell.
    const ToolResult made =
        run_tool("sh -c \"pnmtotiff " + std::string(minIsWhite ? "-miniswhite " : "") + "'" +
                 box.path(name + ".pgm") + "' > '" + box.path(name + ".tif") + "'\"");
    EXPECT_EQ(made.status, 0) << made.output;
    const ToolResult info = run_tool("tiffinfo '" + box.path(name + ".tif") + "'");
    EXPECT_NE(info.output.find("Bits/Sample: " + std::to_string(bits)), std::string::npos) << info.output;
    EXPECT_NE(info.output.find(minIsWhite ? "min-is-white" : "min-is-black"), std::string::npos)
        << info.output;
    return read_file(box.path(name + ".tif"));
}

// Answers that name their case: a depth the library does not read is 8197 whatever its sample format (16-bit
// floating-point grey with its SMinSampleValue and SMaxSampleValue as DOUBLE, as GraphicsMagick writes it, as
// 16-bit integer grey) and whatever its photometric (2- and 4-bit grey white-is-zero as black-is-zero, where
// white-is-zero was taken for a colour space), and those two tags as DOUBLE on an 8-bit page do not refuse
// it; a TIFF cut short before its first directory is whole (what a writer that puts the directory last
// leaves) holds no page that can be found: 8193, and nothing of it is in the document.
TEST_F(KQMalformedPageTest, AnswersNameTheCaseTheyAre) {
    // SMinSampleValue 0.0 and SMaxSampleValue 1.0 as doubles (two little-endian words each).
    const std::vector<Entry> doubleRange = {{340, 12, {0, 0}}, {341, 12, {0, 0x3FF00000u}}};
    auto sixteen_bits = [&](uint32_t sampleFormat) {
        std::vector<Entry> entries = {{256, 3, {48}}, {257, 3, {32}},          {258, 3, {16}},
                                      {259, 3, {1}},  {262, 3, {1}},           {277, 3, {1}},
                                      {278, 3, {32}}, {282, 5, {150, 1}},      {283, 5, {150, 1}},
                                      {296, 3, {2}},  {339, 3, {sampleFormat}}};
        if (sampleFormat == 3) {
            entries.insert(entries.end(), doubleRange.begin(), doubleRange.end());
        }
        // 1.0 as a half-precision float; as an integer a dark grey.
        std::string samples;
        for (int i = 0; i < 48 * 32; ++i) {
            samples += std::string("\x00\x3C", 2);
        }
        return tiff_bytes(entries, {samples});
    };
    const std::string whole = plain_page(48, 32, 1, 1, std::string(48 * 32, '\x80'));
    const uint32_t directory = get32(whole, 4);
    ASSERT_GE(directory, 8u + 48 * 32) << "the directory follows the strip";
    run_rows({
        {"16-bit floating-point grey", sixteen_bits(3), 8197, 0},
        {"16-bit integer grey", sixteen_bits(1), 8197, 0},
        {"4-bit grey, pnmtotiff -miniswhite", pnmtotiff_grey(box, 4, true), 8197, 0},
        {"2-bit grey, pnmtotiff -miniswhite", pnmtotiff_grey(box, 2, true), 8197, 0},
        {"4-bit grey, pnmtotiff", pnmtotiff_grey(box, 4, false), 8197, 0},
        {"2-bit grey, pnmtotiff", pnmtotiff_grey(box, 2, false), 8197, 0},
        {"8-bit grey with its sample range as DOUBLE",
         plain_page(48, 32, 1, 1, std::string(48 * 32, '\x80'), doubleRange), 0, 1},
        {"cut before its first directory", whole.substr(0, directory), 8193, 0},
        {"cut inside its first directory", whole.substr(0, directory + 20), 8193, 0},
    });
}

} // namespace
