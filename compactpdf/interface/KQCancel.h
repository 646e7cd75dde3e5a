#pragma once
// The cancel event of the job: made (not signalled) by Init, signalled by KQMRCPDFCancel from any thread,
// tested before each page and closed when the job ends.

namespace kqcancel {

/// Creates the cancel event (not signalled), closing any earlier one; false when it cannot be made.
bool create_event();
/// Signals the cancel event when it exists; safe against a concurrent close.
void signal_event();
/// Closes the cancel event.
void close_event();
/// The cancel event is signalled.
bool is_cancelled();

/// The detail of the log line of a call that met the signalled event.
extern const char* const kDetail;

} // namespace kqcancel
