/*
 * Finds the per-user folder and moves scan settings, connection settings and dialog options
 * between memory and INI files there. Callers get a file path from one of the path functions,
 * which also create the folder, and pass it to the load and save functions. Nothing is cached:
 * each call goes to the profile functions again. Section and most connection key names come from
 * the string table, so a value is found again only while the table gives the names it was saved
 * under. Scan settings pass through the page limits on loading, but are written as they stand.
 */
#include "netsource/ui/SettingsFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "netsource/core/CDataSource.h"
#include "netsource/core/CSourceStrings.h"
#include "netsource/core/SourceFolders.h"
#include "platform/windows.h"

namespace {

constexpr size_t kPathBytes = 260;
constexpr unsigned char kScrambleSeed = 0x5D;

// String ids of the section and key names (a language library may rename them).
constexpr unsigned kSettingsSection = 9, kFolderName = 51;
constexpr unsigned kServerKey = 10, kProxyNameKey = 11, kProxyPortKey = 12, kUserKey = 13, kPasswordKey = 14,
                   kAuthIdKey = 49, kTimeoutKey = 25, kEnableProxyKey = 32, kEnableAuthKey = 33,
                   kAuthModeKey = 50;

// Appends `part` when the whole path still fits the buffer with its terminator.
bool appendIfFits(std::string& path, const std::string& part) {
    // The >= leaves room for the terminator, so a path has at most 259 characters. On failure
    // `path` is unchanged.
    if (path.size() + part.size() >= kPathBytes)
        return false;
    path += part;
    return true;
}

std::string section() {
    return CSourceStrings::Get(kSettingsSection);
}

std::string key(unsigned id) {
    return CSourceStrings::Get(id);
}

// A missing key reads as an empty string, the same as an empty value. The buffer holds 259 bytes
// of text, and anything longer is cut by the profile function.
std::string readString(const std::string& path, const std::string& name) {
    char buffer[kPathBytes] = {};
    GetPrivateProfileStringA(section().c_str(), name.c_str(), "", buffer, sizeof buffer, path.c_str());
    return buffer;
}

// The profile function returns an unsigned number; the cast brings back negative settings such as
// a brightness of -3.
int readInt(const std::string& path, const char* sectionName, const char* name, int fallback) {
    return static_cast<int>(GetPrivateProfileIntA(sectionName, name, fallback, path.c_str()));
}

// The longest int, "-2147483648", takes 12 bytes with its terminator, so 16 are enough.
void writeInt(const std::string& path, const char* sectionName, const char* name, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(sectionName, name, text, path.c_str());
}

// Lengths keep their tenths of a millimetre ("215.9"); a reader that takes the leading integer
// still finds the whole millimetres, and a file holding "215" reads as 215.0.
double readLength(const std::string& path, const char* sectionName, const char* name, double fallback) {
    char buffer[64] = {};
    GetPrivateProfileStringA(sectionName, name, "", buffer, sizeof buffer, path.c_str());
    if (buffer[0] == '\0')
        return fallback;
    // Text that is no number reads as 0.0, not as the fallback. For the custom sizes
    // `KeepWithinPageLimits` then raises it to the lower limit, 15 mm with the built-in figures.
    return std::strtod(buffer, nullptr);
}

// Rounds to one decimal, so 215.94 is stored as "215.9" and a reloaded record may differ slightly
// from the one saved.
void writeLength(const std::string& path, const char* sectionName, const char* name, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    WritePrivateProfileStringA(sectionName, name, text, path.c_str());
}

int loadOption(const std::string& path, const char* sectionName, const char* name, int fallback) {
    char buffer[32] = {};
    // A sentinel no stored number can have tells an absent key from a stored one.
    GetPrivateProfileStringA(sectionName, name, "\x01", buffer, sizeof buffer, path.c_str());
    if (std::strcmp(buffer, "\x01") == 0) {
        // Writing the default makes the key visible in the file, so this load function also
        // changes the file on first use.
        writeInt(path, sectionName, name, fallback);
        return fallback;
    }
    return readInt(path, sectionName, name, fallback);
}

} // namespace

