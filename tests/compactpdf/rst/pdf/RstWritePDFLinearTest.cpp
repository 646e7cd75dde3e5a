// Linearised documents: the two passes over real pages (one-image pages, palette pages, MRC canvases,
// thumbnails) checked by qpdf and by rendering against the same document written ordinarily; the
// temporary file of the first pass; sources the rewriting refuses.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/pdf/RstWritePDF.h"
#include "compactpdf/rst/pdf/RstWritePDFConvertLinearManager.h"
#include "compactpdf/rst/pdf/RstWritePDFGetLinearInfoManager.h"
#include "compactpdf/rst/pdf/RstWritePDFMRC.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"
#include "tests/compactpdf/rst/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <utility>

namespace {

using namespace pdftest;
using pipelinetest::raised_status;
using pipelinetest::ReportLog;
using Canvas = RstMRCCanvas;

std::vector<uint8_t> ramp(int width, int height, int samples) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * samples));
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>((i * 7 + i / static_cast<size_t>(width * samples) * 13) & 0xFF);
    }
    return pixels;
}

// One page of the kind named by a letter: g grey raw, j RGB coded as JPEG, p palette, m MRC canvas,
// t grey with a thumbnail.
void write_kind(RstWritePDFManager* manager, char kind) {
    const RstWritePDFOption plain(0, 72, false, 75, 0, 0);
    if (kind == 'g' || kind == 't') {
        const RstHeader h = make_header(48, 32, 8, 1, RstColorType::gray());
        write_image_page(manager, raw_reader(h, ramp(48, 32, 1)),
                         RstWritePDFOption(0, 72, kind == 't', 75, 0, 0));
    } else if (kind == 'j') {
        const RstHeader h = make_header(40, 40, 8, 3, RstColorType::rgb());
        write_image_page(manager, raw_reader(h, ramp(40, 40, 3)), RstWritePDFOption(4, 72, false, 90, 0, 0));
    } else if (kind == 'p') {
        RstHeader h = make_header(32, 24, 8, 1, RstColorType::rgb());
        const uint8_t table[] = {250, 10, 10, 10, 10, 250, 10, 250, 10};
        h.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 3, table));
        std::vector<uint8_t> pixels(32 * 24);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint8_t>(i / 32 % 3);
        }
        write_image_page(manager, raw_reader(h, pixels), plain);
    } else {
        write_canvas_page(manager, ramp(60, 40, 3));
    }
}

std::string write_document(const std::string& kinds, bool linear) {
    MemoryOutputStorage storage(1 << 20);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, linear);
    EXPECT_NE(manager, nullptr);
    if (manager == nullptr) {
        return {};
    }
    for (char kind : kinds) {
        write_kind(manager, kind);
    }
    manager->destroy();
    return text_of(storage);
}

long linearised_length(const std::string& pdf) {
    const size_t at = pdf.find("/L ");
    return at == std::string::npos ? -1 : std::strtol(pdf.c_str() + at + 3, nullptr, 10);
}

