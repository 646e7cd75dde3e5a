// What a job's document holds when a page fails: a page that File refuses leaves no trace (the document
// is the one made of the other pages alone), and a write that does not reach the file fails the whole
// job (End answers -4 and no file is left) in every output format.

#include "tests/compactpdf/interface/KqJobSupport.h"
#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace kqtest;

/// Every output format, and format 2 with uncompressed pages.
std::vector<JobFormat> every_format() {
    std::vector<JobFormat> formats(std::begin(kJobFormats), std::end(kJobFormats));
    formats.push_back({"format 2 uncompressed", 2, 0, 0, ".tif"});
    return formats;
}

const std::vector<JobFormat> kFormats = every_format();

/// One job through the exports: Init, one File call per input, End; every answer in order.
std::vector<std::string> run_job(const Api& api, const JobFormat& f, const std::string& out,
                                 const std::vector<std::string>& inputs) {
    std::vector<std::string> answers;
    const std::string folder = resource_dir();
    KQCfgDirectory cfg{2, folder.c_str()};
    KQPDFJpegParam jpeg{4, f.encode_type, 80, f.byteserving};
    answers.push_back(std::to_string(api.init(out.c_str(), f.format, &cfg, &jpeg, nullptr)));
    for (const std::string& input : inputs) {
        answers.push_back(std::to_string(api.file(input.c_str(), nullptr, nullptr)));
    }
    answers.push_back(std::to_string(api.end()));
    return answers;
}

/// The document's bytes with the moment it was made left out.
std::string without_date(const std::string& bytes) {
    static const std::regex date(R"(/CreationDate \(D:\d+\))");
    return std::regex_replace(bytes, date, "");
}

// A job of good pages with a page that File refuses (8192) among them: the refused page's bytes, object
// numbers and directory are taken out again, so the document is exactly the one the good pages make alone
// (byte for byte, but for the PDF's creation date), and the oracles read it clean. The same whether the
// refused page comes first, between or last, in every output format.
TEST(KQRefusedPageTest, ARefusedPageLeavesNoTraceInTheDocument) {
    Sandbox box;
    const std::string good1 = box.path("good1.tif");
    const std::string good2 = box.path("good2.tif");
    write_tiff(good1, {TiffPage{test_page(200, 150, 0)}});
    write_tiff(good2, {TiffPage{test_page(160, 200, 1)}});
    // A TIFF-FX page whose layer is enlarged past what the reader's steps can place: refused while its
    // image data is being written.
    const std::string bad = std::string(SD_SOURCE_DIR) +
                            "/tests/fuzz/corpus/tiff_page/mrc-layer-enlarged-past-the-step-precision";

    struct Sequence {
        const char* what;
        std::vector<std::string> inputs;
        std::vector<std::string> answers; // of the File calls
        std::vector<std::string> kept;    // the job of the good pages alone
    };
    const std::vector<Sequence> sequences = {
        {"refused page between two good ones", {good1, bad, good2}, {"0", "8192", "0"}, {good1, good2}},
        {"refused page last", {good1, good2, bad}, {"0", "0", "8192"}, {good1, good2}},
        {"refused page first", {bad, good2}, {"8192", "0"}, {good2}},
    };
    for (const JobFormat& f : kFormats) {
        SCOPED_TRACE(f.name);
        const bool pdf = f.format != 2;
        for (size_t s = 0; s < sequences.size(); ++s) {
            const Sequence& q = sequences[s];
            SCOPED_TRACE(q.what);
            const std::string out = box.path("job" + std::to_string(s) + f.extension);
            const std::string reference = box.path("reference" + std::to_string(s) + f.extension);
            std::vector<std::string> refAnswers;
            const std::vector<std::string> answers =
                run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
                    lines = run_job(api, f, out, q.inputs);
                    for (const std::string& a : run_job(api, f, reference, q.kept)) {
                        lines.push_back(a);
                    }
                });
            std::vector<std::string> expected = {"0"};
            expected.insert(expected.end(), q.answers.begin(), q.answers.end());
            expected.push_back("0");
            expected.push_back("0");
            expected.insert(expected.end(), q.kept.size(), "0");
            expected.push_back("0");
            ASSERT_EQ(answers, expected);

            EXPECT_EQ(checked_page_count(out, pdf), static_cast<int>(q.kept.size()));
            const std::string got = read_file(out);
            const std::string want = read_file(reference);
            ASSERT_FALSE(want.empty());
            EXPECT_TRUE(without_date(got) == without_date(want))
                << "the document differs from the one of the good pages alone (" << got.size() << " against "
                << want.size() << " bytes)";
        }
    }
}

