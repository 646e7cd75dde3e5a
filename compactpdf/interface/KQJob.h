#pragma once
// The job of the exports: one per process, opened by KQMRCPDFInit and finished by KQMRCPDFEnd, and the
// shared operations of the exports and the per-page chain (result codes, merging records with the ini,
// the cancel test, file checks).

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

/// The four page-step records of a File or Page call, after the merge with the ini.
struct KqStepRecords {
    KQDownSample down_sample{0, -1, -1};
    KQAutoLevel auto_level{0, -1, -1, -1, -1, -1};
    KQDeskew deskew{0, -1, -1, -1, -1};
    KQRotate rotate{0, -1, -1, -1, -1};

    /// Takes one record of kind 0 to 4 (the later of a kind wins); false for any other kind.
    bool take(const void* record);
    /// The ini merge of every record (FORCE, -1 fields, the down-sampling resolution limits).
    void merge(const KqSettings& settings);
};

/// The state of the open job.
struct KqJob {
    std::unique_ptr<FileOutputStorage> storage;
    RstWritePDFManager* manager = nullptr;
    /// The page manager of format 2 (multipage TIFF) in place of the PDF manager.
    RstWriteTIFFMultiPageManager* tiff_manager = nullptr;
    int format = 1;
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
/// The count of those warnings reported since the last call; starts a new count.
int kq_take_damage_reports();

/// The job of the process; storage null while no job is open.
KqJob& kq_job();
/// The folder of the segmentation parameter files: the last KQCfgDirectory given to any Init.
std::string& kq_cfg_directory();

/// Opens a job (the steps of KQMRCPDFInit); the previous job, if any, is finished first.
int kq_init(const char* outputPath, int format, const std::vector<const void*>& records);
/// Finishes the job: the document end, the output closed; an output whose document could not be
/// completed, or to which a write failed earlier in the job, is removed (the regular file Init created or
/// truncated, found by its device and inode, itself or through symbolic links; whatever else the path
/// names by then is left alone). 0 when the output is complete
/// (or no page was ever begun, or no job is open); else the result code of the failure (-4 for a failed
/// write, -1 without a raster status), for an output that is not there.
int kq_end() noexcept;

/// Creates the cancel event (not signalled); false when it cannot be made.
bool kq_create_cancel_event();
/// Signals the cancel event when it exists; safe against a concurrent close.
void kq_signal_cancel();
/// Closes the cancel event.
void kq_close_cancel_event();
/// The cancel event is signalled.
bool is_cancelled();

/// The result code of a raster status; logs "RST Error: " and the status text when not 0.
int32_t rst_status_to_result(int32_t status);
/// 0 when the folder + name exists (for an empty name: the folder alone, which must be a folder), else
/// 4098 (logged).
int check_file(const std::string& name, const std::string& folder);
/// 0 or the descriptor's refusal code (4097, 4100 to 4103).
int check_page_desc(const unsigned char* pixels, const KQPageDesc* page);
/// The path of a parameter file: the cfg directory + "\" + name (name alone without a directory).
std::string cfg_file_path(const std::string& name);

/// The cancel detail of log_result.
extern const char* const kCancelDetail;
