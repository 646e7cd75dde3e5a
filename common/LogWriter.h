#pragma once
// The log writer shared by scandesk and netsource: one process-wide log file with a size-limited
// rollover. Nothing is written until a log file is opened; every call before that formats its
// text and drops it.

#include "platform/windows.h"

/// Size above which the log file is moved to "<path>.bak" and started again.
constexpr DWORD kLogRolloverBytes = 1048576;

/// Formats a line printf-style (at most 1023 bytes with the line end; longer text is cut without
/// splitting a UTF-8 character), drops an empty one, appends "\r\n" and passes it to
/// WriteLogLine with the process's log path.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// When the log file is open: writes "(yyyy.mm.dd hh:mm:ss)" in local time and the text at the end
/// of the file; then, when the file exceeds kLogRolloverBytes, closes it, moves it to
/// logPath + ".bak" (replacing an older one) and creates a new empty file at logPath. When that
/// creation fails, logging stops (IsLogEnabled answers false).
void WriteLogLine(const char* logPath, const char* text);

/// Opens (or creates) `path` as the process's log file, appending to what it holds, and enables
/// logging. Answers false, leaving logging off, when the path is null, too long (260 bytes with the
/// terminator) or cannot be opened.
bool OpenLogFile(const char* path);

/// Closes the log file; later log calls write nothing.
void CloseLogFile();

/// True while a log file is open and logging is enabled.
bool IsLogEnabled();
