// The exports' result codes and log lines, the job's life (second Init, refused Init, End), the ini file
// and the parameter-file table, and what the library leaves of the host process's settings.

#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>
#include <link.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kqtest;

// Ini text for the tests that read compactpdf.log. The default is KQ_LOG=0, and with it the log
// stays empty, so a test that expects log lines has to pass this in LoadOptions::ini. It ends in a
// newline so that further sections can be appended, as the parameter-table test does.
const char* const kLogOn = "[DEBUG]\nKQ_LOG=1\n";

// Starts from an even image of the given value and paints the strokes at 20 in each sample. A
// letter is drawn only where left + 16 < width, so it never touches the right edge: a page 64 wide
// gets two, at x = 8 and x = 32, and one of 24 or less gets none. The rows start at a quarter of
// the height and are clipped at the bottom.
Image flat_page(int width, int height, int samples, uint8_t value) {
    Image image = make_image(width, height, samples, value);
    // Letter-like dark strokes (an "H" every 24 pixels) for the segmentation to find.
    for (int left = 8; left + 16 < width; left += 24) {
        for (int y = height / 4; y < height / 4 + 20 && y < height; ++y) {
            for (int x = left; x < left + 16; ++x) {
                // The letter's box is 16 x 20 pixels: columns 0-2 and 13-15 are the uprights, rows
                // 9-11 the crossbar. On a page 64 high the letter covers rows 16-35 and its bar
                // rows 25-27.
                const bool stroke =
                    x < left + 3 || x >= left + 13 || (y >= height / 4 + 9 && y < height / 4 + 12);
                // The stroke test sits in the loop condition, so a pixel outside the letter keeps
                // the page's value.
                for (int c = 0; c < samples && stroke; ++c)
                    image.at(x, y)[c] = 20;
            }
        }
    }
    return image;
}

