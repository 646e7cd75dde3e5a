// Linearised documents of JPEG pages: the second pass reads every page of the first pass's file back as an
// MRC canvas and writes it again through the MRC page writer into the linearised writer; qpdf checks the
// result and ghostscript renders it like the same document written ordinarily.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/Namable.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstMessager.h"
#include "compactpdf/rst/framework/RstObserver.h"
#include "compactpdf/rst/framework/FileInputStorage.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/pdf/RstLinearPageRewrite.h"
#include "compactpdf/rst/pdf/RstWritePDF.h"
#include "compactpdf/rst/pdf/RstWritePDFConvertLinearManager.h"
#include "compactpdf/rst/pdf/RstWritePDFGetLinearInfoManager.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"
#include "compactpdf/rst/pdf/RstWritePDFOption.h"
#include "tests/compactpdf/rst/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace pdftest;

std::vector<uint8_t> page_ramp(int width, int height, int samples, int seed) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * samples));
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] =
            static_cast<uint8_t>((i * 7 + i / static_cast<size_t>(width * samples) * 13 + seed * 40) & 0xFF);
    }
    return pixels;
}

struct PageKind {
    int width;
    int height;
    int samples;
    bool thumbnail;
    unsigned rotation;
    int x_offset = 0; ///< place on a page box of the given size (hundredths of a millimetre)
    int y_offset = 0;
    int page_width = 0;
    int page_height = 0;
    int resolution = 72;
};

void write_jpeg_pages(RstWritePDFManager* manager, const std::vector<PageKind>& pages) {
    int seed = 0;
    for (const PageKind& p : pages) {
        const RstHeader h = make_header(p.width, p.height, 8, p.samples,
                                        p.samples == 3 ? RstColorType::rgb() : RstColorType::gray());
        RstWritePDFOption option(4, p.resolution, p.thumbnail, 80, 0, p.rotation);
        option.x_offset = p.x_offset;
        option.y_offset = p.y_offset;
        option.page_width = p.page_width;
        option.page_height = p.page_height;
        RstWritePDF* writer = RstWritePDF::create(
            raw_reader(h, page_ramp(p.width, p.height, p.samples, ++seed)), manager, &option);
        EXPECT_NE(writer, nullptr);
        if (writer == nullptr) {
            break;
        }
        while (writer->write()) {
        }
        writer->release();
    }
}

std::string write_jpeg_document(const std::vector<PageKind>& pages, bool linear) {
    MemoryOutputStorage storage(1 << 21);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, linear);
    EXPECT_NE(manager, nullptr);
    if (manager == nullptr) {
        return {};
    }
    write_jpeg_pages(manager, pages);
    manager->destroy();
    return text_of(storage);
}

TEST(RstLinearPageRewriteTest, JpegPagesGoThroughThePageReaderAndStayValid) {
    struct Case {
        const char* what;
        std::vector<PageKind> pages;
    };
    std::vector<PageKind> twelve;
    for (int k = 0; k < 12; ++k) {
        twelve.push_back({40 + k, 32, k % 2 == 0 ? 3 : 1, false, 0});
    }
    const std::vector<Case> cases = {
        {"one colour page", {{40, 40, 3, false, 0}}},
        {"pages of both kinds, one rotated",
         {{40, 40, 3, false, 0}, {48, 32, 1, false, 90}, {24, 56, 3, false, 0}}},
        {"twelve pages: object numbers gain a digit when renumbered", twelve},
        {"images placed on page boxes of their own",
         {{40, 40, 3, false, 0, 500, 300, 2100, 2970}, {48, 32, 1, false, 180, 0, 1000, 1800, 1800}}},
        {"thumbnails on some pages", {{40, 40, 3, true, 0}, {48, 32, 1, false, 0}, {40, 48, 3, true, 0}}},
        // 72 pixels at 830 dpi are printed as 6.24 pt and read back as 829 dpi, 1350 pixels as 830.
        {"a narrow page whose width reads back at another resolution than its height",
         {{85, 110, 3, false, 0, 0, 0, 0, 0, 10}, {72, 1350, 1, false, 0, 0, 0, 0, 0, 830}}},
    };
    // Handed down at start-up with the other services (RstFormatServices::install()).
    RstLinearPageRewrite::install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pipelinetest::ReportLog log;
        const std::string plain = write_jpeg_document(c.pages, false);
        const std::string linear = write_jpeg_document(c.pages, true);
        for (const pipelinetest::Report& r : log.all()) {
            ADD_FAILURE() << "report " << r.status << " " << r.text;
        }
        ASSERT_FALSE(linear.empty());
        // The one-image writer names the page image /Imb, the MRC page writer /Im0.
        EXPECT_NE(plain.find("/Imb "), std::string::npos);
        EXPECT_EQ(linear.find("/Imb "), std::string::npos) << "the pages came through the MRC page writer";
        EXPECT_NE(linear.find("/Im0 "), std::string::npos);
        const std::string name =
            "rewrite-" + std::to_string(c.pages.size()) + (c.pages[0].thumbnail ? "t" : "");
        expect_linearised_like_plain(linear, plain, name, c.pages.size());
    }
}

