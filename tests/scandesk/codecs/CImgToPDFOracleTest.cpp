// The PDF writer's files pass qpdf --check, list the expected images and filters with pdfimages,
// decode with poppler to the exact pixels given, and render with Ghostscript to those pixels. A file
// left by a writer that never closed it (a process killed, a writer abandoned) reads clean in qpdf,
// poppler, MuPDF and Ghostscript with every page ended before.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/codecs/CImgToPDF.h"
#include "tests/scandesk/codecs/CodecTestSupport.h"

namespace {

using namespace codec_test;

struct PageRows {
    CImgParam page;
    Bytes rows; // packed rows
};

// Bars, specks and blank lines for bilevel pages (1 bits white); ramps and noise otherwise.
PageRows MakePage(int kind, int width, int height, uint32_t seed) {
    PageRows p;
    p.page.m_colourKind = kind;
    p.page.m_width = width;
    p.page.m_height = height;
    p.page.m_resolution = 72;
    const int rowBytes = static_cast<int>(p.page.PackedRowLength());
    p.page.m_bytesPerRow = rowBytes;
    p.rows = RandomBytes(static_cast<size_t>(rowBytes) * height, seed);
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < rowBytes; ++i) {
            uint8_t& b = p.rows[static_cast<size_t>(y) * rowBytes + i];
            if (kind == 1) {
                if (y % 5 == 0)
                    b = 0xFF;
                else if (y % 5 == 1)
                    b = (i % 9 < 5) ? 0x00 : 0xFF;
                else if (y % 5 == 2)
                    b = static_cast<uint8_t>(b | 0x3C);
            } else if (y % 2 == 0) {
                b = static_cast<uint8_t>(i + y);
            }
        }
    }
    return p;
}

Bytes WritePdf(std::vector<PageRows> pages, CPdfOption codings) {
    CMemoryFile file;
    file.OpenAlways(3);
    CImgToPDF writer;
    writer.Attach(&codings, &file);
    for (PageRows& p : pages) {
        writer.BeginPage(&p.page);
        writer.Write(static_cast<uint32_t>(p.rows.size()), p.rows.data());
        writer.EndPage();
    }
    writer.Close();
    return Contents(file);
}