// Keeps a log excerpt of several lines within one answer string: a line end CR LF becomes the four
// characters \r\n. Backslashes in the text stay as they are, so the result is for comparing and
// cannot be turned back. Expected pieces must go through the same function before they are
// searched for.
std::string escape_lines(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// One call with the answer it must give. The rows run in table order against one loaded library,
// so a row's result depends on the job state the rows before it left behind; a row moved or
// inserted elsewhere can change the answers of those after it.
struct CodeRow {
    const char* what;
    // Takes the Api as an argument because the table is built before the library is loaded. The
    // lambdas capture the test's locals by reference, so those must live until run_loaded has
    // returned.
    std::function<int(const Api&)> call;
    int code;
    std::vector<std::string> log; // pieces the call's log text must hold
};

// The callback is a plain function with nothing captured, so its count lives at file scope. It is
// not reset by itself: a row that reads it sets it to 0 first.
int g_progressCalls = 0;
void count_progress(KQProgress*) {
    ++g_progressCalls;
}

// Writes one input file for each kind of refusal, then makes the table's calls in order inside one
// loaded library. For each call it records the code and the text the log gained, and compares both
// after the run, when the job no longer depends on them.
TEST(KQExportsTest, ResultCodesAndTheirLogLines) {
    Sandbox box;
    const std::string good = box.path("good.tif");
    write_tiff(good, {TiffPage{flat_page(64, 64, 3, 240)}});
    TiffPage g4{flat_page(64, 64, 1, 240)};
    g4.bits = 1;
    g4.compression = COMPRESSION_CCITTFAX4;
    write_tiff(box.path("g4.tif"), {g4});
    TiffPage deep{flat_page(64, 64, 1, 240)};
    deep.bits = 16;
    write_tiff(box.path("deep.tif"), {deep});
    TiffPage cmyk{flat_page(64, 64, 4, 10)};
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    write_tiff(box.path("cmyk.tif"), {cmyk});
    TiffPage palette{flat_page(64, 64, 1, 240)};
    palette.photometric = PHOTOMETRIC_PALETTE;
    write_tiff(box.path("palette.tif"), {palette});
    TiffPage deflate{flat_page(64, 64, 3, 240)};
    deflate.compression = COMPRESSION_ADOBE_DEFLATE;
    write_tiff(box.path("deflate.tif"), {deflate});
    // Carries two refused properties at once, the palette colour and the Deflate compression. Each
    // has its own code (8196 and 8200), so the answer for this file shows which of the two is
    // checked first.
    TiffPage paletteDeflate = palette;
    paletteDeflate.compression = COMPRESSION_ADOBE_DEFLATE;
    write_tiff(box.path("palette_deflate.tif"), {paletteDeflate});
    write_file(box.path("page.pgm"), "P5\n4 4\n255\n" + std::string(16, '\x80'));
    // The shell creates page.png through the redirection even when the converter fails, so the
    // exit status is checked here and the file's signature after it.
    ASSERT_EQ(run_tool("(pnmtopng '" + box.path("page.pgm") + "' > '" + box.path("page.png") + "')").status,
              0);
    // A PNG starts with the byte 0x89 and then the letters, hence the three characters from
    // position 1.
    ASSERT_EQ(read_file(box.path("page.png")).substr(1, 3), "PNG");
    write_file(box.path("garbage.bin"), "this is no image at all, just some text bytes\n");
    // The length is given because the literal holds zero bytes: without it the string would end
    // after "II*". The eight bytes are a whole little-endian TIFF header whose offset to the first
    // directory is 0, which means that there is no page.
    write_file(box.path("no_pages.tif"), std::string("II*\0\0\0\0\0", 8));
    // This empty folder serves twice: as an input path that is no file, and as a parameter folder
    // that exists but holds no parameter file.
    std::filesystem::create_directory(box.path("nocfg"));
    // Nobody ever opens this FIFO for writing, so a plain blocking open for reading would not
    // return.
    ASSERT_EQ(::mkfifo(box.path("input.fifo").c_str(), 0644), 0);

    const std::string cfg = resource_dir();
    const std::string out = box.path("out.pdf");
    const std::string missingFolderOut = box.path("no/such/folder/out.pdf");
    // 64 x 64 x 3 = 12288 bytes, just what okDesc describes. The row with 16 bits a sample
    // describes 24576, so it relies on being refused before the pixels are read; a new row that is
    // to be converted must not describe more than this buffer holds.
    const std::vector<uint8_t> pixels(64 * 64 * 3, 200);
    // The records point at the characters of these strings, so each string is a named local that
    // outlives the calls instead of a temporary.
    KQCfgDirectory cfgRecord{2, cfg.c_str()};
    const std::string noCfg = box.path("nocfg");
    KQCfgDirectory noCfgRecord{2, noCfg.c_str()};
    const std::string missingCfg = box.path("missing");
    KQCfgDirectory missingCfgRecord{2, missingCfg.c_str()};
    // Takes the description by value, so that a row can pass a braced list or the constant okDesc
    // and the call still gets the address of a modifiable copy. The last nullptr ends the list of
    // records; rows that need a record call api.page themselves.
    auto page = [&](const Api& api, KQPageDesc desc) {
        return api.page(pixels.data(), &desc, nullptr, nullptr);
    };
    // The accepted description. In order: version, colour, width, height, samples a pixel, bits a
    // sample, dpi and interleave. The refusal rows below start from these values and change what
    // they test.
    const KQPageDesc okDesc{1, 0, 64, 64, 3, 8, 150, 1};

    // The order builds the job's life: no job, refused Inits that must leave no job behind, one
    // good Init, refused inputs that must leave the job usable (the good Page after them answers
    // 0), Cancel, End, and at last a job over the empty folder.
    const std::vector<CodeRow> rows = {
        // Before any job.
        {"File before Init",
         [&](const Api& a) { return a.file(good.c_str(), nullptr, nullptr); },
         -2,
         {"KQMRCPDFFile: SEQUENCE_ERROR \r\n"}},
        {"Page before Init",
         [&](const Api& a) { return page(a, okDesc); },
         -2,
         {"KQMRCPDFPage: SEQUENCE_ERROR "}},
        {"Init without any cfg directory",
         [&](const Api& a) { return a.init(out.c_str(), 1, nullptr); },
         4098,
         {"check_file: NO_DIRECTORY \r\n"}},
        {"Init with a missing cfg directory",
         [&](const Api& a) { return a.init(out.c_str(), 1, &missingCfgRecord, nullptr); },
         4098,
         {"check_file: NO_DIRECTORY "}},
        {"Init with a record kind 3",
         [&](const Api& a) {
             // Kind 3 is the deskew record, which File and Page take further down. Init refuses it
             // for its kind, so the log names no setting, unlike the JPEG quality row.
             KQDeskew d{3, 0, 0, 0, 0};
             return a.init(out.c_str(), 1, &cfgRecord, &d, nullptr);
         },
         4097,
         {"KQMRCPDFInit: UNSUPPORT_PARAM "}},
        {"Init with format 3",
         [&](const Api& a) { return a.init(out.c_str(), 3, &cfgRecord, nullptr); },
         4097,
         {"KQMRCPDFInit: UNSUPPORT_PARAM "}},
        {"Init with a JPEG quality above 100: a bad record",
         [&](const Api& a) {
             // 101 is the first value past the range's end. The kind is one that Init takes, so
             // the refusal is for the value and the log names the setting.
             KQPDFJpegParam j{4, -1, 101, 0};
             return a.init(out.c_str(), 1, &cfgRecord, &j, nullptr);
         },
         4097,
         {"KQMRCPDFInit: UNSUPPORT_PARAM JPEG quality\r\n"}},
        {"Init with a cfg directory that is a regular file",
         [&](const Api& a) {
             // The path exists, so this row tells a check for a folder from a mere check for
             // existence.
             KQCfgDirectory fileRecord{2, good.c_str()};
             return a.init(out.c_str(), 1, &fileRecord, nullptr);
         },
         4098,
         {"check_file: NO_DIRECTORY "}},
        {"Init of an output that cannot be created",
         [&](const Api& a) { return a.init(missingFolderOut.c_str(), 1, &cfgRecord, nullptr); },
         -5,
         {"KQMRCPDFInit: " + missingFolderOut + " File could not be open\r\n",
          "KQMRCPDFInit: FILE_W_OPEN_ERROR "}},
        {"File after a refused Init",
         [&](const Api& a) { return a.file(good.c_str(), nullptr, nullptr); },
         -2,
         {"SEQUENCE_ERROR"}},
        {"Page after a refused Init",
         [&](const Api& a) { return page(a, okDesc); },
         -2,
         {"KQMRCPDFPage: SEQUENCE_ERROR "}},
        // A job.
        {"Init",
         [&](const Api& a) { return a.init(out.c_str(), 1, &cfgRecord, nullptr); },
         0,
         {"KQMRCPDFInit Called.\r\n"}},
        {"File of a missing input",
         [&](const Api& a) { return a.file(box.path("none.tif").c_str(), nullptr, nullptr); },
         -3,
         {"KQMRCPDFFile: FILE_CANNOT_OPEN ", "KQMRCPDFFile Called."}},
        {"File of a folder",
         [&](const Api& a) { return a.file(box.path("nocfg").c_str(), nullptr, nullptr); },
         -3,
         {"KQMRCPDFFile: FILE_CANNOT_OPEN "}},
        {"File of a device",
         [&](const Api& a) { return a.file("/dev/null", nullptr, nullptr); },
         -3,
         {"KQMRCPDFFile: FILE_CANNOT_OPEN "}},
        {"File of a FIFO: refused at once, never waiting for a writer",
         [&](const Api& a) {
             alarm(120); // a FIFO opened for reading would wait for a writer for ever
             const int r = a.file(box.path("input.fifo").c_str(), nullptr, nullptr);
             // Takes the timer back; left running, its signal would end the process in the middle
             // of a later row.
             alarm(0);
             return r;
         },
         -3,
         {"KQMRCPDFFile: FILE_CANNOT_OPEN "}},
        {"File of a TIFF without pages",
         [&](const Api& a) { return a.file(box.path("no_pages.tif").c_str(), nullptr, nullptr); },
         8193,
         {"KQMRCPDFFile: INVALID_FILE TIFFファイルなのにデータが存在しない"}},
        {"File with a record kind 7",
         [&](const Api& a) {
             // A bare pair of integers whose first, the record's kind, is 7. File has to refuse it
             // from the kind alone.
             int32_t record[2] = {7, 0};
             return a.file(good.c_str(), nullptr, record, nullptr);
         },
         4097,
         {"KQMRCPDFFile: UNSUPPORT_PARAM "}},
        {"File of a PNG",
         [&](const Api& a) { return a.file(box.path("page.png").c_str(), nullptr, nullptr); },
         8192,
         {"KQMRCPDFFile: INVALID_FORMAT "}},
        {"File of garbage",
         [&](const Api& a) { return a.file(box.path("garbage.bin").c_str(), nullptr, nullptr); },
         8192,
         {"KQMRCPDFFile: INVALID_FORMAT "}},
        {"File of a Group 4 TIFF page",
         [&](const Api& a) { return a.file(box.path("g4.tif").c_str(), nullptr, nullptr); },
         8200,
         {"TIFF_Group4Fax\r\n", "KQMRCPDFFile: UNSUPPORTED_COMPRESS "}},
        {"File of a 16-bit TIFF page",
         [&](const Api& a) { return a.file(box.path("deep.tif").c_str(), nullptr, nullptr); },
         8197,
         {"Unsupported bit depth.16\r\n", "KQMRCPDFFile: UNSUPPORTED_BITS "}},
        {"File of a CMYK TIFF page",
         [&](const Api& a) { return a.file(box.path("cmyk.tif").c_str(), nullptr, nullptr); },
         8196,
         {"KQMRCPDFFile: UNSUPPORTED_C_SPACE "}},
        {"File of a palette TIFF page: its colour is refused",
         [&](const Api& a) { return a.file(box.path("palette.tif").c_str(), nullptr, nullptr); },
         8196,
         {"KQMRCPDFFile: UNSUPPORTED_C_SPACE "}},
        {"File of a Deflate TIFF page: its compression is refused",
         [&](const Api& a) { return a.file(box.path("deflate.tif").c_str(), nullptr, nullptr); },
         8200,
         {"RGB\r\n", "Unknown compression type.8\r\n", "KQMRCPDFFile: UNSUPPORTED_COMPRESS "}},
        {"File of a Deflate palette TIFF page: the colour is checked first",
         [&](const Api& a) { return a.file(box.path("palette_deflate.tif").c_str(), nullptr, nullptr); },
         8196,
         {"KQMRCPDFFile: UNSUPPORTED_C_SPACE "}},
        {"File with an unknown scaling method: a bad record",
         [&](const Api& a) {
             KQDownSample d{1, 100, 9};
             return a.file(good.c_str(), nullptr, &d, nullptr);
         },
         4097,
         {"KQMRCPDFFile: UNSUPPORT_PARAM DownSample\r\n"}},
        {"File with a negative scaling method, also where the page is not down sampled",
         [&](const Api& a) {
             // The target of 600 dpi asks for no reduction, so the method would not be used for
             // this page; it is still checked, because the answer must not depend on the page at
             // hand.
             KQDownSample d{1, 600, -2};
             return a.file(good.c_str(), nullptr, &d, nullptr);
         },
         4097,
         {"KQMRCPDFFile: UNSUPPORT_PARAM DownSample\r\n"}},
        {"File with a deskew searching 45 degrees: a bad record",
         [&](const Api& a) {
             // 45 is one past the widest search of 44 degrees, while the confidence of 5 is within
             // its range, so only the angle can be the reason for the refusal.
             KQDeskew d{3, 45, 5, 1, 0};
             return a.file(good.c_str(), nullptr, &d, nullptr);
         },
         4097,
         {"KQMRCPDFFile: UNSUPPORT_PARAM Deskew\r\n"}},
        {"Page with a deskew confidence of 11: a bad record",
         [&](const Api& a) {
             // The other end of the same check: the angle of 10 is accepted and the confidence of
             // 11 is one past its limit. This also shows that Page checks the record as File does.
             KQDeskew d{3, 10, 11, 1, 0};
             KQPageDesc desc = okDesc;
             return a.page(pixels.data(), &desc, nullptr, &d, nullptr);
         },
         4097,
         {"KQMRCPDFPage: UNSUPPORT_PARAM Deskew\r\n"}},
        {"Page with an unknown scaling method: a bad record",
         [&](const Api& a) {
             KQDownSample d{1, 100, 8};
             KQPageDesc desc = okDesc;
             return a.page(pixels.data(), &desc, nullptr, &d, nullptr);
         },
         4097,
         {"KQMRCPDFPage: UNSUPPORT_PARAM DownSample\r\n"}},
        {"Page of version 2",
         [&](const Api& a) {
             // Colour 5 is wrong as well, but the expected code is 4097 and not the 4100 of a bad
             // colour: the version is checked before the fields it governs.
             return page(a, {2, 5, 64, 64, 3, 8, 150, 1});
         },
         4097,
         {"KQMRCPDFPage: UNSUPPORT_PARAM "}},
        {"Page of colour 2",
         [&](const Api& a) {
             return page(a, {1, 2, 64, 64, 3, 8, 150, 1});
         },
         4100,
         {"KQMRCPDFPage: INVALID_C_SPACE "}},
        {"RGB page of one sample",
         [&](const Api& a) {
             return page(a, {1, 0, 64, 64, 1, 8, 150, 1});
         },
         4101,
         {"KQMRCPDFPage: INVALID_NUM_P "}},
        {"grey page of three samples",
         [&](const Api& a) {
             return page(a, {1, 1, 64, 64, 3, 8, 150, 1});
         },
         4101,
         {"INVALID_NUM_P"}},
        {"Page of 16 bits",
         [&](const Api& a) {
             return page(a, {1, 0, 64, 64, 3, 16, 150, 1});
         },
         4102,
         {"KQMRCPDFPage: INVALID_BITS "}},
        {"Page of interleave 2",
         [&](const Api& a) {
             return page(a, {1, 0, 64, 64, 3, 8, 150, 2});
         },
         4103,
         {"KQMRCPDFPage: INVALID_INTLV "}},
        {"Page of 0 dpi",
         [&](const Api& a) {
             return page(a, {1, 0, 64, 64, 3, 8, 0, 1});
         },
         4097,
         {"KQMRCPDFPage: UNSUPPORT_PARAM "}},
        {"a good Page", [&](const Api& a) { return page(a, okDesc); }, 0, {"KQMRCPDFPage Called."}},
        {"Cancel", [&](const Api& a) { return a.cancel(); }, 0, {"KQMRCPDFCancel Called.\r\n"}},
        {"File after a cancel",
         [&](const Api& a) {
             // Cleared first, so that only the callbacks of this one call are counted.
             g_progressCalls = 0;
             const int r = a.file(good.c_str(), count_progress, nullptr);
             // Folds the callback count into the code: with exactly one call the real result is
             // returned, otherwise a number no row expects. No callback gives -100, two give -102,
             // so the failure message shows the count.
             return g_progressCalls == 1 ? r : -100 - g_progressCalls;
         },
         1,
         {"KQMRCPDFFile: CANCELED キャンセルのシグナルを受け取っている\r\n"}},
        {"Page after a cancel",
         [&](const Api& a) { return page(a, okDesc); },
         1,
         {"KQMRCPDPage: CANCELED キャンセルのシグナルを受け取っている"}},
        {"End", [&](const Api& a) { return a.end(); }, 0, {"KQMRCPDFEnd Called.\r\n"}},
        {"End again", [&](const Api& a) { return a.end(); }, 0, {"KQMRCPDFEnd Called."}},
        // A job whose parameter folder holds no parameter file.
        {"Init over a folder without parameter files",
         [&](const Api& a) { return a.init(out.c_str(), 1, &noCfgRecord, nullptr); },
         0,
         {}},
        {"File without its parameter file",
         [&](const Api& a) { return a.file(good.c_str(), nullptr, nullptr); },
         4098,
         {"check_file: NO_DIRECTORY ", "KQMRCPDFFile: NO_DIRECTORY "}},
        {"Page without its parameter file",
         [&](const Api& a) { return page(a, okDesc); },
         4098,
         {"KQMRCPDFPage: NO_DIRECTORY "}},
    };

    LoadOptions options;
    options.ini = kLogOn;
    const std::string logPath = box.path("compactpdf.log");
    const std::vector<std::string> lines =
        run_loaded(box, options, [&](const Api& api, std::vector<std::string>& o) {
            for (const CodeRow& row : rows) {
                // The log's size before the call marks where the call's own text starts. This
                // holds because the log only grows while the rows run.
                const size_t before = read_file(logPath).size();
                const int code = row.call(api);
                // Code and log text travel in one string with a tab between them. The code holds
                // no tab, so the first one found is the separator even if the log text has others.
                o.push_back(std::to_string(code) + "\t" + escape_lines(read_file(logPath).substr(before)));
            }
            // The last rows leave the job over the empty folder open and no row ends it, so it is
            // closed here before the library is left.
            api.end();
        });
    // Fatal on a mismatch, because the loop below indexes lines by the row number.
    ASSERT_EQ(lines.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const CodeRow& row = rows[i];
        SCOPED_TRACE(row.what);
        const size_t tab = lines[i].find('\t');
        EXPECT_EQ(lines[i].substr(0, tab), std::to_string(row.code));
        const std::string log = lines[i].substr(tab + 1);
        // Each piece has to occur somewhere in the call's text, in any order, and further log
        // lines are allowed. A row with an empty list checks the code alone.
        for (const std::string& piece : row.log) {
            EXPECT_NE(log.find(escape_lines(piece)), std::string::npos)
                << "missing \"" << piece << "\" in " << log;
        }
        // Every line carries the stamp "(yyyy.mm.dd. hh:mm:ss)" except the output-open failure's own line.
        if (row.code != 0 && row.code != -5) {
            // Position 0 must hold the opening bracket and the first two digits of the year. That
            // covers the first line of the call's text only; rows answered 0 are not looked at.
            EXPECT_EQ(log.find("(20"), 0u) << log;
        }
    }
}

// A second Init finishes the job before it (a complete document), and a refused Init leaves no output.
TEST(KQExportsTest, JobsFinishCleanly) {
    // All ten calls are made in one load, because each answer depends on the job state before it.
    // Their codes are compared as one list and the files are inspected after the run.
    Sandbox box;
    const Image image = flat_page(200, 150, 3, 230);
    const std::string first = box.path("first.pdf");
    const std::string second = box.path("second.pdf");
    const std::string refused = box.path("refused.pdf");
    const std::string empty = box.path("empty.pdf");
    const std::vector<std::string> lines =
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& o) {
            const std::string folder = resource_dir();
            KQCfgDirectory cfg{2, folder.c_str()};
            KQPageDesc desc{1, 0, 200, 150, 3, 8, 100, 1};
            o.push_back(std::to_string(api.init(first.c_str(), 0, &cfg, nullptr)));
            o.push_back(std::to_string(api.page(image.pixels.data(), &desc, nullptr, nullptr)));
            // No End comes before this call: Init itself has to complete first.pdf, which the qpdf
            // check below would otherwise report as broken.
            o.push_back(std::to_string(api.init(second.c_str(), 1, &cfg, nullptr)));
            o.push_back(std::to_string(api.page(image.pixels.data(), &desc, nullptr, nullptr)));
            o.push_back(std::to_string(api.end()));
            // Format 3 is refused, so the Page after it finds no job and answers -2, not the job
            // of second.pdf, which End has closed. The End that follows still answers 0 with no
            // job open.
            o.push_back(std::to_string(api.init(refused.c_str(), 3, &cfg, nullptr)));
            o.push_back(std::to_string(api.page(image.pixels.data(), &desc, nullptr, nullptr)));
            o.push_back(std::to_string(api.end()));
            // Init and End both answer 0 although no page came between them; the job counts as
            // successful and only the output is absent.
            o.push_back(std::to_string(api.init(empty.c_str(), 1, &cfg, nullptr)));
            o.push_back(std::to_string(api.end()));
        });
    EXPECT_EQ(lines, (std::vector<std::string>{"0", "0", "0", "0", "0", "4097", "-2", "0", "0", "0"}));
    for (const std::string& pdf : {first, second}) {
        // qpdf ends with status 0 only when it has found neither errors nor warnings, so a file
        // that merely could be repaired fails here too.
        const ToolResult check = run_tool("qpdf --check '" + pdf + "'");
        EXPECT_EQ(check.status, 0) << pdf << ": " << check.output;
    }
    EXPECT_FALSE(std::filesystem::exists(refused)) << "a refused job writes no file";
    EXPECT_FALSE(std::filesystem::exists(empty)) << "a job without pages leaves no half-written document";
}

