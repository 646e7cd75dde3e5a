#include "compactpdf/interface/CompactpdfSettings.h"

#include "compactpdf/interface/CompactpdfLog.h"
#include "compactpdf/interface/KQMRCPDF.h"
#include "compactpdf/rst/formats/RstFormatServices.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "platform/files/IniDocument.h"
#include "platform/files/Profile.h"
#include "platform/modules/modules.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace {

constexpr DWORD kStringBytes = 260;

int get_int(const char* section, const char* key, int defaultValue, const std::string& path) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, path.c_str()));
}

std::string get_string(const char* section, const char* key, const std::string& defaultValue,
                       const std::string& path) {
    char buffer[kStringBytes] = {};
    GetPrivateProfileStringA(section, key, defaultValue.c_str(), buffer, kStringBytes, path.c_str());
    return buffer;
}

// The whole ini file held while every key is written, and saved once: the text is what writing the keys
// one by one with WritePrivateProfileStringA gives (the same document edits, in the same order), without
// reading and replacing the file once per key. The profile functions' lock is held from the load to the
// save, as each of those writes would hold it.
class IniWriter {
public:
    explicit IniWriter(const std::string& fileName)
        : lock_(SdProfileFileLock()), path_(SdProfileFilePath(fileName.c_str())) {
        const IniDocument::LoadResult r = doc_.load(path_);
        loaded_ = r == IniDocument::LoadResult::Loaded || r == IniDocument::LoadResult::Missing;
    }

    bool put_int(const char* section, const char* key, int value) {
        char text[24];
        std::snprintf(text, sizeof text, "%d", value);
        return put_string(section, key, text);
    }

    // Sections and keys are the library's own; a value is stored as the profile functions store it (a
    // line break escaped on the key's one line), so that they read back the text written.
    bool put_string(const char* section, const char* key, const std::string& value) {
        const std::string text = value.c_str(); // ends at a 0 byte, as a C string would
        if (!loaded_) {
            return false;
        }
        doc_.set(section, key, text);
        edited_ = true;
        return true;
    }

    // Writes the file when any key was set; false when that fails.
    bool save() const { return !edited_ || doc_.save(path_); }

private:
    std::unique_lock<std::mutex> lock_;
    std::string path_;
    IniDocument doc_;
    bool loaded_ = false;
    bool edited_ = false;
};

std::string indexed_key(const char* stem, int index) {
    char key[32];
    std::snprintf(key, sizeof key, "%s%02d", stem, index);
    return key;
}

// One key of the ini table: how it is read and written.
struct IntKey {
    const char* section;
    const char* key;
    int KqSettings::*field;
};

} // namespace

