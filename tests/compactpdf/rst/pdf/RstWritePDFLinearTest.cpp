// Linearised documents: the two passes over real pages (one-image pages, palette pages, MRC canvases,
// thumbnails) checked by qpdf and by rendering against the same document written ordinarily; the
// temporary file of the first pass; sources the rewriting refuses.

#include "compactpdf/rst/framework/RstColormap.h"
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

#include <cstdlib>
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

void pull_one_image_page(RstWritePDFManager* manager, RstRead* input, const RstWritePDFOption& option) {
    RstWritePDF* writer = RstWritePDF::create(input, manager, &option);
    ASSERT_NE(writer, nullptr);
    while (writer->write()) {
    }
    writer->release();
}

// One page of the kind named by a letter: g grey raw, j RGB coded as JPEG, p palette, m MRC canvas,
// t grey with a thumbnail.
void write_kind(RstWritePDFManager* manager, char kind) {
    const RstWritePDFOption plain(0, 72, false, 75, 0, 0);
    if (kind == 'g' || kind == 't') {
        const RstHeader h = make_header(48, 32, 8, 1, RstColorType::gray());
        pull_one_image_page(manager, raw_reader(h, ramp(48, 32, 1)),
                            RstWritePDFOption(0, 72, kind == 't', 75, 0, 0));
    } else if (kind == 'j') {
        const RstHeader h = make_header(40, 40, 8, 3, RstColorType::rgb());
        pull_one_image_page(manager, raw_reader(h, ramp(40, 40, 3)),
                            RstWritePDFOption(4, 72, false, 90, 0, 0));
    } else if (kind == 'p') {
        RstHeader h = make_header(32, 24, 8, 1, RstColorType::rgb());
        const uint8_t table[] = {250, 10, 10, 10, 10, 250, 10, 250, 10};
        h.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 3, table));
        std::vector<uint8_t> pixels(32 * 24);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint8_t>(i / 32 % 3);
        }
        pull_one_image_page(manager, raw_reader(h, pixels), plain);
    } else {
        Canvas* canvas =
            Canvas::create(120, 80, Canvas::ConstantColor({255, 255, 255}, RstColorType::rgb(), 8));
        canvas->objects.push_back(Canvas::UnmaskedImage::create(
            raw_reader(make_header(60, 40, 8, 3, RstColorType::rgb()), ramp(60, 40, 3)), {0, 59, 0, 39}));
        canvas->objects.push_back(
            Canvas::MaskedColor::create(Canvas::ConstantColor({200, 0, 0}, RstColorType::rgb(), 8),
                                        raw_reader(make_header(40, 40, 1, 1, RstColorType::gray_reverse()),
                                                   mask_bits(40, 40, 0, 19, 0, 39)),
                                        {70, 109, 20, 59}));
        RstWritePDFMRCOption option(72, false, 0);
        RstWritePDFMRC* writer = RstWritePDFMRC::create(canvas, manager, nullptr, &option);
        ASSERT_NE(writer, nullptr);
        while (writer->write()) {
        }
        writer->release();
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

// Every page rendered by ghostscript, one string of pixels per page.
std::vector<std::string> render_pages(const std::string& pdf, const std::string& name) {
    const std::string prefix = temp_path(name);
    run_tool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r36 -o " + prefix + "-%d.ppm " + pdf);
    std::vector<std::string> pages;
    for (int page = 1;; ++page) {
        const std::string path = prefix + "-" + std::to_string(page) + ".ppm";
        std::string bytes = read_file(path);
        if (bytes.empty()) {
            break;
        }
        pages.push_back(std::move(bytes));
        std::remove(path.c_str());
    }
    return pages;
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
        const std::string linearPath = temp_path(name + ".pdf");
        const std::string ordinaryPath = temp_path(name + "-plain.pdf");
        write_file(linearPath, linear);
        write_file(ordinaryPath, ordinary);
        const ToolResult lin = run_tool("qpdf --check-linearization " + linearPath);
        EXPECT_EQ(lin.status, 0) << lin.output;
        EXPECT_NE(lin.output.find("no linearization errors"), std::string::npos) << lin.output;
        const ToolResult check = run_tool("qpdf --check " + linearPath);
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
        EXPECT_NE(check.output.find("File is linearized"), std::string::npos) << check.output;
        const std::vector<std::string> want = render_pages(ordinaryPath, name + "-plain");
        const std::vector<std::string> got = render_pages(linearPath, name);
        EXPECT_EQ(want.size(), c.kinds.size());
        EXPECT_TRUE(got == want) << "the linearised pages render differently";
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
                      c.kinds[p] == 'm' ? 4u : 2u);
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
    for (const std::string kinds : {std::string("tgmpj") + std::string(9, 'g') + "t", std::string("m")}) {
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
    const size_t dict = pdf.find("/Length ");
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
    EXPECT_TRUE(log.has(-11, "RstWritePDFGetLinearInfoManager::destroy()"));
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

// A small ordinary document written by hand: header, information 1, catalog 2, page tree 3, page 4 with
// its contents 5.
RstLinearSource hand_source(const std::string& page_extra) {
    RstLinearSource s;
    s.bytes = "%PDF-1.3 \n";
    s.offsets.assign(6, -1);
    auto add = [&](int n, const std::string& body) {
        s.offsets[static_cast<size_t>(n)] = static_cast<int64_t>(s.bytes.size());
        s.bytes += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(1, "<< /Title (a \\) 4 0 R) >>");
    add(2, "<< /Type /Catalog /Pages 3 0 R >>");
    add(3, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    add(4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 10 10] /Contents 5 0 R" + page_extra + " >>");
    add(5, "<< /Length 9 >>\nstream\n1 0 R 0 R\nendstream");
    s.xref_position = static_cast<int64_t>(s.bytes.size());
    s.info_number = 1;
    s.catalog_number = 2;
    s.pages_number = 3;
    s.pages = {{4, 5}};
    s.contents = {5};
    return s;
}

TEST(RstWritePDFLinearTest, RenumbersReferencesOnlyOutsideStringsAndStreams) {
    std::string out;
    ASSERT_TRUE(RstWritePDFConvertLinearManager::build(hand_source(""), out));
    // Main section: information 1, page tree 2; then linearisation 3, catalog 4, page 5, contents 6, hints 7
    // and their length 8.
    EXPECT_NE(out.find("1 0 obj\n<< /Title (a \\) 4 0 R) >>"), std::string::npos) << "a string is kept";
    EXPECT_NE(out.find("/Kids [5 0 R]"), std::string::npos);
    EXPECT_NE(out.find("/Parent 2 0 R"), std::string::npos);
    EXPECT_NE(out.find("stream\n1 0 R 0 R\nendstream"), std::string::npos) << "stream data is kept";
    EXPECT_NE(out.find("/O 5 "), std::string::npos);
    EXPECT_NE(out.find("xref\n3 6\n"), std::string::npos);
    EXPECT_NE(out.find("/Length 8 0 R /S "), std::string::npos) << "the hint stream's length is an object";
    EXPECT_NE(out.find("xref\n0 3\n"), std::string::npos);
    EXPECT_EQ(linearised_length(out), static_cast<long>(out.size()));
    const std::string path = temp_path("hand.pdf");
    write_file(path, out);
    const ToolResult lin = run_tool("qpdf --check-linearization " + path);
    EXPECT_EQ(lin.status, 0) << lin.output;
}

TEST(RstWritePDFLinearTest, SourcesThatCannotBeRewrittenAreRefused) {
    struct Case {
        const char* what;
        RstLinearSource source;
    };
    std::vector<Case> cases;
    cases.push_back({"a reference to an object that does not exist", hand_source(" /Thumb 9 0 R")});
    cases.push_back({"an object no page owns", hand_source("")});
    cases.back().source.pages = {{4}};
    cases.push_back({"an object owned twice", hand_source("")});
    cases.back().source.thumbnails = {5};
    cases.push_back({"no pages", hand_source("")});
    cases.back().source.pages.clear();
    cases.back().source.contents.clear();
    cases.push_back({"an offset past the table", hand_source("")});
    cases.back().source.offsets[5] = cases.back().source.xref_position + 10;
    cases.push_back({"an unterminated string", hand_source(" /X (open")});
    cases.push_back({"an object without its head", hand_source("")});
    cases.back().source.offsets[5] += 2;
    for (const Case& c : cases) {
        std::string out = "untouched";
        EXPECT_FALSE(RstWritePDFConvertLinearManager::build(c.source, out)) << c.what;
        EXPECT_EQ(out, "untouched") << c.what;
    }
}

} // namespace