// Settings out of their range are the caller's error in every format, answered at the call that carries
// them: a JPEG quality outside 0-100 at Init (before the output exists), a deskew whose search range is
// outside 1-44 degrees or whose confidence is outside 0-10 at File and Page, which convert nothing. The
// ends of each range are taken.
TEST(KQExportsTest, SettingsOutOfRangeAreRefusedAtTheirCallInEveryFormat) {
    // Runs the same two tables in each of the three formats: first one job for each JPEG quality,
    // then one single job that meets all the deskew settings.
    Sandbox box;
    const std::string good = box.path("good.tif");
    // Big enough for the skew to be measured at all.
    write_tiff(good, {TiffPage{flat_page(320, 240, 3, 240)}});
    const Image page = flat_page(320, 240, 3, 200);
    const KQPageDesc desc{1, 0, 320, 240, 3, 8, 150, 1};
    struct Quality {
        int32_t value;
        int init;
    };
    // 101 and -2 lie close outside the range, the INT32 limits guard against a value wrapping into
    // it, and 0 and 100 are its accepted ends. The value -1 is not in either table, so nothing is
    // stated about it here.
    const Quality qualities[] = {{101, 4097},       {1000, 4097}, {INT32_MAX, 4097}, {-2, 4097},
                                 {INT32_MIN, 4097}, {0, 0},       {100, 0}};
    struct Skew {
        int32_t angle;
        int32_t confidence;
        int answer;
    };
    // The first four rows break one limit each and keep the other field in range. The last two are
    // the corners 1 with 0 and 44 with 10, which must be taken.
    const Skew skews[] = {{0, 5, 4097},   {45, 5, 4097}, {10, -2, 4097},
                          {10, 11, 4097}, {1, 0, 0},     {44, 10, 0}};
    for (const int format : {0, 1, 2}) {
        SCOPED_TRACE("format " + std::to_string(format));
        const std::string out = box.path("out" + std::to_string(format));
        const std::vector<std::string> lines =
            run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& o) {
                const std::string folder = resource_dir();
                KQCfgDirectory cfg{2, folder.c_str()};
                for (const Quality& q : qualities) {
                    KQPDFJpegParam jpeg{4, 4, q.value, 0};
                    const int init = api.init(out.c_str(), format, &cfg, &jpeg, nullptr);
                    // Looked up between Init and File, so it tells whether Init alone has created
                    // the output: expected for an accepted quality, and not for a refused one.
                    const bool exists = ::access(out.c_str(), F_OK) == 0;
                    // -100 marks a File call that was not made; it differs from the codes expected
                    // here, so a refused Init reads "4097 -100".
                    const int file = init == 0 ? api.file(good.c_str(), nullptr, nullptr) : -100;
                    o.push_back(std::to_string(init) + " " + std::to_string(file) +
                                (exists ? " output" : ""));
                    api.end();
                    // Without this the file of an accepted quality would still be there for the
                    // next row and make a refused Init look as if it had created it.
                    std::remove(out.c_str());
                }
                // One job takes all the deskew rows, so a refused call must neither end the job
                // nor leave a page in it; the page count after the run depends on that.
                KQPDFJpegParam jpeg{4, 4, 75, 0};
                api.init(out.c_str(), format, &cfg, &jpeg, nullptr);
                for (const Skew& s : skews) {
                    KQDeskew d{3, s.angle, s.confidence, 1, 0};
                    // The same record goes to File and to Page, which must give the same answer.
                    const int file = api.file(good.c_str(), nullptr, &d, nullptr);
                    const int added = api.page(page.pixels.data(), &desc, nullptr, &d, nullptr);
                    o.push_back(std::to_string(file) + " " + std::to_string(added));
                }
                o.push_back("end " + std::to_string(api.end()));
            });
        std::vector<std::string> expected;
        for (const Quality& q : qualities) {
            expected.push_back(q.init == 0 ? "0 0 output" : "4097 -100");
        }
        // An accepted row adds two pages, one by File and one by Page. With the two accepted rows
        // of the table the document has 2 x 2 = 4 pages.
        int pages = 0;
        for (const Skew& s : skews) {
            expected.push_back(std::to_string(s.answer) + " " + std::to_string(s.answer));
            pages += s.answer == 0 ? 2 : 0;
        }
        expected.push_back("end 0");
        EXPECT_EQ(lines, expected);
        // Only the calls answered 0 put pages into the document.
        const std::string count =
            format == 2 ? run_tool("tiffinfo '" + out + "' 2>/dev/null | grep -c '^TIFF Directory'").output
                        : run_tool("pdfinfo '" + out + "' | sed -n 's/^Pages: *//p'").output;
        // The TIFF of format 2 is counted by its directories, one a page, and a PDF by the Pages
        // line of pdfinfo. Both commands end their output with a newline, so the expected text is
        // "4" and a newline.
        EXPECT_EQ(count, std::to_string(pages) + "\n");
    }
}

