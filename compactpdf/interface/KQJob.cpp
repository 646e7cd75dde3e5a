#include "compactpdf/interface/KQJob.h"

#include "compactpdf/interface/KQCancel.h"
#include "compactpdf/interface/KQChecks.h"
#include "compactpdf/interface/KQResult.h"

#include "compactpdf/interface/CompactpdfLog.h"
#include "compactpdf/interface/KQMRCPDF.h"
#include "compactpdf/rst/framework/FileBase.h"
#include "compactpdf/rst/framework/FileOutputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstLogMessager.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstThrowObserver.h"
#include "compactpdf/rst/pdf/RstPDFDocumentInfo.h"
#include "compactpdf/rst/pdf/RstWritePDFMRCOption.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"
#include "compactpdf/rst/framework/RstDefaultResolution.h"
#include "compactpdf/rst/tiff/RstWriteTIFFMultiPageManager.h"
#include "compactpdf/rst/tiff/RstWriteTIFFOption.h"
#include "compactpdf/rst/pdf/RstWritePDFOption.h"
#include "platform/sync/sync.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

std::string text_or_empty(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

} // namespace

namespace {

std::atomic<int>& damage_reports() {
    static std::atomic<int> count{0};
    return count;
}

} // namespace

KqLogMessager::KqLogMessager() : RstLogMessager(kqlog::report_stream()) {}

void KqLogMessager::report(const void* source, int32_t& status, const std::string& message) {
    // A reader that met bad data (3, 4), or whose source failed under it and that went on with the lines
    // it had (the positive twins of the stream failures): the page it delivers is not the source's.
    const bool badData = status == REC_INVALID_DATA || status == REC_INVALID_CODE;
    const bool sourceFailed = status == -CANNOT_OPEN_FILE || status == -IO_ERROR ||
                              status == -DISK_FULL_ERROR || status == -SEEK_ERROR ||
                              status == -TOO_LARGE_FILE;
    if (badData || sourceFailed) {
        ++damage_reports();
    }
    RstLogMessager::report(source, status, message);
}

int kqjob::take_damage_reports() {
    return damage_reports().exchange(0);
}

KqJob& kqjob::job() {
    static KqJob job;
    return job;
}

std::string& kqjob::cfg_directory() {
    static std::string folder;
    return folder;
}

namespace {

/// Removes the file a job wrote and did not finish: the regular file of that device and inode, which the
/// output path names itself or through symbolic links (the links stay, as they were before the job).
/// Whatever else the path names by now is not the job's and is left alone.
void remove_output(const std::string& path, uint64_t device, uint64_t inode) {
    std::string file = kq_native_path(path);
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* target = ::realpath(file.c_str(), nullptr);
        file = target != nullptr ? std::string(target) : std::string();
        std::free(target);
    }
    const bool ours = !file.empty() && ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                      static_cast<uint64_t>(st.st_dev) == device && static_cast<uint64_t>(st.st_ino) == inode;
    if (!ours) {
        if (kqlog::level() != 0) {
            kqlog::line("Errored file not removed, its path names another file now : " + path);
        }
        return;
    }
    if (::unlink(file.c_str()) != 0 && kqlog::level() != 0) {
        kqlog::line("Can not remove errored file : " + path);
    }
}

} // namespace

