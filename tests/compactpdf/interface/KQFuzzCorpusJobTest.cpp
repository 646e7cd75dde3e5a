// Every input that fuzzing ever kept (tests/fuzz/corpus), of every parser, in jobs between good pages:
// whatever an input is, it never costs the job its output.

#include "tests/compactpdf/interface/KqJobSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace kqtest;

// Every input that fuzzing kept, of every parser, goes through File in one job per folder and format,
// between good pages (a good page first, one after every 50 inputs, and one last). Whatever an input is,
// the output never failed: no answer is -4 (or -1), every good page answers 0, End answers 0, and the
// document, read clean by the oracles, holds exactly the pages of the calls that answered 0 or 8193 (a
// refused file keeps at most the pages it began before the one refused).
// SD_FUZZ_CORPORA names another folder laid out as tests/fuzz/corpus (one folder per parser), e.g. the
// corpora a longer fuzzing run grew, to run the same check over it.
TEST(KQFuzzCorpusJobTest, EveryCorpusInputBetweenGoodPagesLeavesASoundDocument) {
    Sandbox box;
    const std::string good = box.path("good.tif");
    write_file(good, rgb_tiff(24, 16, 16, {}));
    const char* grown = std::getenv("SD_FUZZ_CORPORA");
    const bool own = grown == nullptr || *grown == '\0';
    const std::filesystem::path corpora =
        own ? std::filesystem::path(SD_SOURCE_DIR) / "tests/fuzz/corpus" : std::filesystem::path(grown);
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(corpora)) {
        if (entry.is_directory()) {
            folders.push_back(entry.path());
        }
    }
    std::sort(folders.begin(), folders.end());
    ASSERT_GT(folders.size(), own ? 10u : 0u) << corpora;
    const JobFormat formats[] = {kJobFormats[0], kJobFormats[2], kJobFormats[3]};
    for (const std::filesystem::path& folder : folders) {
        SCOPED_TRACE(folder.filename().string());
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path().string());
            }
        }
        std::sort(files.begin(), files.end());
        ASSERT_FALSE(files.empty());
        std::vector<std::string> inputs = {good};
        for (size_t i = 0; i < files.size(); ++i) {
            inputs.push_back(files[i]);
            if ((i + 1) % 50 == 0 || i + 1 == files.size()) {
                inputs.push_back(good);
            }
        }
        for (const JobFormat& f : formats) {
            SCOPED_TRACE(f.name);
            const std::string out = box.path(folder.filename().string() + f.extension);
            const JobRun run = run_job(box, f, out, inputs);
            ASSERT_EQ(run.answers.size(), inputs.size() + 2);
            EXPECT_EQ(run.answers.front(), 0) << "Init";
            EXPECT_EQ(run.answers.back(), 0) << "End";
            int least = 0;
            int most = 0;
            for (size_t i = 0; i < inputs.size(); ++i) {
                const int answer = run.answers[i + 1];
                const int begun = run.begun[i + 1];
                SCOPED_TRACE(inputs[i]);
                if (inputs[i] == good) {
                    EXPECT_EQ(answer, 0);
                }
                EXPECT_NE(answer, -4) << "the output never failed";
                EXPECT_NE(answer, -1);
                if (answer == 0 || answer == 8193) {
                    least += begun;
                    most += begun;
                } else {
                    most += begun;
                    least += std::max(begun - 1, 0);
                }
            }
            const int pages = checked_page_count(out, f.format != 2);
            EXPECT_GE(pages, least);
            EXPECT_LE(pages, most);
        }
    }
}

} // namespace