// Format 2 takes the pages a PDF page can hold, as formats 0 and 1 do: one answer for one page in every
// format. A side of more than 32767 pixels, or under 0.04 inch, is refused before the page is coded,
// JPEG or uncompressed, with its size in the log.
TEST(KQExportsTest, Format2RefusesPagesNoPdfPageCanHold) {
    // Each case gets its own load and a job of one page, so that the log text and the output
    // belong to that case alone.
    Sandbox box;
    struct Case {
        const char* what;
        int32_t encodeType;
        int32_t width;
        int32_t height;
        int answer;
    };
    // All pages are at 200 dpi, where 8 pixels are exactly 0.04 inch and 7 are 0.035. The accepted
    // cases sit on both limits at once; 32768 is one pixel past the upper one. The 65501 x 1 page
    // breaks both, as 1 pixel is 0.005 inch.
    const Case cases[] = {
        {"JPEG, 32767 x 8: the widest page, 8 pixels at 200 dpi are 0.04 inch", 4, 32767, 8, 0},
        {"uncompressed, 8 x 32767: the highest page", 0, 8, 32767, 0},
        {"JPEG, 32768 wide: refused", 4, 32768, 8, 8192},
        {"uncompressed, 32768 high: refused", 0, 8, 32768, 8192},
        {"coding 1, uncompressed too, 7 pixels high: under 0.04 inch", 1, 200, 7, 8192},
        {"JPEG, 65501 x 1, more than a JPEG strip can be: refused", 4, 65501, 1, 8192},
    };
    LoadOptions options;
    options.ini = kLogOn;
    const std::string logPath = box.path("compactpdf.log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = box.path("side.tif");
        // The cast comes first so that the whole product is computed as size_t; the widest refused
        // page still gets a buffer of its full size, 65501 x 1 x 3 bytes.
        const std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height * 3, 120);
        const std::vector<std::string> lines =
            run_loaded(box, options, [&](const Api& api, std::vector<std::string>& o) {
                const std::string folder = resource_dir();
                KQCfgDirectory cfg{2, folder.c_str()};
                KQPDFJpegParam jpeg{4, c.encodeType, 75, 0};
                o.push_back(std::to_string(api.init(out.c_str(), 2, &cfg, &jpeg, nullptr)));
                const KQPageDesc desc{1, 0, c.width, c.height, 3, 8, 200, 1};
                // Taken after Init, so that the slice holds the text of the Page call and not
                // Init's own lines.
                const size_t before = read_file(logPath).size();
                o.push_back(std::to_string(api.page(pixels.data(), &desc, nullptr, nullptr)));
                o.push_back(escape_lines(read_file(logPath).substr(before)));
                o.push_back(std::to_string(api.end()));
            });
        ASSERT_EQ(lines.size(), 4u);
        // Element 2 is the log text and is looked at separately. Init and End must answer 0 in
        // each case: a refused page is an error of that call, not of the job.
        EXPECT_EQ(lines[0] + " " + lines[1] + " " + lines[3], "0 " + std::to_string(c.answer) + " 0");
        if (c.answer == 0) {
            // The -D option makes tiffinfo decode the image data as well as read the tags. The
            // printed count is compared and not the status, because grep ends with status 1 when
            // it counts 0 lines.
            EXPECT_EQ(run_tool("tiffinfo -D '" + out + "' 2>&1 | grep -c 'Error\\|Warning'").output, "0\n");
        } else {
            // The page's own size is named, which the writer's refusal further on would not do.
            const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height) +
                                     " pixels at 200 dpi is no page size";
            EXPECT_NE(lines[2].find(size), std::string::npos) << lines[2];
        }
        std::remove(out.c_str());
    }
}

