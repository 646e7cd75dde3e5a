#include "netsource/ui/CFavoriteInfo.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "netsource/core/CSourceStrings.h"
#include "netsource/ui/SettingsFiles.h"
#include "platform/windows.h"

namespace {

constexpr const char* kFavoriteSection = "favorite";
constexpr unsigned kFavoriteExtension = 37, kFavoriteStandardName = 39, kFavoriteCurrentName = 40;
// Name and comment are held to 27 and 255 bytes of the Japanese code page; in UTF-8 a character
// takes up to three times its bytes there (a half-width katakana: one byte there, three here).
constexpr size_t kTextBytes = 3 * 260;

std::string readText(const std::string& path, const char* key, const char* fallback) {
    char buffer[kTextBytes] = {};
    GetPrivateProfileStringA(kFavoriteSection, key, fallback, buffer, sizeof buffer, path.c_str());
    return buffer;
}

// A length as the file holds it: millimetres to one decimal.
std::string lengthText(double millimetres) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", millimetres);
    return text;
}

// A new empty file in the folder of `path`, to be moved onto it once complete; empty when none
// could be made there.
std::string temporaryBeside(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    char temporary[MAX_PATH] = {};
    if (::GetTempFileNameA(folder.c_str(), "sfj", 0, temporary) == 0)
        return std::string();
    return temporary;
}

// A length as a favourite's file holds it, or `fallback` when the text is no finite number: "inf",
// "nan" and a number too large for a double are outside every length's range, as a position past its
// list is outside its list, and read as the setting's default rather than as its nearest limit.
double readLength(const std::string& text, double fallback) {
    if (text.empty())
        return fallback;
    const double length = std::strtod(text.c_str(), nullptr);
    return std::isfinite(length) ? length : fallback;
}

} // namespace

double CFavoriteInfo::KeptLength(double millimetres) {
    return std::strtod(lengthText(millimetres).c_str(), nullptr);
}

std::string CFavoriteInfo::Extension() {
    std::string extension = ".";
    extension += CSourceStrings::Get(kFavoriteExtension);
    return extension;
}

void CFavoriteInfo::CopySettings(const CFavoriteInfo& other) {
    Settings = other.Settings;
}

void CFavoriteInfo::MakeCurrentSettings() {
    m_nCurrent = 1;
    m_strName = CSourceStrings::Get(kFavoriteCurrentName);
    m_strComment.clear();
}

void CFavoriteInfo::MakeStandard() {
    m_nStandard = 1;
    m_strName = CSourceStrings::Get(kFavoriteStandardName);
    m_strComment.clear();
}

void CFavoriteInfo::SetNameComment(const std::string& name, const std::string& comment) {
    m_strName = name;
    m_strComment = comment;
}

bool CFavoriteInfo::Write(const char* fileName, const char* folder) {
    if (fileName == nullptr && m_strName.empty())
        return false;
    std::string path = folder != nullptr ? folder : GetFavoriteFolder(true);
    // The file is named in the folder's own way of writing paths, as messages show it.
    const bool slashes = path.find('/') != std::string::npos && path.find('\\') == std::string::npos;
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += slashes ? "/" : "\\";
    path += fileName != nullptr ? fileName : m_strName;
    const std::string extension = Extension();
    if (path.size() < extension.size() ||
        path.compare(path.size() - extension.size(), extension.size(), extension) != 0)
        path += extension;
    // The Name is the file's, up to its final extension only ("a.sfjb.sfj" is "a.sfjb"), as the
    // list names the favourite of that file.
    if (fileName != nullptr)
        m_strName = NameOfFile(path);
    m_strPath = path;
    // The keys go into a file of their own beside the favourite's, which then takes its place:
    // a write that fails part way leaves neither a half-written favourite nor a mix with what an
    // earlier file held.
    const std::string temporary = temporaryBeside(path);
    if (temporary.empty())
        return false;
    const bool written = WriteKeys(temporary) &&
                         ::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!written)
        ::DeleteFileA(temporary.c_str());
    return written;
}

