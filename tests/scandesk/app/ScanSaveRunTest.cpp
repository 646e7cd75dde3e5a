// One save driven through a scripted session, without a window or a source: what the save keeps,
// where it stops, what the source is told and what the person is told, when a page cannot be
// written, the disk is full, the file-size limit is reached, a numbered name cannot be made, the
// source cancels a page, a transfer fails or the source refuses to end one. The files left are
// read back by libtiff.

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/twain/twain.h"
#include "resources/scandesk/resource.h"
#include "scandesk/app/SaveFileType.h"
#include "scandesk/app/SaveReport.h"
#include "scandesk/app/ScanSave.h"
#include "tests/scandesk/app/TiffPages.h"
#include "tests/scandesk/codecs/CodecTestSupport.h"

namespace fs = std::filesystem;

namespace {

/// A grey page the scripted source has, and what goes wrong with it.
struct ScriptedPage {
    int width = 16;
    int height = 4;
    int cancelAfter = -1;       ///< the source cancels once this many bytes came
    bool transferFails = false; ///< the transfer fails once failAfter bytes came
    uint32_t failAfter = 1;
    bool bilevel = false; ///< a bilevel page (the save refuses it before its rows)
};

/// A session whose source has `pages` and answers every step as told; the calls that steer the
/// source (ending, resetting, abandoning a transfer, stopping the feed) are written to `source`.
class ScriptedSession : public SaveSession {
public:
    std::vector<ScriptedPage> pages;
    std::string source;
    std::vector<std::string> told;
    std::vector<TwainStep> stepFailures;
    std::function<void()> beforePage2; ///< runs when page 2 is asked about
    std::function<void()> atLastEnd;   ///< runs as the last page's transfer ends
    std::function<void()> midPage2;    ///< runs once, after the first rows of page 2 came
    bool refuseFirstEnd = false;       ///< the source refuses to end the first transfer
    /// Runs while each message is up, after it is noted in `told` (to look at the files then).
    std::function<void()> whileTold;
    /// Runs while the message of a TWAIN step that failed is up.
    std::function<void()> whileStepTold;
    /// Runs in the transfer that fails, as the source's own message is up.
    std::function<void()> atFailedTransfer;
    /// The high-compression conversion: null fails the test; else runs in place of the library and
    /// answers whether the PDF was made. Each call is noted in `source` as "CONVERT ".
    std::function<bool(const std::string& tiff, const std::string& pdf, bool bilevelRefused)> convert;