// The library leaves the host's locale and allocation-failure handler as it found them, and a cancel
// from another thread may meet End closing the cancel event.
TEST(KQExportsTest, HostSettingsAndConcurrentCancel) {
    Sandbox box;
    const Image image = flat_page(120, 80, 3, 230);
    const std::vector<std::string> lines =
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& o) {
            std::setlocale(LC_ALL, "C");
            // Makes one category differ from the rest. If the library set and then restored the
            // whole locale as plain "C", the name returned for LC_ALL would no longer match.
            std::setlocale(LC_NUMERIC, "C.UTF-8");
            // Copied into a string, because the buffer setlocale returns may be overwritten by a
            // later call.
            const std::string locale = std::setlocale(LC_ALL, nullptr);
            // A lambda without captures converts to a function pointer, which can be compared
            // later. It aborts, so an allocation that fails while it is installed ends the process
            // at once.
            const std::new_handler handler = [] { std::abort(); };
            std::set_new_handler(handler);
            const std::string folder = resource_dir();
            KQCfgDirectory cfg{2, folder.c_str()};
            KQPageDesc desc{1, 0, 120, 80, 3, 8, 100, 1};
            const std::string pdf = box.path("host.pdf");
            api.init(pdf.c_str(), 1, &cfg, nullptr);
            // Compared here while the job is open and once more after End, so a change that is
            // only undone at the end of the job shows as well.
            o.push_back(std::string(std::setlocale(LC_ALL, nullptr)) == locale ? "locale kept"
                                                                               : "locale changed");
            o.push_back(std::get_new_handler() == handler ? "handler kept" : "handler changed");
            api.page(image.pixels.data(), &desc, nullptr, nullptr);
            api.end();
            o.push_back(std::string(std::setlocale(LC_ALL, nullptr)) == locale ? "locale kept"
                                                                               : "locale changed");
            o.push_back(std::get_new_handler() == handler ? "handler kept" : "handler changed");

            // A plain bool, so both threads must reach it through the atomic builtins; the release
            // store below pairs with the acquire load in the loop. It is captured by reference and
            // therefore must outlive the thread, which the join ensures.
            bool stop = false;
            std::thread canceller([&] {
                while (!__atomic_load_n(&stop, __ATOMIC_ACQUIRE))
                    api.cancel();
            });
            int failures = 0;
            // 200 short jobs while the other thread cancels without a pause, so that cancels fall
            // before, within and after the calls. A cancel may hit a job at any point, yet Init
            // and End must still answer 0; each other answer adds 1 to failures.
            for (int i = 0; i < 200; ++i) {
                failures += api.init(pdf.c_str(), 1, &cfg, nullptr) != 0;
                failures += api.end() != 0;
            }
            __atomic_store_n(&stop, true, __ATOMIC_RELEASE);
            // Must come before the lambda returns: the thread uses api and stop, and destroying a
            // std::thread that is still joinable terminates the process.
            canceller.join();
            o.push_back("failures " + std::to_string(failures));
        });
    EXPECT_EQ(lines, (std::vector<std::string>{"locale kept", "handler kept", "locale kept", "handler kept",
                                               "failures 0"}));
}