int kqjob::end() noexcept {
    KqJob& job = kqjob::job();
    bool complete = false;
    // A job that never began a page loses nothing when its empty document goes.
    bool hadPage = false;
    int result = 0;
    try {
        if (job.manager != nullptr) {
            complete = job.manager->state == RstWritePDFManager::STATE_PAGE_DONE;
            hadPage = job.manager->state != RstWritePDFManager::STATE_INITIALISED;
            RstWritePDFManager* manager = job.manager;
            job.manager = nullptr;
            manager->destroy();
        }
        if (job.tiff_manager != nullptr) {
            // The directory chain is ended here; a file that could not be ended (a full disk) or that
            // holds no page is no TIFF.
            RstWriteTIFFMultiPageManager* manager = job.tiff_manager;
            job.tiff_manager = nullptr;
            const int32_t finished = manager->finish();
            hadPage = manager->page_count() > 0;
            complete = finished == 1 && hadPage;
            manager->destroy();
            if (finished != 1) {
                result = kqresult::rst_status_to_result(finished);
            }
        }
    } catch (const RstStatus& status) {
        complete = false;
        hadPage = true;
        result = kqresult::rst_status_to_result(status.status());
    } catch (...) {
        complete = false;
        hadPage = true;
        result = KQ_ETC_ERROR;
    }
    if (job.output_failure != 0) {
        // A page's write failed: whatever was written after it, the file is not the document asked for.
        complete = false;
        hadPage = true;
        result = job.output_failure;
    } else if (complete || !hadPage) {
        result = 0;
    } else if (result != KQ_FILE_IO_ERROR) {
        // End answers a failed write (-4) or any other failure (-1): a status of the pages (damaged data,
        // a cancel) was answered by the call that met it.
        result = KQ_ETC_ERROR;
    }
    job.output_failure = 0;
    const bool hadOutput = job.storage != nullptr;
    const uint64_t device = hadOutput ? job.storage->written_device() : 0;
    const uint64_t inode = hadOutput ? job.storage->written_inode() : 0;
    job.storage.reset();
    job.pdf_option.reset();
    job.mrc_option.reset();
    job.tiff_option.reset();
    job.page_command.reset();
    if (hadOutput && !complete) {
        // A document without its end is no PDF (or TIFF): it is not left behind looking like one.
        remove_output(job.output_path, device, inode);
    }
    job.output_path.clear();
    job.header = KqIniPDFHeader();
    job.jpeg = KqIniJpegParam();
    return hadOutput ? result : 0;
}

