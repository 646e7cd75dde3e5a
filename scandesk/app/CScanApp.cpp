#include "scandesk/app/CScanApp.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/LanguageLibrary.h"
#include "common/PathFunctions.h"
#include "platform/mfc/CString.h"
#include "platform/ui/SessionEnd.h"
#include "resources/scandesk/resource.h"
#include "scandesk/app/AppStrings_internal.h"
#include "scandesk/app/CScanAppDlg.h"
#include "scandesk/codecs/CTIFFImage.h"

const UINT g_nScanMessageFromScanUi = RegisterWindowMessageA("KQ_SCANMESSAGE_FROMSCANUI");
const UINT g_nGetParamRequestFromScanUi = RegisterWindowMessageA("KQ_GETPARAMREQUEST_FROMSCANUI");
const UINT g_nGetParamResponseToScanUi = RegisterWindowMessageA("KQ_GETPARAMRESPONSE_TOSCANUI");
const UINT g_nEnableProgressToScanUi = RegisterWindowMessageA("KQ_ENABLEPROGRESS_TOSCANUI");

using scandesk_app::kMessageFlags;
using scandesk_app::LoadAppString;

namespace {

std::string programPath() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

// Splits the program's path into drive + folder and stem.
void splitProgram(std::string& driveAndFolder, std::string& stem) {
    char drive[_MAX_DRIVE] = {}, dir[_MAX_DIR] = {}, fname[_MAX_FNAME] = {}, ext[_MAX_EXT] = {};
    _splitpath(programPath().c_str(), drive, dir, fname, ext);
    driveAndFolder = std::string(drive) + dir;
    stem = fname;
}

// A text of an ini file, whole: the buffer grows until the value fits with room to spare (the
// profile functions cut a value to the buffer, never inside a character of up to four bytes, and
// answer the length they copied).
std::string ReadProfileText(const char* file, const char* section, const char* key,
                            const std::string& fallback) {
    std::vector<char> value(1024);
    for (;;) {
        const DWORD n = GetPrivateProfileStringA(section, key, fallback.c_str(), value.data(),
                                                 static_cast<DWORD>(value.size()), file);
        if (n + 4 < value.size() || value.size() >= (1u << 20))
            return std::string(value.data(), n);
        value.resize(value.size() * 4);
    }
}

// The settings kept in the profile and read from _Defaults.ini, in the order they are read and written:
// each key's string resource and its field, a number or a text.
struct SettingField {
    UINT key;
    int32_t ScanAppSettings::*number;
    std::string ScanAppSettings::*text;
};
constexpr SettingField kSettings[] = {
    {IDS_KEY_PATH, nullptr, &ScanAppSettings::savePath},
    {IDS_KEY_TYPE, &ScanAppSettings::fileType, nullptr},
    {IDS_KEY_JPEG_QUALITY, &ScanAppSettings::jpegQuality, nullptr},
    {IDS_KEY_BW_COMPRESSION, &ScanAppSettings::pdfBwCompression, nullptr},
    {IDS_KEY_GRAY_COMPRESSION, &ScanAppSettings::pdfGrayCompression, nullptr},
    {IDS_KEY_PDF_JPEG_QUALITY, &ScanAppSettings::pdfJpegQuality, nullptr},
    {IDS_KEY_ENCODE, &ScanAppSettings::encode, nullptr},
    {IDS_KEY_COMPRESSION, &ScanAppSettings::tiffCompression, nullptr},
    {IDS_KEY_STARTUP, &ScanAppSettings::startup, nullptr},
    {IDS_KEY_ASK_MODE, &ScanAppSettings::askOptions, nullptr},
    {IDS_KEY_CURRENT_DS, nullptr, &ScanAppSettings::currentSource},
    {IDS_KEY_UNIT, &ScanAppSettings::unit, nullptr},
    {IDS_KEY_CORRECTION, &ScanAppSettings::correction, nullptr},
};

// Fills s through the two readers, each given a key and its field's default.
template <class Text, class Number> void readSettings(ScanAppSettings& s, Text text, Number number) {
    const ScanAppSettings defaults;
    for (const SettingField& f : kSettings) {
        if (f.text != nullptr) {
            s.*f.text = text(f.key, defaults.*f.text);
        } else {
            s.*f.number = number(f.key, defaults.*f.number);
        }
    }
}

} // namespace

CScanApp* ScanApp() {
    return dynamic_cast<CScanApp*>(AfxGetApp());
}

CScanApp::CScanApp() {
    // The result is not looked at: the picture of the About box is all GDI+ is used for.
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &m_gdiplusStartupInput, nullptr);
}