// A TIFF page whose resolution unit is neither inch nor centimetre has no resolution: it is written at
// the stated default of 200 dpi instead of reaching a division by 0.
TEST(KQExportsTest, PageWithoutResolutionTakesTheDefault) {
    Sandbox box;
    TiffPage page{flat_page(400, 300, 3, 230)};
    // Only the unit is changed; the page is otherwise one that File accepts.
    page.resolution_unit = RESUNIT_NONE;
    const std::string tiff = box.path("nores.tif");
    write_tiff(tiff, {page});
    const std::string pdf = box.path("nores.pdf");
    // Both formats write to the same path, so the second pass replaces the first document and each
    // is inspected within its own pass.
    for (int format : {0, 1}) {
        SCOPED_TRACE("format " + std::to_string(format));
        const std::vector<std::string> lines =
            run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& o) {
                const std::string folder = resource_dir();
                KQCfgDirectory cfg{2, folder.c_str()};
                o.push_back(std::to_string(api.init(pdf.c_str(), format, &cfg, nullptr)));
                o.push_back(std::to_string(api.file(tiff.c_str(), nullptr, nullptr)));
                o.push_back(std::to_string(api.end()));
            });
        EXPECT_EQ(lines, (std::vector<std::string>{"0", "0", "0"}));
        // 400 x 300 pixels at 200 dpi: 144 x 108 points.
        const std::string info = run_tool("pdfinfo '" + pdf + "'").output;
        // 400 / 200 x 72 = 144 and 300 / 200 x 72 = 108. Another assumed resolution would give
        // another size, for example 192 x 144 at 150 dpi.
        EXPECT_NE(info.find("144 x 108 pts"), std::string::npos) << info;
    }
}

