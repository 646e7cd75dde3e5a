// The six exports of the library. Each one keeps the host process's locale and allocation-failure
// handler as it found them, and nothing escapes it: every status and exception becomes a result code.
#include "compactpdf/interface/CompactpdfLog.h"
#include "compactpdf/interface/CompactpdfSettings.h"
#include "compactpdf/interface/KQCancel.h"
#include "compactpdf/interface/KQChecks.h"
#include "compactpdf/interface/KQJob.h"
#include "compactpdf/interface/KQMRCPDF.h"
#include "compactpdf/interface/KQPageChain.h"
#include "compactpdf/interface/KQResult.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/RstMRCCommandVKM.h"
#include "platform/sync/sync.h"

#include <clocale>
#include <cstdarg>
#include <memory>
#include <new>
#include <string>
#include <vector>

#define KQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The one-time set-up of the library, run when the library is loaded.
CCompactpdfApp theApp;

// A job still open when the library is unloaded is finished, while the log is still open.
struct JobCloser {
    // The job's state is made first, so that it is still there when this closer runs at unload.
    JobCloser() {
        kqjob::job();
        kqjob::cfg_directory();
        kqcancel::is_cancelled();
        kqlog::report_stream();
    }
    ~JobCloser() {
        kqcancel::close_event();
        kqjob::end();
    }
} theJobCloser;

/// The detail of a call refused because a write to the job's output failed before it.
const char* const kOutputLostDetail = "a write to the output failed earlier in this job";

[[noreturn]] void throw_bad_allocation() {
    throw std::bad_alloc();
}

/// For the length of one export: allocation failures throw (the library's own handler) and the locale is
/// the library's; both are the host's again when the export returns.
class CallScope {
public:
    CallScope() : m_handler(std::set_new_handler(throw_bad_allocation)) {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_locale = current != nullptr ? current : "C";
    }
    ~CallScope() {
        std::setlocale(LC_ALL, m_locale.c_str());
        std::set_new_handler(m_handler);
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    std::new_handler m_handler;
    std::string m_locale;
};

/// Reads the record pointers after an export's fixed arguments, up to the null pointer; false when they
/// cannot be held (no memory), which the export answers with -1. The caller starts and ends args.
bool read_records(va_list args, std::vector<const void*>& records) noexcept {
    try {
        for (const void* record = va_arg(args, const void*); record != nullptr;
             record = va_arg(args, const void*)) {
            records.push_back(record);
        }
        return true;
    } catch (...) {
        return false;
    }
}

/// The answer of a call whose record pointers cannot be held (no memory): -1, with its log line.
int records_not_held(const char* operation) noexcept {
    try {
        kqlog::log_result(operation, KQ_ETC_ERROR, "records");
    } catch (...) {
        // Without memory for the line the answer still goes back.
    }
    return KQ_ETC_ERROR;
}

/// The checks File and Page make of the job before they look at their input: -2 (logged) when no job is
/// open, the failure of a write that lost the job's document (logged), else 0.
int check_open_job(const char* operation) {
    const KqJob& job = kqjob::job();
    if (!job.storage || (job.manager == nullptr && job.tiff_manager == nullptr)) {
        kqlog::log_result(operation, KQ_SEQUENCE_ERROR, "");
        return KQ_SEQUENCE_ERROR;
    }
    if (job.output_failure != 0) {
        // The document is lost already (End removes it): no page is converted into it.
        kqlog::log_result(operation, job.output_failure, kOutputLostDetail);
        return job.output_failure;
    }
    return 0;
}

/// Reads the step records; 4097 (logged) for a kind no step has, for a down sampling that is on after the
/// merge with a scaling method other than 0 to 7, and for a deskew that is on with a detectangle outside
/// 1-44 or an availability outside 0-10 (the caller's or the ini's).
int take_step_records(const char* operation, const std::vector<const void*>& records, KqStepRecords& steps) {
    for (const void* record : records) {
        if (!steps.take(record)) {
            kqlog::log_result(operation, KQ_UNSUPPORT_PARAM, "");
            return KQ_UNSUPPORT_PARAM;
        }
    }
    steps.merge(CCompactpdfApp::settings());
    const KQDownSample& down = steps.down_sample;
    if (down.kind == 1 && (down.method < 0 || down.method > 7)) {
        kqlog::log_result(operation, KQ_UNSUPPORT_PARAM, "DownSample");
        return KQ_UNSUPPORT_PARAM;
    }
    // A skew search outside its range is the caller's error, not the page's.
    const KQDeskew& deskew = steps.deskew;
    if (deskew.kind == 3 && (deskew.detectangle < 1 || deskew.detectangle > 44 || deskew.availability < 0 ||
                             deskew.availability > 10)) {
        kqlog::log_result(operation, KQ_UNSUPPORT_PARAM, "Deskew");
        return KQ_UNSUPPORT_PARAM;
    }
    return 0;
}

/// Runs work, turning a raster status into its result and any other exception into -1 "IO_ERROR".
template <class Work> int guarded(const char* operation, Work work) {
    int result = KQ_ETC_ERROR;
    try {
        result = work();
    } catch (const RstStatus& status) {
        result = kqresult::rst_status_to_result(status.status());
        kqlog::log_result(operation, result, "");
    } catch (...) {
        result = KQ_ETC_ERROR;
        kqlog::log_result(operation, KQ_ETC_ERROR, "IO_ERROR");
    }
    return result;
}

} // namespace