// What the first pass records of a document: the plan of the second.
struct FirstPass {
    std::vector<RstLinearPageRecord> pages;
    std::vector<RstLinearThumbnailRecord> thumbnails;
    std::vector<RstWritePDFPageOption> options;
    int32_t longest_run = 0;
};

FirstPass first_pass_of(const std::vector<PageKind>& pages) {
    pipelinetest::ReportLog log;
    MemoryOutputStorage scratch(1 << 20);
    auto* first =
        dynamic_cast<RstWritePDFGetLinearInfoManager*>(RstWritePDFManager::create(&scratch, nullptr, true));
    EXPECT_NE(first, nullptr);
    if (first == nullptr) {
        return {};
    }
    write_jpeg_pages(first, pages);
    FirstPass pass{first->page_records(), first->thumbnail_records(), first->page_options(),
                   first->longest_run_without_thumbnail()};
    first->destroy();
    return pass;
}

// A file read by path whose storage holds only its first bytes: the parser reads the whole file, the
// page reader's storage runs out.
class ShortNamedStorage : public ByteArrayInputStorage, public Namable {
public:
    ShortNamedStorage(const std::string& path, const std::string& bytes)
        : ByteArrayInputStorage(bytes.data(), static_cast<int32_t>(bytes.size())), m_path(path) {}
    std::string name() const override { return m_path; }

private:
    std::string m_path;
};