// Without an ini file every key takes its default (and the file is written back complete); the table of
// parameter files picks by resolution; a parameter file that is not there is 4098.
TEST(KQExportsTest, IniDefaultsAndTheParameterTable) {
    {
        Sandbox box;
        const Image image = flat_page(200, 150, 3, 230);
        const std::string pdf = box.path("defaults.pdf");
        const std::vector<std::string> lines =
            run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& o) {
                const std::string folder = resource_dir();
                KQCfgDirectory cfg{2, folder.c_str()};
                // The two -1 fields and the empty texts leave the choice to the ini file; the
                // thumbnail and the creator found in the document below show that its defaults
                // were used.
                KQPDFHeader header{1, "", "", "", "", -1, -1};
                KQPageDesc desc{1, 0, 200, 150, 3, 8, 100, 1};
                // The header record comes before the folder record here, while other tests pass
                // the folder first: records are recognised by their kind and not by their place.
                o.push_back(std::to_string(api.init(pdf.c_str(), -1, &header, &cfg, nullptr)));
                o.push_back(std::to_string(api.page(image.pixels.data(), &desc, nullptr, nullptr)));
                o.push_back(std::to_string(api.end()));
            });
        EXPECT_EQ(lines, (std::vector<std::string>{"0", "0", "0"}));
        const std::string ini = read_file(box.path("compactpdf.ini"));
        // The newline added to each key in the search keeps "FORMAT=1" from matching a longer
        // value such as "FORMAT=10". The section a key stands in is not checked here; the test of
        // the whole ini text does that.
        for (const char* key : {"VER=1",
                                "KQ_LOG=0",
                                "CFG_NUMBER=1",
                                "CFG_RES00=300",
                                "CFG_NAME00=nlay300.cfg",
                                "DESKEW_FILE=4",
                                "AUTOLEVEL_FILE=4",
                                "FORMAT=1",
                                "CREATOR=Lumora Series",
                                "THUMBNAIL=1",
                                "ENCODE_TYPE=4",
                                "JPEG_Q_LEVEL=75",
                                "BYTESERVING=0",
                                "RESOLUTION=300",
                                "BLEVEL=30",
                                "WLSTAR=99",
                                "DETECTANGLE=5",
                                "AVAILABILITY=7",
                                "ROTATE=270",
                                "WIDTH=297",
                                "HEIGHT=216"}) {
            EXPECT_NE(ini.find(std::string(key) + "\n"), std::string::npos) << key << " in\n" << ini;
        }
        // Format -1 takes the ini's MRC format; the creator and the thumbnail follow the ini too.
        const std::string text = read_file(pdf);
        // The mask layer of an MRC page is written as an image mask, so this entry tells format 1
        // from a page stored as one plain picture.
        EXPECT_NE(text.find("/ImageMask true"), std::string::npos)
            << run_tool("pdfimages -list " + pdf).output;
        EXPECT_NE(text.find("/Thumb "), std::string::npos);
        EXPECT_EQ(read_file(box.path("compactpdf.log")), "") << "log level 0 writes nothing";
        EXPECT_NE(run_tool("pdfinfo '" + pdf + "'").output.find("Lumora Series"), std::string::npos);
    }
    {
        Sandbox box;
        std::filesystem::create_directory(box.path("cfg"));
        // The folder gets only nlay300.cfg. The table below also names low.cfg, which is left out
        // on purpose so that the answer shows when that entry is picked.
        std::filesystem::copy_file(resource_dir() + "/nlay300.cfg", box.path("cfg/nlay300.cfg"));
        LoadOptions options;
        // Three entries, for 0, 150 and 300 dpi. The expected answers fit a choice of the highest
        // entry not above the page's dpi: 100 takes the first, 150 and 200 take the absent
        // low.cfg, 300 and 600 take the third. A page below the lowest entry is still served:
        // above, 100 dpi works with a single entry for 300.
        options.ini = std::string(kLogOn) +
                      "[PARAM]\nCFG_NUMBER=3\nCFG_NAME00=nlay300.cfg\nCFG_RES00=0\n"
                      "CFG_NAME01=low.cfg\nCFG_RES01=150\nCFG_NAME02=nlay300.cfg\nCFG_RES02=300\n";
        const Image image = flat_page(200, 150, 3, 230);
        const std::vector<std::string> lines =
            run_loaded(box, options, [&](const Api& api, std::vector<std::string>& o) {
                const std::string folder = box.path("cfg");
                KQCfgDirectory cfg{2, folder.c_str()};
                o.push_back(std::to_string(api.init(box.path("table.pdf").c_str(), 1, &cfg, nullptr)));
                for (int dpi : {100, 150, 200, 300, 600}) {
                    KQPageDesc desc{1, 0, 200, 150, 3, 8, dpi, 1};
                    o.push_back(std::to_string(dpi) + ": " +
                                std::to_string(api.page(image.pixels.data(), &desc, nullptr, nullptr)));
                }
                o.push_back(std::to_string(api.end()));
            });
        // The 4098 answers stand between successful pages: an absent parameter file fails its own
        // page, and the job goes on and ends with 0.
        EXPECT_EQ(lines, (std::vector<std::string>{"0", "100: 0", "150: 4098", "200: 4098", "300: 0",
                                                   "600: 0", "0"}));
        EXPECT_NE(read_file(box.path("compactpdf.log")).find("KQMRCPDFPage: NO_DIRECTORY "),
                  std::string::npos);
        // The file is completed at loading, and a value already in it must win over the default,
        // which is CFG_NUMBER=1.
        EXPECT_NE(read_file(box.path("compactpdf.ini")).find("CFG_NUMBER=3\n"), std::string::npos);
    }
}

