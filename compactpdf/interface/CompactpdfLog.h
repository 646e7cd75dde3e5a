#pragma once
// The library's log: one text file, open for the library's life, appended to. Lines are written only at
// log level 1 or more (ini key KQ_LOG); the stamp is the local time as "(%Y.%m.%d. %H:%M:%S)".

#include <cstdint>
#include <iosfwd>
#include <string>

namespace kqlog {

/// Opens path for appending (created when missing); false when it cannot be opened (logging is then off).
bool open(const std::string& path);
/// Closes the log file.
void close();
void set_level(int level);
int level();

/// The time stamp, nothing after it.
void stamp();
/// Text as it is, no stamp, no line end.
void write(const std::string& text);
/// The line end.
void end_line();
/// Stamp, text, line end; only at log level 1 or more.
void line(const std::string& text);
/// Stamp, text, line end; only at log level 2 or more.
void detail_line(const std::string& text);

/// A stream whose every line becomes a stamped log line at log level 1 or more (dropped below it): where
/// the raster environment's reports go.
std::ostream& report_stream();

/// The log name of a result code; "Unknown error - <code>" for a code outside the table.
std::string result_name(int32_t code);
/// At a non-zero log level and a non-zero code: stamp, operation, ": ", the code's name, " ", detail.
void log_result(const std::string& operation, int32_t code, const std::string& detail);

} // namespace kqlog
