#pragma once
// The runtime library's path splitting and joining, on Windows-form text. A drive is the
// first two characters when the second is ':' (never the case for Linux paths); the folder
// runs up to and including the last `\` or `/`; the extension starts at the last '.' after
// it; the file name is what lies between. In a double-byte ANSI code page the second byte
// of a character is never taken for a separator or a dot.

#include "platform/base/WinTypes.h"

constexpr int _MAX_PATH = 260;
constexpr int _MAX_DRIVE = 3;
constexpr int _MAX_DIR = 256;
constexpr int _MAX_FNAME = 256;
constexpr int _MAX_EXT = 256;

typedef int errno_t;

extern "C" {
/// Splits a path into the buffers that are not null. Each buffer must hold the _MAX_*
/// size of its part; a longer part is cut to fit.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
/// Bounded split: each non-null buffer comes with its size (a null buffer needs size 0).
/// Answers 0, EINVAL (null path, a buffer and size that disagree; every buffer is then
/// emptied) or ERANGE (a part does not fit its buffer; every buffer is emptied).
errno_t _splitpath_s(const char* path, char* drive, size_t driveSize, char* dir, size_t dirSize, char* fname,
                     size_t fnameSize, char* ext, size_t extSize);
/// Joins parts: "X" drive becomes "X:", a folder without a trailing separator gets `\`,
/// an extension without a leading '.' gets one. The buffer must hold _MAX_PATH bytes.
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);
/// Bounded join: EINVAL for a null buffer or size 0, ERANGE (buffer emptied) when the result does not fit.
errno_t _makepath_s(char* path, size_t size, const char* drive, const char* dir, const char* fname,
                    const char* ext);
}
