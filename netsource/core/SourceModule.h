#pragma once
// What a data source module built over the core hands in as it starts.

/// Hands the module's services to the core: its scan dialog (CDataSource::SetDialogFactory).
/// Each module that exports DS_Entry defines it; DS_Entry calls it once, before the library's
/// application object starts.
void InstallSourceModule();
