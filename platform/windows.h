#pragma once
// The stand-in platform's umbrella header: product code includes
//     #include "platform/windows.h"
// in place of <windows.h>, and gets the types, error codes and calls of the platform folders below
// the class library. It stands above them all (ARCHITECTURE.md), so no folder it gathers includes it;
// inside platform/, code includes the narrower headers it needs.

#include "platform/base/CodePage.h"
#include "platform/base/KernelObject.h"
#include "platform/base/LastError.h"
#include "platform/base/SystemInfo.h"
#include "platform/base/WinError.h"
#include "platform/base/WinGdiTypes.h"
#include "platform/base/WinTypes.h"
#include "platform/files/files.h"
#include "platform/inet/inet.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/sync/sync.h"
#include "platform/ui/ui.h"
