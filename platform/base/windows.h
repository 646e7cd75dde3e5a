#pragma once
// The stand-in platform's umbrella header: system code includes
//     #include "platform/base/windows.h"
// in place of <windows.h>, and gets the types, error codes and calls of every platform
// folder that is built. Each folder offers one public header of the same name as the
// folder's topic, listed here; a folder that is not part of the tree yet is skipped.
// Inside platform/, code includes the narrower headers it needs.

#include "platform/base/CodePage.h"
#include "platform/base/KernelObject.h"
#include "platform/base/LastError.h"
#include "platform/base/SystemInfo.h"
#include "platform/base/WinError.h"
#include "platform/base/WinGdiTypes.h"
#include "platform/base/WinTypes.h"

#if __has_include("platform/files/files.h")
#include "platform/files/files.h"
#endif
#if __has_include("platform/memory/memory.h")
#include "platform/memory/memory.h"
#endif
#if __has_include("platform/sync/sync.h")
#include "platform/sync/sync.h"
#endif
#if __has_include("platform/modules/modules.h")
#include "platform/modules/modules.h"
#endif
#if __has_include("platform/ui/ui.h")
#include "platform/ui/ui.h"
#endif
#if __has_include("platform/inet/inet.h")
#include "platform/inet/inet.h"
#endif