CScanApp::~CScanApp() {
    Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

HINSTANCE CScanApp::LoadAppLangResourceDLL() {
    BOOL found = FALSE;
    HINSTANCE library = nullptr;
    if (LoadLanguageLibrary(nullptr, FALSE, &found, &library, FALSE) && found && library != nullptr) {
        m_hLangResourceDll = library;
        return library;
    }
    return nullptr;
}

BOOL CScanApp::InitInstance() {
    // A write past the file-size limit (a shell's ulimit -f) would end the program by its signal,
    // with the file cut and nothing said: ignored, the write fails with EFBIG instead, and the
    // save tells it and keeps the pages it wrote whole.
    std::signal(SIGXFSZ, SIG_IGN);
    // A logout, a closed terminal or Ctrl+C ends the program as the close of its window does: the
    // save under way keeps its pages whole, the scanner's job ends and the settings are written.
    sdui::SessionEnd::handleSignals();

    // The class library's own start has nothing to do on this platform beyond the language
    // library, whose handle then serves every resource the program loads.
    if (HINSTANCE library = LoadAppLangResourceDLL())
        AfxSetResourceHandle(library);

    // The toolkit's image factory makes TIFF images in this program.
    CTIFFImage::Install();

    m_appName = std::string(LoadAppString(IDS_APP_NAME));
    m_pszAppName = m_appName.c_str();

    if (!BuildProfilePath()) {
        // The program's full path with its last three characters replaced by "INI".
        std::string path = programPath();
        m_profilePath = path.size() >= 3 ? path.substr(0, path.size() - 3) + "INI" : path + "INI";
    }
    m_pszProfileName = m_profilePath.c_str();

    m_pMainDlg = new CScanAppDlg();
    m_pMainWnd = m_pMainDlg;
    m_pMainDlg->SetAccelerator(LoadAcceleratorsA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_ACCELERATOR)));
    RECT unused{0, 0, 0, 0};
    if (!m_pMainDlg->Create(m_pszAppName, unused)) {
        delete m_pMainDlg;
        m_pMainDlg = nullptr;
        m_pMainWnd = nullptr;
        return FALSE;
    }
    sdui::SessionEnd::setWindow(m_pMainDlg->m_hWnd);
    return TRUE;
}

int CScanApp::ExitInstance() {
    sdui::SessionEnd::setWindow(nullptr);
    if (m_pMainDlg != nullptr) {
        if (m_pMainDlg->m_hWnd != nullptr)
            m_pMainDlg->DestroyWindow();
        delete m_pMainDlg;
        m_pMainDlg = nullptr;
        m_pMainWnd = nullptr;
    }
    sdui::SessionEnd::stopHandlingSignals(); // the settings are written
    return CWinApp::ExitInstance();
}

bool CScanApp::BuildProfilePath() {
    std::string folder, stem;
    splitProgram(folder, stem);
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT ||
        version.dwMajorVersion < 6) {
        return false;
    }
    char common[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, common, CSIDL_COMMON_APPDATA, TRUE))
        return false;
    std::string path = std::string(common) + "\\" + std::string(LoadAppString(IDS_PROFILE_FOLDER));
    MakeDirectories(path.c_str());
    m_profilePath = path + "\\" + stem + ".INI";
    return true;
}

void CScanApp::ReadSettings(ScanAppSettings& s) {
    if (!PathExists(m_profilePath.c_str())) {
        ReadDefaultSettings(s);
        return;
    }
    const CString section = LoadAppString(IDS_SECTION);
    // Texts come back whole: a save folder deeper than 260 characters is kept as it was saved,
    // not cut to a folder that does not exist.
    auto text = [&](UINT key, const std::string& fallback) {
        return ReadProfileText(m_profilePath.c_str(), section, LoadAppString(key), fallback);
    };
    auto number = [&](UINT key, int32_t fallback) {
        return static_cast<int32_t>(GetProfileInt(section, LoadAppString(key), fallback));
    };
    readSettings(s, text, number);
}

void CScanApp::ReadDefaultSettings(ScanAppSettings& s) {
    char drive[_MAX_DRIVE] = {}, dir[_MAX_DIR] = {}, fname[_MAX_FNAME] = {}, ext[_MAX_EXT] = {};
    _splitpath(programPath().c_str(), drive, dir, fname, ext);
    const std::string defaults = std::string(drive) + dir + fname + "_Defaults.ini";
    const char* file = defaults.c_str();
    const CString section = LoadAppString(IDS_SECTION);
    auto text = [&](UINT key, const std::string& fallback) {
        return ReadProfileText(file, section, LoadAppString(key), fallback);
    };
    auto number = [&](UINT key, int32_t fallback) {
        return static_cast<int32_t>(GetPrivateProfileIntA(section, LoadAppString(key), fallback, file));
    };
    readSettings(s, text, number);
}

void CScanApp::WriteSettings(const ScanAppSettings& s) {
    const CString section = LoadAppString(IDS_SECTION);
    for (const SettingField& f : kSettings) {
        if (f.text != nullptr) {
            WriteProfileString(section, LoadAppString(f.key), (s.*f.text).c_str());
        } else {
            WriteProfileInt(section, LoadAppString(f.key), s.*f.number);
        }
    }
}
