#include "netsource/ui/CFavoriteInfo.h"

#include <cstdio>
#include <cstdlib>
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

} // namespace

double CFavoriteInfo::KeptLength(double millimetres) {
    return std::strtod(lengthText(millimetres).c_str(), nullptr);
}

std::string CFavoriteInfo::Extension() {
    return "." + CSourceStrings::Get(kFavoriteExtension);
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
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += "\\";
    path += fileName != nullptr ? fileName : m_strName;
    const std::string extension = Extension();
    if (path.size() < extension.size() ||
        path.compare(path.size() - extension.size(), extension.size(), extension) != 0)
        path += extension;
    if (fileName != nullptr) {
        std::string name = fileName;
        size_t at = name.find(extension);
        if (at != std::string::npos)
            name.erase(at);
        m_strName = name;
    }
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
    m_strPath = path;
    return written;
}

void CFavoriteInfo::Read(const std::string& path) {
    m_strName = readText(path, "Name", "");
    m_strComment = readText(path, "Comment", "");
    for (const ScanSettings::Field& f : ScanSettings::Fields()) {
        if (f.integer) {
            Settings.*f.integer =
                static_cast<int>(GetPrivateProfileIntA(kFavoriteSection, f.key, 0, path.c_str()));
        } else {
            const char* fallback = f.length == &ScanSettings::EdgeErase ? "2" : "100";
            Settings.*f.length = std::strtod(readText(path, f.key, fallback).c_str(), nullptr);
        }
    }
    // The file may come from anywhere (an import): a position past its list would show another
    // setting's text, a length out of range would reach the pixel arithmetic.
    Settings.KeepWithinPageLimits(ScanSettings::Encoding::ListPositions, ReadDefaults());
    m_strPath = path;
}

ScanSettings CFavoriteInfo::ReadDefaults() {
    ScanSettings s;
    s.InputMediumCustomWidth = 100;
    s.InputMediumCustomHeight = 100;
    s.EdgeErase = 2;
    return s;
}