// The second pass stops when the file it reads is not the one planned, before it writes a page it cannot
// finish, and says why once: the observer here lets every report return, as a caller's own may, so that
// a second report after the first would show.
TEST(RstLinearPageRewriteTest, FilesThatDoNotFollowThePlanAreReportedOnce) {
    const std::vector<PageKind> one = {{40, 40, 3, false, 0}};
    const std::vector<PageKind> two = {{40, 40, 3, false, 0}, {48, 32, 1, false, 0}};
    const std::vector<PageKind> thumbnailed = {{40, 40, 3, true, 0}, {48, 32, 1, false, 0}};
    const std::vector<PageKind> plain = {{40, 40, 3, false, 0}, {48, 32, 1, false, 0}};
    const std::string onePage = temp_path("rewrite-one.pdf");
    write_file(onePage, write_jpeg_document(one, false));
    const std::string wider = temp_path("rewrite-wider.pdf");
    write_file(wider, write_jpeg_document({{64, 40, 3, false, 0}}, false));
    const std::string notPdf = temp_path("rewrite-not.pdf");
    write_file(notPdf, "not a document\n");
    const std::string noThumbnails = temp_path("rewrite-no-thumbnails.pdf");
    write_file(noThumbnails, write_jpeg_document(plain, false));
    const std::string kDestroy = "RstWritePDFGetLinearInfoManager::destroy()";
    struct Case {
        const char* what;
        const std::vector<PageKind>& planned;
        std::string path;
        size_t storedBytes; ///< how much of the file the page reader's storage holds (0: all)
        int32_t status;
        std::string text;
        bool pageWritten;     ///< a page went into the final storage before the fault was found
        bool demoted = false; ///< the report of `text` is made 0 (false) on its way, as a caller's may
    };
    const std::vector<Case> cases = {
        {"a file that is no document", one, notPdf, 0, INVALID_DATA, kDestroy, false},
        {"a file that ends before the last planned page", two, onePage, 0, INVALID_PAGE_NUMBER, kDestroy,
         false},
        {"a page longer than planned", one, wider, 0, INVALID_DATA, kDestroy, true},
        {"a planned thumbnail that the file does not hold", thumbnailed, noThumbnails, 0, INVALID_DATA,
         kDestroy, true},
        // The page reader says what is wrong; the pass adds nothing to it.
        {"a page whose image lies beyond the storage", one, onePage, 200, INVALID_DATA,
         "RstReadIMSToMRCCanvasCore::create_object_reader()", false},
        // A step that answered false after a report of 0: it said why; the pass does not report it again
        // (nor as a failure of memory).
        {"a page reader that fails with a report of 0", one, onePage, 200, RST_FALSE,
         "RstReadIMSToMRCCanvasCore::create_object_reader()", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FirstPass plan = first_pass_of(c.planned);
        ASSERT_EQ(plan.pages.size(), c.planned.size());
        pipelinetest::ReportLog log;
        struct Quiet : RstObserver {
            void notify(const void*, int32_t&, const std::string&) override {}
        };
        RstEnvironment::instance()->set_observer(new Quiet);
        // Every report is recorded here, after the demotion of the case's one.
        struct Recording : RstMessager {
            Recording(std::vector<pipelinetest::Report>& seen, std::string demoted)
                : seen(seen), demoted(std::move(demoted)) {}
            void report(const void*, int32_t& status, const std::string& message) override {
                if (!demoted.empty() && message == demoted) {
                    status = RST_FALSE;
                }
                seen.push_back(pipelinetest::Report{status, message});
            }
            std::vector<pipelinetest::Report>& seen;
            std::string demoted;
        };
        std::vector<pipelinetest::Report> reports;
        RstEnvironment::instance()->set_messager(new Recording(reports, c.demoted ? c.text : std::string()));
        MemoryOutputStorage out(1 << 20);
        RstWritePDFConvertLinearManager* writer = RstWritePDFConvertLinearManager::create(
            &out, plan.pages, plan.thumbnails, plan.longest_run, nullptr);
        ASSERT_NE(writer, nullptr);
        const int32_t head = out.tell();
        bool rewritten = true;
        if (c.storedBytes == 0) {
            FileInputStorage input(c.path);
            rewritten = RstLinearPageRewrite::rewrite(input, *writer, plan.options);
        } else {
            ShortNamedStorage input(c.path, read_file(c.path).substr(0, c.storedBytes));
            rewritten = RstLinearPageRewrite::rewrite(input, *writer, plan.options);
        }
        EXPECT_FALSE(rewritten);
        std::vector<pipelinetest::Report> failures;
        for (const pipelinetest::Report& r : reports) {
            if (r.status <= 0) {
                failures.push_back(r);
            }
        }
        std::string said;
        for (const pipelinetest::Report& r : failures) {
            said += std::to_string(r.status) + " " + r.text + "; ";
        }
        EXPECT_EQ(failures.size(), 1u) << said;
        if (!failures.empty()) {
            EXPECT_EQ(failures[0].status, c.status);
            EXPECT_EQ(failures[0].text, c.text);
        }
        EXPECT_EQ(out.tell() > head, c.pageWritten);
        writer->destroy();
        RstEnvironment::instance()->set_messager(new RstMessager); // before `reports` goes
    }
}

// A second pass that fails leaves the final storage holding the whole ordinary document, whatever the
// pass had written there, with warning 3; nothing is raised, so the caller keeps every page.
TEST(RstLinearPageRewriteTest, FailedSecondPassLeavesTheOrdinaryDocument) {
    const std::vector<PageKind> pages = {{40, 40, 3, false, 0}, {48, 32, 1, false, 90}};
    const std::string plain = write_jpeg_document(pages, false);
    struct Case {
        const char* what;
        RstLinearPageRewriter rewriter;
    };
    const std::vector<Case> cases = {
        {"a pass that writes more than the document, then reports -3",
         [](InputStorage&, RstWritePDFConvertLinearManager& writer,
            const std::vector<RstWritePDFPageOption>&) {
             const std::string junk(1 << 16, 'x');
             writer.storage()->write(junk.data(), static_cast<int32_t>(junk.size()));
             RstEnvironment::instance()->report(nullptr, INVALID_DATA, "second pass");
             return false;
         }},
        {"a pass that answers false without a report",
         [](InputStorage&, RstWritePDFConvertLinearManager&, const std::vector<RstWritePDFPageOption>&) {
             return false;
         }},
        // The writer's end is written only after a finished page: a linearised document that stops in
        // the middle of its last page is no document.
        {"a pass that answers true with its last page begun but not finished",
         [](InputStorage&, RstWritePDFConvertLinearManager& writer,
            const std::vector<RstWritePDFPageOption>& options) {
             writer.write_page_object(make_header(40, 40, 8, 3, RstColorType::rgb()), nullptr,
                                      options[0].resolution, 0);
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pipelinetest::ReportLog log;
        RstWritePDFGetLinearInfoManager::set_page_rewriter(c.rewriter);
        MemoryOutputStorage storage(1 << 12);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, true);
        ASSERT_NE(manager, nullptr);
        write_jpeg_pages(manager, pages);
        const int32_t raised = pipelinetest::raised_status([&] { manager->destroy(); });
        RstLinearPageRewrite::install();
        EXPECT_EQ(raised, 1) << "the document is complete: nothing to raise";
        // The same document but for the moment it was made.
        const std::regex date(R"(/CreationDate \(D:\d+\))");
        EXPECT_TRUE(std::regex_replace(text_of(storage), date, "") == std::regex_replace(plain, date, ""))
            << "the ordinary document, whole and alone";
        EXPECT_TRUE(log.has(REC_INVALID_DATA,
                            "RstWritePDFGetLinearInfoManager::destroy() --- document written unlinearised"));
    }
}

// The linearised writer's head written into a storage that takes only part of it: initialize() answers
// false (and create() nothing) even where the reports of the short writes return.
TEST(RstLinearPageRewriteTest, HeadWithAShortWriteIsNoHead) {
    MemoryOutputStorage scratch(1 << 20);
    std::vector<RstLinearPageRecord> records;
    {
        pipelinetest::ReportLog log;
        auto* first = dynamic_cast<RstWritePDFGetLinearInfoManager*>(
            RstWritePDFManager::create(&scratch, nullptr, true));
        ASSERT_NE(first, nullptr);
        write_jpeg_pages(first, {{40, 40, 3, false, 0}});
        records = first->page_records();
        first->destroy();
    }
    pipelinetest::ReportLog log;
    // An observer that lets every report return, as a caller's own observer may.
    struct Quiet : RstObserver {
        void notify(const void*, int32_t&, const std::string&) override {}
    };
    RstEnvironment::instance()->set_observer(new Quiet);
    for (int32_t limit : {0, 20, 120, 400}) {
        SCOPED_TRACE("room for " + std::to_string(limit) + " bytes");
        log.clear();
        pipelinetest::RecordingOutput small;
        small.limit = limit;
        RstWritePDFConvertLinearManager* writer =
            RstWritePDFConvertLinearManager::create(&small, records, {}, 1, nullptr);
        EXPECT_EQ(writer, nullptr);
        if (writer != nullptr) {
            writer->destroy();
        }
        EXPECT_TRUE(log.has(IO_ERROR, "RstWritePDFManager::write_storage()"));
    }
}

} // namespace