    StepFailure ImageInfo(TW_IMAGEINFO* info) override {
        if (at_ >= pages.size())
            return TwainStep::ImageInfo; // asked for a page the source does not have
        if (at_ == 1 && beforePage2)
            beforePage2();
        *info = TW_IMAGEINFO{};
        info->SamplesPerPixel = 1;
        info->BitsPerSample[0] = pages[at_].bilevel ? 1 : 8;
        info->BitsPerPixel = pages[at_].bilevel ? 1 : 8;
        info->ImageWidth = pages[at_].width;
        info->ImageLength = pages[at_].height;
        info->XResolution.Whole = 200;
        return std::nullopt;
    }
    StepFailure PreferredMemSize(uint32_t* size) override {
        *size = 24; // a page of 16 x 4 comes in three transfers
        return std::nullopt;
    }
    StepFailure TransferMemory(void* buffer, uint32_t* size, TW_UINT16* rc) override {
        const ScriptedPage& page = pages.at(at_);
        if (at_ == 1 && sent_ > 0 && midPage2) {
            const std::function<void()> once = std::move(midPage2);
            midPage2 = nullptr;
            once();
        }
        if (page.transferFails && sent_ >= page.failAfter) {
            if (atFailedTransfer)
                atFailedTransfer();
            return TwainStep::MemoryTransfer;
        }
        if (page.cancelAfter >= 0 && sent_ >= static_cast<uint32_t>(page.cancelAfter)) {
            *size = 0;
            *rc = TWRC_CANCEL;
            return std::nullopt;
        }
        const uint32_t total = static_cast<uint32_t>(page.width * page.height);
        uint32_t n = std::min(*size, total - sent_);
        if (page.cancelAfter >= 0)
            n = std::min(n, static_cast<uint32_t>(page.cancelAfter) - sent_);
        auto* bytes = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < n; ++i)
            bytes[i] = PageByte(static_cast<int>(at_) + 1, sent_ + i);
        sent_ += n;
        *size = n;
        *rc = sent_ == total ? TWRC_XFERDONE : TWRC_SUCCESS;
        return std::nullopt;
    }
    StepFailure EndTransfer(bool* noneLeft) override {
        source += "ENDXFER ";
        if (refuseFirstEnd && at_ == 0)
            return TwainStep::PendingTransfers;
        ++at_;
        sent_ = 0;
        *noneLeft = at_ >= pages.size();
        if (*noneLeft && atLastEnd)
            atLastEnd();
        return std::nullopt;
    }
    StepFailure ResetTransfers() override {
        source += "RESET ";
        at_ = pages.size();
        return std::nullopt;
    }
    void AbandonTransfers() override {
        source += "ABANDON ";
        at_ = pages.size();
    }
    void StopFeeding() override {
        source += "STOP ";
        at_ = pages.size();
    }
    void Tell(const std::string& text, bool) override {
        told.push_back(text);
        if (whileTold)
            whileTold();
    }
    StepCondition AskStepCondition(TwainStep) override {
        source += "STATUS ";
        return StepCondition{};
    }
    void TellStepFailure(TwainStep step, const StepCondition&) override {
        stepFailures.push_back(step);
        if (whileStepTold)
            whileStepTold();
    }
    bool AskOverwrite(std::string&, int&, int& cancel, int) override {
        ADD_FAILURE() << "no file of the save is there before it";
        cancel = 1;
        return false;
    }
    bool ConvertToMrcPdf(const std::string& tiff, const std::string& pdf, bool bilevelRefused) override {
        if (!convert) {
            ADD_FAILURE() << "no high-compression save here";
            return false;
        }
        source += "CONVERT ";
        return convert(tiff, pdf, bilevelRefused);
    }

    /// Byte `at` of page `page` (counted from 1).
    static uint8_t PageByte(int page, uint32_t at) { return static_cast<uint8_t>(page * 40 + at * 3); }

private:
    size_t at_ = 0;
    uint32_t sent_ = 0;
};