std::string GetUserDataFolder() {
    char folder[kPathBytes] = {};
    GetWindowsDirectoryA(folder, sizeof folder);
    OSVERSIONINFOA version{};
    // GetVersionExA fails unless the structure's size is filled in first.
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
        version.dwMajorVersion > 4) {
        char documents[kPathBytes] = {};
        // The Windows folder fetched above stays in `folder` unless this call succeeds, so a
        // failure falls back to it. TRUE asks the shell to create the documents folder when it is
        // missing.
        if (SHGetSpecialFolderPathA(nullptr, documents, CSIDL_PERSONAL, TRUE))
            std::memcpy(folder, documents, sizeof folder);
    }
    std::string path = folder;
    if (path.empty())
        return path;
    // The path stops growing at the first part that does not fit: "N42K" alone under the
    // documents folder would be another folder.
    if (appendIfFits(path, "\\" + CSourceStrings::Get(kFolderName)))
        appendIfFits(path, "\\N42K");
    return path;
}

// With `withFavorites` the path ends in a backslash, so a file name can be appended directly;
// without it there is none, and the path functions below add their own.
std::string GetFavoriteFolder(bool withFavorites) {
    std::string path = GetUserDataFolder();
    if (withFavorites)
        appendIfFits(path, "\\favorite\\");
    DWORD attributes = GetFileAttributesA(path.c_str());
    // A plain file of that name does not count as the folder, so creation is tried then too. The
    // result of the creation is not reported: the path is answered either way.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // The trailing separators are removed from a copy only, since the caller still gets the
        // path with its backslash.
        std::string folder = path;
        while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
            folder.pop_back();
        CreateDirectoryRecursive(folder, nullptr);
    }
    return path;
}

std::string PrivateSettingsPath() {
    return GetFavoriteFolder(false) + "\\PrivteSettings.Ini";
}

std::string DialogOptionsPath() {
    return GetFavoriteFolder(false) + "\\KQ_NetScanUI.ini";
}

// The output is twice as long as the input. For "A" (0x41) the nibbles give 0x24 and 0x21; 0x24 ^
// 0x5D is 0x79 and 0x21 ^ 0x79 is 0x58, so "yX" is stored. The results lie between 0x50 and 0x7F,
// which keeps quotes, spaces and null bytes out of the INI value.
std::string ScramblePassword(const std::string& password) {
    std::string out;
    out.reserve(password.size() * 2);
    for (unsigned char b : password) {
        out += static_cast<char>((b >> 4) + 0x20);
        out += static_cast<char>((b & 0x0F) + 0x20);
    }
    unsigned char k = kScrambleSeed;
    for (char& c : out) {
        c = static_cast<char>(static_cast<unsigned char>(c) ^ k);
        // The chain runs on the scrambled character, not the plain one; `UnscramblePassword`
        // relies on finding that value in the stored text.
        k = static_cast<unsigned char>(c);
    }
    return out;
}

std::string UnscramblePassword(const std::string& stored) {
    std::string s = stored;
    // Runs from the end because each character needs its predecessor still scrambled. Index 0 is
    // left for the seed below, and an empty string skips the loop.
    for (size_t i = s.size(); i-- > 1;)
        s[i] = static_cast<char>(static_cast<unsigned char>(s[i]) ^ static_cast<unsigned char>(s[i - 1]));
    if (!s.empty())
        s[0] = static_cast<char>(static_cast<unsigned char>(s[0]) ^ kScrambleSeed);
    std::string out;
    for (size_t j = 0; 2 * j + 1 < s.size(); ++j) {
        unsigned high = static_cast<unsigned char>(s[2 * j]) - 0x20u;
        unsigned low = static_cast<unsigned char>(s[2 * j + 1]) - 0x20u;
        // The mask keeps the result to one byte even when a character below 0x20 in an edited file
        // made a subtraction wrap. "yX" gives 4 and 1, so 0x41 again.
        out += static_cast<char>(((high << 4) + low) & 0xFF);
    }
    return out;
}