// A log of the maximum size or more is moved to its ".bak" name when the library is loaded.
TEST(KQExportsTest, OversizedLogIsMovedAside) {
    Sandbox box;
    // Ten bytes against a limit of 10: a log that has just reached the limit is moved, not only a
    // larger one.
    write_file(box.path("compactpdf.log"), "0123456789");
    LoadOptions options;
    options.ini = kLogOn;
    options.max_log = "10";
    // The callback makes no calls, so what is found afterwards comes from loading and unloading
    // alone.
    run_loaded(box, options, [](const Api&, std::vector<std::string>&) {});
    EXPECT_EQ(read_file(box.path("compactpdf.bak")), "0123456789");
    // The old text is now in the ".bak" file, and a new log was begun in its place; it is written
    // at all only because the ini text turns logging on.
    const std::string log = read_file(box.path("compactpdf.log"));
    EXPECT_NE(log.find("compactpdf.dll Loaded.\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("logfile is moved to bak.\r\n"), std::string::npos) << log;
}

// Watches a folder for files written there: a file written in place (closed after writing) or moved
// into place (a temporary renamed over it) counts once per write.
class WriteCounter {
public:
    explicit WriteCounter(const std::string& folder) {
        // Non-blocking, because writes_of reads until the queue is empty; a blocking descriptor
        // would make its last read wait for the next event. Close-on-exec keeps the descriptor out
        // of programs the test starts.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) {
            // A file written in place reports its close under its own name. One written as a
            // temporary reports the close under the temporary's name and the move under the final
            // one. As writes_of compares names, either way counts as 1. The watch covers only what
            // happens after this call.
            inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        }
    }
    // Closing the descriptor also removes its watch.
    ~WriteCounter() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    /// Writes of the named file since the last call.
    int writes_of(const std::string& name) {
        int count = 0;
        // Aligned for the event headers that are read directly out of it. One read may return many
        // events, and the outer loop repeats until none is left.
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            // An empty queue makes the non-blocking read return -1, which is the normal way out.
            // Reading removes events from the queue, those of other files included, so a second
            // question about another name would find nothing of the time before.
            if (n <= 0) {
                return count;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event about the watched folder itself carries no name, and its len is 0. The
                // name is filled up with zero bytes, so it is compared as a C string and not by
                // len.
                if (event->len > 0 && name == event->name) {
                    ++count;
                }
                // Events differ in size: a header and then len bytes of padded name. For
                // "compactpdf.ini", 14 characters and the closing zero, len is 16, and with the
                // 16-byte header the step is 32.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    // To be asserted before use: without a descriptor writes_of would return 0, which looks like a
    // file never written.
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Every load writes the ini file back complete, once: a missing file is created with every key at its
// default, an existing one keeps its text when nothing in it changes and gains what it lacks.
TEST(KQExportsTest, IniIsWrittenOnceAtEveryLoad) {
    // The whole file is compared with this text, so the order of sections and keys and the blank
    // lines between them are part of the check. A new key or a changed default in the library has
    // to be entered here too.
    const std::string defaults =
        "[VERSION]\nVER=1\n\n[DEBUG]\nKQ_LOG=0\n\n[PARAM]\nCFG_NUMBER=1\nCFG_RES00=300\n"
        "CFG_NAME00=nlay300.cfg\n\n[DATADIVIDE_CONTROL]\nDESKEW_PAGE=0\nDESKEW_FILE=4\n"
        "AUTOLEVEL_PAGE=0\nAUTOLEVEL_FILE=4\n\n[FILEFORMAT]\nFORCE=0\nFORMAT=1\n\n"
        "[PDFHEADER]\nFORCE=0\nFIT_WINDOW=0\nTHUMBNAIL=1\nAUTHOR=\nKEYWORDS=\nTITLE=\n"
        "CREATOR=Lumora Series\n\n[PDFJPEGPARAM]\nFORCE=0\nENCODE_TYPE=4\nJPEG_Q_LEVEL=75\n"
        "BYTESERVING=0\n\n[DOWNSAMPLE_DEFAULT]\nFORCE=0\nRESOLUTION=300\nMETHOD=5\n\n"
        "[AUTOLEVEL_DEFAULT]\nFORCE=0\nBLEVEL=30\nWLEVEL=5\nBLSTAR=5\nWLSTAR=99\n"
        "METHOD=1\n\n[DESKEW_DEFAULT]\nFORCE=0\nDETECTANGLE=5\nAVAILABILITY=7\n"
        "INTERPOLATE=1\nDOCUMENTTYPE=0\n\n[ROTATE_DEFAULT]\nFORCE=0\nROTATE=270\n"
        "AUTOMODE=0\nWIDTH=297\nHEIGHT=216\n";
    Sandbox box;
    // Set up before the first load, since a write made earlier would not be counted.
    WriteCounter counter(box.dir);
    ASSERT_TRUE(counter.ok());
    {
        SCOPED_TRACE("no file");
        run_loaded(box, LoadOptions{}, [](const Api&, std::vector<std::string>&) {});
        EXPECT_EQ(read_file(box.path("compactpdf.ini")), defaults);
        EXPECT_EQ(counter.writes_of("compactpdf.ini"), 1);
    }
    {
        SCOPED_TRACE("the file of the last load");
        // No ini text is passed, so the library finds the file the previous load wrote.
        run_loaded(box, LoadOptions{}, [](const Api&, std::vector<std::string>&) {});
        EXPECT_EQ(read_file(box.path("compactpdf.ini")), defaults);
        // The text is unchanged and yet the file is written again: the count must be 1, not 0.
        EXPECT_EQ(counter.writes_of("compactpdf.ini"), 1);
    }
    {
        SCOPED_TRACE("a file with a comment and two keys");
        write_file(box.path("compactpdf.ini"), "; ours\n[ROTATE_DEFAULT]\nWIDTH=210\nHEIGHT=297\n");
        // Also empties the queue, so that the count after the load holds the library's write
        // alone.
        EXPECT_EQ(counter.writes_of("compactpdf.ini"), 1) << "the test's own write";
        run_loaded(box, LoadOptions{}, [](const Api&, std::vector<std::string>&) {});
        const std::string ini = read_file(box.path("compactpdf.ini"));
        // Finding the text at position 0, with the search limited to that position, means that the
        // file starts with it. The comment and the section keep their place at the top, the absent
        // keys are added at the end of their section, and the absent sections follow. The sizes
        // 210 and 297 come back exchanged, the larger one as WIDTH.
        EXPECT_EQ(
            ini.rfind("; ours\n[ROTATE_DEFAULT]\nWIDTH=297\nHEIGHT=210\nFORCE=0\nROTATE=270\nAUTOMODE=0\n\n"
                      "[VERSION]\nVER=1\n",
                      0),
            0u)
            << ini;
        EXPECT_EQ(counter.writes_of("compactpdf.ini"), 1);
    }
}

// Loading the library maps what it uses and no more: no HTTP library, no window system or font library,
// not the windowed part of the platform.
TEST(KQExportsTest, LoadingMapsNoHttpOrWindowLibrary) {
    // The list is taken inside the callback, while the library is loaded. It covers the whole
    // process, so a listed library that the test program itself brought in would be reported as
    // well.
    Sandbox box;
    const std::vector<std::string> lines =
        run_loaded(box, LoadOptions{}, [](const Api&, std::vector<std::string>& o) {
            std::vector<std::string> names;
            // The callback must be a plain function, so the vector is handed over through the data
            // pointer. Returning 0 goes on to the next object; another value would end the walk
            // early.
            dl_iterate_phdr(
                [](dl_phdr_info* info, size_t, void* data) {
                    // The main program is reported with an empty name. It is kept as such and
                    // matches nothing below.
                    static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name ? info->dlpi_name
                                                                                            : "");
                    return 0;
                },
                &names);
            bool sawLibrary = false;
            for (const std::string& path : names) {
                // A path without a slash works too: npos + 1 is 0, so the whole string is taken.
                const std::string name = path.substr(path.rfind('/') + 1);
                sawLibrary = sawLibrary || name == "libcompactpdf.so";
                for (const char* unwanted :
                     {"libcurl", "libSDL", "libX11", "libxcb", "libwayland", "libfreetype", "libfontconfig",
                      "libplatform.so", "libplatform_sdl", "libssl"}) {
                    // Compares the beginning only, so that a name with a version suffix such as
                    // "libcurl.so.4" is found. "libplatform.so" is listed with its ending, so it
                    // does not match other libraries whose names begin with "libplatform".
                    if (name.rfind(unwanted, 0) == 0) {
                        o.push_back("mapped: " + name);
                    }
                }
            }
            // Guards against an empty success: if the walk did not show the library itself,
            // finding no unwanted name would prove nothing.
            o.push_back(sawLibrary ? "library mapped" : "library not found among the mapped objects");
        });
    EXPECT_EQ(lines, std::vector<std::string>{"library mapped"});
}

} // namespace