int KqSettings::read_ini(const std::string& path) {
    version = get_int("VERSION", "VER", 0, path);
    log_level = get_int("DEBUG", "KQ_LOG", 0, path);
    cfg_number = get_int("PARAM", "CFG_NUMBER", 0, path);
    if (cfg_number > kMaxCfgEntries) {
        cfg_number = kMaxCfgEntries;
    }
    cfg.assign(kMaxCfgEntries, KqCfgEntry{});
    for (int i = 0; i < cfg_number; ++i) {
        cfg[i].name = get_string("PARAM", indexed_key("CFG_NAME", i).c_str(), "", path);
        if (cfg[i].name.empty()) {
            cfg[i].resolution = 0;
            break;
        }
        cfg[i].resolution = get_int("PARAM", indexed_key("CFG_RES", i).c_str(), 0, path);
    }
    deskew_page = get_int("DATADIVIDE_CONTROL", "DESKEW_PAGE", 0, path);
    deskew_file = get_int("DATADIVIDE_CONTROL", "DESKEW_FILE", 4, path);
    autolevel_page = get_int("DATADIVIDE_CONTROL", "AUTOLEVEL_PAGE", 0, path);
    autolevel_file = get_int("DATADIVIDE_CONTROL", "AUTOLEVEL_FILE", 4, path);
    format_force = get_int("FILEFORMAT", "FORCE", 0, path);
    format = get_int("FILEFORMAT", "FORMAT", 1, path);

    const KqIniPDFHeader h;
    pdf_header.force = get_int("PDFHEADER", "FORCE", h.force, path);
    pdf_header.author = get_string("PDFHEADER", "AUTHOR", h.author, path);
    pdf_header.keywords = get_string("PDFHEADER", "KEYWORDS", h.keywords, path);
    pdf_header.title = get_string("PDFHEADER", "TITLE", h.title, path);
    pdf_header.creator = get_string("PDFHEADER", "CREATOR", h.creator, path);
    pdf_header.fit_window = get_int("PDFHEADER", "FIT_WINDOW", h.fit_window, path);
    pdf_header.thumbnail = get_int("PDFHEADER", "THUMBNAIL", h.thumbnail, path);

    const KqIniJpegParam j;
    jpeg_param.force = get_int("PDFJPEGPARAM", "FORCE", j.force, path);
    jpeg_param.encode_type = get_int("PDFJPEGPARAM", "ENCODE_TYPE", j.encode_type, path);
    jpeg_param.jpeg_quality = get_int("PDFJPEGPARAM", "JPEG_Q_LEVEL", j.jpeg_quality, path);
    jpeg_param.byteserving = get_int("PDFJPEGPARAM", "BYTESERVING", j.byteserving, path);

    const KqIniDownSample d;
    down_sample.force = get_int("DOWNSAMPLE_DEFAULT", "FORCE", d.force, path);
    down_sample.resolution = get_int("DOWNSAMPLE_DEFAULT", "RESOLUTION", d.resolution, path);
    down_sample.method = get_int("DOWNSAMPLE_DEFAULT", "METHOD", d.method, path);

    const KqIniAutoLevel a;
    auto_level.force = get_int("AUTOLEVEL_DEFAULT", "FORCE", a.force, path);
    auto_level.blevel = get_int("AUTOLEVEL_DEFAULT", "BLEVEL", a.blevel, path);
    auto_level.wlevel = get_int("AUTOLEVEL_DEFAULT", "WLEVEL", a.wlevel, path);
    auto_level.blstar = get_int("AUTOLEVEL_DEFAULT", "BLSTAR", a.blstar, path);
    auto_level.wlstar = get_int("AUTOLEVEL_DEFAULT", "WLSTAR", a.wlstar, path);
    auto_level.method = get_int("AUTOLEVEL_DEFAULT", "METHOD", a.method, path);

    const KqIniDeskew k;
    deskew.force = get_int("DESKEW_DEFAULT", "FORCE", k.force, path);
    deskew.detectangle = get_int("DESKEW_DEFAULT", "DETECTANGLE", k.detectangle, path);
    deskew.availability = get_int("DESKEW_DEFAULT", "AVAILABILITY", k.availability, path);
    deskew.interpolate = get_int("DESKEW_DEFAULT", "INTERPOLATE", k.interpolate, path);
    deskew.documenttype = get_int("DESKEW_DEFAULT", "DOCUMENTTYPE", k.documenttype, path);

    const KqIniRotate r;
    rotate.force = get_int("ROTATE_DEFAULT", "FORCE", r.force, path);
    rotate.rotate = get_int("ROTATE_DEFAULT", "ROTATE", r.rotate, path);
    rotate.automode = get_int("ROTATE_DEFAULT", "AUTOMODE", r.automode, path);
    rotate.width = get_int("ROTATE_DEFAULT", "WIDTH", r.width, path);
    rotate.height = get_int("ROTATE_DEFAULT", "HEIGHT", r.height, path);
    if (static_cast<uint32_t>(rotate.width) < static_cast<uint32_t>(rotate.height)) {
        std::swap(rotate.width, rotate.height);
    }
    return cfg_number == 0 ? -1 : 0;
}

void KqSettings::use_default_table() {
    cfg.assign(kMaxCfgEntries, KqCfgEntry{});
    cfg[0] = KqCfgEntry{300, "nlay300.cfg"};
    cfg_number = 1;
}