// The same defaults serve missing keys and the limit check, which must agree: a missing
// `Photographs` reads -1 and is kept only because it equals the default passed on.
ScanSettings LoadScanSettings(const std::string& path) {
    const ScanSettings defaults = ScanSettings::FileDefaults();
    ScanSettings s;
    const std::string sec = section();
    for (const ScanSettings::Field& f : ScanSettings::Fields()) {
        if (f.integer)
            s.*f.integer = readInt(path, sec.c_str(), f.key, defaults.*f.integer);
        else
            s.*f.length = readLength(path, sec.c_str(), f.key, defaults.*f.length);
    }
    s.KeepWithinPageLimits(ScanSettings::Encoding::OptionValues, defaults);
    return s;
}

// Expects option values, since `LoadScanSettings` checks them as such; list positions would be
// written without complaint and read back as other choices.
void SaveScanSettings(const std::string& path, const ScanSettings& settings) {
    const std::string sec = section();
    for (const ScanSettings::Field& f : ScanSettings::Fields()) {
        if (f.integer)
            writeInt(path, sec.c_str(), f.key, settings.*f.integer);
        else
            writeLength(path, sec.c_str(), f.key, settings.*f.length);
    }
}

std::string LoadLastFavorite(const std::string& path) {
    return readString(path, "Favorite");
}

// An empty name is stored as an empty value. The profile function deletes a key only when given a
// null pointer, which c_str() never is.
void SaveLastFavorite(const std::string& path, const std::string& name) {
    WritePrivateProfileStringA(section().c_str(), "Favorite", name.c_str(), path.c_str());
}

// Overwrites all ten fields: missing texts become empty and missing numbers 0, whatever `source`
// held before. `source` must not be null.
void LoadConnectionSettings(const std::string& path, CSourceSettings* source) {
    const std::string sec = section();
    source->server = readString(path, key(kServerKey));
    source->proxyName = readString(path, key(kProxyNameKey));
    source->proxyPort = readString(path, key(kProxyPortKey));
    source->user = readString(path, key(kUserKey));
    // Scrambling doubles the length, so the 259 bytes `readString` can answer hold a password of
    // up to 129 bytes.
    source->password = UnscramblePassword(readString(path, key(kPasswordKey)));
    source->authId = readString(path, key(kAuthIdKey));
    source->timeout = readInt(path, sec.c_str(), key(kTimeoutKey).c_str(), 0);
    source->enableProxy = readInt(path, sec.c_str(), key(kEnableProxyKey).c_str(), 0);
    source->enableAuth = readInt(path, sec.c_str(), key(kEnableAuthKey).c_str(), 0);
    source->authMode = readInt(path, sec.c_str(), key(kAuthModeKey).c_str(), 0);
}

// Must use the same ids as `LoadConnectionSettings`, and scramble the password just as loading
// unscrambles it.
void SaveConnectionSettings(const std::string& path, const CSourceSettings& source) {
    const std::string sec = section();
    auto text = [&](unsigned id, const std::string& value) {
        WritePrivateProfileStringA(sec.c_str(), key(id).c_str(), value.c_str(), path.c_str());
    };
    text(kServerKey, source.server);
    text(kProxyNameKey, source.proxyName);
    text(kProxyPortKey, source.proxyPort);
    text(kUserKey, source.user);
    text(kPasswordKey, ScramblePassword(source.password));
    text(kAuthIdKey, source.authId);
    writeInt(path, sec.c_str(), key(kTimeoutKey).c_str(), source.timeout);
    writeInt(path, sec.c_str(), key(kEnableProxyKey).c_str(), source.enableProxy);
    writeInt(path, sec.c_str(), key(kEnableAuthKey).c_str(), source.enableAuth);
    writeInt(path, sec.c_str(), key(kAuthModeKey).c_str(), source.authMode);
}

int LoadSaveOption(const std::string& path) {
    return loadOption(path, "SaveOption", "Common", 1);
}

int LoadScanOption(const std::string& path) {
    return loadOption(path, "ScanOption", "UsePhoto", 0);
}
