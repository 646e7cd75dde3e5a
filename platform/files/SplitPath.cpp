/*
 * Splits path text into drive, folder, name and extension, and joins such parts again. Both split
 * calls run the same scan, which yields views into the caller's text, and then copy each part out;
 * both join calls build the whole string before writing it. The plain forms cut what is too long,
 * while the _s forms check the sizes first and answer an error instead.
 */
#include "platform/files/SplitPath.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/CodePage.h"

namespace {

// Views into the text given to split, valid only while that text lives unchanged; an absent part
// stays empty.
struct PathParts {
    std::string_view drive, dir, fname, ext;
};

// Positions of the last separator and of the last dot, found character by character so
// that the second byte of a double-byte character (which may be 0x5C) is never taken
// for a separator in a double-byte ANSI code page.
PathParts split(std::string_view path) {
    PathParts parts;
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    // In UTF-8 no byte of a multi-byte character equals a separator or a dot, so the lead byte
    // test is needed only for other code pages.
    const bool doubleByte = GetACP() != CP_UTF8;
    size_t lastSeparator = std::string_view::npos;
    size_t lastDot = std::string_view::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (doubleByte && IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size()) {
            ++i;
        } else if (c == '\\' || c == '/') {
            lastSeparator = i;
            // A dot before a separator belongs to a folder name: "a.b\c" has no extension.
            lastDot = std::string_view::npos;
        } else if (c == '.') {
            lastDot = i;
        }
    }
    if (lastSeparator != std::string_view::npos) {
        parts.dir = path.substr(0, lastSeparator + 1);
        path.remove_prefix(lastSeparator + 1);
        // The dot was counted with the folder still in front. For "\a\b.c" the separator is at 2
        // and the dot at 4, which becomes 1 in "b.c".
        if (lastDot != std::string_view::npos)
            lastDot -= lastSeparator + 1;
    }
    if (lastDot != std::string_view::npos) {
        parts.ext = path.substr(lastDot);
        path = path.substr(0, lastDot);
    }
    parts.fname = path;
    return parts;
}

void copyCut(char* out, size_t size, std::string_view part) {
    if (out == nullptr || size == 0)
        return;
    // One byte is kept for the terminator, so a size of 3 just holds "C:".
    size_t n = part.size() < size - 1 ? part.size() : size - 1;
    if (n > 0)
        std::memcpy(out, part.data(), n);
    out[n] = 0;
}

std::string join(const char* drive, const char* dir, const char* fname, const char* ext) {
    std::string out;
    if (drive != nullptr && drive[0] != 0) {
        // Only the first character counts, so "C" and "C:" both give "C:".
        out += drive[0];
        out += ':';
    }
    if (dir != nullptr && dir[0] != 0) {
        out += dir;
        char last = out.back();
        if (last != '\\' && last != '/')
            out += '\\';
    }
    if (fname != nullptr)
        out += fname;
    if (ext != nullptr && ext[0] != 0) {
        if (ext[0] != '.')
            out += '.';
        out += ext;
    }
    return out;
}

} // namespace

extern "C" {

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
    PathParts parts = split(path != nullptr ? std::string_view(path) : std::string_view());
    copyCut(drive, _MAX_DRIVE, parts.drive);
    copyCut(dir, _MAX_DIR, parts.dir);
    copyCut(fname, _MAX_FNAME, parts.fname);
    copyCut(ext, _MAX_EXT, parts.ext);
}

errno_t _splitpath_s(const char* path, char* drive, size_t driveSize, char* dir, size_t dirSize, char* fname,
                     size_t fnameSize, char* ext, size_t extSize) {
    auto clearAll = [&]() {
        if (drive != nullptr && driveSize > 0)
            drive[0] = 0;
        if (dir != nullptr && dirSize > 0)
            dir[0] = 0;
        if (fname != nullptr && fnameSize > 0)
            fname[0] = 0;
        if (ext != nullptr && extSize > 0)
            ext[0] = 0;
    };
    // A null buffer must have size 0, and a real buffer a size above 0.
    auto consistent = [](const char* buffer, size_t size) { return (buffer == nullptr) == (size == 0); };
    if (path == nullptr || !consistent(drive, driveSize) || !consistent(dir, dirSize) ||
        !consistent(fname, fnameSize) || !consistent(ext, extSize)) {
        clearAll();
        return EINVAL;
    }
    PathParts parts = split(path);
    auto fits = [](const char* buffer, size_t size, std::string_view part) {
        return buffer == nullptr || part.size() < size;
    };
    // Every part is tested before the first copy, so a failure never leaves some buffers filled
    // and others not.
    if (!fits(drive, driveSize, parts.drive) || !fits(dir, dirSize, parts.dir) ||
        !fits(fname, fnameSize, parts.fname) || !fits(ext, extSize, parts.ext)) {
        clearAll();
        return ERANGE;
    }
    copyCut(drive, driveSize, parts.drive);
    copyCut(dir, dirSize, parts.dir);
    copyCut(fname, fnameSize, parts.fname);
    copyCut(ext, extSize, parts.ext);
    return 0;
}

void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) {
    if (path == nullptr)
        return;
    // The joined text is complete before path is written, so path may also be one of the parts.
    copyCut(path, _MAX_PATH, join(drive, dir, fname, ext));
}

errno_t _makepath_s(char* path, size_t size, const char* drive, const char* dir, const char* fname,
                    const char* ext) {
    if (path == nullptr || size == 0)
        return EINVAL;
    std::string joined = join(drive, dir, fname, ext);
    // The terminator needs a byte too: 4 characters require a size of at least 5.
    if (joined.size() >= size) {
        path[0] = 0;
        return ERANGE;
    }
    std::memcpy(path, joined.c_str(), joined.size() + 1);
    return 0;
}

} // extern "C"
