#pragma once
// The library's settings: read once from compactpdf.ini when the library is loaded and written back
// complete (missing keys gain their defaults). Every section of page steps carries a FORCE key and a
// complete record of defaults; the PARAM section is the table of segmentation parameter files chosen by
// resolution.

#include <cstdint>
#include <string>
#include <vector>

struct KqIniDownSample {
    int force = 0;
    int resolution = 300;
    int method = 5;
};

struct KqIniAutoLevel {
    int force = 0;
    int blevel = 30;
    int wlevel = 5;
    int blstar = 5;
    int wlstar = 99;
    int method = 1;
};

struct KqIniDeskew {
    int force = 0;
    int detectangle = 5;
    int availability = 7;
    int interpolate = 1;
    int documenttype = 0;
};

struct KqIniRotate {
    int force = 0;
    int rotate = 270;
    int automode = 0;
    int width = 297;
    int height = 216;
};

struct KqIniPDFHeader {
    int force = 0;
    std::string author;
    std::string keywords;
    std::string title;
    std::string creator = "Lumora Series";
    int fit_window = 0;
    int thumbnail = 1;
};

struct KqIniJpegParam {
    int force = 0;
    int encode_type = 4;
    int jpeg_quality = 75;
    int byteserving = 0;
};

struct KqCfgEntry {
    int32_t resolution = 0;
    std::string name;
};

/// Every value of the ini file, with its default.
struct KqSettings {
    static constexpr int kMaxCfgEntries = 10;

    int version = 0;
    int log_level = 0;
    int cfg_number = 0;
    std::vector<KqCfgEntry> cfg; // kMaxCfgEntries entries; the first cfg_number are in use
    int deskew_page = 0;
    int deskew_file = 4;
    int autolevel_page = 0;
    int autolevel_file = 4;
    int format_force = 0;
    int format = 1;
    KqIniPDFHeader pdf_header;
    KqIniJpegParam jpeg_param;
    KqIniDownSample down_sample;
    KqIniAutoLevel auto_level;
    KqIniDeskew deskew;
    KqIniRotate rotate;

    KqSettings() : cfg(kMaxCfgEntries) {}

    /// Reads every key of path in table order (defaults for what is missing); the PARAM table stops at
    /// the first empty name. -1 when CFG_NUMBER is 0, else 0.
    int read_ini(const std::string& path);
    /// The table {300, "nlay300.cfg"} with count 1: what a table-less ini gives.
    void use_default_table();
    /// Writes every key back; -1 (logged) when any write fails, else 0.
    int write_ini(const std::string& path) const;
    /// The name of the last table entry (in table order) whose resolution is at most resolution
    /// (unsigned); entry 0's name when none is.
    std::string select_cfg_name(int32_t resolution) const;
};

/// The one-time set-up of the library: where the log and the ini live (from the sibling path library
/// when it is there), log rotation, the ini read and written back.
class CCompactpdfApp {
public:
    /// Runs the whole set-up; never throws.
    CCompactpdfApp();
    ~CCompactpdfApp();

    /// The settings of this load.
    static const KqSettings& settings();

    std::string log_path;
    std::string ini_path;
    uint32_t max_log_size = 0;
};

/// The path of the ini file: the ini folder (trailing backslashes removed) + "\" + base + ".ini", or, with
/// an empty folder, the module's own folder + base + ".ini"; base is the module's file name without its
/// extension (and without the "lib" of a shared object's name).
std::string kq_ini_file_path(const std::string& iniFolder, const std::string& modulePath);
/// The file-system form of a path written with backslashes.
std::string kq_native_path(const std::string& path);
/// 0 when path (a file or folder) exists, else 4098; the check of the ini file.
int CKqsvIniCheck(const std::string& path);
