#pragma once
// The job of the exports: one per process, opened by KQMRCPDFInit and finished by KQMRCPDFEnd, and the
// messager that writes the raster library's reports to the log. The page-step records are in
// KQStepRecords.h, the cancel event in KQCancel.h, the result codes in KQResult.h and the checks of files
// and page descriptors in KQChecks.h.

#include "compactpdf/interface/CompactpdfSettings.h"
#include "compactpdf/interface/KQMRCPDF.h"
#include "compactpdf/rst/framework/RstLogMessager.h"
#include "compactpdf/rst/mrc/RstMRCCommandVKM.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileOutputStorage;
class RstWritePDFManager;
class RstWritePDFOption;
class RstWritePDFMRCOption;
class RstWriteTIFFMultiPageManager;
class RstWriteTIFFOption;

/// The state of the open job.
struct KqJob {
    std::unique_ptr<FileOutputStorage> storage;
    RstWritePDFManager* manager = nullptr;
    /// The page manager of format 2 (multipage TIFF) in place of the PDF manager.
    RstWriteTIFFMultiPageManager* tiff_manager = nullptr;
    int format = KQ_FORMAT_MRC_PDF;
    KqIniPDFHeader header;
    KqIniJpegParam jpeg;
    std::unique_ptr<RstWritePDFOption> pdf_option;
    std::unique_ptr<RstWritePDFMRCOption> mrc_option;
    std::unique_ptr<RstWriteTIFFOption> tiff_option;
    std::string output_path;
    /// The result code of a failed write to the output (-4), kept for End: the document it belonged to
    /// is not finished but removed. 0 while every write reached the file.
    int output_failure = 0;
    /// The segmentation command of the Page calls, kept from page to page while the parameter file stays
    /// the same, so that a page takes the buffers of the page before instead of fresh memory.
    std::unique_ptr<RstMRCCommandVKM> page_command;
};

/// The messager the jobs install: every report becomes lines of the library's log (level 1 or more), and
/// the warnings of a reader that met bad data or lost its source and went on are counted (3 and 4; 10, 11
/// and 15 to 17, the stream failures turned into warnings).
class KqLogMessager : public RstLogMessager {
public:
    KqLogMessager();
    void report(const void* source, int32_t& status, const std::string& message) override;
};

namespace kqjob {

/// The count of those warnings reported since the last call; starts a new count.
int take_damage_reports();

/// The job of the process; storage null while no job is open.
KqJob& job();
/// The folder of the segmentation parameter files: the last KQCfgDirectory given to any Init.
std::string& cfg_directory();

/// Opens a job (the steps of KQMRCPDFInit); the previous job, if any, is finished first.
int init(const char* outputPath, int format, const std::vector<const void*>& records);
/// Finishes the job: the document end, the output closed; an output whose document could not be
/// completed, or to which a write failed earlier in the job, is removed (the regular file Init created or
/// truncated, found by its device and inode, itself or through symbolic links; whatever else the path
/// names by then is left alone). 0 when the output is complete
/// (or no page was ever begun, or no job is open); else the result code of the failure (-4 for a failed
/// write, -1 without a raster status), for an output that is not there.
int end() noexcept;

} // namespace kqjob