// A write that does not reach the file (here: the process's file size limit) fails the job in every
// format: the call that met it or End answers -4, End never answers 0, the log says so and no partial
// file is left behind. The limits cut the document's last byte, and its middle.
TEST(KQRefusedPageTest, AShortWriteFailsTheJobInEveryFormat) {
    Sandbox box;
    const std::string page = box.path("page.tif");
    write_tiff(page, {TiffPage{test_page(662, 440, 2)}});
    for (const JobFormat& f : kFormats) {
        if (f.byteserving == 1) {
            continue; // a linearised document that does not fit falls back to the ordinary one (KQLinearTest)
        }
        SCOPED_TRACE(f.name);
        const std::string probe = box.path(std::string("probe") + f.extension);
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
            lines = run_job(api, f, probe, {page});
        });
        const auto size = static_cast<long>(read_file(probe).size());
        ASSERT_GT(size, 4096);
        struct Limit {
            const char* what;
            long bytes;
        };
        for (const Limit& l : {Limit{"the last byte cut", size - 1}, Limit{"cut in the middle", size / 2}}) {
            SCOPED_TRACE(l.what);
            Sandbox job;
            LoadOptions logged;
            logged.ini = "[DEBUG]\nKQ_LOG=1\n";
            const std::string out = job.path(std::string("limited") + f.extension);
            const std::vector<std::string> answers =
                run_loaded(job, logged, [&](const Api& api, std::vector<std::string>& lines) {
                    std::signal(SIGXFSZ, SIG_IGN);
                    rlimit limit{static_cast<rlim_t>(l.bytes), static_cast<rlim_t>(l.bytes)};
                    setrlimit(RLIMIT_FSIZE, &limit);
                    lines = run_job(api, f, out, {page});
                });
            ASSERT_EQ(answers.size(), 3u);
            EXPECT_EQ(answers[0], "0");
            EXPECT_TRUE(answers[1] == "0" || answers[1] == "-4") << answers[1];
            EXPECT_EQ(answers[2], "-4");
            EXPECT_NE(run_tool("test -e '" + out + "'").status, 0) << "no partial document is left behind";
            const std::string log = read_file(job.path("compactpdf.log"));
            EXPECT_NE(log.find("KQMRCPDFEnd: FILE_IO_ERROR"), std::string::npos) << log;
        }
    }
}

// After a write failed, the job's document is lost even when the output could take bytes again (here the
// soft file size limit is lifted after the failing call): a later File call converts nothing into it and
// answers -4, and End removes the file.
TEST(KQRefusedPageTest, CallsAfterAFailedWriteAreRefusedAndTheFileGoes) {
    Sandbox box;
    const std::string page = box.path("page.tif");
    write_tiff(page, {TiffPage{test_page(662, 440, 3)}});
    for (const JobFormat& f : kFormats) {
        SCOPED_TRACE(f.name);
        Sandbox job;
        LoadOptions logged;
        logged.ini = "[DEBUG]\nKQ_LOG=1\n";
        const std::string out = job.path(std::string("lifted") + f.extension);
        const std::vector<std::string> answers =
            run_loaded(job, logged, [&](const Api& api, std::vector<std::string>& lines) {
                std::signal(SIGXFSZ, SIG_IGN);
                const std::string folder = resource_dir();
                KQCfgDirectory cfg{2, folder.c_str()};
                KQPDFJpegParam jpeg{4, f.encode_type, 80, f.byteserving};
                lines.push_back(std::to_string(api.init(out.c_str(), f.format, &cfg, &jpeg, nullptr)));
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                const rlimit tight{2048, limit.rlim_max};
                setrlimit(RLIMIT_FSIZE, &tight);
                lines.push_back(std::to_string(api.file(page.c_str(), nullptr, nullptr)));
                setrlimit(RLIMIT_FSIZE, &limit);
                lines.push_back(std::to_string(api.file(page.c_str(), nullptr, nullptr)));
                lines.push_back(std::to_string(api.end()));
            });
        EXPECT_EQ(answers, (std::vector<std::string>{"0", "-4", "-4", "-4"}));
        EXPECT_NE(run_tool("test -e '" + out + "'").status, 0) << "the lost document is not left behind";
        const std::string log = read_file(job.path("compactpdf.log"));
        EXPECT_NE(log.find("a write to the output failed earlier in this job"), std::string::npos) << log;
    }
}

} // namespace