int KqSettings::write_ini(const std::string& path) const {
    IniWriter ini(path);
    bool ok = ini.put_int("VERSION", "VER", 1) && ini.put_int("DEBUG", "KQ_LOG", log_level) &&
              ini.put_int("PARAM", "CFG_NUMBER", cfg_number);
    for (int i = 0; ok && i < cfg_number && i < kMaxCfgEntries; ++i) {
        ok = ini.put_int("PARAM", indexed_key("CFG_RES", i).c_str(), cfg[i].resolution) &&
             ini.put_string("PARAM", indexed_key("CFG_NAME", i).c_str(), cfg[i].name);
    }
    if (ok) {
        // The remaining keys are each attempted whatever the others gave.
        const IntKey ints[] = {
            {"DATADIVIDE_CONTROL", "DESKEW_PAGE", &KqSettings::deskew_page},
            {"DATADIVIDE_CONTROL", "DESKEW_FILE", &KqSettings::deskew_file},
            {"DATADIVIDE_CONTROL", "AUTOLEVEL_PAGE", &KqSettings::autolevel_page},
            {"DATADIVIDE_CONTROL", "AUTOLEVEL_FILE", &KqSettings::autolevel_file},
            {"FILEFORMAT", "FORCE", &KqSettings::format_force},
            {"FILEFORMAT", "FORMAT", &KqSettings::format},
        };
        for (const IntKey& k : ints) {
            ok = ini.put_int(k.section, k.key, this->*k.field) && ok;
        }
        const struct {
            const char* section;
            const char* key;
            int value;
        } values[] = {
            {"PDFHEADER", "FORCE", pdf_header.force},
            {"PDFHEADER", "FIT_WINDOW", pdf_header.fit_window},
            {"PDFHEADER", "THUMBNAIL", pdf_header.thumbnail},
            {"PDFJPEGPARAM", "FORCE", jpeg_param.force},
            {"PDFJPEGPARAM", "ENCODE_TYPE", jpeg_param.encode_type},
            {"PDFJPEGPARAM", "JPEG_Q_LEVEL", jpeg_param.jpeg_quality},
            {"PDFJPEGPARAM", "BYTESERVING", jpeg_param.byteserving},
            {"DOWNSAMPLE_DEFAULT", "FORCE", down_sample.force},
            {"DOWNSAMPLE_DEFAULT", "RESOLUTION", down_sample.resolution},
            {"DOWNSAMPLE_DEFAULT", "METHOD", down_sample.method},
            {"AUTOLEVEL_DEFAULT", "FORCE", auto_level.force},
            {"AUTOLEVEL_DEFAULT", "BLEVEL", auto_level.blevel},
            {"AUTOLEVEL_DEFAULT", "WLEVEL", auto_level.wlevel},
            {"AUTOLEVEL_DEFAULT", "BLSTAR", auto_level.blstar},
            {"AUTOLEVEL_DEFAULT", "WLSTAR", auto_level.wlstar},
            {"AUTOLEVEL_DEFAULT", "METHOD", auto_level.method},
            {"DESKEW_DEFAULT", "FORCE", deskew.force},
            {"DESKEW_DEFAULT", "DETECTANGLE", deskew.detectangle},
            {"DESKEW_DEFAULT", "AVAILABILITY", deskew.availability},
            {"DESKEW_DEFAULT", "INTERPOLATE", deskew.interpolate},
            {"DESKEW_DEFAULT", "DOCUMENTTYPE", deskew.documenttype},
            {"ROTATE_DEFAULT", "FORCE", rotate.force},
            {"ROTATE_DEFAULT", "ROTATE", rotate.rotate},
            {"ROTATE_DEFAULT", "AUTOMODE", rotate.automode},
            {"ROTATE_DEFAULT", "WIDTH", rotate.width},
            {"ROTATE_DEFAULT", "HEIGHT", rotate.height},
        };
        for (const auto& v : values) {
            ok = ini.put_int(v.section, v.key, v.value) && ok;
        }
        const struct {
            const char* key;
            const std::string* value;
        } strings[] = {
            {"AUTHOR", &pdf_header.author},
            {"KEYWORDS", &pdf_header.keywords},
            {"TITLE", &pdf_header.title},
            {"CREATOR", &pdf_header.creator},
        };
        for (const auto& s : strings) {
            ok = ini.put_string("PDFHEADER", s.key, *s.value) && ok;
        }
    }
    // What was set is written even when a key was refused.
    ok = ini.save() && ok;
    if (!ok) {
        kqlog::log_result("CKqsvInitWrite", KQ_ETC_ERROR, "Can not write ini file.");
        return KQ_ETC_ERROR;
    }
    return 0;
}

std::string KqSettings::select_cfg_name(int32_t resolution) const {
    std::string name = cfg.empty() ? std::string() : cfg[0].name;
    for (int i = 0; i < cfg_number && i < static_cast<int>(cfg.size()); ++i) {
        if (static_cast<uint32_t>(resolution) >= static_cast<uint32_t>(cfg[i].resolution)) {
            name = cfg[i].name;
        }
    }
    return name;
}

std::string kq_native_path(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out;
}

int CKqsvIniCheck(const std::string& path) {
    struct stat st {};
    return ::stat(kq_native_path(path).c_str(), &st) == 0 ? 0 : KQ_NO_DIRECTORY;
}

std::string kq_ini_file_path(const std::string& iniFolder, const std::string& modulePath) {
    const std::string native = kq_native_path(modulePath);
    const size_t slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : modulePath.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? native : native.substr(slash + 1);
    const size_t dot = base.find('.');
    if (dot != std::string::npos) {
        base.erase(dot);
    }
    if (base.rfind("lib", 0) == 0 && base.size() > 3) {
        base.erase(0, 3);
    }
    if (!iniFolder.empty()) {
        std::string f = iniFolder;
        while (!f.empty() && (f.back() == '\\' || f.back() == '/')) {
            f.pop_back();
        }
        return f + "\\" + base + ".ini";
    }
    return folder + base + ".ini";
}

namespace {

KqSettings& mutable_settings() {
    static KqSettings s;
    return s;
}

std::string own_module_path() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&kq_ini_file_path), &info) != 0 && info.dli_fname != nullptr) {
        return info.dli_fname;
    }
    return "compactpdf.dll";
}

