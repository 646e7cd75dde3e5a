// Pages whose TIFF or JPEG structure is malformed, each through the exports in a job between good pages in
// formats 0, 1 and 2: the answer is the same in every format, the good pages around it answer 0, and the
// document holds exactly the pages answered for, read clean by qpdf and libtiff.

#include "tests/compactpdf/interface/KqJobSupport.h"
#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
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

struct Row {
    const char* what;
    std::string input; // file bytes
    int answer;        // of File, in every format
    int pages;         // the input's pages in the document
};

/// Runs each row's input between good pages in formats 0, 1 and 2.
void run_rows(const Sandbox& box, const std::vector<Row>& rows) {
    const std::string good = box.path("good.tif");
    write_file(good, rgb_tiff(48, 32, 16, {}));
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(row.what);
        const std::string input = box.path("row" + std::to_string(r));
        write_file(input, row.input);
        for (const JobFormat& f : kFormats) {
            SCOPED_TRACE(f.name);
            const std::string out = box.path("row" + std::to_string(r) + f.extension);
            const JobRun run = run_job(box, f, out, {good, input, good});
            ASSERT_EQ(run.answers.size(), 5u);
            EXPECT_EQ(run.answers[0], 0) << "Init";
            EXPECT_EQ(run.answers[1], 0);
            EXPECT_EQ(run.answers[2], row.answer);
            EXPECT_EQ(run.answers[3], 0);
            EXPECT_EQ(run.answers[4], 0) << "End";
            EXPECT_EQ(checked_page_count(out, f.format != 2), 2 + row.pages);
        }
    }
}

// TIFF directories that do not describe a page that can be read: a YCbCr page of one sample (whatever
// its compression, first or second page of its file) is refused, where a reader that took it wrote a
// directory libtiff cannot open, and lost the pages after it to every reader; a directory whose next
// offset points back to itself is one page, not two.
TEST(KQMalformedPageTest, TiffDirectoriesThatContradictThemselves) {
    Sandbox box;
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
    run_rows(box, {
                      {"photometric YCbCr, one sample, uncompressed",
                       with_short(tiff_of(box, {grey}), 0, 262, 6), 8192, 0},
                      {"photometric YCbCr, one sample, PackBits",
                       with_short(tiff_of(box, {packbits}), 0, 262, 6), 8192, 0},
                      {"photometric YCbCr, one sample, JPEG", with_short(tiff_of(box, {jpeg}), 0, 262, 6),
                       8192, 0},
                      {"the second page says YCbCr with one sample: the first page stays",
                       with_short(tiff_of(box, {colour, grey}), 1, 262, 6), 8192, 1},
                      {"the first directory's next offset is its own", loop, 0, 1},
                  });
}

// JPEG data that cannot make the page it declares: a frame whose components name a quantisation table no
// DQT defined (baseline, progressive, with restarts) is refused rather than decoded flat grey; a frame
// taller than libjpeg decodes (65535 rows) is refused in format 2 too, which would write it as one JPEG
// strip no reader opens; a frame that declares far more blocks than its data can hold (a kilobyte
// claiming 20000 x 20000, a progressive file claiming 65535 rows) is refused at once, while a file cut
// short that still holds much of its page is kept as damaged.
TEST(KQMalformedPageTest, JpegFramesTheirDataCannotMake) {
    Sandbox box;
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
    run_rows(
        box,
        {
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

// PackBits runs that pass the end of what they may fill, against libtiff: wherever libtiff discards bytes
// "to avoid buffer overrun" (a run past the end of its strip), the page is damaged (8193) in every
// format, as for the other codecs; the sound page is read clean by both. libtiff decodes a strip as a
// whole and so says nothing of a run that passes the end of a row within its strip, but TIFF 6.0 packs
// each row separately: such a run is damage too.
TEST(KQMalformedPageTest, PackBitsRunsPastTheirRowAgainstLibtiff) {
    Sandbox box;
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
        const bool sound = i == 0;
        rows.push_back({cases[i].what, cases[i].input, sound ? 0 : 8193, 1});
    }
    run_rows(box, rows);
}

// Damage a reader meets part way, in both builds: a TIFF whose JPEG strip stops its decoder after the
// page was begun is refused (its page taken out again), and a stray stand-alone marker (SOI, or a second
// SOF) between two scans of a progressive JPEG marks the page damaged.
TEST(KQMalformedPageTest, DamageMetPartWay) {
    Sandbox box;
    const std::string progressive =
        jfif_jpeg(box, "progressive", scenery(96, 64, 3), "-quality 90 -progressive", 150);
    const size_t frame = frame_header(progressive);
    ASSERT_NE(frame, std::string::npos);
    const std::string sof = progressive.substr(frame, 2 + 17); // three components
    ASSERT_EQ(sof.substr(0, 2), "\xFF\xC2");
    run_rows(box,
             {
                 {"a JPEG strip that stops its decoder",
                  read_file(std::string(SD_SOURCE_DIR) + "/tests/fuzz/corpus/tiff_page/"
                                                         "jpeg_page_whose_data_stops_its_decoder_is_refused_"
                                                         "not_kept_damaged.tif"),
                  8192, 0},
                 {"SOI between two progressive scans", with_marker_between_scans(progressive, "\xFF\xD8"),
                  8193, 1},
                 {"a second SOF between two progressive scans", with_marker_between_scans(progressive, sof),
                  8193, 1},
             });
}

} // namespace