int kqjob::init(const char* outputPath, int format, const std::vector<const void*>& records) {
    const KqSettings& s = CCompactpdfApp::settings();
    // A job still open is finished as End would, so that its output is complete.
    kqjob::end();
    KqJob& job = kqjob::job();

    // The library speaks through its log only: the reports go there, never to the host's standard error.
    RstEnvironment::instance()->set_messager(new (std::nothrow) KqLogMessager());
    RstEnvironment::instance()->set_observer(RstThrowObserver::create());

    KqIniPDFHeader header = s.pdf_header;
    KqIniJpegParam jpeg = s.jpeg_param;
    if (s.format_force == 1 || format == KQ_FORMAT_INI) {
        format = s.format;
    }
    for (const void* record : records) {
        const int32_t kind = *static_cast<const int32_t*>(record);
        switch (kind) {
        case 0:
            break;
        case 1: {
            const auto* h = static_cast<const KQPDFHeader*>(record);
            header.author = text_or_empty(h->author);
            header.keywords = text_or_empty(h->keywords);
            header.title = text_or_empty(h->title);
            header.creator = text_or_empty(h->creator);
            header.fit_window = h->fit_window;
            header.thumbnail = h->thumbnail;
            break;
        }
        case 2:
            kqjob::cfg_directory() = text_or_empty(static_cast<const KQCfgDirectory*>(record)->cfg_dir);
            break;
        case 4: {
            const auto* j = static_cast<const KQPDFJpegParam*>(record);
            jpeg.encode_type = j->encode_type;
            jpeg.jpeg_quality = j->jpeg_quality;
            jpeg.byteserving = j->byteserving;
            break;
        }
        default:
            kqlog::log_result("KQMRCPDFInit", KQ_UNSUPPORT_PARAM, "");
            return KQ_UNSUPPORT_PARAM;
        }
    }
    if (s.pdf_header.force == 1) {
        header = s.pdf_header;
    } else {
        if (header.fit_window == -1)
            header.fit_window = s.pdf_header.fit_window;
        if (header.thumbnail == -1)
            header.thumbnail = s.pdf_header.thumbnail;
        if (header.author.empty())
            header.author = s.pdf_header.author;
        if (header.keywords.empty())
            header.keywords = s.pdf_header.keywords;
        if (header.title.empty())
            header.title = s.pdf_header.title;
        if (header.creator.empty())
            header.creator = s.pdf_header.creator;
    }
    if (s.jpeg_param.force == 1) {
        jpeg = s.jpeg_param;
    } else {
        if (jpeg.encode_type == -1)
            jpeg.encode_type = s.jpeg_param.encode_type;
        if (jpeg.jpeg_quality == -1)
            jpeg.jpeg_quality = s.jpeg_param.jpeg_quality;
        if (jpeg.byteserving == -1)
            jpeg.byteserving = s.jpeg_param.byteserving;
    }

    const int directory = kqcheck::check_file("", kqjob::cfg_directory());
    if (directory != 0) {
        return directory;
    }
    // Formats this library cannot write are refused before the output exists, so that a refused job
    // leaves no file.
    if (format != KQ_FORMAT_JPEG_PDF && format != KQ_FORMAT_MRC_PDF && format != KQ_FORMAT_TIFF) {
        kqlog::log_result("KQMRCPDFInit", KQ_UNSUPPORT_PARAM, "");
        return KQ_UNSUPPORT_PARAM;
    }
    // A JPEG quality outside 0-100 is the caller's error in every format, whether or not the format
    // codes JPEG: the job is refused before its output exists.
    if (jpeg.jpeg_quality < 0 || jpeg.jpeg_quality > 100) {
        kqlog::log_result("KQMRCPDFInit", KQ_UNSUPPORT_PARAM, "JPEG quality");
        return KQ_UNSUPPORT_PARAM;
    }
    if (!kqcancel::create_event()) {
        kqlog::log_result("KQMRCPDFInit", KQ_INIT_CANCEL_ERROR, "");
        return KQ_INIT_CANCEL_ERROR;
    }
    const std::string path = outputPath == nullptr ? std::string() : std::string(outputPath);
    try {
        if (path.empty()) {
            throw FileBase::file_open_error("KQMRCPDFInit");
        }
        job.storage = std::make_unique<FileOutputStorage>(kq_native_path(path));
        if (job.storage->bad()) {
            job.storage.reset();
            throw FileBase::file_open_error("KQMRCPDFInit");
        }
    } catch (...) {
        job.storage.reset();
        if (kqlog::level() != 0) {
            kqlog::write("KQMRCPDFInit: " + path + " File could not be open");
            kqlog::end_line();
        }
        kqcancel::close_event();
        kqlog::log_result("KQMRCPDFInit", KQ_FILE_W_OPEN_ERROR, "");
        return KQ_FILE_W_OPEN_ERROR;
    }
    job.output_path = path;
    job.format = format;
    job.header = header;
    job.jpeg = jpeg;

    RstPDFDocumentInfo info;
    info.author = header.author;
    info.keywords = header.keywords;
    info.title = header.title;
    info.creator = header.creator;
    info.fit_window = header.fit_window == 1 ? 1 : 0;
    try {
        if (format == KQ_FORMAT_TIFF) {
            job.tiff_manager = RstWriteTIFFMultiPageManager::create(job.storage.get(), 0, 0x4949);
        } else {
            job.manager = RstWritePDFManager::create(job.storage.get(), &info,
                                                     format == KQ_FORMAT_JPEG_PDF && jpeg.byteserving == 1);
        }
    } catch (const RstStatus& status) {
        job.manager = nullptr;
        job.tiff_manager = nullptr;
        const int32_t result = kqresult::rst_status_to_result(status.status());
        kqjob::end();
        kqcancel::close_event();
        kqlog::log_result("KQMRCPDFInit", result, "");
        return result;
    }
    if (job.manager == nullptr && job.tiff_manager == nullptr) {
        kqjob::end();
        kqcancel::close_event();
        kqlog::log_result("KQMRCPDFInit", KQ_ETC_ERROR, "");
        return KQ_ETC_ERROR;
    }
    job.pdf_option = std::make_unique<RstWritePDFOption>(4, kRstDefaultDpi, false, jpeg.jpeg_quality, 0, 0);
    job.mrc_option = std::make_unique<RstWritePDFMRCOption>(kRstDefaultDpi, header.thumbnail != 0, 0);
    kqlog::line("KQMRCPDFInit Called.");
    return 0;
}
