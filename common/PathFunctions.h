#pragma once
// Path functions shared by scandesk and netsource.

#include "platform/windows.h"

/// True when FindFirstFileA finds anything by that name.
BOOL PathExists(LPCSTR path);

/// Creates one folder; whether that succeeds is not reported.
void CreateOneDirectory(LPCSTR path);

/// Creates every missing folder of `path` (`\` or `/` separated): each prefix ending just after a
/// separator, then the whole path. Folders that cannot be created are skipped. Answers 1, or 0 for
/// a null path.
int MakeDirectories(LPCSTR path);