TEST(RstWritePDFLinearTest, DocumentsPassQpdfAndRenderLikeTheOrdinaryOnes) {
    struct Case {
        const char* what;
        std::string kinds;
    };
    const std::vector<Case> cases = {
        {"one grey page", "g"},
        {"one MRC page", "m"},
        {"one JPEG page", "j"},
        {"pages of every kind, a palette among them", "gpmj"},
        {"twelve pages: object numbers gain a digit when renumbered", std::string(12, 'g')},
        {"thumbnails on some pages", "tgt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportLog log;
        const std::string ordinary = write_document(c.kinds, false);
        const std::string linear = write_document(c.kinds, true);
        ASSERT_FALSE(linear.empty());
        EXPECT_EQ(linear.find("%PDF-1."), 0u);
        EXPECT_LT(linear.find("/Linearized 1"), 1024u) << "the dictionary opens the file";
        EXPECT_EQ(linearised_length(linear), static_cast<long>(linear.size()));
        for (const pipelinetest::Report& r : log.all()) {
            ADD_FAILURE() << "report " << r.status << " " << r.text;
        }
        const std::string name = "linear-" + std::to_string(c.kinds.size()) + c.kinds.substr(0, 4);
        expect_linearised_like_plain(linear, ordinary, name, c.kinds.size());
    }
}

// The first pass records every object of every page in its list, with the numbers it refers to and its
// length: each length is that of the object's bytes in the ordinary document (which the temporary file
// is), and every object of the document but the information, catalog and page tree is recorded once.
TEST(RstWritePDFLinearTest, FirstPassRecordsEveryObjectWithItsReferencesAndLength) {
    struct Case {
        const char* what;
        std::string kinds;
        std::vector<size_t> pageObjects; // entries of each page's page-object list
        size_t thumbnails;
        int longestRun;
    };
    const std::vector<Case> cases = {
        {"thumbnails on every page", "ttt", {4, 4, 4}, 3, 0},
        {"a palette page: page, contents, length, resources, palette", "p", {5}, 0, 1},
        {"pages of every kind, a thumbnail between", "gtmj", {4, 4, 4, 4}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ordinary = write_document(c.kinds, false);
        MemoryOutputStorage storage(1 << 20);
        auto* manager = dynamic_cast<RstWritePDFGetLinearInfoManager*>(
            RstWritePDFManager::create(&storage, nullptr, true));
        ASSERT_NE(manager, nullptr);
        for (char kind : c.kinds) {
            write_kind(manager, kind);
        }
        const std::vector<RstLinearPageRecord> pages = manager->page_records();
        const std::vector<RstLinearThumbnailRecord> thumbnails = manager->thumbnail_records();
        EXPECT_EQ(manager->longest_run_without_thumbnail(), c.longestRun);
        EXPECT_EQ(manager->page_options().size(), c.kinds.size());
        const int pagesNumber = manager->pages_number;
        const int lastNumber = manager->last_number;
        manager->destroy();
        ASSERT_EQ(pages.size(), c.kinds.size());
        ASSERT_EQ(thumbnails.size(), c.thumbnails);
        std::vector<const RstLinearObjectEntry*> all;
        for (size_t p = 0; p < pages.size(); ++p) {
            const RstLinearObjectLists& lists = pages[p].first_pass;
            EXPECT_EQ(lists.page_objects.size(), c.pageObjects[p]) << "page " << p;
            EXPECT_EQ(lists.has_thumbnail, c.kinds[p] == 't');
            ASSERT_FALSE(lists.page_objects.empty());
            EXPECT_EQ(lists.page_objects[0].references.at(0), pagesNumber) << "the page refers to the tree";
            EXPECT_EQ(lists.images.size() + lists.masked_images.size() + lists.stencils.size(),
                      c.kinds[p] == 'm' ? 3u : 2u)
                << "an image and its length; on the MRC page a stencil of direct length after them";
            for (const RstLinearObjectEntry* e : std::as_const(lists).all()) {
                all.push_back(e);
            }
        }
        for (const RstLinearThumbnailRecord& t : thumbnails) {
            ASSERT_EQ(t.first_pass.size(), 2u);
            EXPECT_EQ(t.first_pass[0].references, std::vector<int32_t>{t.first_pass[1].number});
            all.push_back(&t.first_pass[0]);
            all.push_back(&t.first_pass[1]);
        }
        EXPECT_EQ(all.size(), static_cast<size_t>(lastNumber - 3)) << "every page object recorded once";
        for (const RstLinearObjectEntry* e : all) {
            const std::string head = "\n" + std::to_string(e->number) + " 0 obj\n";
            const size_t at = ordinary.find(head);
            ASSERT_NE(at, std::string::npos) << e->number;
            const size_t end = ordinary.find("endobj\n", at + 1);
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(e->length, static_cast<int32_t>(end + 7 - (at + 1))) << "object " << e->number;
            for (int32_t r : e->references) {
                EXPECT_NE(ordinary.find(std::to_string(r) + " 0 R", at), std::string::npos);
            }
        }
    }
}

// The plan made from the first pass's records gives every object the number and the length it has in the
// final file: the lengths are predicted from the digits of the numbers that change (twelve pages and more
// make numbers gain a digit), and the page tree the pages refer to is the final one.
TEST(RstWritePDFLinearTest, PlannedNumbersAndLengthsAreThoseWritten) {
    for (const std::string& kinds : {std::string("tgmpj") + std::string(9, 'g') + "t", std::string("m")}) {
        SCOPED_TRACE(kinds);
        MemoryOutputStorage storage(1 << 21);
        auto* manager = dynamic_cast<RstWritePDFGetLinearInfoManager*>(
            RstWritePDFManager::create(&storage, nullptr, true));
        ASSERT_NE(manager, nullptr);
        for (char kind : kinds) {
            write_kind(manager, kind);
        }
        std::vector<RstLinearPageRecord> pages = manager->page_records();
        std::vector<RstLinearThumbnailRecord> thumbnails = manager->thumbnail_records();
        const int pagesNumber = manager->pages_number;
        manager->destroy();
        const std::string pdf = text_of(storage);
        ASSERT_NE(pdf.find("/Linearized 1"), std::string::npos);
        RstWritePDFConvertLinearManager::plan(pages, thumbnails, pagesNumber);
        std::vector<const RstLinearObjectEntry*> all;
        for (const RstLinearPageRecord& page : pages) {
            const std::vector<const RstLinearObjectEntry*> entries = page.second_pass.all();
            EXPECT_EQ(page.object_count, static_cast<int32_t>(entries.size()));
            int32_t length = 0;
            for (const RstLinearObjectEntry* e : entries) {
                length += e->length;
                all.push_back(e);
            }
            EXPECT_EQ(page.length, length);
        }
        for (const RstLinearThumbnailRecord& t : thumbnails) {
            ASSERT_EQ(t.second_pass.size(), 2u);
            EXPECT_EQ(t.length, t.second_pass[0].length + t.second_pass[1].length);
            all.push_back(&t.second_pass[0]);
            all.push_back(&t.second_pass[1]);
        }
        const std::string parent =
            "/Parent " + std::to_string(pages[0].second_pass.page_objects[0].references[0]) + " 0 R";
        EXPECT_NE(pdf.find(parent), std::string::npos) << "the pages refer to the final page tree";
        for (const RstLinearObjectEntry* e : all) {
            const size_t at = pdf.find("\n" + std::to_string(e->number) + " 0 obj\n");
            ASSERT_NE(at, std::string::npos) << e->number;
            const size_t end = pdf.find("endobj\n", at + 1);
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(e->length, static_cast<int32_t>(end + 7 - (at + 1))) << "object " << e->number;
            for (int32_t r : e->references) {
                EXPECT_NE(pdf.find(std::to_string(r) + " 0 R", at), std::string::npos)
                    << "object " << e->number;
            }
        }
    }
}

// The hint stream: its length is an object of its own; the shared object table lists every object of the
// first page as a group of one; the thumbnail table counts the thumbnails, sizes the runs of pages without
// one and gives two objects a thumbnail.
TEST(RstWritePDFLinearTest, HintTablesDescribeTheFirstPageAndTheThumbnails) {
    const std::string pdf = write_document("tgt", true);
    const size_t dict = pdf.find("<</S ");
    ASSERT_NE(dict, std::string::npos);
    const size_t s = pdf.find("/S ", dict);
    const size_t t = pdf.find("/T ", dict);
    const size_t data = pdf.find("stream\n", dict);
    ASSERT_TRUE(s != std::string::npos && t != std::string::npos && data != std::string::npos && s < data &&
                t < data)
        << "a thumbnail table is announced";
    EXPECT_NE(pdf.find(" 0 R", dict), std::string::npos);
    const size_t sharedAt = data + 7 + std::strtoul(pdf.c_str() + s + 3, nullptr, 10);
    const size_t thumbAt = data + 7 + std::strtoul(pdf.c_str() + t + 3, nullptr, 10);
    auto u32 = [&](size_t at) {
        return (static_cast<uint32_t>(static_cast<uint8_t>(pdf[at])) << 24) |
               (static_cast<uint32_t>(static_cast<uint8_t>(pdf[at + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(pdf[at + 2])) << 8) |
               static_cast<uint8_t>(pdf[at + 3]);
    };
    auto u16 = [&](size_t at) {
        return (static_cast<uint32_t>(static_cast<uint8_t>(pdf[at])) << 8) |
               static_cast<uint8_t>(pdf[at + 1]);
    };
    // The first page (with a thumbnail): page object, contents, its length, resources, image, its length.
    EXPECT_EQ(u32(sharedAt + 8), 6u) << "first-page entries";
    EXPECT_EQ(u32(sharedAt + 12), 6u) << "all entries";
    EXPECT_EQ(u32(thumbAt + 8), 2u) << "pages with a thumbnail";
    EXPECT_EQ(u16(thumbAt + 12), 1u) << "bits for the one page without a thumbnail";
    EXPECT_EQ(u32(thumbAt + 20), 2u) << "objects a thumbnail";
    const ToolResult lin = run_tool("qpdf --check-linearization " + [&] {
        const std::string path = temp_path("hints.pdf");
        write_file(path, pdf);
        return path;
    }());
    EXPECT_EQ(lin.status, 0) << lin.output;
}

long number_after(const std::string& pdf, const std::string& key, size_t from = 0) {
    const size_t at = pdf.find(key, from);
    return at == std::string::npos ? -1 : std::strtol(pdf.c_str() + at + key.size(), nullptr, 10);
}

uint32_t u32_at(const std::string& pdf, size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
        v = (v << 8) | static_cast<uint8_t>(pdf[at + k]);
    }
    return v;
}

// The head of the file is written before the pages with blank placeholders of fixed width, which are filled
// once their values are known: /L the file's length, /E the end of the first page (where object 1 begins),
// /T the line feed before the main section's first entry, /Prev that section, /H the hint stream's place and
// length, the thumbnail table the thumbnails' place; the numbers follow the plan (first page after the
// information, page tree, linearisation dictionary and catalog; hint stream and its length last).
TEST(RstWritePDFLinearTest, HeadPlaceholdersAndNumbersFollowThePlan) {
    struct Case {
        const char* what;
        std::string kinds;
        int c; // number of the first page's page object
        int m; // objects of the first page
    };
    const std::vector<Case> cases = {
        {"one page: information 1, page tree 2, dictionary 3, catalog 4", "g", 5, 6},
        {"three pages: page 2 from object 1", "ggg", 17, 6},
        {"thumbnails on the first and last page", "tgt", 21, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pdf = write_document(c.kinds, true);
        ASSERT_FALSE(pdf.empty());
        std::map<long, size_t> offsets;
        for (size_t at = pdf.find(" 0 obj\n"); at != std::string::npos; at = pdf.find(" 0 obj\n", at + 1)) {
            size_t begin = at;
            while (begin > 0 && std::isdigit(static_cast<unsigned char>(pdf[begin - 1]))) {
                --begin;
            }
            if (begin > 0 && pdf[begin - 1] == '\n') {
                offsets[std::strtol(pdf.c_str() + begin, nullptr, 10)] = begin;
            }
        }
        const long n = c.c + c.m - 5;
        EXPECT_EQ(number_after(pdf, "/O "), c.c);
        EXPECT_EQ(number_after(pdf, "/N "), static_cast<long>(c.kinds.size()));
        EXPECT_EQ(pdf.find(std::to_string(c.c - 2) + " 0 obj\n<<\n/Linearized 1\n"), offsets[c.c - 2]);
        EXPECT_NE(pdf.find("xref\n" + std::to_string(c.c - 2) + " " + std::to_string(c.m + 4) + "\n"),
                  std::string::npos);
        EXPECT_NE(pdf.find("/Size " + std::to_string(n + 7) + " /Root " + std::to_string(c.c - 1) +
                           " 0 R /Info " + std::to_string(c.c - 4) + " 0 R"),
                  std::string::npos);
        EXPECT_EQ(number_after(pdf, "/L "), static_cast<long>(pdf.size()));
        EXPECT_EQ(number_after(pdf, "/E "), static_cast<long>(offsets[1]));
        const long mainXref = number_after(pdf, "/Prev ");
        const std::string mainHead = "xref\n0 " + std::to_string(c.c - 2) + "\n";
        EXPECT_EQ(pdf.substr(static_cast<size_t>(mainXref), mainHead.size()), mainHead);
        const long t = number_after(pdf, "/T ");
        EXPECT_EQ(pdf.substr(static_cast<size_t>(t), 21), "\n0000000000 65535 f \n");
        const size_t firstXref = pdf.find("xref\n" + std::to_string(c.c - 2) + " ");
        EXPECT_EQ(pdf.substr(pdf.size() - 17 - std::to_string(firstXref).size()),
                  "startxref " + std::to_string(firstXref) + "\n%%EOF\n");
        const long hintOffset = number_after(pdf, "/H [ ");
        const long hintLength = number_after(pdf, " ", pdf.find("/H [ ") + 5);
        EXPECT_EQ(hintOffset, static_cast<long>(offsets[n + 5]));
        EXPECT_EQ(hintOffset + hintLength, static_cast<long>(offsets[c.c]))
            << "the first page follows the hints";
        EXPECT_LT(offsets[n + 5], offsets[n + 6]);
        if (c.kinds.find('t') != std::string::npos) {
            const size_t dict = pdf.find("<</S ");
            const size_t data = pdf.find("stream\n", dict) + 7;
            const size_t thumbAt = data + static_cast<size_t>(number_after(pdf, "/T ", dict));
            const uint32_t first = u32_at(pdf, thumbAt);
            EXPECT_EQ(u32_at(pdf, thumbAt + 4), offsets[first] - static_cast<size_t>(hintLength));
            EXPECT_EQ(u32_at(pdf, thumbAt + 30), offsets[c.c - 4] - static_cast<size_t>(hintLength))
                << "the thumbnails end where the information begins";
            EXPECT_NE(pdf.find("/PageMode /UseThumbs"), std::string::npos);
        }
    }
}

// The first pass's records of a document of the given kinds.
struct FirstPass {
    std::vector<RstLinearPageRecord> pages;
    std::vector<RstLinearThumbnailRecord> thumbnails;
    int32_t longestRun = 0;
};

FirstPass first_pass_of(const std::string& kinds) {
    FirstPass out;
    MemoryOutputStorage storage(1 << 20);
    auto* manager =
        dynamic_cast<RstWritePDFGetLinearInfoManager*>(RstWritePDFManager::create(&storage, nullptr, true));
    EXPECT_NE(manager, nullptr);
    if (manager != nullptr) {
        for (char kind : kinds) {
            write_kind(manager, kind);
        }
        out.pages = manager->page_records();
        out.thumbnails = manager->thumbnail_records();
        out.longestRun = manager->longest_run_without_thumbnail();
        manager->destroy();
    }
    return out;
}

// MRC pages written by the page writer straight into the linearised writer: the canvas objects take the
// planned numbers (images, masks and stencils included) and the file passes qpdf; a page more than the
// records hold is refused, and an unfinished page leaves the end unwritten.
TEST(RstWritePDFLinearTest, PageWritersDriveTheLinearisedWriterWithPlannedNumbers) {
    const FirstPass first = first_pass_of("mm");
    ASSERT_EQ(first.pages.size(), 2u);
    {
        ReportLog log;
        MemoryOutputStorage storage(1 << 20);
        RstWritePDFConvertLinearManager* writer = RstWritePDFConvertLinearManager::create(
            &storage, first.pages, first.thumbnails, first.longestRun, nullptr);
        ASSERT_NE(writer, nullptr);
        write_kind(writer, 'm');
        write_kind(writer, 'm');
        const RstHeader extra = make_header(10, 10, 8, 1, RstColorType::gray());
        EXPECT_EQ(raised_status([&] { writer->write_page_object(extra, nullptr, 72, 0); }), INVALID_PARAM);
        EXPECT_TRUE(log.has(INVALID_PARAM, "RstWritePDFConvertLinearManager::write_page_object()"));
        writer->destroy();
        const std::string pdf = text_of(storage);
        EXPECT_EQ(linearised_length(pdf), static_cast<long>(pdf.size()));
        const std::string path = temp_path("driven.pdf");
        write_file(path, pdf);
        const ToolResult lin = run_tool("qpdf --check-linearization " + path);
        EXPECT_EQ(lin.status, 0) << lin.output;
        EXPECT_NE(lin.output.find("no linearization errors"), std::string::npos) << lin.output;
        const std::vector<std::string> want = render_pages(path, "driven");
        EXPECT_EQ(want.size(), 2u);
        const std::string plainPath = temp_path("driven-plain.pdf");
        write_file(plainPath, write_document("mm", false));
        EXPECT_TRUE(render_pages(plainPath, "driven-plain") == want);
    }
    {
        // The second page begun but not finished: nothing after it, the placeholders stay blank.
        MemoryOutputStorage storage(1 << 20);
        RstWritePDFConvertLinearManager* writer = RstWritePDFConvertLinearManager::create(
            &storage, first.pages, first.thumbnails, first.longestRun, nullptr);
        ASSERT_NE(writer, nullptr);
        write_kind(writer, 'm');
        writer->write_page_object(make_header(120, 80, 8, 3, RstColorType::rgb()), nullptr, 72, 0);
        writer->destroy();
        const std::string pdf = text_of(storage);
        EXPECT_EQ(pdf.find("/L " + std::string(32, ' ')) != std::string::npos, true);
        EXPECT_EQ(pdf.find("/Type /Pages"), std::string::npos);
        EXPECT_EQ(pdf.find("startxref ", pdf.find("startxref 0") + 1), std::string::npos);
    }
}

TEST(RstWritePDFLinearTest, LinearisedWriterRefusesWhatItCannotPlan) {
    const FirstPass first = first_pass_of("g");
    ReportLog log;
    MemoryOutputStorage storage(1024);
    struct Case {
        const char* what;
        OutputStorage* storage;
        std::vector<RstLinearPageRecord> pages;
        int32_t status;
    };
    const std::vector<Case> cases = {
        {"no storage", nullptr, first.pages, INVALID_PARAM},
        {"no page records", &storage, {}, INVALID_DATA},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raised_status([&] {
                      RstWritePDFConvertLinearManager::create(c.storage, c.pages, first.thumbnails, 0,
                                                              nullptr);
                  }),
                  c.status)
            << c.what;
        EXPECT_TRUE(log.has(c.status, "RstWritePDFConvertLinearManager::create()")) << c.what;
    }
    EXPECT_EQ(text_of(storage), "");
}

// The names in folder beginning with the temporary prefix.
std::vector<std::string> temporary_files(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (std::string(entry->d_name).rfind("tmprstpdf", 0) == 0) {
                names.push_back(folder + "/" + entry->d_name);
            }
        }
        closedir(dir);
    }
    return names;
}

// TMPDIR pointed at a fresh folder while alive.
struct TemporaryFolder {
    TemporaryFolder() {
        const char* old = std::getenv("TMPDIR");
        saved = old != nullptr ? old : "";
        had = old != nullptr;
        path = temp_path("tmpdir-" + std::to_string(++serial()));
        mkdir(path.c_str(), 0700);
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~TemporaryFolder() {
        if (had) {
            setenv("TMPDIR", saved.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    static int& serial() {
        static int n = 0;
        return n;
    }
    std::string path;
    std::string saved;
    bool had = false;
};

TEST(RstWritePDFLinearTest, TemporaryFileIsPrivateUnpredictableAndRemoved) {
    ReportLog log;
    TemporaryFolder folder;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const size_t inCwd = temporary_files(cwd).size();

    MemoryOutputStorage first(1 << 16);
    MemoryOutputStorage second(1 << 16);
    RstWritePDFManager* a = RstWritePDFManager::create(&first, nullptr, true);
    RstWritePDFManager* b = RstWritePDFManager::create(&second, nullptr, true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::vector<std::string> made = temporary_files(folder.path);
    ASSERT_EQ(made.size(), 2u) << "both files in the system's temporary folder";
    EXPECT_NE(made[0], made[1]);
    EXPECT_EQ(temporary_files(cwd).size(), inCwd) << "nothing in the current folder";
    for (const std::string& path : made) {
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "readable by its owner only";
        EXPECT_GT(path.size(), folder.path.size() + 1 + 9 + 5) << "a random part follows the prefix";
    }

    // A complete document: the temporary file goes after the final one is written.
    write_kind(a, 'g');
    a->destroy();
    EXPECT_FALSE(text_of(first).empty());
    // No page: nothing written, the file goes all the same.
    b->destroy();
    EXPECT_TRUE(text_of(second).empty());
    EXPECT_TRUE(temporary_files(folder.path).empty());
}

TEST(RstWritePDFLinearTest, FailedFinalWriteReportsAndRemovesTheTemporaryFile) {
    ReportLog log;
    TemporaryFolder folder;
    pipelinetest::RecordingOutput small;
    small.limit = 64;
    RstWritePDFManager* manager = RstWritePDFManager::create(&small, nullptr, true);
    ASSERT_NE(manager, nullptr);
    write_kind(manager, 'g');
    EXPECT_EQ(raised_status([&] { manager->destroy(); }), -11);
    EXPECT_TRUE(log.has(-11, "RstWritePDFManager::write_storage()"));
    EXPECT_TRUE(temporary_files(folder.path).empty());
}

TEST(RstWritePDFLinearTest, UnusableTemporaryFolderIsRefused) {
    ReportLog log;
    setenv("TMPDIR", "/nonexistent-folder-for-linear-test", 1);
    MemoryOutputStorage storage(1024);
    const int32_t status = raised_status([&] { RstWritePDFManager::create(&storage, nullptr, true); });
    unsetenv("TMPDIR");
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(
        log.has(-1, "RstWritePDFGetLinearInfoManager::create() --- failed to generate temporary file !"));
    EXPECT_EQ(raised_status([] { RstWritePDFManager::create(nullptr, nullptr, true); }), -2);
}

// Objects of the first pass are copied with their number and every reference renumbered; strings and
// stream data keep their bytes.
TEST(RstWritePDFLinearTest, RenumbersReferencesOnlyOutsideStringsAndStreams) {
    std::vector<int> renumber(10, 0);
    renumber[3] = 2;
    renumber[4] = 5;
    renumber[5] = 6;
    renumber[6] = 12;
    struct Case {
        const char* what;
        std::string in;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"a string is kept", "4 0 obj\n<< /Title (a \\) 4 0 R) /Parent 3 0 R >>\nendobj\n",
         "5 0 obj\n<< /Title (a \\) 4 0 R) /Parent 2 0 R >>\nendobj\n"},
        {"stream data is kept", "5 0 obj\n<< /Length 6 0 R >>\nstream\n4 0 R 3 0 R\nendstream\nendobj\n",
         "6 0 obj\n<< /Length 12 0 R >>\nstream\n4 0 R 3 0 R\nendstream\nendobj\n"},
        {"an array of references and a hex string", "6 0 obj\n[3 0 R <34203020> 4 0 R]\nendobj\n",
         "12 0 obj\n[2 0 R <34203020> 5 0 R]\nendobj\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(RstWritePDFConvertLinearManager::renumber_object(c.in.data(), c.in.size(), renumber, out))
            << c.what;
        EXPECT_EQ(out, c.want) << c.what;
    }
}

TEST(RstWritePDFLinearTest, ObjectsThatCannotBeRenumberedAreRefused) {
    std::vector<int> renumber(10, 0);
    renumber[4] = 5;
    renumber[5] = 6;
    struct Case {
        const char* what;
        std::string in;
    };
    const std::vector<Case> cases = {
        {"a reference to an object without a new number", "4 0 obj\n<< /Thumb 9 0 R >>\nendobj\n"},
        {"a number beyond the table", "4 0 obj\n<< /Thumb 99 0 R >>\nendobj\n"},
        {"an object without a new number", "7 0 obj\n<< >>\nendobj\n"},
        {"an unterminated string", "4 0 obj\n<< /X (open >>\nendobj\n"},
        {"an object without its head", "0 obj\n<< /P 5 0 R >>\nendobj\n"},
        {"an object without its end", "4 0 obj\n<< /P 5 0 R >>\n"},
    };
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_FALSE(
            RstWritePDFConvertLinearManager::renumber_object(c.in.data(), c.in.size(), renumber, out))
            << c.what;
        EXPECT_EQ(out, "untouched") << c.what;
    }
}

} // namespace