bool CFavoriteInfo::WriteKeys(const std::string& path) const {
    bool written =
        WritePrivateProfileStringA(kFavoriteSection, "Name", m_strName.c_str(), path.c_str()) != FALSE;
    written = WritePrivateProfileStringA(kFavoriteSection, "Comment", m_strComment.c_str(), path.c_str()) !=
                  FALSE &&
              written;
    for (const ScanSettings::Field& f : ScanSettings::Fields()) {
        const std::string text =
            f.integer ? std::to_string(Settings.*f.integer) : lengthText(Settings.*f.length);
        written = WritePrivateProfileStringA(kFavoriteSection, f.key, text.c_str(), path.c_str()) != FALSE &&
                  written;
    }
    return written;
}

void CFavoriteInfo::Read(const std::string& path) {
    m_strName = readText(path, "Name", "");
    m_strComment = readText(path, "Comment", "");
    // A key the file lacks reads as its setting's default, not as the first entry of its list.
    const ScanSettings defaults = ReadDefaults();
    for (const ScanSettings::Field& f : ScanSettings::Fields()) {
        if (f.integer) {
            Settings.*f.integer = static_cast<int>(
                GetPrivateProfileIntA(kFavoriteSection, f.key, defaults.*f.integer, path.c_str()));
        } else {
            Settings.*f.length = readLength(readText(path, f.key, ""), defaults.*f.length);
        }
    }
    // The file may come from anywhere (an import): a position past its list would show another
    // setting's text, a length out of range would reach the pixel arithmetic.
    Settings.KeepWithinPageLimits(ScanSettings::Encoding::ListPositions, defaults);
    m_strPath = path;
}

CFavoriteInfo::FileCheck CFavoriteInfo::Check(const std::string& path, std::string* badKey) {
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return FileCheck::Unreadable;
        char first = 0;
        in.read(&first, 1);
        if (in.bad())
            return FileCheck::Unreadable;
    }
    // The section names, each ended by a zero, the list by a second one.
    std::string sections(64 * 1024, '\0');
    GetPrivateProfileSectionNamesA(&sections[0], static_cast<DWORD>(sections.size()), path.c_str());
    bool found = false;
    for (const char* name = sections.c_str(); *name != '\0' && !found; name += std::strlen(name) + 1)
        found = ::lstrcmpiA(name, kFavoriteSection) == 0;
    if (!found)
        return FileCheck::NotFavorite;
    for (const ScanSettings::Field& f : ScanSettings::Fields()) {
        const std::string text = readText(path, f.key, "");
        if (text.empty())
            continue; // read as the setting's default
        char* end = nullptr;
        bool good;
        if (f.integer) {
            errno = 0;
            const long number = std::strtol(text.c_str(), &end, 10);
            good = errno == 0 && *end == '\0' && number >= INT_MIN && number <= INT_MAX &&
                   ScanSettings::HoldsOption(f.key, static_cast<int>(number),
                                             ScanSettings::Encoding::ListPositions);
        } else {
            // "inf", "nan" and their kin are refused as a position past its list is.
            const double length = std::strtod(text.c_str(), &end);
            good = *end == '\0' && std::isfinite(length);
        }
        if (!good) {
            if (badKey != nullptr)
                *badKey = f.key;
            return FileCheck::BadValue;
        }
    }
    return FileCheck::Favorite;
}

void CFavoriteInfo::Load(const std::string& path) {
    Read(path);
    m_strName = NameOfFile(path);
}

bool CFavoriteInfo::CopyIn(const std::string& source, const std::string& target, bool replace) {
    const std::string temporary = temporaryBeside(target);
    if (temporary.empty())
        return false;
    const bool copied =
        ::CopyFileA(source.c_str(), temporary.c_str(), FALSE) != FALSE &&
        WritePrivateProfileStringA(kFavoriteSection, "Name", NameOfFile(target).c_str(), temporary.c_str()) !=
            FALSE &&
        ::MoveFileExA(temporary.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != FALSE;
    if (!copied)
        ::DeleteFileA(temporary.c_str());
    return copied;
}

std::string CFavoriteInfo::NameOfFile(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string extension = Extension();
    if (name.size() > extension.size() &&
        std::equal(extension.begin(), extension.end(),
                   name.end() - static_cast<std::ptrdiff_t>(extension.size()), [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b));
                   }))
        name.erase(name.size() - extension.size());
    return name;
}

ScanSettings CFavoriteInfo::ReadDefaults() {
    return ScanSettings::PageDefaults(ScanSettings::Encoding::ListPositions);
}