/// The file-size limit of this process (a shell's ulimit -f) for the guard's scope, with the signal
/// of a write past it ignored, as the program ignores it from its start.
class FileSizeLimit {
public:
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    /// Files of this process grow to `bytes` at most.
    void Set(uint64_t bytes) const {
        rlimit limit = before_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    /// The limit as it was.
    void Lift() const { setrlimit(RLIMIT_FSIZE, &before_); }

private:
    rlimit before_{};
};

/// The rows of page `page` as the scripted source sends them, `rows` of them.
codec_test::Bytes PageRows(int page, int rows) {
    codec_test::Bytes bytes(static_cast<size_t>(16 * rows));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = ScriptedSession::PageByte(page, static_cast<uint32_t>(i));
    return bytes;
}

/// A disk with room for the first page asked about, and none after.
int g_freeSpaceAsked = 0;
bool RoomForOnePage(const std::string&, uint64_t* freeBytes) {
    *freeBytes = ++g_freeSpaceAsked == 1 ? uint64_t{1} << 30 : 0;
    return true;
}

enum class Fault {
    None,
    WriterRefusesPage2,
    SizeLimitInPage2, // the file-size limit is reached while page 2 is written
    DiskFullBeforePage2,
    NumberedNameRefused,
    FirstNameRefused,
    CancelMidPage2,
    TransferFailsMidPage2,
    EndOfPage1Refused
};

// A three-page batch of unknown length, saved one file a page (p.tif, p2.tif, ...) or into one
// multipage TIFF (m.tif), with one fault. Each case checks the report against the files left.
TEST(ScanSaveRunTest, TheReportSaysWhatWasKeptWhereItStoppedAndTheSourceWasStopped) {
    const std::string longStem(251, 'n'); // with ".tif" the longest name; "...2.tif" is one too long
    struct Case {
        const char* why;
        SaveFileType type;
        Fault fault;
        ScanSave::Outcome outcome;
        int pagesSaved;
        int stoppedAt;
        const char* source;    // the calls that steered the source
        std::string toldFirst; // the first thing the person is told, empty for nothing
        std::vector<std::pair<std::string, std::vector<int>>> files; // rows of each page each file holds
    } cases[] = {
        {"one file a page, every page",
         SaveFileType::Tiff,
         Fault::None,
         ScanSave::Outcome::Done,
         3,
         0,
         "ENDXFER ENDXFER ENDXFER ",
         "",
         {{"p.tif", {4}}, {"p2.tif", {4}}, {"p3.tif", {4}}}},
        {"multipage, every page",
         SaveFileType::MultipageTiff,
         Fault::None,
         ScanSave::Outcome::Done,
         3,
         0,
         "ENDXFER ENDXFER ENDXFER ",
         "",
         {{"m.tif", {4, 4, 4}}}},
        {"one file a page, page 2 refused by the writer",
         SaveFileType::Tiff,
         Fault::WriterRefusesPage2,
         ScanSave::Outcome::Done,
         1,
         2,
         "ENDXFER STOP ",
         "\"p2.tif\"の書き込みに失敗しました。",
         {{"p.tif", {4}}, {"p2.tif", {}}}},
        {"multipage, page 2 refused by the writer: page 1 stays",
         SaveFileType::MultipageTiff,
         Fault::WriterRefusesPage2,
         ScanSave::Outcome::Done,
         1,
         2,
         "ENDXFER STOP ",
         "\"m.tif\"の書き込みに失敗しました。\n1ページ目は\"m.tif\"に保存しました。",
         {{"m.tif", {4}}}},
        {"multipage, the file-size limit reached in page 2: the file is cut back to page 1",
         SaveFileType::MultipageTiff,
         Fault::SizeLimitInPage2,
         ScanSave::Outcome::Done,
         1,
         2,
         "ENDXFER STOP ",
         "m.tifがファイルサイズの上限を超えました。\n1ページ目は\"m.tif\"に保存しました。",
         {{"m.tif", {64}}}},
        {"one file a page, the file-size limit reached in page 2",
         SaveFileType::Tiff,
         Fault::SizeLimitInPage2,
         ScanSave::Outcome::Done,
         1,
         2,
         "ENDXFER STOP ",
         "p2.tifがファイルサイズの上限を超えました。\n1ページ目は\"p.tif\"に保存しました。",
         {{"p.tif", {64}}, {"p2.tif", {}}}},
        {"one file a page, the source refuses to end page 1's transfer: stopped at page 2",
         SaveFileType::Tiff,
         Fault::EndOfPage1Refused,
         ScanSave::Outcome::Done,
         1,
         2,
         "ENDXFER STATUS STOP ",
         "",
         {{"p.tif", {4}}}},
        {"multipage, the source refuses to end page 1's transfer: stopped at page 2",
         SaveFileType::MultipageTiff,
         Fault::EndOfPage1Refused,
         ScanSave::Outcome::Done,
         1,
         2,
         "ENDXFER STATUS STOP ",
         "",
         {{"m.tif", {4}}}},
        {"one file a page, disk full before page 2",
         SaveFileType::Tiff,
         Fault::DiskFullBeforePage2,
         ScanSave::Outcome::Done,
         1,
         2,
         "ENDXFER STOP ",
         "ディスクの空き容量が足りないため、\"p2.tif\"を保存できません。",
         {{"p.tif", {4}}, {"p2.tif", {}}}},
        {"multipage, disk full before page 2",
         SaveFileType::MultipageTiff,
         Fault::DiskFullBeforePage2,
         ScanSave::Outcome::Done,
         1,
         2,
         "ENDXFER STOP ",
         "ディスクの空き容量が足りないため、\"m.tif\"を保存できません。",
         {{"m.tif", {4}}}},
        {"the numbered name of page 2 cannot be made",
         SaveFileType::Tiff,
         Fault::NumberedNameRefused,
         ScanSave::Outcome::Done,
         1,
         2,
         "ENDXFER STOP ",
         "ファイル名\"" + longStem + "2.tif\"は長すぎます。",
         {{longStem + ".tif", {4}}}},
        {"the first name cannot be made: Save As again, nothing taken",
         SaveFileType::Tiff,
         Fault::FirstNameRefused,
         ScanSave::Outcome::AskAgain,
         0,
         0,
         "",
         "ファイル名\"",
         {}},
        {"one file a page, page 2 cancelled after 2 rows",
         SaveFileType::Tiff,
         Fault::CancelMidPage2,
         ScanSave::Outcome::Done,
         1,
         2,
         "ENDXFER ABANDON ",
         "",
         {{"p.tif", {4}}, {"p2.tif", {2}}}},
        {"multipage, page 2 cancelled after 2 rows",
         SaveFileType::MultipageTiff,
         Fault::CancelMidPage2,
         ScanSave::Outcome::Done,
         1,
         2,
         "ENDXFER ABANDON ",
         "",
         {{"m.tif", {4, 2}}}},
        {"one file a page, the transfer of page 2 fails",
         SaveFileType::Tiff,
         Fault::TransferFailsMidPage2,
         ScanSave::Outcome::Done,
         1,
         2,
         "ENDXFER STATUS STOP ",
         "",
         {{"p.tif", {4}}, {"p2.tif", {}}}},
        {"multipage, the transfer of page 2 fails: the page is cut off",
         SaveFileType::MultipageTiff,
         Fault::TransferFailsMidPage2,
         ScanSave::Outcome::Done,
         1,
         2,
         "ENDXFER STATUS STOP ",
         "",
         {{"m.tif", {4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        codec_test::TempDir dir;
        ScriptedSession session;
        session.pages.resize(3);
        const FileSizeLimit sizeLimit;
        std::string name = c.type == SaveFileType::Tiff ? "p.tif" : "m.tif";
        const ScanSave::FreeSpaceQuery everyDisk = ScanSave::s_freeSpaceQuery;
        g_freeSpaceAsked = 0;
        switch (c.fault) {
        case Fault::None:
            break;
        case Fault::WriterRefusesPage2:
            session.pages[1].width = 0; // a page without pixels: the writer refuses to begin it
            break;
        case Fault::SizeLimitInPage2:
            // Pages of 1 KiB; the files may grow 512 bytes beyond what page 1 left: page 2 does not
            // fit, and a multipage file's end does.
            for (ScriptedPage& page : session.pages)
                page.height = 64;
            session.beforePage2 = [&sizeLimit, &dir, &c] {
                const std::string m = dir.File("m.tif");
                sizeLimit.Set((c.type == SaveFileType::MultipageTiff ? fs::file_size(m) : 0) + 512);
            };
            break;
        case Fault::EndOfPage1Refused:
            session.refuseFirstEnd = true;
            break;
        case Fault::DiskFullBeforePage2:
            ScanSave::s_freeSpaceQuery = &RoomForOnePage;
            break;
        case Fault::NumberedNameRefused:
            name = longStem + ".tif";
            break;
        case Fault::FirstNameRefused:
            name = longStem + "nn.tif";
            break;
        case Fault::CancelMidPage2:
            session.pages[1].cancelAfter = 32;
            break;
        case Fault::TransferFailsMidPage2:
            session.pages[1].transferFails = true;
            break;
        }
        SaveTarget target;
        target.fileType = c.type;
        target.outputPath = dir.File(name);
        ScanSave save(session, target);
        const ScanSave::Result result = save.Run();
        ScanSave::s_freeSpaceQuery = everyDisk;
        sizeLimit.Lift(); // before the files are read back

        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.report.pagesSaved, c.pagesSaved);
        EXPECT_EQ(result.report.stoppedAt, c.stoppedAt);
        EXPECT_EQ(session.source, c.source);
        if (c.toldFirst.empty()) {
            EXPECT_TRUE(session.told.empty()) << session.told.front();
        } else {
            ASSERT_FALSE(session.told.empty());
            EXPECT_EQ(session.told.front().rfind(c.toldFirst, 0), 0u) << session.told.front();
        }
        EXPECT_EQ(session.stepFailures,
                  c.fault == Fault::TransferFailsMidPage2 ? std::vector<TwainStep>{TwainStep::MemoryTransfer}
                  : c.fault == Fault::EndOfPage1Refused ? std::vector<TwainStep>{TwainStep::PendingTransfers}
                                                        : std::vector<TwainStep>{});
        if (c.pagesSaved > 0) {
            EXPECT_EQ(result.report.firstFile, c.files.front().first);
            EXPECT_EQ(result.report.lastFile, c.type == SaveFileType::Tiff
                                                  ? c.files[static_cast<size_t>(c.pagesSaved) - 1].first
                                                  : "");
        }
        for (const auto& [file, rows] : c.files) {
            SCOPED_TRACE(file);
            const std::string path = dir.File(file);
            ASSERT_EQ(fs::exists(path), !rows.empty());
            if (rows.empty())
                continue;
            std::vector<codec_test::Bytes> expected;
            const int first = file == "p2.tif" ? 2 : file == "p3.tif" ? 3 : 1;
            for (size_t p = 0; p < rows.size(); ++p)
                expected.push_back(PageRows(first + static_cast<int>(p), rows[p]));
            EXPECT_EQ(app_test::ReadTiffPages(path), expected);
        }
        size_t left = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.File("")))
            ++left;
        EXPECT_EQ(left, static_cast<size_t>(std::count_if(c.files.begin(), c.files.end(),
                                                          [](const auto& f) { return !f.second.empty(); })))
            << "no other file is left";
    }
}

/// What qpdf makes of the PDF at `path`: its page count when it reads clean, else -1.
int CleanPdfPages(const std::string& path, const std::string& scratch) {
    if (codec_test::Run("qpdf --check '" + path + "' > '" + scratch + "' 2>&1") != 0)
        return -1;
    if (codec_test::ReadText(scratch).find("No syntax or stream encoding errors") == std::string::npos)
        return -1;
    if (codec_test::Run("qpdf --show-npages '" + path + "' > '" + scratch + "' 2>&1") != 0)
        return -1;
    return std::stoi("0" + codec_test::ReadText(scratch));
}

// A message that says where pages were saved is told once the file is finished: while it is up,
// the file holds what it says, read clean by qpdf or libtiff (a PDF without its trailer, a TIFF
// still to be converted, is no saved page). A high-compression save is converted before the
// person hears of its PDF, and a conversion that fails names the TIFF that keeps the pages.
TEST(ScanSaveRunTest, AStoppedSaveIsToldOnlyOnceItsFileIsFinished) {
    struct Case {
        const char* why;
        SaveFileType type;
        bool converts;     // the stand-in conversion makes the PDF
        const char* file;  // the file told of
        std::string kept;  // what the message says after the reason
        const char* steer; // the calls that steered the source and the conversion
    } cases[] = {
        {"PDF, disk full before page 2", SaveFileType::Pdf, false, "m.pdf",
         "1ページ目は\"m.pdf\"に保存しました。", "ENDXFER STOP "},
        {"multipage TIFF, disk full before page 2", SaveFileType::MultipageTiff, false, "m.tif",
         "1ページ目は\"m.tif\"に保存しました。", "ENDXFER STOP "},
        {"high compression, disk full before page 2", SaveFileType::CompactPdf, true, "m.pdf",
         "1ページ目は\"m.pdf\"に保存しました。", "ENDXFER STOP CONVERT "},
        {"high compression whose conversion fails: the TIFF keeps the page", SaveFileType::CompactPdf, false,
         "m.tif", "1ページ目は\"m.tif\"に保存しました。", "ENDXFER STOP CONVERT "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        codec_test::TempDir dir;
        ScriptedSession session;
        session.pages.resize(3);
        if (c.type == SaveFileType::CompactPdf) {
            // The stand-in library: the PDF made of the TIFF is a copy of a PDF the PDF writer made.
            session.convert = [&c, &dir](const std::string& tiff, const std::string& pdf, bool) {
                if (!c.converts)
                    return false;
                EXPECT_EQ(app_test::ReadTiffPages(tiff).size(), 1u) << "the TIFF is finished first";
                fs::remove(tiff);
                fs::copy_file(dir.File("one.pdf"), pdf);
                return true;
            };
            ScriptedSession one;
            one.pages.resize(1);
            SaveTarget pdf;
            pdf.fileType = SaveFileType::Pdf;
            pdf.outputPath = dir.File("one.pdf");
            ScanSave(one, pdf).Run();
        }
        std::vector<int> pagesWhileTold;
        const std::string told = dir.File(c.file);
        session.whileTold = [&] {
            const bool pdf = told.size() > 4 && told.compare(told.size() - 4, 4, ".pdf") == 0;
            pagesWhileTold.push_back(pdf ? CleanPdfPages(told, dir.File("qpdf.txt"))
                                         : static_cast<int>(app_test::ReadTiffPages(told).size()));
        };
        SaveTarget target;
        target.fileType = c.type;
        target.outputPath = dir.File(c.type == SaveFileType::Pdf ? "m.pdf" : "m.tif");
        const ScanSave::FreeSpaceQuery everyDisk = ScanSave::s_freeSpaceQuery;
        g_freeSpaceAsked = 0;
        ScanSave::s_freeSpaceQuery = &RoomForOnePage;
        const ScanSave::Result result = ScanSave(session, target).Run();
        ScanSave::s_freeSpaceQuery = everyDisk;

        EXPECT_EQ(session.source, c.steer);
        const std::string named = c.type == SaveFileType::MultipageTiff ? "m.tif" : "m.pdf";
        EXPECT_EQ(session.told,
                  std::vector<std::string>{"ディスクの空き容量が足りないため、\"" + named +
                                           "\"を保存できません。\n" + c.kept + "\n2" +
                                           "ページ目以降は保存されず、残りの原稿はスキャンしていません。"})
            << "told of the file the person chose";
        EXPECT_EQ(pagesWhileTold, std::vector<int>{1}) << c.file << " holds its page while the message is up";
        EXPECT_EQ(result.report.pagesSaved, 1);
        EXPECT_EQ(result.report.firstFile, c.file);
    }
}

/// File attributes as the system reads them, with every file over the size limit from the
/// g_tooBigFrom-th question on (size checks counted from 1).
int g_sizeQuestions = 0;
int g_tooBigFrom = 0;
BOOL AttributesTooBigFromTheNthCheck(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
    if (!GetFileAttributesExA(name, level, info))
        return FALSE;
    if (++g_sizeQuestions >= g_tooBigFrom)
        static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info)->nFileSizeLow = 0xC0000000u; // 3 GiB
    return TRUE;
}

// What the person is told last when a save stops with no page kept.
constexpr const char* kNothingKeptTold =
    "\n保存されたページはありません。\n残りの原稿はスキャンしていません。";

// A save whose file goes: how it goes (each test's own list), the page it stops at, the source's
// calls and what the person is told.
template <class Goes> struct GoneFileCase {
    const char* why;
    SaveFileType type;
    Goes goes;
    int stoppedAt;
    const char* source;
    std::string told;
};

// A multipage file that goes, whatever took it, is never said to hold a page: a size limit passed at
// page 2, a high-compression save stopped at a bilevel page after a grey one. The person is told,
// and the report keeps no page.
TEST(ScanSaveRunTest, AMultipageFileThatGoesIsNeverSaidToHoldAPage) {
    const std::string noneKept = kNothingKeptTold;
    enum class Goes { TooBigAtPage2, BilevelPage2 };
    using Case = GoneFileCase<Goes>;
    const Case cases[] = {
        {"multipage TIFF over the size limit at page 2", SaveFileType::MultipageTiff, Goes::TooBigAtPage2, 2,
         "ENDXFER STOP ", "m.tifがファイルサイズの上限を超えました。" + noneKept},
        {"high compression stopped at a bilevel page 2", SaveFileType::CompactPdf, Goes::BilevelPage2, 2,
         "ENDXFER STOP CONVERT ", "白黒(2階調)は高圧縮PDFでは保存できません。" + noneKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        codec_test::TempDir dir;
        ScriptedSession session;
        session.pages.resize(3);
        const FileSizeLimit sizeLimit;
        const std::string path = dir.File(c.type == SaveFileType::Pdf ? "m.pdf" : "m.tif");
        const ScanSave::FileAttributesQuery everySize = ScanSave::s_fileAttributesQuery;
        switch (c.goes) {
        case Goes::TooBigAtPage2:
            g_sizeQuestions = 0;
            g_tooBigFrom = 2;
            ScanSave::s_fileAttributesQuery = &AttributesTooBigFromTheNthCheck;
            break;
        case Goes::BilevelPage2:
            session.pages[1].bilevel = true;
            session.convert = [](const std::string& tiff, const std::string&, bool bilevelRefused) {
                EXPECT_TRUE(bilevelRefused);
                fs::remove(tiff); // as the application does: no PDF, and the TIFF goes
                return false;
            };
            break;
        }
        SaveTarget target;
        target.fileType = c.type;
        target.outputPath = path;
        const ScanSave::Result result = ScanSave(session, target).Run();
        ScanSave::s_fileAttributesQuery = everySize;
        sizeLimit.Lift();

        EXPECT_EQ(session.source, c.source);
        EXPECT_EQ(session.told, std::vector<std::string>{c.told});
        EXPECT_EQ(result.report.pagesSaved, 0);
        EXPECT_EQ(result.report.stoppedAt, c.stoppedAt);
        EXPECT_TRUE(fs::is_empty(dir.File(""))) << "the file is gone";
    }
}

// The folder of the save removed (or moved) while a file of it is written: the file no longer has
// its name, and the pages it held are nowhere. The person is told so when the file is closed, the
// batch stops there, and no file that went with the folder is said to hold a page.
TEST(ScanSaveRunTest, AFileWhoseFolderGoesIsToldAsLost) {
    const std::string noneKept = kNothingKeptTold;
    const auto lost = [](const std::string& name) {
        return "保存中に\"" + name +
               "\"またはそのフォルダーが削除されたか移動されたため、ファイルは失われました。";
    };
    enum class Goes { MidPage2, BeforePage2, AtLastEnd };
    using Case = GoneFileCase<Goes>; // told with "<folder>" for the folder's path
    const Case cases[] = {
        {"multipage TIFF, in page 2", SaveFileType::MultipageTiff, Goes::MidPage2, 2, "ENDXFER STOP ",
         lost("m.tif") + noneKept},
        {"PDF, in page 2", SaveFileType::Pdf, Goes::MidPage2, 2, "ENDXFER STOP ", lost("m.pdf") + noneKept},
        {"multipage TIFF, as the last page ends", SaveFileType::MultipageTiff, Goes::AtLastEnd, 1,
         "ENDXFER ENDXFER ENDXFER ", lost("m.tif")},
        {"one file a page, in page 2: page 1's file went too", SaveFileType::Tiff, Goes::MidPage2, 2,
         "ENDXFER STOP ", lost("p2.tif") + noneKept},
        {"one file a page, before page 2's file is made", SaveFileType::Tiff, Goes::BeforePage2, 2,
         "ENDXFER STOP ",
         "フォルダー\"<folder>/\"が見つかりません。別のフォルダーを選んでください。" + noneKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        codec_test::TempDir dir;
        const std::string folder = dir.File("scans");
        fs::create_directories(folder);
        ScriptedSession session;
        session.pages.resize(3);
        const auto removeFolder = [&folder] { fs::remove_all(folder); };
        switch (c.goes) {
        case Goes::MidPage2:
            session.midPage2 = removeFolder;
            break;
        case Goes::BeforePage2:
            session.beforePage2 = removeFolder;
            break;
        case Goes::AtLastEnd:
            session.atLastEnd = removeFolder;
            break;
        }
        SaveTarget target;
        target.fileType = c.type;
        target.outputPath = folder + (c.type == SaveFileType::Tiff  ? "/p.tif"
                                      : c.type == SaveFileType::Pdf ? "/m.pdf"
                                                                    : "/m.tif");
        const ScanSave::Result result = ScanSave(session, target).Run();

        std::string told = c.told;
        if (const size_t at = told.find("<folder>"); at != std::string::npos)
            told.replace(at, 8, folder);
        EXPECT_EQ(session.source, c.source) << "no sheet is fed after the file is lost";
        EXPECT_EQ(session.told, std::vector<std::string>{told});
        EXPECT_EQ(result.report.pagesSaved, 0);
        EXPECT_EQ(result.report.stoppedAt, c.stoppedAt);
        EXPECT_FALSE(fs::exists(folder));
    }
}

// A multipage PDF ends in a trailer naming its pages from the moment each is whole: what cannot be
// written after a page (the closing table, the next page) costs no page before it. Its close that
// fails leaves the file with every page, read clean, and nothing lost to tell; a page that does not
// fit stops the save with the pages before kept and said.
TEST(ScanSaveRunTest, AMultipagePdfKeepsEveryWholePageWhenItsEndCannotBeWritten) {
    const std::string kept1 =
        "\n1ページ目は\"m."
        "pdf\"に保存しました。\n2ページ目以降は保存されず、残りの原稿はスキャンしていません。";
    enum class Limit { AfterTheLastPage, BeforePage2 };
    struct Case {
        const char* why;
        int pages;
        Limit limit;
        int pagesSaved;
        int stoppedAt;
        const char* source;
        std::vector<std::string> told;
    } cases[] = {
        {"three pages, the closing table does not fit",
         3,
         Limit::AfterTheLastPage,
         3,
         0,
         "ENDXFER ENDXFER ENDXFER ",
         {}},
        {"one page, the closing table does not fit", 1, Limit::AfterTheLastPage, 1, 0, "ENDXFER ", {}},
        {"page 2 does not fit",
         3,
         Limit::BeforePage2,
         1,
         2,
         "ENDXFER STOP ",
         {"m.pdfがファイルサイズの上限を超えました。" + kept1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        codec_test::TempDir dir;
        ScriptedSession session;
        session.pages.resize(static_cast<size_t>(c.pages));
        const FileSizeLimit sizeLimit;
        const std::string path = dir.File("m.pdf");
        // The file may not grow past what it is once the limit is set.
        if (c.limit == Limit::AfterTheLastPage)
            session.atLastEnd = [&sizeLimit, &path] { sizeLimit.Set(fs::file_size(path)); };
        else
            session.beforePage2 = [&sizeLimit, &path] { sizeLimit.Set(fs::file_size(path)); };
        std::vector<int> pagesWhileTold;
        session.whileTold = [&] { pagesWhileTold.push_back(CleanPdfPages(path, dir.File("qpdf.txt"))); };
        SaveTarget target;
        target.fileType = SaveFileType::Pdf;
        target.outputPath = path;
        const ScanSave::Result result = ScanSave(session, target).Run();
        sizeLimit.Lift();

        EXPECT_EQ(session.source, c.source);
        EXPECT_EQ(session.told, c.told);
        EXPECT_EQ(pagesWhileTold, std::vector<int>(c.told.size(), c.pagesSaved));
        EXPECT_EQ(result.report.pagesSaved, c.pagesSaved);
        EXPECT_EQ(result.report.stoppedAt, c.stoppedAt);
        EXPECT_EQ(CleanPdfPages(path, dir.File("qpdf.txt")), c.pagesSaved);
    }
}

// A TWAIN step that fails in page 2 of a multipage PDF: the source's condition is asked at once,
// before the source is told anything else, and its message comes once the file is finished; while
// it is up, and while the source's own message is up in the failed transfer, the file reads clean
// with page 1.
TEST(ScanSaveRunTest, AStepThatFailsInPage2IsToldWithThePdfReadingCleanWithPage1) {
    codec_test::TempDir dir;
    ScriptedSession session;
    session.pages.resize(3);
    // Page 2 fails after 300 KB of its rows came: more than the writer holds back, so that some of
    // them are in the file then; once the file is finished, they are cut off it.
    session.pages[1].width = 1000;
    session.pages[1].height = 400;
    session.pages[1].transferFails = true;
    session.pages[1].failAfter = 300000;
    const std::string path = dir.File("m.pdf");
    std::vector<int> pagesInTheFailedTransfer;
    session.atFailedTransfer = [&] {
        EXPECT_GT(fs::file_size(path), 200000u);
        pagesInTheFailedTransfer.push_back(CleanPdfPages(path, dir.File("qpdf.txt")));
    };
    std::vector<int> pagesWhileStepTold;
    session.whileStepTold = [&] {
        EXPECT_LT(fs::file_size(path), 10000u) << "page 2 is cut off the file before the message";
        pagesWhileStepTold.push_back(CleanPdfPages(path, dir.File("qpdf.txt")));
    };
    SaveTarget target;
    target.fileType = SaveFileType::Pdf;
    target.outputPath = path;
    const ScanSave::Result result = ScanSave(session, target).Run();

    EXPECT_EQ(session.source, "ENDXFER STATUS STOP ");
    EXPECT_EQ(session.stepFailures, std::vector<TwainStep>{TwainStep::MemoryTransfer});
    EXPECT_EQ(pagesInTheFailedTransfer, std::vector<int>{1});
    EXPECT_EQ(pagesWhileStepTold, std::vector<int>{1});
    EXPECT_EQ(result.report.pagesSaved, 1);
    EXPECT_EQ(result.report.stoppedAt, 2);
    EXPECT_EQ(CleanPdfPages(path, dir.File("qpdf.txt")), 1);
}

} // namespace