KQ_EXPORT int KQMRCPDFInit(const char* outputPath, int format, ...) {
    CallScope scope;
    std::vector<const void*> records;
    va_list args;
    va_start(args, format);
    const bool read = read_records(args, records);
    va_end(args);
    if (!read) {
        return records_not_held("KQMRCPDFInit");
    }
    return guarded("KQMRCPDFInit", [&] {
        std::setlocale(LC_ALL, "Japanese"); // kept for this call only
        const int result = kqjob::init(outputPath, format, records);
        if (result != 0) {
            // A refused job leaves nothing open that File or Page could reach.
            kqjob::end();
        }
        return result;
    });
}

KQ_EXPORT int KQMRCPDFFile(const char* inputPath, KQProgressCallback progress, ...) {
    CallScope scope;
    std::vector<const void*> records;
    va_list args;
    va_start(args, progress);
    const bool read = read_records(args, records);
    va_end(args);
    if (!read) {
        return records_not_held("KQMRCPDFFile");
    }
    const int result = guarded("KQMRCPDFFile", [&] {
        KqStepRecords steps;
        int r = take_step_records("KQMRCPDFFile", records, steps);
        if (r != 0) {
            return r;
        }
        r = check_open_job("KQMRCPDFFile");
        if (r != 0) {
            return r;
        }
        return kqchain::convert_file(inputPath == nullptr ? std::string() : std::string(inputPath), progress,
                                     steps);
    });
    kqlog::line("KQMRCPDFFile Called.");
    return result;
}

KQ_EXPORT int KQMRCPDFPage(const unsigned char* pixels, const KQPageDesc* page, KQProgressCallback progress,
                           ...) {
    CallScope scope;
    std::vector<const void*> records;
    va_list args;
    va_start(args, progress);
    const bool read = read_records(args, records);
    va_end(args);
    if (!read) {
        return records_not_held("KQMRCPDFPage");
    }
    const int result = guarded("KQMRCPDFPage", [&] {
        // The job first: without one, or with its document lost, nothing of the call is looked at.
        int r = check_open_job("KQMRCPDFPage");
        if (r != 0) {
            return r;
        }
        KqStepRecords steps;
        r = take_step_records("KQMRCPDFPage", records, steps);
        if (r != 0) {
            return r;
        }
        const KqSettings& settings = CCompactpdfApp::settings();
        const int32_t dpi = page != nullptr ? page->dpi : 0;
        const std::string parameters = kq_native_path(kqcheck::cfg_file_path(settings.select_cfg_name(dpi)));
        r = kqcheck::check_file(parameters, "");
        if (r != 0) {
            kqlog::log_result("KQMRCPDFPage", r, "");
            return r;
        }
        r = kqcheck::check_page_desc(pixels, page);
        if (r != 0) {
            kqlog::log_result("KQMRCPDFPage", r, "");
            return r;
        }
        KqJob& job = kqjob::job();
        if (!job.page_command || job.page_command->parameter_file != parameters) {
            job.page_command = std::make_unique<RstMRCCommandVKM>(parameters.c_str());
        }
        return kqchain::convert_page(pixels, *page, progress, steps, job.page_command.get());
    });
    kqlog::line("KQMRCPDFPage Called.");
    return result;
}

KQ_EXPORT int KQMRCPDFEnd(void) {
    CallScope scope;
    int result = 0;
    try {
        kqcancel::close_event();
        // A document that could not be finished is removed: its caller hears of it.
        result = kqjob::end();
        kqlog::log_result("KQMRCPDFEnd", result, "");
        kqlog::line("KQMRCPDFEnd Called.");
    } catch (...) {
        result = result != 0 ? result : -1;
    }
    return result;
}

KQ_EXPORT int KQMRCPDFCancel(void) {
    try {
        kqcancel::signal_event();
        kqlog::line("KQMRCPDFCancel Called.");
    } catch (...) {
    }
    return 0;
}

KQ_EXPORT int KQMRCPDFFileTest(int, KQProgressCallback progress, ...) {
    CallScope scope;
    try {
        for (int32_t n = 1; n <= 10; ++n) {
            Sleep(2000);
            if (progress != nullptr) {
                KQProgress p{n, 10};
                progress(&p);
            }
        }
    } catch (...) {
    }
    return 0;
}