using PathFn = int (*)(char*, int);
using SizeFn = int (*)(uint32_t*);

} // namespace

const KqSettings& CCompactpdfApp::settings() {
    return mutable_settings();
}

CCompactpdfApp::CCompactpdfApp() {
    // The readers' services are handed down before anything can read a file.
    RstFormatServices::install();
    std::vector<std::string> failures;
    std::vector<std::string> sizeFailures; // logged after the ini folder's, as the calls are listed
    std::string iniFolder;
    log_path = "compactpdf.log";
    try {
        HMODULE pathconf = LoadLibraryA("pathconf.dll");
        if (pathconf == nullptr) {
            failures.push_back("Can not load: pathconf.dll");
        } else {
            char buffer[260] = {};
            auto logDir = reinterpret_cast<PathFn>(GetProcAddress(pathconf, "KQSRV_GetLogDirectory"));
            if (logDir == nullptr) {
                failures.push_back("Can not get func address: KQSRV_GetLogDirectory");
            } else if (logDir(buffer, sizeof buffer) != 0) {
                failures.push_back("Can not call func: KQSRV_GetLogDirectory");
            } else {
                buffer[sizeof buffer - 1] = '\0';
                std::string folder = buffer;
                while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
                    folder.pop_back();
                }
                log_path = folder + "\\compactpdf.log";
                auto maxSize = reinterpret_cast<SizeFn>(GetProcAddress(pathconf, "KQSRV_GetMaxLogSize"));
                uint32_t size = 0;
                if (maxSize == nullptr) {
                    sizeFailures.push_back("Can not get func address: KQSRV_GetMaxLogSize");
                } else if (maxSize(&size) != 0) {
                    sizeFailures.push_back("Can not call func: KQSRV_GetMaxLogSize");
                } else {
                    max_log_size = size;
                }
            }
            char iniBuffer[260] = {};
            auto iniDir = reinterpret_cast<PathFn>(GetProcAddress(pathconf, "KQSRV_GetIniDirectory"));
            if (iniDir == nullptr) {
                failures.push_back("Can not get func address: KQSRV_GetIniDirectory");
            } else if (iniDir(iniBuffer, sizeof iniBuffer) != 0) {
                failures.push_back("Can not call func: KQSRV_GetIniDirectory");
            } else {
                iniBuffer[sizeof iniBuffer - 1] = '\0';
                iniFolder = iniBuffer;
            }
            FreeLibrary(pathconf);
            failures.insert(failures.end(), sizeFailures.begin(), sizeFailures.end());
        }

        bool moved = false;
        if (max_log_size != 0) {
            struct stat st {};
            const std::string nativeLog = kq_native_path(log_path);
            if (::stat(nativeLog.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) >= max_log_size) {
                std::string backup = nativeLog;
                const size_t dot = backup.rfind('.');
                const size_t slash = backup.rfind('/');
                if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
                    backup.erase(dot);
                }
                backup += ".bak";
                std::remove(backup.c_str());
                std::rename(nativeLog.c_str(), backup.c_str());
                moved = true;
            }
        }
        kqlog::open(kq_native_path(log_path));

        KqSettings& s = mutable_settings();
        ini_path = kq_ini_file_path(iniFolder, own_module_path());
        if (s.read_ini(ini_path) != 0) {
            s.use_default_table();
        }
        kqlog::set_level(s.log_level);
        // A missing file is written twice, so a failed first write is tried (and logged) once more; a
        // write that succeeded made the text the second would give.
        const bool missing = CKqsvIniCheck(ini_path) != 0;
        if (s.write_ini(ini_path) != 0 && missing) {
            s.write_ini(ini_path);
        }

        kqlog::line("compactpdf.dll Loaded.");
        if (moved) {
            kqlog::line("logfile is moved to bak.");
        }
        if (kqlog::level() >= 2) {
            char cwd[257] = {};
            if (getcwd(cwd, 256) != nullptr) {
                kqlog::detail_line(std::string("_getcwd : ") + cwd);
            } else {
                kqlog::detail_line("File _getcwd error ");
            }
            kqlog::detail_line("Log file is: " + log_path);
            kqlog::detail_line("Ini file is: " + ini_path);
            kqlog::detail_line("Log file size is: " + std::to_string(max_log_size));
        }
        for (const std::string& failure : failures) {
            kqlog::line(failure);
        }
    } catch (...) {
        // Loading never fails: whatever could not be set up keeps its default.
    }
}

CCompactpdfApp::~CCompactpdfApp() {
    kqlog::close();
    // The library may be unloaded and loaded again: the raster environment goes with it.
    RstEnvironment::release_instance();
}