// Compares a decoded image (PBM with 1 black, PGM or PPM) with the rows.
// `tolerance` is the difference allowed for 8-bit samples: Ghostscript's grey and colour
// rendering rounds odd sample values down by one, so its contone output is compared within 1;
// poppler's decoded images and every bilevel rendering must match exactly.
void ExpectImage(const Pnm& pnm, const PageRows& p, bool bilevelAsGrey, int tolerance) {
    ASSERT_EQ(pnm.width, p.page.m_width);
    ASSERT_EQ(pnm.height, p.page.m_height);
    const int rowBytes = p.page.m_bytesPerRow;
    int mismatches = 0;
    if (p.page.m_colourKind == 1) {
        for (int y = 0; y < p.page.m_height; ++y) {
            for (int x = 0; x < p.page.m_width; ++x) {
                const bool white =
                    (p.rows[static_cast<size_t>(y) * rowBytes + x / 8] & (0x80 >> (x % 8))) != 0;
                bool decodedWhite;
                if (bilevelAsGrey) {
                    decodedWhite = pnm.pixels.at(static_cast<size_t>(y) * p.page.m_width + x) == 255;
                    if (!decodedWhite && pnm.pixels.at(static_cast<size_t>(y) * p.page.m_width + x) != 0)
                        ++mismatches;
                } else {
                    decodedWhite =
                        (pnm.pixels.at(static_cast<size_t>(y) * rowBytes + x / 8) & (0x80 >> (x % 8))) == 0;
                }
                if (white != decodedWhite && ++mismatches < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
    } else if (p.page.m_colourKind == 2 && pnm.kind == '6') {
        Bytes grey;
        for (size_t i = 0; i + 2 < pnm.pixels.size(); i += 3) {
            grey.push_back(pnm.pixels[i]);
            if (pnm.pixels[i + 1] != pnm.pixels[i] || pnm.pixels[i + 2] != pnm.pixels[i])
                ++mismatches;
        }
        EXPECT_TRUE(grey == p.rows) << "decoded samples differ";
    } else {
        ASSERT_EQ(pnm.pixels.size(), p.rows.size());
        for (size_t i = 0; i < p.rows.size(); ++i) {
            if (std::abs(pnm.pixels[i] - p.rows[i]) > tolerance && ++mismatches < 5) {
                ADD_FAILURE() << "sample " << i << ": " << int{pnm.pixels[i]} << " instead of "
                              << int{p.rows[i]};
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

class PdfOracle : public ::testing::Test {
protected:
    TempDir dir_;

    std::string Tool(const std::string& command) {
        const std::string out = dir_.File("tool.txt");
        EXPECT_EQ(codec_test::Run(command + " > '" + out + "' 2>&1"), 0) << command << "\n" << ReadText(out);
        return ReadText(out);
    }

    void Check(const std::vector<PageRows>& pages, const CPdfOption& codings, const std::string& encoding) {
        const std::string pdf = dir_.File("doc.pdf");
        WriteFile(pdf, WritePdf(pages, codings));
        const std::string check = Tool("qpdf --check '" + pdf + "'");
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;

        // pdfimages -list: page num type width height color comp bpc enc ...
        std::istringstream list(Tool("pdfimages -list '" + pdf + "'"));
        std::string line;
        std::getline(list, line);
        std::getline(list, line);
        for (size_t i = 0; i < pages.size(); ++i) {
            ASSERT_TRUE(std::getline(list, line));
            std::istringstream fields(line);
            int page = 0, num = 0, width = 0, height = 0, comp = 0, bpc = 0;
            std::string type, color, enc;
            fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
            EXPECT_EQ(page, static_cast<int>(i) + 1);
            EXPECT_EQ(width, pages[i].page.m_width);
            EXPECT_EQ(height, pages[i].page.m_height);
            EXPECT_EQ(comp, pages[i].page.m_colourKind == 3 ? 3 : 1);
            EXPECT_EQ(bpc, pages[i].page.m_colourKind == 1 ? 1 : 8);
            EXPECT_EQ(enc, pages[i].page.m_colourKind == 1 ? encoding : "image") << line;
        }

        Tool("pdfimages '" + pdf + "' '" + dir_.File("img") + "'");
        for (size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            char name[32];
            // pdfimages writes grey images as PPM too.
            const char* ext = pages[i].page.m_colourKind == 1 ? "pbm" : "ppm";
            std::snprintf(name, sizeof name, "img-%03zu.%s", i, ext);
            ExpectImage(ReadPnm(dir_.File(name)), pages[i], false, 0);
            // One device pixel per image pixel: the page is the image's size at 72 dots per inch (every
            // test page is above the 72-point minimum).
            const std::string rendered = dir_.File("page.pnm");
            Tool("gs -q -dNOPAUSE -dBATCH -dSAFER -r72 -dFirstPage=" + std::to_string(i + 1) +
                 " -dLastPage=" + std::to_string(i + 1) +
                 " -sDEVICE=" + (pages[i].page.m_colourKind == 3 ? "ppmraw" : "pgmraw") + " -sOutputFile='" +
                 rendered + "' '" + pdf + "'");
            ExpectImage(ReadPnm(rendered), pages[i], true, 1);
        }
    }
};

TEST_F(PdfOracle, BilevelCodingsWithAndWithoutAscii85) {
    struct Case {
        const char* reason;
        int bilevel;
        bool ascii85;
        const char* encoding;
    };
    const Case cases[] = {
        {"raw rows", 1, false, "image"},
        {"raw rows in ASCII85", 1, true, "image"},
        {"CCITT Group 3 with RTC", 2, false, "ccitt"},
        {"Group 3 in ASCII85", 2, true, "ccitt"},
        {"CCITT Group 4", 3, false, "ccitt"},
        {"Group 4 in ASCII85", 3, true, "ccitt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        CPdfOption codings;
        codings.m_bilevelCompression = c.bilevel;
        codings.m_ascii85 = c.ascii85;
        Check({MakePage(1, 301, 90, 1), MakePage(1, 1728, 80, 2)}, codings, c.encoding);
    }
}

TEST_F(PdfOracle, GreyAndColourPagesStoredRaw) {
    for (bool ascii85 : {false, true}) {
        SCOPED_TRACE(ascii85 ? "ASCII85" : "plain");
        CPdfOption codings;
        codings.m_ascii85 = ascii85;
        Check({MakePage(2, 97, 75, 3), MakePage(3, 120, 80, 4), MakePage(1, 100, 80, 5)}, codings, "image");
    }
}

// What the four readers make of a PDF left on disk: each reads it without a word of damage or
// repair, with `pages` pages.
void ExpectReadsClean(const std::string& pdf, int pages, TempDir& dir) {
    const std::string out = dir.File("reader.txt");
    auto run = [&out](const std::string& command) {
        const int status = codec_test::Run(command + " > '" + out + "' 2>&1");
        return std::make_pair(status, ReadText(out));
    };
    auto [qpdfStatus, check] = run("qpdf --check '" + pdf + "'");
    EXPECT_EQ(qpdfStatus, 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    auto [countStatus, count] = run("qpdf --show-npages '" + pdf + "'");
    EXPECT_EQ(countStatus, 0);
    EXPECT_EQ(count, std::to_string(pages) + "\n") << "qpdf";

    auto [infoStatus, info] = run("pdfinfo '" + pdf + "'");
    EXPECT_EQ(infoStatus, 0) << info;
    EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info;
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    auto [renderStatus, render] = run("pdftoppm -r 9 '" + pdf + "' '" + dir.File("poppler") + "'");
    EXPECT_EQ(renderStatus, 0) << render;
    EXPECT_TRUE(render.empty()) << "poppler: " << render;

    auto [mutoolStatus, mutool] = run("mutool pages '" + pdf + "'");
    EXPECT_EQ(mutoolStatus, 0) << mutool;
    EXPECT_EQ(mutool.find("error"), std::string::npos) << mutool;
    EXPECT_EQ(mutool.find("warning"), std::string::npos) << mutool;
    size_t listed = 0;
    for (size_t at = mutool.find("<page pagenum="); at != std::string::npos;
         at = mutool.find("<page pagenum=", at + 1))
        ++listed;
    EXPECT_EQ(listed, static_cast<size_t>(pages)) << "MuPDF:\n" << mutool;

    auto [gsStatus, gs] = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage '" + pdf + "'");
    EXPECT_EQ(gsStatus, 0) << gs;
    EXPECT_TRUE(gs.empty()) << "Ghostscript: " << gs;
}

// Writes into `pdf` the pages whole, then of the page after them `partRows` rows (none: the page
// is not begun), and returns without closing: the writer is dropped as a killed process leaves it.
void WriteUnclosed(const std::string& pdf, std::vector<PageRows>& whole, PageRows* part, int partRows,
                   const CPdfOption& codings) {
    auto writer = std::make_unique<CImgToPDF>();
    CPdfOption option = codings;
    writer->Open(&option, pdf.c_str());
    for (PageRows& p : whole) {
        writer->BeginPage(&p.page);
        writer->Write(static_cast<uint32_t>(p.rows.size()), p.rows.data());
        writer->EndPage();
    }
    if (part != nullptr) {
        writer->BeginPage(&part->page);
        writer->Write(static_cast<uint32_t>(part->page.m_bytesPerRow * partRows), part->rows.data());
    }
    // Neither its close nor its file's: the destructors write nothing.
    writer.reset();
}

// A writer that stops at any moment after a page is whole (its process killed, a message box that
// waits for a person who went away) leaves a PDF every reader takes with the pages ended before,
// each with its pixels: the page that was coming in is not one of them.
TEST_F(PdfOracle, AFileLeftUnclosedReadsCleanWithEveryPageEndedBefore) {
    struct Case {
        const char* reason;
        int wholePages;
        int partRows; // rows of the next page written; -1: it is not begun
        CPdfOption codings;
        int kind; // colour kind of the pages
        int width = 1200, height = 600;
    };
    const Case cases[] = {
        {"after page 1, raw grey", 1, -1, CPdfOption(0, 1, 1, 0), 2},
        {"in the middle of page 2, raw grey (some of it on the disk)", 1, 300, CPdfOption(0, 1, 1, 0), 2},
        {"page 2 begun, not a row yet", 1, 0, CPdfOption(0, 1, 1, 0), 2},
        {"in the middle of page 3, JPEG-coded colour", 2, 300, CPdfOption(0, 1, 2, 2), 3},
        {"in the middle of page 2, Group 4 in ASCII85", 1, 300, CPdfOption(1, 3, 1, 0), 1},
        {"after page 2, Group 3", 2, -1, CPdfOption(0, 2, 1, 0), 1},
        {"in the middle of page 66, the page tree with two nodes", 65, 5, CPdfOption(0, 1, 1, 0), 2, 30, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<PageRows> whole;
        for (int i = 0; i < c.wholePages; ++i)
            whole.push_back(MakePage(c.kind, c.width, c.height, static_cast<uint32_t>(10 + i)));
        PageRows part = MakePage(c.kind, c.width, c.height, 99);
        const std::string pdf = dir_.File("left.pdf");
        std::filesystem::remove(pdf);
        WriteUnclosed(pdf, whole, c.partRows >= 0 ? &part : nullptr, c.partRows, c.codings);
        ExpectReadsClean(pdf, c.wholePages, dir_);
        if (c.kind != 3) {
            // The pages ended before hold their rows (a JPEG-coded page is lossy).
            Tool("pdfimages '" + pdf + "' '" + dir_.File("left") + "'");
            for (size_t i = 0; i < whole.size(); ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "left-%03zu.%s", i, c.kind == 1 ? "pbm" : "ppm");
                ExpectImage(ReadPnm(dir_.File(name)), whole[i], false, 0);
            }
        }
    }
}

// The same with the process itself killed (SIGKILL) after page 1 and in the middle of page 2.
TEST_F(PdfOracle, AWritingProcessKilledLeavesThePagesEndedBefore) {
    for (int partRows : {-1, 400}) {
        SCOPED_TRACE(partRows < 0 ? "killed after page 1" : "killed in the middle of page 2");
        const std::string pdf = dir_.File(partRows < 0 ? "killed1.pdf" : "killed2.pdf");
        std::vector<PageRows> whole{MakePage(2, 1500, 500, 7)};
        PageRows part = MakePage(2, 1500, 500, 8);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto* writer = new CImgToPDF();
            CPdfOption option;
            writer->Open(&option, pdf.c_str());
            writer->BeginPage(&whole[0].page);
            writer->Write(static_cast<uint32_t>(whole[0].rows.size()), whole[0].rows.data());
            writer->EndPage();
            if (partRows > 0) {
                writer->BeginPage(&part.page);
                writer->Write(static_cast<uint32_t>(part.page.m_bytesPerRow * partRows), part.rows.data());
            }
            raise(SIGKILL);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ExpectReadsClean(pdf, 1, dir_);
    }
}

// A closed file reads clean with no word of repair in any reader, its pages in order, and its last
// table names every object, so that it reads from that table alone. Past 32 pages the page tree
// has intermediate nodes, so that what each page adds to name every page so far stays small.
TEST_F(PdfOracle, AClosedFileOfManyPagesReadsCleanEverywhere) {
    struct Case {
        const char* reason;
        int pages;
        int objects; // Size of the closing table
    };
    const Case cases[] = {
        {"five pages, all kids of the root", 5, 33},
        {"300 pages: 32 kids of the root and 9 nodes", 300, 3 + 6 * 300 + 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<PageRows> pages;
        for (int i = 0; i < c.pages; ++i)
            pages.push_back(MakePage(1 + i % 3, 20 + i % 7, 8 + i % 5, static_cast<uint32_t>(i)));
        const std::string pdf = dir_.File("many.pdf");
        WriteFile(pdf, WritePdf(pages, CPdfOption(0, 3, 1, 0)));
        ExpectReadsClean(pdf, c.pages, dir_);
        const std::string text = ReadText(pdf);
        const size_t table = text.rfind("\nxref\n");
        ASSERT_NE(table, std::string::npos);
        EXPECT_EQ(text.compare(table + 1, 8 + std::to_string(c.objects).size(),
                               "xref\n0 " + std::to_string(c.objects) + "\n"),
                  0)
            << "one table of every object at the end";
        EXPECT_EQ(text.find("/Prev", table), std::string::npos);

        // Every page in its place: pdfimages lists them in page order, each its own size.
        std::istringstream list(Tool("pdfimages -list '" + pdf + "'"));
        std::string line;
        std::getline(list, line);
        std::getline(list, line);
        for (int i = 0; i < c.pages; ++i) {
            ASSERT_TRUE(std::getline(list, line));
            std::istringstream fields(line);
            int page = 0, num = 0, width = 0, height = 0;
            std::string type;
            fields >> page >> num >> type >> width >> height;
            EXPECT_EQ(page, i + 1);
            EXPECT_EQ(width, pages[static_cast<size_t>(i)].page.m_width) << line;
            EXPECT_EQ(height, pages[static_cast<size_t>(i)].page.m_height) << line;
        }

        // What each page adds to name every page so far: its tree, section and trailer.
        size_t largest = 0;
        for (size_t at = text.find("%page\n"); at != std::string::npos; at = text.find("%page\n", at + 1)) {
            const size_t from = text.find("%pages\n", at);
            const size_t to = text.find("%%EOF\n", from);
            ASSERT_NE(to, std::string::npos);
            largest = std::max(largest, to - from);
        }
        EXPECT_LT(largest, 1400u);
    }
}

// A page cut short (its transfer cancelled) is as high as the rows that came, a row begun counted and
// ended white, the rows at the top of the page where they belong, whether the image is JPEG-coded
// (its frame holds the page's declared height, the rows that did not come white below the page) or
// not (its dictionary says the rows that came). MuPDF draws each page at one pixel per image pixel.
TEST_F(PdfOracle, APageCutShortShowsTheRowsThatCameAtTheTopOfAPageTheirHeight) {
    struct Case {
        const char* reason;
        int kind;
        CPdfOption codings;
        size_t bytesCame; // of page 2, 240 x 300
        bool lossy;
    };
    const Case cases[] = {
        {"raw grey, whole rows", 2, CPdfOption(0, 1, 1, 0), 240u * 130, false},
        {"raw grey, the last row begun", 2, CPdfOption(0, 1, 1, 0), 240u * 130 + 100, false},
        {"raw colour in ASCII85, the last row begun", 3, CPdfOption(1, 1, 1, 0), 720u * 95 + 7, false},
        {"Group 4, the last row begun", 1, CPdfOption(0, 3, 1, 0), 30u * 171 + 12, false},
        {"Group 3 in ASCII85, whole rows", 1, CPdfOption(1, 2, 1, 0), 30u * 88, false},
        {"JPEG-coded grey, whole rows", 2, CPdfOption(0, 1, 2, 4), 240u * 130, true},
        {"JPEG-coded colour, the last row begun", 3, CPdfOption(0, 1, 2, 4), 720u * 201 + 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        PageRows first = MakePage(c.kind, 100, 90, 1);
        PageRows cut = MakePage(c.kind, 240, 300, 2);
        if (c.lossy) {
            // Smooth rows, so that the coding keeps each sample close.
            for (size_t i = 0; i < cut.rows.size(); ++i) {
                const size_t row = i / static_cast<size_t>(cut.page.m_bytesPerRow);
                const size_t column = i % static_cast<size_t>(cut.page.m_bytesPerRow);
                cut.rows[i] = static_cast<uint8_t>(30 + column / 6 + row / 3);
            }
        }
        const std::string pdf = dir_.File("cut.pdf");
        {
            CMemoryFile file;
            file.OpenAlways(3);
            CImgToPDF writer;
            CPdfOption codings = c.codings;
            writer.Attach(&codings, &file);
            writer.BeginPage(&first.page);
            writer.Write(static_cast<uint32_t>(first.rows.size()), first.rows.data());
            writer.EndPage();
            writer.BeginPage(&cut.page);
            writer.Write(static_cast<uint32_t>(c.bytesCame), cut.rows.data());
            writer.Close();
            WriteFile(pdf, Contents(file));
        }
        ExpectReadsClean(pdf, 2, dir_);

        // What the page shows: the rows that came, the one begun ended white.
        const size_t rowBytes = static_cast<size_t>(cut.page.m_bytesPerRow);
        PageRows shown = cut;
        shown.page.m_height = static_cast<int>((c.bytesCame + rowBytes - 1) / rowBytes);
        shown.rows.resize(rowBytes * static_cast<size_t>(shown.page.m_height));
        std::fill(shown.rows.begin() + static_cast<std::ptrdiff_t>(c.bytesCame), shown.rows.end(), 0xFF);

        const std::string drawn = dir_.File(c.kind == 3 ? "drawn.ppm" : "drawn.pgm");
        Tool("mutool draw -A 0 -r 72 -c " + std::string(c.kind == 3 ? "rgb" : "gray") + " -o '" + drawn +
             "' '" + pdf + "' 2");
        const Pnm pnm = ReadPnm(drawn);
        ASSERT_EQ(pnm.width, shown.page.m_width);
        ASSERT_EQ(pnm.height, shown.page.m_height) << "the page is as high as the rows that came";
        if (!c.lossy) {
            ExpectImage(pnm, shown, true, 0);
            continue;
        }
        ASSERT_EQ(pnm.pixels.size(), shown.rows.size());
        int worst = 0;
        for (size_t i = 0; i < shown.rows.size(); ++i)
            worst = std::max(worst, std::abs(pnm.pixels[i] - shown.rows[i]));
        EXPECT_LE(worst, 24) << "the JPEG-coded rows are where they came";
    }
}

} // namespace
